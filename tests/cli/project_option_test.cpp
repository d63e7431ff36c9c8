// Files of several projects and files that are no export, as every command that reads a schedule meets them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "cli_run.h"
#include "common/doc.h"

using namespace corvalith;
namespace fs = std::filesystem;

namespace {

using Outcome = CliOutcome;
// run is run_cli under a shorter name. It returns the status, the captured out and err, and doc()
// for the parsed output.
constexpr auto run = run_cli;

// STUB (first in the file, one activity, an older data date) links into MAIN (three activities); EMPTY has none.
const char* const THREE_PROJECTS =
    "ERMHDR\t19.12\r\n"
    "%T\tPROJECT\r\n%F\tproj_id\tproj_short_name\tlast_recalc_date\tclndr_id\r\n"
    "%R\t1\tSTUB\t2024-01-01 08:00\t1\r\n%R\t2\tMAIN\t2024-03-04 08:00\t1\r\n%R\t3\tEMPTY\t\t\r\n"
    "%T\tCALENDAR\r\n%F\tclndr_id\tclndr_name\tday_hr_cnt\tdefault_flag\r\n%R\t1\tFive day\t8\tY\r\n"
    "%T\tTASK\r\n%F\ttask_id\tproj_id\ttask_code\ttask_name\ttask_type\tstatus_code\ttarget_drtn_hr_cnt\t"
    "early_start_date\tearly_end_date\r\n"
    "%R\t10\t1\tS10\tSurvey\tTT_Task\tTK_NotStart\t16\t2024-01-02 08:00\t2024-01-03 17:00\r\n"
    "%R\t20\t2\tM20\tExcavate\tTT_Task\tTK_NotStart\t40\t2024-03-05 08:00\t2024-03-11 17:00\r\n"
    "%R\t21\t2\tM21\tPour\tTT_Task\tTK_NotStart\t40\t2024-03-12 08:00\t2024-03-18 17:00\r\n"
    "%R\t22\t2\tM22\tCure\tTT_Task\tTK_NotStart\t80\t2024-06-01 08:00\t2024-06-14 17:00\r\n"
    "%T\tTASKPRED\r\n%F\ttask_id\tpred_task_id\tpred_type\tlag_hr_cnt\r\n"
    "%R\t20\t10\tPR_FS\t0\r\n%R\t21\t20\tPR_FS\t0\r\n%R\t22\t21\tPR_FS\t0\r\n"
    "%E\r\n";

// The projects are listed in file order, so this text follows THREE_PROJECTS. The CLI prints it
// after "corvalith-cli: ", while the portfolio errors entry holds it bare.
const std::string UNKNOWN = "Project \"NOPE\" is not in the file; its projects are STUB, MAIN, EMPTY";

class ProjectOption : public ::testing::Test
{
protected:
    static fs::path folder()
    {
        // The process id keeps concurrent runs of this suite apart.
        return fs::temp_directory_path() / ("corvalith-project-option-" + std::to_string(::getpid()));
    }
    static std::string file(const std::string& name) { return (folder() / name).string(); }
    static void SetUpTestSuite()
    {
        // Configuration is pointed at an empty folder before any command runs, so settings on the
        // machine cannot change the outcomes.
        fs::create_directories(folder() / "config");
        ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
        // Binary mode writes the \r\n line ends exactly as the export holds them.
        std::ofstream(file("three.xer"), std::ios::binary) << THREE_PROJECTS;
        // stray.xer holds the "%T" marker, but not at the start of the file.
        std::ofstream(file("stray.xer"), std::ios::binary) << "x%Ty";
        // The length 14 is passed because the literal begins with a zero byte, which would
        // otherwise end the string at once.
        std::ofstream(file("noise.xer"), std::ios::binary) << std::string("\x00\x9f\n%T\tX\n%R\t1\n\xff", 14);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }
};

} // namespace

// Without --project, MAIN is chosen over STUB, which comes first in the file, because MAIN has
// three activities against STUB's one and EMPTY's none. Its name and last_recalc_date head the
// documents, yet activity_count still counts all 4 tasks. A warning names the project count and
// the choice.
TEST_F(ProjectOption, ASeveralProjectFileIsNamedAndDatedAfterItsLargestProject)
{
    const Outcome whole = run({"analyze", file("three.xer")});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Doc doc = whole.doc();
    EXPECT_EQ(doc["dcma"]["project_name"], "MAIN");
    EXPECT_EQ(doc["dcma"]["data_date"], "2024-03-04");
    EXPECT_EQ(doc["dcma"]["activity_count"], 4); // every activity is still analysed
    EXPECT_EQ(doc["stats"]["project_name"], "MAIN");
    EXPECT_EQ(doc["stats"]["data_date"], "2024-03-04");
    EXPECT_EQ(doc["warnings"], Doc::parse(R"(["[parser] File holds 3 projects; analysed as MAIN"])"));

    // The lookahead window starts at MAIN's data date. M20 and M21 start within 30 days of it; M22
    // starts months later and is left out.
    const Outcome window = run({"analyze", file("three.xer"), "--lookahead", "30"});
    ASSERT_EQ(window.status, 0) << window.err;
    EXPECT_EQ(window.doc()["lookahead_window_start"], "2024-03-04");
    EXPECT_EQ(window.doc()["activity_count_window"], 2); // M20 and M21

    const Outcome tables = run({"tables", file("three.xer")});
    ASSERT_EQ(tables.status, 0) << tables.err;
    EXPECT_EQ(tables.doc()["project"]["project_name"], "MAIN");

    const Outcome risk = run({"risk", file("three.xer"), "--iterations", "20", "--seed", "1"});
    ASSERT_EQ(risk.status, 0) << risk.err;
    EXPECT_EQ(risk.doc()["parse_summary"]["project_name"], "MAIN");
    // risk reports the same data date as a full date-time, where analyze gives only the day.
    EXPECT_EQ(risk.doc()["parse_summary"]["data_date"], "2024-03-04T08:00:00");
}

