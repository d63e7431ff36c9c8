// Times the daily curves (manpower and cost) on one XER file, the load excluded, best of N runs.
// usage: bench_curves FILE [RUNS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_timing.h"
#include "common/process.h"
#include "engine/cost.h"
#include "engine/manpower.h"
#include "engine/parser.h"

using namespace corvalith::bench;

int main(int argc, char** argv)
{
    corvalith::restart_with_huge_page_heap(argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_curves FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    corvalith::engine::WarningSink warnings;
    // Loaded once, outside any timing, so the figures are the curves alone; both curves read the
    // same reader and add to one warning sink.
    const auto reader = corvalith::engine::parse_xer(path, warnings);
    std::size_t manpower_days = 0, cost_days = 0;
    // Only the wall part of the best time is kept; the day count is the size of the curve's days
    // list as the last run left it.
    const double manpower =
        best_of(runs, [&] { manpower_days = corvalith::engine::build_manpower(reader, warnings)["days"].size(); }).wall;
    const double cost =
        best_of(runs, [&] { cost_days = corvalith::engine::build_cost(reader, warnings)["days"].size(); }).wall;
    // The assignment count is the reader's own, not a count taken from either curve.
    std::printf("curves %s: %zu assignments; manpower %zu days best %.3f s; cost %zu days best %.3f s; "
                "peak RSS %.0f MB\n",
                path.filename().c_str(), reader.assignment_count(), manpower_days, manpower, cost_days, cost,
                peak_rss_mb());
    return 0;
}
