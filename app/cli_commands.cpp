/*
 * Dispatches a corvalith-cli command line to one of the command functions and handles what every
 * command shares. run() answers --version and --help itself and looks the command word up in both
 * the command table and the help table. It then strips the common options (--help, --quiet,
 * --output) before the command parses the rest with parse_arguments. Failures become exit statuses
 * here: ArgumentError gives the message with the command's usage and EXIT_BAD_ARGUMENTS, while any
 * other std::exception gives one line and EXIT_USER_ERROR. The tables command also lives here; it
 * lists every table of a file with its columns and row count beside the project summary.
 */
#include "cli_commands.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

#include "build_info.h"
#include "cli_analyze.h"
#include "cli_compare.h"
#include "cli_diff.h"
#include "cli_notes.h"
#include "cli_portfolio.h"
#include "cli_report.h"
#include "cli_review.h"
#include "cli_risk.h"
#include "cli_share.h"
#include "cli_snapshots.h"
#include "cli_usage.h"
#include "cli_verify.h"
#include "common/atomic_file.h"
#include "common/doc.h"
#include "common/files.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "xer/tables.h"
#include "xer/xml_schedule.h"

namespace corvalith::cli {
namespace {

int command_tables(const std::vector<std::string>& args, std::ostream& out, std::ostream&, Leftovers&)
{
    const Arguments arguments = parse_arguments(args, {"--project"}, {});
    if (arguments.positional.size() != 1)
        throw ArgumentError{"tables takes exactly one FILE"};
    const std::string& path = arguments.positional.front();
    engine::WarningSink warnings; // a file that cannot be read fails the command with its message
    // The reader is built first, so a file it cannot read fails here; its project summary goes
    // into the output.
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
    // The table is a function-local static built on first call; each command word also needs an
    // entry in command_help, or run() treats it as unknown.
    static const std::map<std::string, Command> table = {
        {"tables", command_tables}, {"notes", command_notes},         {"analyze", command_analyze},
        {"risk", command_risk},     {"portfolio", command_portfolio}, {"compare", command_compare},
        {"diff", command_diff},     {"trend", command_trend},         {"snapshots", command_snapshots},
        {"report", command_report}, {"share", command_share},         {"verify", command_verify},
        {"review", command_review},
    };
    return table;
}

// The options every command takes, taken out of its arguments before the command reads them.
struct CommonOptions {
    bool help = false;
    bool quiet = false;
    std::optional<std::string> output;
    std::vector<std::string> rest; // the command's own arguments, in order
};

// Every argument is scanned once; help, quiet and output are recognised at any position, and
// everything else keeps its order in rest.
CommonOptions take_common_options(const std::vector<std::string>& args, const CommandHelp& help)
{
    CommonOptions common;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--set" || arg == "--prune") {
            // Their two values are the command's, whatever they look like: a note may read "--help".
            const std::size_t end = std::min(args.size(), i + 3);
            common.rest.insert(common.rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i),
                               args.begin() + static_cast<std::ptrdiff_t>(end));
            i = end - 1;
        } else if (arg == "--help" || arg == "-h") {
            common.help = true;
        } else if (arg == "--quiet") {
            common.quiet = true;
        } else if (arg == "--output" && help.prints_document) {
            // An empty file name is refused as well as a missing one.
            if (i + 1 >= args.size() || args[i + 1].empty())
                throw ArgumentError{"option --output needs a FILE"};
            common.output = args[++i];
        } else {
            common.rest.push_back(arg);
        }
    }
    return common;
}

// Runs the command with the common options applied: the document goes to the --output file, put in place once the
// command has returned (a command that throws leaves the file as it was), and --quiet gives the command an error
// stream that goes nowhere; the failure that ends the command still reaches `err` through run().
int run_command(const Command& command, const CommonOptions& common, std::ostream& out, std::ostream& err,
                Leftovers& leftovers)
{
    // A stream with no buffer sets badbit on each write and discards the text, which is how
    // --quiet silences messages.
    std::ostream nowhere(nullptr);
    std::ostream& messages = common.quiet ? nowhere : err;
    if (!common.output)
        return command(common.rest, out, messages, leftovers);
    AtomicFile file(*common.output);
    // The status is returned after commit even when it is not EXIT_OK, so a command that returns a
    // failure status still puts its file in place.
    const int status = command(common.rest, file.stream(), messages, leftovers);
    file.commit();
    return status;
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
    // The pointer points into this Arguments and lives only as long as it does; null means the
    // option was not given.
    return it == options.end() ? nullptr : &it->second;
}

Arguments parse_arguments(const std::vector<std::string>& args, const std::vector<std::string>& value_options,
                          const std::vector<std::string>& flag_options)
{
    Arguments out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only words longer than "--" that start with it count as options, so a bare "--" or "-x"
        // is positional.
        if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
            // Flags are checked before value options, so a name that appears in both lists is
            // taken as a flag.
            if (std::find(flag_options.begin(), flag_options.end(), arg) != flag_options.end()) {
                out.flags.push_back(arg);
                continue;
            }
            if (std::find(value_options.begin(), value_options.end(), arg) == value_options.end())
                throw ArgumentError{"unknown option " + arg};
            if (i + 1 >= args.size())
                throw ArgumentError{"option " + arg + " needs a value"};
            // A repeated option keeps its last value, and the next word is taken as-is even when
            // it looks like an option: "--project --now" sets --project to "--now".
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
        // An empty short name is refused rather than read as no narrowing.
        if (project->empty())
            throw ArgumentError{"--project takes a project's short name"};
        options.project = *project;
    }
    return options;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // This Leftovers lives only for the call, so what the command kept is freed before run
    // returns.
    Leftovers leftovers;
    return run(args, out, err, leftovers);
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    if (args.empty()) {
        // With no command word, the usage goes to err because it answers a mistake.
        err << program_usage();
        return EXIT_BAD_ARGUMENTS;
    }
    if (args.front() == "--version") {
        out << "corvalith-cli " << build::VERSION;
        // COMMIT is printed only when it is a non-empty string.
        if (*build::COMMIT)
            out << " (" << build::COMMIT << ")";
        out << '\n';
        return EXIT_OK;
    }
    if (args.front() == "--help" || args.front() == "-h") {
        out << program_usage();
        return EXIT_OK;
    }
    const auto command = commands().find(args.front());
    const CommandHelp* help = command_help(args.front());
    // A command word needs both a function and a help entry; missing either one counts as an
    // unknown command.
    if (command == commands().end() || !help) {
        err << "corvalith-cli: unknown command '" << args.front() << "'\n" << program_usage();
        return EXIT_BAD_ARGUMENTS;
    }
    try {
        // The command word is dropped before the common options are taken.
        const CommonOptions common = take_common_options({args.begin() + 1, args.end()}, *help);
        if (common.help) {
            out << command_usage(*help);
            return EXIT_OK;
        }
        return run_command(command->second, common, out, err, leftovers);
    } catch (const ArgumentError& e) {
        err << "corvalith-cli " << args.front() << ": " << e.message << '\n' << command_usage(*help);
        return EXIT_BAD_ARGUMENTS;
    } catch (const std::exception& e) {
        err << "corvalith-cli: " << e.what() << '\n';
        return EXIT_USER_ERROR;
    }
}

} // namespace corvalith::cli
