// Times the comparison of two updates of one schedule: loading both files, then the diff (matching, change lists,
// both recomputations, the driving path and its explanation), best of N runs.
// usage: bench_diff BASE CURRENT [RUNS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_timing.h"
#include "common/doc.h"
#include "common/process.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "forensics/update_diff.h"

using namespace corvalith;
using namespace corvalith::bench;

int main(int argc, char** argv)
{
    restart_with_huge_page_heap(argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_diff BASE CURRENT [RUNS]\n");
        return 2;
    }
    const std::filesystem::path base_path = argv[1];
    const std::filesystem::path current_path = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    engine::WarningSink warnings;
    engine::ScheduleReader base, current;
    const Seconds load = best_of(runs, [&] {
        base = engine::parse_xer(base_path, warnings);
        current = engine::parse_xer(current_path, warnings);
    });
    Doc doc;
    const Seconds diff = best_of(runs, [&] { doc = forensics::diff_schedules(base, current); });
    std::printf("diff %s -> %s: %zu activities, loading both %.3f s wall (%.3f s cpu), diff %.3f s wall (%.3f s cpu), "
                "peak RSS %.0f MB\n",
                base_path.filename().c_str(), current_path.filename().c_str(), current.activities().size(), load.wall,
                load.cpu, diff.wall, diff.cpu, peak_rss_mb());
    std::printf("  summary %s\n  finish moved %s days, %zu changes on a driving path of %zu activities\n",
                dump_json(doc["summary"], -1).c_str(), dump_json(doc["finish"]["moved_days"], -1).c_str(),
                doc["finish"]["driving_changes"].size(), doc["finish"]["driving_path"].size());
    return 0;
}
