// Times loading one XER file: decode, table split and reader build, best of N runs.
// usage: bench_load FILE [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "engine/parser.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_load FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    double best = 1e9;
    std::size_t activities = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto reader = corvalith::engine::parse_xer(path);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        activities = reader.activities().size();
        best = std::min(best, seconds);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::printf("load %s: %.1f MB, %zu activities, best %.3f s, %.0f MB/s, peak RSS %.0f MB (%.2fx file)\n",
                path.filename().c_str(), megabytes, activities, best, megabytes / best, peak_mb, peak_mb / megabytes);
    return 0;
}
