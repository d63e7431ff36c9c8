/*
 * Implements diff: both files are parsed into schedule readers with the same project narrowing,
 * compared by the forensics code, and the resulting document is printed. The readers and the diff
 * are handed to Leftovers rather than freed.
 */
#include "cli_diff.h"

#include <utility>

#include "cli_commands.h"
#include "common/doc.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "forensics/update_diff.h"

namespace corvalith::cli {

int command_diff(const std::vector<std::string>& args, std::ostream& out, std::ostream&, Leftovers& leftovers)
{
    const Arguments arguments = parse_arguments(args, {"--project"}, {});
    if (arguments.positional.size() != 2)
        throw ArgumentError{"diff takes a BASE and a CURRENT file"};
    const xer::ReadOptions options = read_options(arguments);
    engine::WarningSink warnings; // a file that cannot be read fails the command with its message
    // Both files share one warning sink, and its warnings are not printed.
    engine::ScheduleReader base = engine::parse_xer(arguments.positional[0], warnings, options);
    engine::ScheduleReader current = engine::parse_xer(arguments.positional[1], warnings, options);
    Doc diff = forensics::diff_schedules(base, current);
    print_document(out, diff);
    leftovers.keep(std::move(diff));
    leftovers.keep(std::move(base));
    leftovers.keep(std::move(current));
    return EXIT_OK;
}

} // namespace corvalith::cli
