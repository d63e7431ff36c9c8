// Times building the risk engine's schedule from one file (XER or P6 XML): read, detect, decode, tables and
// schedule build, best of N runs.
// usage: bench_risk_parse FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>

#include "risk/parsing.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_risk_parse FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    double best = 1e9;
    std::size_t activities = 0;
    std::size_t relationships = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto schedule = corvalith::risk::parse_schedule(path);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        activities = schedule.n_activities();
        relationships = schedule.n_relationships();
        best = std::min(best, seconds);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::printf("risk schedule %s: %.1f MB, %zu activities, %zu relationships, best %.3f s, peak RSS %.0f MB\n",
                path.filename().c_str(), megabytes, activities, relationships, best, peak_mb);
    return 0;
}
