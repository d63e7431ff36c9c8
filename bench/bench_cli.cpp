// Times the whole `corvalith-cli analyze FILE` process, its document written to a file, the way a user runs it:
// start-up, loading, every engine, printing and exit. One warm-up run, then RUNS counted runs, each in its own
// process; prints every run and the median wall time, CPU time and peak resident memory of the process.
// usage: bench_cli FILE [RUNS]    (the program is the corvalith-cli built beside this benchmark)
#include <fcntl.h>
#include <spawn.h>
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

extern char** environ;

namespace {

struct Run {
    double wall = 0, cpu = 0, peak_mb = 0;
    int status = -1;
};

Run run_once(const std::string& program, const std::string& file, const std::string& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("analyze"),
                               const_cast<char*>(file.c_str()), nullptr};
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_cli FILE [RUNS]\n");
        return 2;
    }
    const std::string program = CORVALITH_CLI;
    const std::filesystem::path file = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string output = (file.parent_path() / (file.stem().string() + "-analyze.json")).string();

    std::vector<double> wall, cpu, peak;
    for (int i = 0; i <= runs; ++i) {
        const Run run = run_once(program, file.string(), output);
        if (run.status != 0) {
            std::fprintf(stderr, "bench_cli: %s analyze %s failed (status %d)\n", program.c_str(),
                         file.string().c_str(), run.status);
            return 1;
        }
        if (i == 0)
            continue; // the warm-up run brings the file and the program into the page cache
        std::printf("  run %d: %.3f s wall, %.3f s cpu, peak RSS %.0f MB\n", i, run.wall, run.cpu, run.peak_mb);
        wall.push_back(run.wall);
        cpu.push_back(run.cpu);
        peak.push_back(run.peak_mb);
    }
    std::printf("cli analyze %s: %.1f MB of JSON, median of %d runs %.3f s wall (%.3f s cpu), peak RSS %.0f MB\n",
                file.filename().c_str(), static_cast<double>(std::filesystem::file_size(output)) / 1e6, runs,
                median(wall), median(cpu), median(peak));
    std::filesystem::remove(output);
    return 0;
}
