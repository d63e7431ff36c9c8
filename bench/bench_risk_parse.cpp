// Times building the risk engine's schedule from one file (XER or P6 XML): read, detect, decode, tables and
// schedule build, best of N runs.
// usage: bench_risk_parse FILE [RUNS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_timing.h"
#include "common/process.h"
#include "risk/parsing.h"

using namespace corvalith::bench;

int main(int argc, char** argv)
{
    corvalith::restart_with_huge_page_heap(argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_risk_parse FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::size_t activities = 0, relationships = 0;
    const Seconds best = best_of(runs, [&] {
        const auto schedule = corvalith::risk::parse_schedule(path);
        activities = schedule.n_activities();
        relationships = schedule.n_relationships();
    });
    std::printf("risk schedule %s: %.1f MB, %zu activities, %zu relationships, best %.3f s wall (%.3f s cpu), "
                "peak RSS %.0f MB\n",
                path.filename().c_str(), megabytes, activities, relationships, best.wall, best.cpu, peak_rss_mb());
    return 0;
}
