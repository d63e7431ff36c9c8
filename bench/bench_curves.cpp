// Times the daily curves (manpower and cost) on one XER file, the load excluded, best of N runs.
// usage: bench_curves FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/resource.h>

#include "engine/cost.h"
#include "engine/manpower.h"
#include "engine/parser.h"

namespace {

template <typename Fn> double best_seconds(int runs, Fn&& run)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_curves FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto reader = corvalith::engine::parse_xer(path);
    std::size_t manpower_days = 0, cost_days = 0;
    const double manpower =
        best_seconds(runs, [&] { manpower_days = corvalith::engine::build_manpower(reader)["days"].size(); });
    const double cost = best_seconds(runs, [&] { cost_days = corvalith::engine::build_cost(reader)["days"].size(); });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("curves %s: %zu assignments; manpower %zu days best %.3f s; cost %zu days best %.3f s; "
                "peak RSS %.0f MB\n",
                path.filename().c_str(), reader.assignment_count(), manpower_days, manpower, cost_days, cost,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
