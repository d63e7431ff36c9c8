// Times the Monte Carlo risk analysis (trades, estimates, simulation, statistics) of XER files, each case in its
// own process so that its peak memory is its own.
// usage: bench_risk [--threads T] [--runs R] FILE[:ITERATIONS] ...      (10,000 iterations when none is given)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/numbers.h"
#include "common/process.h"
#include "risk/orchestrator.h"
#include "risk/parsing.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of the whole process so far (all threads), for runs on a busy machine.
double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart, then joined: 1 s 600000 µs user plus 0 s 500000
    // µs system gives 1 + 1.1 = 2.1 s.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is read as kilobytes, the Linux unit; it is the highest mark so far, not the
    // current use.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int run_case(const std::string& path, std::int64_t iterations, int threads, int runs)
{
    using namespace corvalith;
    const auto parse_start = Clock::now();
    // Parsing is timed once, outside the runs, and the memory right after it is kept apart from
    // the analysis peak.
    const risk::Schedule parsed = risk::parse_schedule(path);
    const double parse_seconds = seconds_since(parse_start);
    const double parse_peak = peak_rss_mb();

    risk::AnalysisConfig config;
    config.iterations = iterations;
    config.random_seed = 1;
    config.generate_narrative = false;
    risk::SimulationOptions options;
    options.threads = threads;
    double best = 1e30, best_simulation = 1e30, best_cpu = 1e30;
    std::size_t simulated = 0;
    for (int run = 0; run < runs; ++run) {
        // Each run starts from its own copy of the parsed schedule, made before start is taken, so
        // the copy is untimed.
        risk::Schedule schedule = parsed;
        Clock::time_point sampling_start{}, passes_done{};
        const auto start = Clock::now();
        const double cpu_start = cpu_seconds();
        // Stamps the moments progress reports exactly 0.45 and 0.78; their span prints as the
        // tiles time, and if neither is reported both stay at the epoch and the span is 0.
        const auto progress = [&](const std::string&, double fraction) {
            if (fraction == 0.45)
                sampling_start = Clock::now();
            if (fraction == 0.78)
                passes_done = Clock::now();
        };
        const risk::AnalysisResult result = risk::analyze(schedule, config, progress, options);
        // Each best is taken on its own, so the wall, CPU and tiles figures may come from
        // different runs.
        best = std::min(best, seconds_since(start));
        best_cpu = std::min(best_cpu, cpu_seconds() - cpu_start);
        best_simulation =
            std::min(best_simulation, std::chrono::duration<double>(passes_done - sampling_start).count());
        simulated = static_cast<std::size_t>(std::count_if(schedule.activities.begin(), schedule.activities.end(),
                                                           [](const auto& a) { return a.simulate(); }));
    }
    // Iterations per second use the best wall time: 10,000 iterations in 2.5 s print 4,000.
    std::printf("risk %s: %s activities (%s simulated) x %s iterations: analyze %.3f s (tiles %.3f s, processor "
                "%.3f s), %s it/s, peak RSS %.0f MB (after parse %.0f MB, parse %.2f s)\n",
                std::filesystem::path(path).filename().c_str(),
                thousands(static_cast<std::int64_t>(parsed.activities.size())).c_str(),
                thousands(static_cast<std::int64_t>(simulated)).c_str(), thousands(iterations).c_str(), best,
                best_simulation, best_cpu,
                thousands(static_cast<std::int64_t>(static_cast<double>(iterations) / best)).c_str(), peak_rss_mb(),
                parse_peak, parse_seconds);
    // Flushed here because the child ends with std::_Exit, which does not flush stdio buffers.
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    corvalith::restart_with_huge_page_heap(argv);
    int threads = 0;
    int runs = 1;
    std::vector<std::string> cases;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A flag takes the next argument only when one follows; a trailing --threads is left as a
        // case.
        if (arg == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            cases.push_back(arg);
    }
    if (cases.empty()) {
        std::fprintf(stderr, "usage: bench_risk [--threads T] [--runs R] FILE[:ITERATIONS] ...\n");
        return 2;
    }
    int status = 0;
    for (const std::string& item : cases) {
        // The text after the last colon counts as iterations only when it is all digits:
        // a.xer:50000 gives 50000 iterations, while dir:a.xer and a.xer: stay whole paths run with
        // 10000.
        const auto colon = item.rfind(':');
        const bool has_count = colon != std::string::npos && colon + 1 < item.size() &&
                               item.find_first_not_of("0123456789", colon + 1) == std::string::npos;
        const std::string path = has_count ? item.substr(0, colon) : item;
        const std::int64_t iterations = has_count ? std::atoll(item.c_str() + colon + 1) : 10000;
        // Each case runs in a child process so its peak RSS covers that case alone.
        const pid_t child = fork();
        if (child == 0) {
            try {
                std::_Exit(run_case(path, iterations, threads, runs));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "risk %s: %s\n", path.c_str(), e.what());
                std::_Exit(1);
            }
        }
        int child_status = 0;
        waitpid(child, &child_status, 0);
        // A case that fails or is killed sets the overall status to 1, but the remaining cases
        // still run.
        if (!WIFEXITED(child_status) || WEXITSTATUS(child_status) != 0)
            status = 1;
    }
    return status;
}
