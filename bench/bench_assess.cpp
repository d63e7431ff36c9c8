// Times the assessment of one loaded schedule: DCMA 14 checks, Schedule Quality and statistics, best of N runs.
// The load itself is not timed (bench_load measures it). Wall time and the thread's CPU time are both given: on a
// busy machine the CPU time is the steadier figure.
// usage: bench_assess FILE [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_timing.h"
#include "common/process.h"
#include "engine/dcma14.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"

using namespace corvalith::bench;

int main(int argc, char** argv)
{
    corvalith::restart_with_huge_page_heap(argv);
    using namespace corvalith;
    using namespace corvalith::engine;
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_assess FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    WarningSink warnings;
    const ScheduleReader reader = parse_xer(path, warnings);

    Seconds best_dcma, best_sq, best_stats, best_total;
    std::size_t flagged = 0;
    for (int i = 0; i < runs; ++i) {
        Doc dcma, sq, stats;
        const Seconds d = seconds_of([&] { dcma = DCMA14Engine(reader, warnings).run(); });
        const Seconds s = seconds_of([&] { sq = ScheduleQualityEngine(reader).run(); });
        const Seconds t = seconds_of([&] { stats = compute_statistics(reader); });
        keep_best(best_dcma, d);
        keep_best(best_sq, s);
        keep_best(best_stats, t);
        keep_best(best_total, {d.wall + s.wall + t.wall, d.cpu + s.cpu + t.cpu});
        flagged = 0;
        for (const auto& check : dcma["checks"])
            flagged += check["flagged"].size();
        for (const auto& check : sq["checks"])
            flagged += check["flagged"].size();
    }
    std::printf("assess %s: %zu activities, %zu relationships, %zu flagged entries; best of %d (wall / cpu): "
                "dcma %.3f / %.3f s, sq %.3f / %.3f s, stats %.3f / %.3f s, total %.3f / %.3f s\n",
                path.filename().c_str(), reader.activities().size(), reader.relationships().size(), flagged, runs,
                best_dcma.wall, best_dcma.cpu, best_sq.wall, best_sq.cpu, best_stats.wall, best_stats.cpu,
                best_total.wall, best_total.cpu);
    return 0;
}
