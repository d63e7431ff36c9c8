#pragma once

#include <algorithm>
#include <chrono>

#include <sys/resource.h>
#include <time.h>

// Timing helpers shared by the benchmark programs. Wall time and the calling thread's CPU time are both kept: on a
// busy machine the CPU time is the steadier figure.
namespace corvalith::bench {

struct Seconds {
    double wall = 1e9, cpu = 1e9;
};

inline double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Fn> Seconds seconds_of(Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    fn();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            thread_cpu_seconds() - cpu_start};
}

inline void keep_best(Seconds& best, const Seconds& run)
{
    best.wall = std::min(best.wall, run.wall);
    best.cpu = std::min(best.cpu, run.cpu);
}

// Best of `runs` calls.
template <typename Fn> Seconds best_of(int runs, Fn&& fn)
{
    Seconds best;
    for (int i = 0; i < runs; ++i)
        keep_best(best, seconds_of(fn));
    return best;
}

inline double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace corvalith::bench
