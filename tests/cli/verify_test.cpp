// corvalith-cli verify: the document it prints and the exit status a script reads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../engine/xer_builder.h"
#include "cli_run.h"
#include "cli_verify.h"
#include "test_paths.h"

using namespace corvalith;
using namespace corvalith::testing_xer;
namespace fs = std::filesystem;

namespace {

// Monday to Friday, 08:00-12:00 and 13:00-17:00 (P6 numbers the days Sunday = 1).
const std::string FIVE_DAYS = "(0||CalendarData()((0||DaysOfWeek()((0||1()())"
                              "(0||2()((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())))"
                              "(0||3()((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())))"
                              "(0||4()((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())))"
                              "(0||5()((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())))"
                              "(0||6()((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())))(0||7()())))"
                              "(0||Exceptions()())))";

// P (one day) ─► S (one day), data date Monday 2024-01-08; P's stored float is `p_float_hours`. With 0 both agree;
// anything else is a float no reading of the file explains.
std::string chain(const std::string& p_float_hours)
{
    XerBuilder builder;
    // The data date is Monday 2024-01-08 at midnight, the same day P starts, so neither task has
    // begun yet.
    builder.project({.proj_short_name = "CHAIN", .last_recalc_date = "2024-01-08 00:00", .clndr_id = "1"});
    builder.calendar({.clndr_id = "1", .clndr_name = "Five days", .day_hr_cnt = "8", .clndr_data = FIVE_DAYS});
    // P fills Monday 08:00-17:00 with eight remaining hours: the calendar's 12:00-13:00 break
    // leaves exactly eight working hours.
    builder.task({.task_id = "1",
                  .clndr_id = "1",
                  .total_float_hr_cnt = p_float_hours,
                  .early_start_date = "2024-01-08 08:00",
                  .early_end_date = "2024-01-08 17:00",
                  .remain_drtn_hr_cnt = "8"});
    // S starts Tuesday 08:00, the first working hour after P ends, so with the link neither task
    // has room to slip and zero float is the only figure the file supports.
    builder.task({.task_id = "2",
                  .clndr_id = "1",
                  .total_float_hr_cnt = "0",
                  .early_start_date = "2024-01-09 08:00",
                  .early_end_date = "2024-01-09 17:00",
                  .remain_drtn_hr_cnt = "8"});
    // The first argument is the predecessor, which makes P (task 1) drive S (task 2).
    builder.link("1", "2");
    return builder.text();
}

class Verify : public ::testing::Test
{
protected:
    // The process id in the name keeps runs of this binary from sharing files.
    static fs::path folder() { return fs::temp_directory_path() / ("corvalith-verify-" + std::to_string(::getpid())); }
    static std::string file(const std::string& name) { return (folder() / name).string(); }
    // Runs once before the suite, so both files are written once and read by every test.
    static void SetUpTestSuite()
    {
        fs::create_directories(folder());
        std::ofstream(file("agrees.xer"), std::ios::binary) << chain("0");
        // 40 hours is five of the calendar's 8-hour days of float on P, which nothing in the chain
        // accounts for.
        std::ofstream(file("unexplained.xer"), std::ios::binary) << chain("40");
    }
    static void TearDownTestSuite()
    {
        // The error_code overload keeps teardown from throwing if the folder is already gone.
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }
};

TEST_F(Verify, PrintsTheCheckAndExitsZeroWhenTheFileReproduces)
{
    const CliOutcome outcome = run_cli({"verify", file("agrees.xer")});
    // ASSERT stops the test here, so doc() is never read from a failed run; the error text is
    // shown instead.
    ASSERT_EQ(outcome.status, cli::EXIT_OK) << outcome.err;
    const Doc doc = outcome.doc();
    // Only the file name is reported, not the temporary folder it sits in.
    EXPECT_EQ(doc["file"], "agrees.xer");
    EXPECT_EQ(doc["project"], "CHAIN");
    EXPECT_EQ(doc["compared"], 2);
    EXPECT_EQ(doc["agreement_rate"], 1.0);
    EXPECT_TRUE(outcome.err.empty()) << outcome.err;
}

TEST_F(Verify, AnUnexplainedDisagreementBelowTheTargetFailsTheFileWithALine)
{
    // S agrees and P does not, so one of two tasks gives the 50.00 % in the expected line, below
    // the 95 % target.
    const CliOutcome outcome = run_cli({"verify", file("unexplained.xer")});
    EXPECT_EQ(outcome.status, cli::EXIT_CHECK_FAILED);
    EXPECT_EQ(outcome.doc()["causes"]["unexplained"], 1); // the document is printed all the same
    EXPECT_NE(
        outcome.err.find("unexplained.xer fails: 50.00 % agreement (95 % wanted), 1 disagreement without a cause"),
        std::string::npos)
        << outcome.err;
}

TEST_F(Verify, BadArgumentsAndUnreadableFilesAreTheUsualErrors)
{
    // No file and two files are argument errors, while a missing file or an unknown project is the
    // user's error.
    EXPECT_EQ(run_cli({"verify"}).status, cli::EXIT_BAD_ARGUMENTS);
    EXPECT_EQ(run_cli({"verify", file("agrees.xer"), file("agrees.xer")}).status, cli::EXIT_BAD_ARGUMENTS);
    EXPECT_EQ(run_cli({"verify", file("missing.xer")}).status, cli::EXIT_USER_ERROR);
    const CliOutcome unknown = run_cli({"verify", file("agrees.xer"), "--project", "NOPE"});
    EXPECT_EQ(unknown.status, cli::EXIT_USER_ERROR);
    EXPECT_NE(unknown.err.find("CHAIN"), std::string::npos) << unknown.err; // the file's projects are listed
}

TEST_F(Verify, TheSampleExportReproducesInFull)
{
    // CORVALITH_SOURCE_DIR must be defined by the build for this path to reach the repository's
    // example.
    const CliOutcome outcome = run_cli({"verify", std::string(CORVALITH_SOURCE_DIR) + "/examples/sample-project.xer"});
    ASSERT_EQ(outcome.status, cli::EXIT_OK) << outcome.err;
    EXPECT_EQ(outcome.doc()["agreement_rate"], 1.0);
    EXPECT_EQ(outcome.doc()["compared"], 84);
}

} // namespace
