/*
 * Builds the help texts from one static table of commands. program_usage prints each entry's
 * synopsis with its description indented under the option column, then the project note, the
 * shared options and the exit statuses. command_usage prints one entry's synopsis and its
 * description indented by two. It adds only the options that the entry's two flags allow, then the
 * same shared options and statuses. command_help finds that entry by name, and append_indented is
 * the indenting step both texts use for multi-line descriptions.
 */
#include "cli_usage.h"

namespace corvalith::cli {
namespace {

// The order here is the order program_usage prints. The last two fields are prints_document, then
// reads_schedules. So notes and snapshots take --output but not --project, while report and share
// take --project but not --output.
constexpr CommandHelp HELPS[] = {
    {"tables", "tables FILE", "list the tables of an XER file and its project summary\n", true, true},
    {"notes", "notes FILE [--set CODE TEXT]", "print the activity notes of a schedule; --set stores one first\n", true,
     false},
    {"analyze", "analyze FILE [--settings F] [--lookahead DAYS]",
     "the whole analysis of a schedule (DCMA, Schedule Quality, statistics, phases,\n"
     "manpower, cost, GAO); DAYS narrows DCMA, SQ, statistics and manpower to a window\n",
     true, true},
    {"portfolio", "portfolio FILE...|DIR [--settings F]",
     "one summary row per schedule, worst DCMA score first, with totals and the files that\n"
     "failed; a folder stands for its .xer files\n",
     true, true},
    {"review", "review DIR|FILE... --out DIR [--settings F | --profile NAME] [--gate EXPR] [--pdf] [--xlsx] [--jobs N]",
     "analyses every schedule (a folder stands for its .xer and .xml files) and writes into the\n"
     "--out folder NAME.analysis.json for each, NAME.pdf and NAME.xlsx with --pdf and --xlsx (NAME is\n"
     "the file's name less its extension; a name met before gets -2, -3, ... in argument order),\n"
     "summary.csv and summary.json (one row per file: file, project, data_date, finish,\n"
     "dcma_score, sq_score, failed_checks such as \"dcma:3;sq:5\", warnings, gate, error), and\n"
     "prints the summary document; N files at a time (default: one per core), \"[3/20] NAME\"\n"
     "on stderr as each is done. A file that fails is listed with its error and the run goes on.\n"
     "--profile NAME runs with a saved settings profile.\n"
     "--gate \"dcma>=75,sq>=60,check:5==pass,warnings==0\": every condition must hold (comma: and);\n"
     "fields dcma, sq (scores), warnings (count), check:N (DCMA check N) and sq:N (quality\n"
     "check N); operators >= <= > < == !=; checks compare with pass or fail (a check that cannot\n"
     "be computed is neither). Exit status: 1 when a file could not be analysed, else 3 when a\n"
     "file fails the gate, else 0\n",
     true, true},
    {"risk",
     "risk FILE [--iterations N] [--seed S] [--level low|medium|high] [--inputs F] [--threads T] [--with-offsets] "
     "[--until-stable [--max-iterations M]] [--html OUT] [--xlsx OUT] [--pdf OUT]",
     "Monte Carlo schedule risk analysis; N from 1 to 100,000 (default 10,000); the options\n"
     "write the result also as a stand-alone page, workbook or PDF report. --until-stable runs\n"
     "more iterations until the P80 is known to within a working day or M (default 100,000) ran.\n"
     "A schedule whose logic fails the risk quality gate is told on standard error first\n",
     true, true},
    {"compare", "compare BASE CURRENT [--settings F]",
     "how the current schedule moved against the baseline, check by check\n", true, true},
    {"diff", "diff BASE CURRENT",
     "what changed from one update of a schedule to the next, activity by activity, and\n"
     "why the finish moved: the changes on the driving path and the days each added\n",
     true, true},
    {"trend", "trend FILE... [--baseline-index N] [--settings F]",
     "key figures of revisions in order, with deltas between consecutive revisions or\n"
     "from revision N (counted from 0)\n",
     true, true},
    {"report", "report FILE (--pdf OUT | --xlsx OUT | both) [--baseline FILE] [--settings F]",
     "the schedule's health report as a PDF, an Excel workbook or both, with the comparison\n"
     "when a baseline is given; prints the paths written\n",
     false, true},
    {"share", "share FILE (--email ADDR[,ADDR...] | --slack) [--settings F] [--ca-file F]",
     "e-mails the health report PDF, or posts its summary to Slack, with the sharing settings\n"
     "and the stored secrets; --ca-file trusts one more certificate authority\n",
     false, true},
    {"verify", "verify FILE",
     "recomputes every activity's dates and float from the file and compares them with the\n"
     "values P6 stored, with the likely cause of each disagreement; exit status 3 when under\n"
     "95 % agree and some disagreement has no cause\n",
     true, true},
    {"snapshots", "snapshots PROJECT [--clear | --prune AGE COUNT]",
     "the saved snapshots of a project; --clear deletes them, --prune deletes those older\n"
     "than AGE days, then the earliest until COUNT remain (0: no limit)\n",
     true, false},
};

// Used only in program_usage; command_usage instead adds PROJECT_OPTION when reads_schedules is
// set.
constexpr const char* PROJECT_NOTE =
    "  Every command that reads a schedule (tables, analyze, portfolio, review, risk, compare, diff, trend, report,\n"
    "  share, verify) takes --project SHORT_NAME: only that project's activities and the relationships between them.\n"
    "  Without it a file of several projects is analysed whole, named and dated after the project with the most\n"
    "  activities.\n";

constexpr const char* PROJECT_OPTION = "  --project SHORT_NAME only that project of a file that holds several\n";

constexpr const char* COMMON_OPTIONS =
    "  --quiet              no progress or warnings on stderr; errors are still reported\n"
    "  --help               print the command's usage\n";

// Kept apart from COMMON_OPTIONS because command_usage adds it only for entries with
// prints_document; program_usage prints it once for all commands.
constexpr const char* OUTPUT_OPTION =
    "  --output FILE        write the document to FILE instead of stdout (put in place whole, never half-written)\n";

// Ends both usage texts, after the options.
constexpr const char* EXIT_STATUSES =
    "exit status: 0 done; 1 a file could not be used (one line on stderr); 2 bad arguments;\n"
    "3 a check failed (verify, review --gate)\n";

// Copies `lines` into `text` and puts `indent` spaces before the first character and after each
// '\n'. A description ends in '\n', so the loop stops before padding an empty last line: "a\nb\n"
// at indent 2 becomes "  a\n  b\n". An empty string adds nothing.
void append_indented(std::string& text, const char* lines, std::size_t indent)
{
    bool line_start = true;
    for (const char* c = lines; *c; ++c) {
        if (line_start)
            text.append(indent, ' ');
        text += *c;
        // The next character starts a new line only if this one was a newline.
        line_start = *c == '\n';
    }
}

} // namespace

// Linear search by exact name. The pointer points into the static table, so it stays valid for the
// whole run.
const CommandHelp* command_help(std::string_view name)
{
    for (const CommandHelp& help : HELPS)
        if (name == help.name)
            return &help;
    return nullptr;
}

std::string program_usage()
{
    std::string text = "usage: corvalith-cli <command> [arguments]\n"
                       "commands:\n"
                       "  --help               print this text (COMMAND --help: the command's own)\n"
                       "  --version            print the version\n";
    for (const CommandHelp& help : HELPS) {
        text += "  ";
        text += help.synopsis;
        text += '\n';
        // 23 spaces match the column where option text starts in the lines above: two spaces,
        // "--help" (six characters) and fifteen spaces.
        append_indented(text, help.description, 23);
    }
    text += PROJECT_NOTE;
    text += "options of every command:\n";
    text += OUTPUT_OPTION;
    // Continues OUTPUT_OPTION's entry at the same 23-space column, naming the commands whose
    // entries have prints_document unset.
    text += "                       (commands that print a document: all but report and share)\n";
    text += COMMON_OPTIONS;
    text += EXIT_STATUSES;
    return text;
}

std::string command_usage(const CommandHelp& help)
{
    std::string text = "usage: corvalith-cli ";
    text += help.synopsis;
    text += " [options]\n";
    append_indented(text, help.description, 2);
    text += "options:\n";
    // Only schedule-reading commands get --project, and only document-printing ones get --output.
    // COMMON_OPTIONS and EXIT_STATUSES follow for every command.
    if (help.reads_schedules)
        text += PROJECT_OPTION;
    if (help.prints_document)
        text += OUTPUT_OPTION;
    text += COMMON_OPTIONS;
    text += EXIT_STATUSES;
    return text;
}

} // namespace corvalith::cli
