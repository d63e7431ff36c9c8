// Times the whole analysis run of one XER file (load included), best of N runs, then each stage on the loaded
// schedule so a slow engine shows at once.
// usage: bench_bundle FILE [RUNS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench_timing.h"
#include "common/process.h"
#include "engine/analysis.h"
#include "engine/cost.h"
#include "engine/dcma14.h"
#include "engine/gao.h"
#include "engine/lookahead.h"
#include "engine/manpower.h"
#include "engine/phase_analyzer.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"

using namespace corvalith;
using namespace corvalith::bench;
using namespace corvalith::engine;

int main(int argc, char** argv)
{
    corvalith::restart_with_huge_page_heap(argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_bundle FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    // Defaults to 3 runs; a count of 0, a negative one or a non-number (atoi gives 0) is raised to
    // 1.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    // The run and the release of what it built are timed apart: a program hands the old bundle away elsewhere.
    std::size_t warnings = 0;
    Seconds whole, release;
    for (int i = 0; i < runs; ++i) {
        // Holding the run in a unique_ptr lets its destruction be timed on its own by reset, apart
        // from run_analysis.
        std::unique_ptr<AnalysisRun> run;
        keep_best(whole, seconds_of([&] { run = std::make_unique<AnalysisRun>(run_analysis(path, Doc())); }));
        // Read before the release, while the bundle still exists; only the last run's count
        // reaches the printout.
        warnings = run->bundle["warnings"].size();
        keep_best(release, seconds_of([&] { run.reset(); }));
    }
    // The stages below all work on one schedule loaded here, untimed, with a warning sink of its
    // own.
    WarningSink sink;
    const ScheduleReader reader = parse_xer(path, sink);
    // dcma and stats are kept from their timed stages because phase analysis and GAO take them as
    // inputs, so those stages must stay after them.
    Doc dcma, sq, stats;
    const Seconds t_dcma = best_of(runs, [&] { dcma = DCMA14Engine(reader, sink).run(); });
    const Seconds t_sq = best_of(runs, [&] { sq = ScheduleQualityEngine(reader).run(); });
    const Seconds t_stats = best_of(runs, [&] { stats = compute_statistics(reader); });
    // One timed unit covers both the month and the quarter pass, which is why it prints as phase
    // x2.
    const Seconds t_phase = best_of(runs, [&] {
        run_phase_analysis(dcma, sq, reader, "month");
        run_phase_analysis(dcma, sq, reader, "quarter");
    });
    const Seconds t_manpower = best_of(runs, [&] { build_manpower(reader, sink); });
    const Seconds t_cost = best_of(runs, [&] { build_cost(reader, sink); });
    const Seconds t_gao = best_of(runs, [&] { GAOAssessment(reader, &dcma, &stats).run(); });
    // A 90-day look-ahead with an empty document, printed apart in parentheses.
    const Seconds t_window = best_of(runs, [&] { apply_lookahead(reader, Doc(), 90, sink); });

    // The activity count comes from the stage load and the warning count from the last whole run;
    // release CPU time is measured but not printed.
    std::printf("bundle %s: %zu activities, %zu warnings; whole run best of %d %.3f s wall (%.3f s cpu), "
                "release %.3f s, peak RSS %.0f MB\n",
                path.filename().c_str(), reader.activities().size(), warnings, runs, whole.wall, whole.cpu,
                release.wall, peak_rss_mb());
    std::printf("  stages (wall / cpu s): dcma %.3f/%.3f  sq %.3f/%.3f  stats %.3f/%.3f  phase x2 %.3f/%.3f  "
                "manpower %.3f/%.3f  cost %.3f/%.3f  gao %.3f/%.3f  (look-ahead 90 d %.3f/%.3f)\n",
                t_dcma.wall, t_dcma.cpu, t_sq.wall, t_sq.cpu, t_stats.wall, t_stats.cpu, t_phase.wall, t_phase.cpu,
                t_manpower.wall, t_manpower.cpu, t_cost.wall, t_cost.cpu, t_gao.wall, t_gao.cpu, t_window.wall,
                t_window.cpu);
    return 0;
}
