#include "cli_commands.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "build_info.h"
#include "cli_analyze.h"
#include "cli_compare.h"
#include "cli_diff.h"
#include "cli_notes.h"
#include "cli_portfolio.h"
#include "cli_report.h"
#include "cli_risk.h"
#include "cli_share.h"
#include "cli_snapshots.h"
#include "cli_verify.h"
#include "common/doc.h"
#include "common/files.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "xer/tables.h"
#include "xer/xml_schedule.h"

namespace corvalith::cli {
namespace {

constexpr const char* USAGE =
    "usage: corvalith-cli <command> [arguments]\n"
    "commands:\n"
    "  --help               print this text\n"
    "  --version            print the version\n"
    "  tables FILE          list the tables of an XER file and its project summary\n"
    "  notes FILE [--set CODE TEXT]  print the activity notes of a schedule; --set stores one first\n"
    "  analyze FILE [--settings F] [--lookahead DAYS]\n"
    "                       the whole analysis of a schedule (DCMA, Schedule Quality, statistics, phases,\n"
    "                       manpower, cost, GAO); DAYS narrows DCMA, SQ, statistics and manpower to a window\n"
    "  portfolio FILE...|DIR [--settings F]\n"
    "                       one summary row per schedule, worst DCMA score first, with totals and the files that\n"
    "                       failed; a folder stands for its .xer files\n"
    "  risk FILE [--iterations N] [--seed S] [--level low|medium|high] [--inputs F] [--threads T] [--with-offsets]\n"
    "       [--html OUT] [--xlsx OUT] [--pdf OUT]\n"
    "                       Monte Carlo schedule risk analysis; N from 1 to 100,000 (default 10,000); the options\n"
    "                       write the result also as a stand-alone page, workbook or PDF report\n"
    "  compare BASE CURRENT [--settings F]\n"
    "                       how the current schedule moved against the baseline, check by check\n"
    "  diff BASE CURRENT    what changed from one update of a schedule to the next, activity by activity, and\n"
    "                       why the finish moved: the changes on the driving path and the days each added\n"
    "  trend FILE... [--baseline-index N] [--settings F]\n"
    "                       key figures of revisions in order, with deltas between consecutive revisions or\n"
    "                       from revision N (counted from 0)\n"
    "  report FILE (--pdf OUT | --xlsx OUT | both) [--baseline FILE] [--settings F]\n"
    "                       the schedule's health report as a PDF, an Excel workbook or both, with the comparison\n"
    "                       when a baseline is given\n"
    "  share FILE (--email ADDR[,ADDR...] | --slack) [--settings F] [--ca-file F]\n"
    "                       e-mails the health report PDF, or posts its summary to Slack, with the sharing settings\n"
    "                       and the stored secrets; --ca-file trusts one more certificate authority\n"
    "  verify FILE [--project SHORT_NAME]\n"
    "                       recomputes every activity's dates and float from the file and compares them with the\n"
    "                       values P6 stored, with the likely cause of each disagreement; exit status 3 when under\n"
    "                       95 % agree and some disagreement has no cause\n"
    "  Every command that reads a schedule (tables, analyze, portfolio, risk, compare, diff, trend, report, share)\n"
    "  takes --project SHORT_NAME: only that project's activities and the relationships between them. Without it a\n"
    "  file of several projects is analysed whole, named and dated after the project with the most activities.\n"
    "  snapshots PROJECT [--clear | --prune AGE COUNT]\n"
    "                       the saved snapshots of a project; --clear deletes them, --prune deletes those older\n"
    "                       than AGE days, then the earliest until COUNT remain (0: no limit)\n";

int command_tables(const std::vector<std::string>& args, std::ostream& out, std::ostream&, Leftovers&)
{
    const Arguments arguments = parse_arguments(args, {"--project"}, {});
    if (arguments.positional.size() != 1)
        throw ArgumentError{"tables takes exactly one FILE"};
    const std::string& path = arguments.positional.front();
    engine::WarningSink warnings; // a file that cannot be read fails the command with its message
    const engine::ScheduleReader reader = engine::parse_xer(path, warnings, read_options(arguments));

    // All tables of the file, not only the ones the reader keeps (of an XML export, the tables it is read as).
    const xer::XerTables tables = xer::read_xer_tables(xer::schedule_text(read_file_bytes(path), path));
    Doc listing = Doc::array();
    for (const auto& table : tables.tables()) {
        Doc entry = Doc::object();
        entry["name"] = table->name();
        Doc columns = Doc::array();
        for (const auto& column : table->columns())
            columns.push_back(std::string(column));
        entry["columns"] = std::move(columns);
        entry["row_count"] = table->size();
        listing.push_back(std::move(entry));
    }
    Doc doc = Doc::object();
    doc["tables"] = std::move(listing);
    doc["project"] = engine::get_project_summary(reader);
    print_document(out, doc);
    return EXIT_OK;
}

using Command = std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&, Leftovers&)>;

const std::map<std::string, Command>& commands()
{
    static const std::map<std::string, Command> table = {
        {"tables", command_tables}, {"notes", command_notes},         {"analyze", command_analyze},
        {"risk", command_risk},     {"portfolio", command_portfolio}, {"compare", command_compare},
        {"diff", command_diff},     {"trend", command_trend},         {"snapshots", command_snapshots},
        {"report", command_report}, {"share", command_share},         {"verify", command_verify},
    };
    return table;
}

} // namespace

