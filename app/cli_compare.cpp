/*
 * Implements compare and trend. Both run the full analysis on each named file with one shared
 * settings document and the same project narrowing, then pass the resulting bundles to an engine
 * function that builds the printed document. Only each run's bundle is kept, and the bundles go to
 * Leftovers after printing.
 */
#include "cli_compare.h"

#include <climits>
#include <cstdint>
#include <utility>

#include "cli_analyze.h"
#include "cli_commands.h"
#include "common/doc.h"
#include "common/numbers.h"
#include "engine/analysis.h"
#include "engine/comparison.h"

namespace corvalith::cli {

int command_compare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    const Arguments arguments = parse_arguments(args, {"--settings", "--project"}, {});
    if (arguments.positional.size() != 2)
        throw ArgumentError{"compare takes a BASE and a CURRENT file"};
    const Doc settings = cli_settings(arguments, err);
    const xer::ReadOptions options = read_options(arguments);
    // The baseline is analysed before the current file; an unreadable file stops the command
    // before anything is printed.
    Doc baseline = engine::run_analysis(arguments.positional[0], settings, {}, {}, options).bundle;
    Doc current = engine::run_analysis(arguments.positional[1], settings, {}, {}, options).bundle;
    Doc comparison = engine::compare_results(baseline, current);
    print_document(out, comparison);
    leftovers.keep(std::move(baseline));
    leftovers.keep(std::move(current));
    leftovers.keep(std::move(comparison));
    return EXIT_OK;
}

int command_trend(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    const Arguments arguments = parse_arguments(args, {"--settings", "--baseline-index", "--project"}, {});
    if (arguments.positional.empty())
        throw ArgumentError{"trend takes at least one FILE"};
    int baseline_index = -1;
    if (const std::string* text = arguments.option("--baseline-index")) {
        std::int64_t index = 0;
        if (!parse_integer(*text, index))
            throw ArgumentError{"--baseline-index takes a whole number, not \"" + *text + "\""};
        // Any negative index means consecutive deltas; a large one is clamped to the last revision anyway.
        baseline_index = index < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(index, INT_MAX));
    }
    const Doc settings = cli_settings(arguments, err);
    const xer::ReadOptions options = read_options(arguments);
    std::vector<Doc> analyses;
    analyses.reserve(arguments.positional.size());
    // Files are analysed in the order given, which is the revision order build_trend receives.
    for (const std::string& path : arguments.positional)
        analyses.push_back(engine::run_analysis(path, settings, {}, {}, options).bundle);
    print_document(out, engine::build_trend(analyses, baseline_index));
    leftovers.keep(std::move(analyses));
    return EXIT_OK;
}

} // namespace corvalith::cli
