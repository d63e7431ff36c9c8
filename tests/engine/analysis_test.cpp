/*
 * Checks that the warnings in a run_analysis result belong only to the schedule that run read.
 * This holds both when runs follow one another and when several run at once on separate threads.
 * cases() builds two small XER texts with CurveXer and pairs each with the exact warning lines
 * expected, in order. The fixture writes each text into a temp folder for this process, and
 * TearDown deletes that folder. The test compares each run's "warnings" list with its own case, so
 * a warning that leaks from another run makes the lists differ.
 */
#include "engine/analysis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "common/dates.h"
#include "curve_xer.h"

using namespace corvalith;
using namespace corvalith::engine;
using namespace corvalith::testing_xer;
namespace fs = std::filesystem;

namespace {

// from_ymd's result is dereferenced without a check, which relies on this fixed date being valid.
const Date MONDAY = *Date::from_ymd(2024, 3, 4);

// Task start and finish fields take the day's iso() text with a fixed 08:00 time, so a task's span
// is whole days from MONDAY.
std::string at(Date day)
{
    return day.iso() + " 08:00";
}

// Two schedules whose bad records warn differently: a labour quantity that is no number (manpower only) and one
// that is infinite (manpower, then cost).
struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> warnings;
};

std::vector<Case> cases()
{
    // Task A1 has two assignments of the same labour resource, but only the one with quantity
    // "lots" is expected to warn; the one with "16" adds no warning line.
    const std::string word = CurveXer()
                                 .task({"1", "A1", at(MONDAY), at(MONDAY.plus_days(2))})
                                 .resource({"7", "Fitter", "", "RT_Labor"})
                                 .assign({"1", "7", "", "lots"})
                                 .assign({"1", "7", "", "16"})
                                 .text();
    const std::string infinite = CurveXer()
                                     .task({"5", "B7", at(MONDAY), at(MONDAY.plus_days(4))})
                                     .resource({"8", "Welder", "", "RT_Labor"})
                                     .assign({"5", "8", "", "inf"})
                                     .text();
    // Each name is also the file name write() uses, and the warning lists must match exactly and
    // in this order.
    return {
        {"word.xer",
         word,
         {"[manpower] Skipped resource assignment: UserError: target_qty 'lots' is not a number  (item: A1)"}},
        {"infinite.xer",
         infinite,
         {"[manpower] Skipped resource assignment: UserError: target_qty 'inf' is not a finite number  (item: B7)",
          "[cost] Skipped cost assignment: UserError: target_qty 'inf' is not a finite number  (item: B7)"}},
    };
}

// Each entry of bundle["warnings"] is read as a string, so the test expects that field to be an
// array of strings.
std::vector<std::string> warnings_of(const AnalysisRun& run)
{
    std::vector<std::string> lines;
    for (const auto& line : run.bundle["warnings"])
        lines.push_back(line.get<std::string>());
    return lines;
}

class Analysis : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps test processes that run at the same time out of
        // each other's files.
        _folder = fs::temp_directory_path() / ("corvalith-analysis-" + std::to_string(::getpid()));
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    fs::path write(const Case& c) const
    {
        const fs::path path = _folder / c.name;
        // Binary mode writes the text byte for byte. The temporary stream closes at the end of the
        // statement, so the file is complete before run_analysis opens it.
        std::ofstream(path, std::ios::binary) << c.text;
        return path;
    }

    fs::path _folder;
};

} // namespace

TEST_F(Analysis, EachRunReportsOnlyItsOwnWarnings)
{
    const std::vector<Case> schedules = cases();
    std::vector<fs::path> paths;
    for (const Case& c : schedules)
        paths.push_back(write(c));

    // One after the other: nothing of the first run is left for the second.
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        SCOPED_TRACE(schedules[i].name);
        EXPECT_EQ(warnings_of(run_analysis(paths[i], Doc())), schedules[i].warnings);
    }

    // Side by side, several of each at once, so that the engines that warn overlap in time.
    std::vector<std::future<AnalysisRun>> runs;
    // Four rounds over both paths queue 8 runs in path order. runs[k] therefore belongs to case k
    // % 2; for example, k = 5 gives 1, infinite.xer.
    for (int round = 0; round < 4; ++round)
        for (const fs::path& path : paths)
            runs.push_back(std::async(std::launch::async, [path] { return run_analysis(path, Doc()); }));
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const Case& c = schedules[k % schedules.size()];
        SCOPED_TRACE(c.name + ", run " + std::to_string(k));
        EXPECT_EQ(warnings_of(runs[k].get()), c.warnings);
    }
}
