// corvalith-cli review: a folder of schedules analysed into one output folder, with the summary files, the gate's
// verdicts and the exit status they lead to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../doc_keys.h"
#include "../engine/xer_builder.h"
#include "cli_review.h"
#include "cli_run.h"
#include "common/doc.h"
#include "common/files.h"
#include "test_paths.h"

using namespace corvalith;
namespace fs = std::filesystem;

namespace {

// The sample is copied into the suite's input folder, so review sees it beside the small schedule.
const std::string SAMPLE = CORVALITH_SOURCE_DIR "/examples/sample-project.xer";

// Two linked tasks, the first complete, the second late: a schedule far smaller than the sample that scores
// differently on DCMA.
std::string small_schedule()
{
    // Task 1 is complete, and task 2's early end falls after its target end, so the second task
    // runs late. The one link gives the logic checks something to count.
    testing_xer::XerBuilder xer;
    xer.project(
           {.proj_short_name = "SMALL", .last_recalc_date = "2025-07-01 08:00", .scd_end_date = "2025-06-30 17:00"})
        .task({.task_id = "1",
               .status_code = "TK_Complete",
               .total_float_hr_cnt = "0",
               .early_start_date = "2025-06-02 08:00",
               .early_end_date = "2025-06-13 17:00",
               .target_end_date = "2025-06-13 17:00"})
        .task({.task_id = "2",
               .total_float_hr_cnt = "0",
               .early_start_date = "2025-07-02 08:00",
               .early_end_date = "2025-07-10 17:00",
               .target_end_date = "2025-06-20 17:00"})
        .link("1", "2");
    return xer.text();
}

// The file is read in binary, so documents are compared byte for byte. A missing file reads as an
// empty string.
std::string text_of(const fs::path& path)
{
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// summary.csv as Python's csv module reads it, rows as objects: an independent reader of the quoting.
Doc csv_rows(const fs::path& path)
{
    // Python's DictReader keys each row by the header, and json.dumps keeps that key order. As a
    // result, keys_of on these rows shows the CSV column order.
    const std::string command = "/usr/bin/python3 -c 'import csv, json, sys; "
                                "print(json.dumps(list(csv.DictReader(open(sys.argv[1], newline=\"\")))))' '" +
                                path.string() + "'";
    std::string text;
    // The reader's output is collected in 4096-byte chunks until fread returns 0.
    FILE* pipe = ::popen(command.c_str(), "r");
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        text.append(chunk, n);
    ::pclose(pipe);
    return Doc::parse(text);
}

class Review : public ::testing::Test
{
protected:
    static fs::path folder() { return fs::temp_directory_path() / ("corvalith-review-" + std::to_string(::getpid())); }
    static void SetUpTestSuite()
    {
        // Leftovers of an earlier run with the same process id are cleared first. copy_file below
        // fails if its target already exists.
        fs::remove_all(folder());
        fs::create_directories(folder() / "config");
        fs::create_directories(folder() / "in");
        ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
        fs::copy_file(SAMPLE, folder() / "in" / "sample-project.xer");
        std::ofstream(folder() / "in" / "small.xer", std::ios::binary) << small_schedule();
        // The test expects two rows from this folder, so review must pass over notes.txt.
        std::ofstream(folder() / "in" / "notes.txt") << "not a schedule, not in the review";
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }
};

} // namespace

TEST_F(Review, ExitStatusFollowsTheGate)
{
    const std::string in = (folder() / "in").string();
    // The gate's verdicts are derived from the scores the run reports, so the gate must split the two files.
    const CliOutcome split = run_cli({"review", in, "--out", (folder() / "split").string(), "--gate", "dcma>=60"});
    ASSERT_EQ(split.status, 3) << split.err;
    const Doc rows = split.doc();
    ASSERT_EQ(rows.size(), 2u);
    int failing = 0;
    for (const Doc& row : rows) {
        SCOPED_TRACE(row.dump());
        // Each verdict is checked against the score its own row reports, rather than against a
        // fixed expectation.
        EXPECT_EQ(row["gate"], row["dcma_score"].get<double>() >= 60 ? "pass" : "fail");
        failing += row["gate"] == "fail";
    }
    EXPECT_EQ(failing, 1);
    // stderr names the failing file and the condition it missed.
    EXPECT_NE(split.err.find("sample-project.xer: fails the gate: dcma>=60"), std::string::npos) << split.err;

    const CliOutcome pass = run_cli({"review", in, "--out", (folder() / "pass").string(), "--gate", "dcma>=0,sq>=0"});
    EXPECT_EQ(pass.status, 0) << pass.err;
    for (const Doc& row : pass.doc())
        EXPECT_EQ(row["gate"], "pass");

    const CliOutcome bad = run_cli({"review", in, "--out", (folder() / "bad").string(), "--gate", "dcma>>60"});
    // A gate that cannot be parsed is an argument error, status 2. It is found before any output
    // folder is created.
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("corvalith-cli review: --gate: unknown operator \">>\""), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(folder() / "bad"));
}

