// The risk command's quality gate and its --until-stable run, on schedules drawn here and on the sample.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../engine/xer_builder.h"
#include "cli_run.h"
#include "test_paths.h"

namespace fs = std::filesystem;
using corvalith::testing_xer::TaskFields;
using corvalith::testing_xer::XerBuilder;

namespace {

const std::string SAMPLE = CORVALITH_SOURCE_DIR "/examples/sample-project.xer";

class RiskCommand : public ::testing::Test
{
protected:
    static fs::path folder() { return fs::temp_directory_path() / ("corvalith-risk-" + std::to_string(::getpid())); }
    static void SetUpTestSuite() { fs::create_directories(folder()); }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }

    //   S ──► 2 ──► ... ──► 9 ──► F      five-day activities between a start and a finish milestone
    static XerBuilder chain()
    {
        XerBuilder builder;
        builder.project({.last_recalc_date = "2024-01-01 08:00"});
        builder.task({.task_id = "1", .task_type = "TT_Mile", .target_drtn_hr_cnt = "0", .remain_drtn_hr_cnt = "0"});
        builder.tasks(2, 8, {.target_drtn_hr_cnt = "40", .remain_drtn_hr_cnt = "40"});
        builder.task(
            {.task_id = "10", .task_type = "TT_FinMile", .target_drtn_hr_cnt = "0", .remain_drtn_hr_cnt = "0"});
        for (int id = 1; id < 10; ++id)
            builder.link(std::to_string(id), std::to_string(id + 1));
        return builder;
    }

    static std::string written(const XerBuilder& builder, const std::string& name)
    {
        const fs::path path = folder() / name;
        std::ofstream(path, std::ios::binary) << builder.text();
        return path.string();
    }
};

} // namespace

// The chain passes. With two loose activities (open ends) and a lead from 4 to 5 it fails: the notice reaches the
// error stream before the run and the document's quality_gate; the parse summary's warnings stay the file's.
TEST_F(RiskCommand, PoorLogicIsToldBeforeTheRun)
{
    XerBuilder poor = chain();
    poor.tasks(11, 2, {.target_drtn_hr_cnt = "40", .remain_drtn_hr_cnt = "40"}).link("4", "5", "PR_SS", "-8");
    const CliOutcome good = run_cli({"risk", written(chain(), "chain.xer"), "--iterations", "200", "--seed", "3"});
    const CliOutcome bad = run_cli({"risk", written(poor, "poor.xer"), "--iterations", "200", "--seed", "3"});
    ASSERT_EQ(good.status, 0) << good.err;
    ASSERT_EQ(bad.status, 0) << bad.err;

    EXPECT_EQ(good.err.find("Notice:"), std::string::npos) << good.err;
    EXPECT_EQ(good.doc()["quality_gate"]["passed"], true);

    const corvalith::Doc gate = bad.doc()["quality_gate"];
    EXPECT_EQ(gate["passed"], false);
    EXPECT_EQ(gate["affected_activities"], 4); // 11 and 12 loose, 4 and 5 the lead's ends
    EXPECT_EQ(gate["activity_count"], 12);
    const std::string notice = "Notice: " + gate["notice"].get<std::string>() + "\n";
    EXPECT_NE(notice.find("Missing Logic and Leads (Negative Lag) (4 of 12 activities, 33.3%)"), std::string::npos);
    const auto told = bad.err.find(notice);
    ASSERT_NE(told, std::string::npos) << bad.err;
    EXPECT_LT(told, bad.err.find("simulations...")) << "told before the run";
    EXPECT_EQ(bad.doc()["parse_summary"]["warnings"], good.doc()["parse_summary"]["warnings"]);
}

TEST_F(RiskCommand, UntilStableSettlesAndGivesOneDocumentWhateverTheThreads)
{
    const auto run = [](const char* threads) {
        return run_cli({"risk", SAMPLE, "--seed", "20240611", "--until-stable", "--threads", threads});
    };
    const CliOutcome one = run("1");
    const CliOutcome two = run("2");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, two.out);

    const corvalith::Doc doc = one.doc();
    const corvalith::Doc& stable = doc["until_stable"];
    EXPECT_EQ(stable["settled"], true);
    EXPECT_LE(doc["convergence"]["p80_half_width_days"].get<double>(), 1.0);
    EXPECT_EQ(doc["config"]["iterations"], stable["iterations"]);
}

// A ceiling below what the P80 needs ends the run there, unsettled; the option only goes with --until-stable.
TEST_F(RiskCommand, UntilStableStopsAtTheCeiling)
{
    const CliOutcome capped =
        run_cli({"risk", SAMPLE, "--seed", "20240611", "--until-stable", "--max-iterations", "30"});
    ASSERT_EQ(capped.status, 0) << capped.err;
    const corvalith::Doc stable = capped.doc()["until_stable"];
    EXPECT_EQ(stable["iterations"], 30);
    EXPECT_EQ(stable["rounds"], 1);
    EXPECT_EQ(stable["settled"], false);

    EXPECT_EQ(run_cli({"risk", SAMPLE, "--max-iterations", "500"}).status, 2);
}
