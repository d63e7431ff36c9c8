// Times the assessment of one loaded schedule: DCMA 14 checks, Schedule Quality and statistics, best of N runs.
// The load itself is not timed (bench_load measures it). Wall time and the thread's CPU time are both given: on a
// busy machine the CPU time is the steadier figure.
// usage: bench_assess FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <time.h>

#include "engine/dcma14.h"
#include "engine/parser.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"

namespace {

struct Seconds {
    double wall = 1e9, cpu = 1e9;
};

double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Fn>
Seconds seconds_of(Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    fn();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            thread_cpu_seconds() - cpu_start};
}

void keep_best(Seconds& best, const Seconds& run)
{
    best.wall = std::min(best.wall, run.wall);
    best.cpu = std::min(best.cpu, run.cpu);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace corvalith;
    using namespace corvalith::engine;
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_assess FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const ScheduleReader reader = parse_xer(path);

    Seconds best_dcma, best_sq, best_stats, best_total;
    std::size_t flagged = 0;
    for (int i = 0; i < runs; ++i) {
        Doc dcma, sq, stats;
        const Seconds d = seconds_of([&] { dcma = DCMA14Engine(reader).run(); });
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