// One row per file in argument order (a folder's files sorted), in summary.json, in summary.csv and on the output; a
// file that cannot be analysed is listed with its error, the others are written all the same, and the run exits 1.
TEST_F(Review, SummaryFilesListEveryFileIncludingTheBrokenOne)
{
    // A comma and a space in the name exercise the CSV quoting, and Python must read the name back
    // as one field.
    const fs::path broken = folder() / "broken, copy.xer";
    std::ofstream(broken) << "this is no schedule";
    const fs::path out = folder() / "summary";
    const CliOutcome outcome =
        run_cli({"review", (folder() / "in").string(), broken.string(), "--out", out.string(), "--jobs", "2"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;

    const Doc json = Doc::parse(read_file_bytes(out / "summary.json"));
    // summary.json is the same document the run prints on stdout.
    EXPECT_EQ(json, outcome.doc());
    const std::vector<std::string> columns(std::begin(cli::REVIEW_COLUMNS), std::end(cli::REVIEW_COLUMNS));
    EXPECT_EQ(columns, (std::vector<std::string>{"file", "project", "data_date", "finish", "dcma_score", "sq_score",
                                                 "failed_checks", "warnings", "gate", "error"}));
    const Doc csv = csv_rows(out / "summary.csv");
    ASSERT_EQ(json.size(), 3u);
    ASSERT_EQ(csv.size(), 3u);
    const std::vector<std::string> files = {(folder() / "in" / "sample-project.xer").string(),
                                            (folder() / "in" / "small.xer").string(), broken.string()};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(keys_of(json[i]), columns);
        EXPECT_EQ(keys_of(csv[i]), columns);
        EXPECT_EQ(json[i]["file"], files[i]);
        EXPECT_EQ(csv[i]["file"], files[i]);
        // With no gate there is no verdict: an empty field in the CSV and null in the JSON.
        EXPECT_EQ(csv[i]["gate"], ""); // no gate, no verdict
        EXPECT_TRUE(json[i]["gate"].is_null());
    }
    EXPECT_EQ(json[1]["project"], "SMALL");
    EXPECT_EQ(csv[1]["data_date"], json[1]["data_date"]);
    // The scores are compared as numbers, because the CSV's text form of a score may differ from
    // the JSON's.
    EXPECT_DOUBLE_EQ(std::stod(csv[1]["dcma_score"].get<std::string>()), json[1]["dcma_score"].get<double>());
    EXPECT_EQ(csv[1]["warnings"], std::to_string(json[1]["warnings"].get<int>()));
    EXPECT_EQ(csv[1]["error"], "");
    EXPECT_NE(json[1]["failed_checks"].get<std::string>().find("dcma:"), std::string::npos);
    EXPECT_EQ(csv[1]["failed_checks"], json[1]["failed_checks"]);

    ASSERT_TRUE(json[2]["error"].is_string());
    // The error message quotes the broken file's path.
    EXPECT_NE(json[2]["error"].get<std::string>().find(broken.string()), std::string::npos) << json[2]["error"];
    EXPECT_EQ(csv[2]["error"], json[2]["error"]);
    EXPECT_EQ(csv[2]["dcma_score"], "");

    // Every analysed file has its document, the one `analyze` prints; the broken one has none.
    EXPECT_EQ(text_of(out / "small.analysis.json"), run_cli({"analyze", files[1]}).out);
    EXPECT_TRUE(fs::exists(out / "sample-project.analysis.json"));
    EXPECT_FALSE(fs::exists(out / "broken, copy.analysis.json"));
    // Each file, the broken one included, gets a "[i/3] name" progress line on stderr.
    for (const char* file : {"sample-project.xer", "small.xer", "broken, copy.xer"})
        EXPECT_NE(outcome.err.find(std::string("/3] ") + file), std::string::npos) << outcome.err;
}

TEST_F(Review, EqualNamesGetNumberedInArgumentOrder)
{
    const std::vector<fs::path> paths = {"a/plan.xer", "b/plan.xml", "c/PLAN.xer", "d/plan-2.xer", "e/other.xer"};
    // The extension is dropped, and names clash without regard to case. plan.xml takes "plan-2"
    // because "plan" is taken. PLAN clashes with both, so it gets "-3". "plan-2" is now taken, so
    // the fourth file becomes "plan-2-2".
    EXPECT_EQ(cli::review_names(paths), (std::vector<std::string>{"plan", "plan-2", "PLAN-3", "plan-2-2", "other"}));
}

// Reports are painted one at a time while the analyses run side by side; each file gets both.
TEST_F(Review, WritesBothReportsForEveryFileWithSeveralJobs)
{
    // The first bytes are checked against the PDF header and the ZIP signature that an xlsx file
    // starts with.
    const fs::path out = folder() / "reports";
    const CliOutcome outcome =
        run_cli({"review", (folder() / "in").string(), "--out", out.string(), "--pdf", "--xlsx", "--jobs", "2"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const char* name : {"sample-project", "small"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(text_of(out / (std::string(name) + ".pdf")).substr(0, 5), "%PDF-");
        EXPECT_EQ(text_of(out / (std::string(name) + ".xlsx")).substr(0, 2), "PK");
    }
}

TEST_F(Review, RefusesBadArguments)
{
    const std::string in = (folder() / "in").string();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"review", in}, "review needs --out DIR"},
        {{"review", "--out", "x"}, "review takes one or more FILEs or folders"},
        {{"review", in, "--out", "x", "--jobs", "0"}, "--jobs takes a number from 1 to 256, not \"0\""},
        {{"review", in, "--out", "x", "--settings", "s.json", "--profile", "p"},
         "--settings and --profile cannot be combined"},
    };
    // Each of these arguments is refused with status 2 and a message naming the fault.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const CliOutcome outcome = run_cli(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    }
    // An unknown profile is status 1 rather than 2, because the arguments themselves are well
    // formed.
    const CliOutcome unknown = run_cli({"review", in, "--out", (folder() / "p").string(), "--profile", "nowhere"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("Profile not found: nowhere"), std::string::npos) << unknown.err;
}
