// Times loading one XER file: decode, table split and reader build, best of N runs.
// usage: bench_load FILE [RUNS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_timing.h"
#include "common/process.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"

using namespace corvalith::bench;

int main(int argc, char** argv)
{
    corvalith::restart_with_huge_page_heap(argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_load FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    // Size in decimal megabytes (10^6 bytes), the base of both the throughput and the memory
    // ratio.
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::size_t activities = 0;
    corvalith::engine::WarningSink warnings;
    // Each run parses the file anew and drops the reader at once; the activity count is the last
    // run's.
    const Seconds best =
        best_of(runs, [&] { activities = corvalith::engine::parse_xer(path, warnings).activities().size(); });
    const double peak_mb = peak_rss_mb();
    // Throughput divides size by the best wall time: a 50 MB file loaded in 0.5 s shows 100 MB/s,
    // and a 400 MB peak on it shows 8.00x.
    std::printf("load %s: %.1f MB, %zu activities, best %.3f s wall (%.3f s cpu), %.0f MB/s, peak RSS %.0f MB "
                "(%.2fx file)\n",
                path.filename().c_str(), megabytes, activities, best.wall, best.cpu, megabytes / best.wall, peak_mb,
                peak_mb / megabytes);
    return 0;
}