TEST_F(ProjectOption, ChoosesOneProjectOnEveryCommandThatReadsASchedule)
{
    // With --project STUB, only STUB's task and data date remain. The 10 to 20 link ends in MAIN,
    // so STUB keeps no relationship.
    const Outcome stub = run({"analyze", file("three.xer"), "--project", "STUB"});
    ASSERT_EQ(stub.status, 0) << stub.err;
    EXPECT_EQ(stub.doc()["dcma"]["project_name"], "STUB");
    EXPECT_EQ(stub.doc()["dcma"]["data_date"], "2024-01-01");
    EXPECT_EQ(stub.doc()["dcma"]["activity_count"], 1);
    EXPECT_EQ(stub.doc()["dcma"]["relationship_count"], 0); // its link into MAIN is not part of it
    EXPECT_EQ(stub.doc()["warnings"], Doc::parse(R"(["[parser] File holds 3 projects; analysed as STUB"])"));

    const Outcome main = run({"analyze", file("three.xer"), "--project", "MAIN", "--lookahead", "30"});
    ASSERT_EQ(main.status, 0) << main.err;
    // MAIN alone has its three tasks, M20, M21 and M22. The dcma section counts 1 relationship,
    // while tables and risk count 2, and all three figures are pinned here.
    EXPECT_EQ(main.doc()["activity_count_total"], 3);
    EXPECT_EQ(main.doc()["dcma"]["relationship_count"], 1);

    const Outcome tables = run({"tables", file("three.xer"), "--project", "MAIN"});
    ASSERT_EQ(tables.status, 0) << tables.err;
    EXPECT_EQ(tables.doc()["project"]["activity_count"], 3);
    EXPECT_EQ(tables.doc()["project"]["relationship_count"], 2);

    const Outcome risk = run({"risk", file("three.xer"), "--iterations", "20", "--project", "MAIN"});
    ASSERT_EQ(risk.status, 0) << risk.err;
    EXPECT_EQ(risk.doc()["parse_summary"]["activities"], 3);
    EXPECT_EQ(risk.doc()["parse_summary"]["relationships"], 2);

    // compare is checked only for success; the same file is given on both sides.
    const Outcome compare = run({"compare", file("three.xer"), file("three.xer"), "--project", "STUB"});
    ASSERT_EQ(compare.status, 0) << compare.err;
    const Outcome trend = run({"trend", file("three.xer"), "--project", "MAIN"});
    ASSERT_EQ(trend.status, 0) << trend.err;
    EXPECT_EQ(trend.doc()["revisions"][0]["activity_count"], 3);

    // portfolio lists only the chosen project, with STUB's single activity.
    const Outcome portfolio = run({"portfolio", file("three.xer"), "--project", "STUB"});
    ASSERT_EQ(portfolio.status, 0) << portfolio.err;
    EXPECT_EQ(portfolio.doc()["projects"][0]["name"], "STUB");
    EXPECT_EQ(portfolio.doc()["projects"][0]["activity_count"], 1);
}

TEST_F(ProjectOption, AnUnknownProjectIsAUserErrorListingTheProjects)
{
    // Every command that reads one schedule is listed here. portfolio reports the same case
    // differently, so it is checked below.
    const std::vector<std::vector<std::string>> commands = {
        {"analyze", file("three.xer")},
        {"analyze", file("three.xer"), "--lookahead", "30"},
        {"tables", file("three.xer")},
        {"risk", file("three.xer"), "--iterations", "20"},
        {"compare", file("three.xer"), file("three.xer")},
        {"trend", file("three.xer")},
    };
    // The arguments are taken by value, so appending --project NOPE does not change the table for
    // the next pass.
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args.front());
        args.insert(args.end(), {"--project", "NOPE"});
        const Outcome outcome = run(args);
        // An unknown project is status 1: a single error line on stderr and nothing on stdout.
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "corvalith-cli: " + UNKNOWN + "\n");
        EXPECT_TRUE(outcome.out.empty());
    }
    // The roll-up lists a file it cannot read among its errors, as it does any other.
    const Outcome portfolio = run({"portfolio", file("three.xer"), "--project", "NOPE"});
    ASSERT_EQ(portfolio.status, 0) << portfolio.err;
    EXPECT_EQ(portfolio.doc()["errors"][0]["error"], UNKNOWN);

    // A --project with no value, or with an empty one, is an argument error and gives status 2
    // rather than 1.
    EXPECT_EQ(run({"analyze", file("three.xer"), "--project"}).status, 2);
    EXPECT_EQ(run({"analyze", file("three.xer"), "--project", ""}).status, 2);
}

// Both files must be refused with status 1 and the same message by each command tried, whatever
// their bytes hold.
TEST_F(ProjectOption, BytesThatAreNoExportAreRefused)
{
    for (const char* name : {"stray.xer", "noise.xer"}) {
        SCOPED_TRACE(name);
        for (const char* command : {"analyze", "tables", "risk"}) {
            const Outcome outcome = run({command, file(name)});
            EXPECT_EQ(outcome.status, 1) << command;
            EXPECT_NE(outcome.err.find("is not an XER export"), std::string::npos) << outcome.err;
        }
    }
}