void print_document(std::ostream& out, const Doc& doc)
{
    write_json(out, doc, 2, false);
    out << '\n';
}

bool Arguments::has_flag(const std::string& name) const
{
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

const std::string* Arguments::option(const std::string& name) const
{
    const auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second;
}

Arguments parse_arguments(const std::vector<std::string>& args, const std::vector<std::string>& value_options,
                          const std::vector<std::string>& flag_options)
{
    Arguments out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
            if (std::find(flag_options.begin(), flag_options.end(), arg) != flag_options.end()) {
                out.flags.push_back(arg);
                continue;
            }
            if (std::find(value_options.begin(), value_options.end(), arg) == value_options.end())
                throw ArgumentError{"unknown option " + arg};
            if (i + 1 >= args.size())
                throw ArgumentError{"option " + arg + " needs a value"};
            out.options[arg] = args[++i];
            continue;
        }
        out.positional.push_back(arg);
    }
    return out;
}

xer::ReadOptions read_options(const Arguments& arguments)
{
    xer::ReadOptions options;
    if (const std::string* project = arguments.option("--project")) {
        if (project->empty())
            throw ArgumentError{"--project takes a project's short name"};
        options.project = *project;
    }
    return options;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Leftovers leftovers;
    return run(args, out, err, leftovers);
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    if (args.empty()) {
        err << USAGE;
        return EXIT_BAD_ARGUMENTS;
    }
    if (args.front() == "--version") {
        out << "corvalith-cli " << build::VERSION;
        if (*build::COMMIT)
            out << " (" << build::COMMIT << ")";
        out << '\n';
        return EXIT_OK;
    }
    if (args.front() == "--help" || args.front() == "-h") {
        out << USAGE;
        return EXIT_OK;
    }
    const auto command = commands().find(args.front());
    if (command == commands().end()) {
        err << "corvalith-cli: unknown command '" << args.front() << "'\n" << USAGE;
        return EXIT_BAD_ARGUMENTS;
    }
    try {
        return command->second(std::vector<std::string>(args.begin() + 1, args.end()), out, err, leftovers);
    } catch (const ArgumentError& e) {
        err << "corvalith-cli " << args.front() << ": " << e.message << '\n' << USAGE;
        return EXIT_BAD_ARGUMENTS;
    } catch (const std::exception& e) {
        err << "corvalith-cli: " << e.what() << '\n';
        return EXIT_USER_ERROR;
    }
}

} // namespace corvalith::cli
