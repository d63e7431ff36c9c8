/*
 * Runs the portfolio command: the FILE and folder arguments become a list of schedules. The list
 * goes to the engine's portfolio builder together with the settings and read options. The
 * builder's progress callback writes one line per analysed file to `err`, and the roll-up document
 * is printed on `out`.
 */
#include "cli_portfolio.h"

#include <system_error>

#include "cli_analyze.h"
#include "cli_commands.h"
#include "common/doc.h"
#include "common/errors.h"
#include "engine/portfolio.h"

namespace corvalith::cli {

std::vector<std::filesystem::path> portfolio_paths(const std::vector<std::string>& arguments)
{
    std::vector<std::filesystem::path> paths;
    for (const std::string& argument : arguments) {
        // The error_code form makes a missing or unreadable argument test as "not a folder"
        // instead of throwing, so it is kept as a path and fails in the run.
        std::error_code ec;
        if (std::filesystem::is_directory(argument, ec)) {
            const std::vector<std::filesystem::path> files = engine::folder_schedules(argument);
            paths.insert(paths.end(), files.begin(), files.end());
        } else {
            paths.emplace_back(argument);
        }
    }
    return paths;
}

int command_portfolio(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers&)
{
    const Arguments arguments = parse_arguments(args, {"--settings", "--project"}, {});
    if (arguments.positional.empty())
        throw ArgumentError{"portfolio takes one or more FILEs or a folder"};
    const Doc settings = cli_settings(arguments, err);
    const xer::ReadOptions options = read_options(arguments);
    const std::vector<std::filesystem::path> paths = portfolio_paths(arguments.positional);
    // Only a warning: the roll-up is still built and printed for the empty list.
    if (paths.empty())
        err << "Portfolio: no .xer files found\n";

    // The roll-up document has no place for skip warnings; a file that fails is listed in its `errors`.
    engine::WarningSink warnings;
    const Doc result = engine::build_portfolio(
        paths, settings, warnings,
        [&err](int done, int total, const std::string& name) {
            // Flushed so each line shows as soon as its file is done, not when the buffer fills.
            err << "Portfolio: analyzed " << done << '/' << total << "  (" << name << ")\n" << std::flush;
        },
        options);
    print_document(out, result);
    return EXIT_OK;
}

} // namespace corvalith::cli
