// corvalith-cli's commands run in-process: documents on the output stream, progress and messages on the error
// stream, exit statuses 0 / 1 / 2.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../doc_keys.h"
#include "../real_fixtures.h"
#include "cli_commands.h"
#include "cli_run.h"
#include "common/doc.h"
#include "config/snapshots.h"
#include "test_paths.h"

using namespace corvalith;
namespace fs = std::filesystem;

namespace {

const std::string SAMPLE = CORVALITH_SOURCE_DIR "/examples/sample-project.xer";
// Folder of real schedules; tests that use them skip when it is absent.
const std::string FIXTURES = real_fixtures_dir().string();

using Outcome = CliOutcome;
constexpr auto run = run_cli;

// The commands read the user's settings and write snapshots there: a throw-away folder per test program.
class Cli : public ::testing::Test
{
protected:
    static fs::path folder()
    {
        // The process id keeps concurrent test programs out of each other's folders.
        return fs::temp_directory_path() / ("corvalith-cli-test-" + std::to_string(::getpid()));
    }
    static void SetUpTestSuite()
    {
        fs::create_directories(folder());
        ::setenv("XDG_CONFIG_HOME", folder().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing at the end of the suite.
        fs::remove_all(folder(), ignored);
    }
};

} // namespace

TEST_F(Cli, AnalyzePrintsTheWholeBundleAndTheLookAheadVariant)
{
    const Outcome whole = run({"analyze", SAMPLE});
    ASSERT_EQ(whole.status, 0) << whole.err;
    // The nine top-level keys are compared as an ordered list, so the order of analyze's sections
    // is part of what is checked.
    EXPECT_EQ(keys_of(whole.doc()), (std::vector<std::string>{"dcma", "sq", "stats", "phase", "manpower", "cost", "gao",
                                                              "path", "warnings"}));

    const Outcome window = run({"analyze", SAMPLE, "--lookahead", "30"});
    ASSERT_EQ(window.status, 0) << window.err;
    const Doc doc = window.doc();
    // A 30-day look-ahead grows the document to 14 keys. DCMA counts only the window's activities,
    // while phase stays equal to the whole run's.
    EXPECT_EQ(doc.size(), 14u);
    EXPECT_EQ(doc["lookahead_window_start"], "2026-03-02");
    EXPECT_EQ(doc["dcma"]["activity_count"], doc["activity_count_window"]);
    EXPECT_EQ(doc["phase"], whole.doc()["phase"]);

    // A negative, a non-numeric and a too-large window are usage errors (status 2) whose message
    // names the option.
    for (const char* bad : {"-1", "thirty", "99999"}) {
        const Outcome refused = run({"analyze", SAMPLE, "--lookahead", bad});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_NE(refused.err.find("--lookahead"), std::string::npos);
    }
    // A missing schedule is an input error (status 1), not a usage error.
    EXPECT_EQ(run({"analyze", "/nonexistent.xer"}).status, 1);
}

TEST_F(Cli, CompareAndTrend)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const std::string other = FIXTURES + "/exupery-MDL4D.xer";
    // Comparing a file with itself gives a zero DCMA score change and one entry for each of the 14
    // checks.
    const Outcome same = run({"compare", SAMPLE, SAMPLE});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.doc()["score_delta"]["dcma"], 0.0);
    EXPECT_EQ(same.doc()["dcma_checks"].size(), 14u);

    // Baseline index 9 with only three revisions is clamped rather than refused, so the first
    // delta runs from revision 2.
    const Outcome trend = run({"trend", SAMPLE, other, SAMPLE, "--baseline-index", "9"});
    ASSERT_EQ(trend.status, 0) << trend.err;
    const Doc doc = trend.doc();
    EXPECT_EQ(doc["revisions"].size(), 3u);
    ASSERT_EQ(doc["deltas"].size(), 2u); // the base (clamped to the last revision) against each other one
    EXPECT_EQ(doc["deltas"][0]["from"], doc["revisions"][2]["label"]);

    // compare with a single file is a usage error.
    EXPECT_EQ(run({"compare", SAMPLE}).status, 2);
}

TEST_F(Cli, PortfolioListsFailuresAndReportsProgress)
{
    // A missing file does not fail the run: status 0, one project analysed, and the failure listed
    // with its path.
    const Outcome outcome = run({"portfolio", SAMPLE, "/nonexistent/missing.xer"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const Doc doc = outcome.doc();
    EXPECT_EQ(doc["projects"].size(), 1u);
    ASSERT_EQ(doc["errors"].size(), 1u);
    EXPECT_EQ(doc["errors"][0]["path"], "/nonexistent/missing.xer");
    // Progress counts done/total; a success is labelled with its project name, a failure with its
    // file name.
    EXPECT_NE(outcome.err.find("Portfolio: analyzed 1/2  (RVO-2026)"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Portfolio: analyzed 2/2  (missing.xer)"), std::string::npos) << outcome.err;
}

TEST_F(Cli, SnapshotsListPruneAndClear)
{
    // Three saved analyses of the sample at different data dates (the desktop window saves them after each run).
    Doc bundle = run({"analyze", SAMPLE}).doc();
    for (const char* date : {"2026-01-05", "2026-02-02", "2026-03-02"}) {
        bundle["dcma"]["data_date"] = date;
        ASSERT_TRUE(config::save_snapshot(bundle).has_value());
    }
    const Outcome listed = run({"snapshots", "RVO-2026"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    ASSERT_EQ(listed.doc().size(), 3u);
    // Listing is oldest first.
    EXPECT_EQ(listed.doc()[0]["data_date"], "2026-01-05");

    EXPECT_EQ(run({"snapshots", "RVO-2026", "--prune", "x", "3"}).status, 2);
    // The first prune argument is an age in which 0 removes nothing by itself; keeping two of
    // three deletes the oldest, so 2026-02-02 becomes first.
    const Outcome pruned = run({"snapshots", "RVO-2026", "--prune", "0", "2"}); // keep the two latest
    ASSERT_EQ(pruned.status, 0) << pruned.err;
    EXPECT_EQ(pruned.doc()["deleted"], 1);
    EXPECT_EQ(run({"snapshots", "RVO-2026"}).doc()[0]["data_date"], "2026-02-02");

    const Outcome cleared = run({"snapshots", "RVO-2026", "--clear"});
    ASSERT_EQ(cleared.status, 0) << cleared.err;
    // Clearing deletes the two that remained.
    EXPECT_EQ(cleared.doc()["deleted"], 2);
    EXPECT_TRUE(run({"snapshots", "RVO-2026"}).doc().empty());
}

// The program ends without freeing what it built, so the document must have reached the output whole by then; one
// that cannot be written is a failure, not a silent success.
TEST_F(Cli, TheProgramWritesTheWholeDocumentOrFails)
{
    const fs::path out = folder() / "out.txt", err = folder() / "err.txt";
    // Runs the built executable as its own process through the shell with its output sent to a
    // file, so the real exit status and what actually reached the file are checked.
    const auto program = [&](const std::string& arguments, const fs::path& to) {
        const std::string command =
            std::string("'") + CORVALITH_CLI + "' " + arguments + " >'" + to.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        // The status from system is a wait status; a run ended by a signal gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const auto text_of = [](const fs::path& path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    };
    // --now fixes the clock so the separate process and the in-process run print the same bytes.
    const std::string analyze = "analyze '" + SAMPLE + "' --now '2026-06-01 09:00'";
    ASSERT_EQ(program(analyze, out), 0) << text_of(err);
    EXPECT_EQ(text_of(out), run({"analyze", SAMPLE, "--now", "2026-06-01 09:00"}).out);

    // Every write to /dev/full fails for lack of space, so the program must notice the failed
    // write and exit with 1.
    EXPECT_EQ(program(analyze, "/dev/full"), 1);
    EXPECT_EQ(text_of(err), "corvalith-cli: could not write the output\n");

    ASSERT_EQ(program("--help", out), 0);
    EXPECT_EQ(text_of(out).rfind("usage: corvalith-cli <command>", 0), 0u);
    ASSERT_EQ(program("--version", out), 0);
    EXPECT_EQ(text_of(out).rfind("corvalith-cli ", 0), 0u);
}

// What a command prints on its output.
std::string read(const std::string& command)
{
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    char chunk[4096];
    // fread returns 0 at end of file, which ends the loop; pclose then waits for the command to
    // finish.
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        text.append(chunk, n);
    ::pclose(pipe);
    return text;
}

// One report run writes the PDF, the workbook or both, each read back by its own reader; without either it is a usage
// error, and an output that cannot be written fails with its path.
TEST_F(Cli, ReportWritesThePdfTheWorkbookOrBoth)
{
    const fs::path pdf = folder() / "report.pdf", xlsx = folder() / "report.xlsx";
    const Outcome both = run({"report", SAMPLE, "--pdf", pdf.string(), "--xlsx", xlsx.string()});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, pdf.string() + "\n" + xlsx.string() + "\n");
    // pdfinfo reads back the PDF's Title; python3 with openpyxl opens the workbook and prints its
    // first two sheet names.
    EXPECT_NE(read("pdfinfo '" + pdf.string() + "'").find("Title:           Corvalith – "), std::string::npos);
    const std::string sheets = "/usr/bin/python3 -c 'import openpyxl, sys; "
                               "print(openpyxl.load_workbook(sys.argv[1], read_only=True).sheetnames[:2])' ";
    EXPECT_EQ(read(sheets + "'" + xlsx.string() + "'"), "['Guide', 'Summary']\n");

    // Removing the PDF first means its absence below proves an --xlsx-only run wrote none.
    fs::remove(pdf);
    const Outcome workbook_only = run({"report", SAMPLE, "--xlsx", xlsx.string()});
    ASSERT_EQ(workbook_only.status, 0) << workbook_only.err;
    EXPECT_EQ(workbook_only.out, xlsx.string() + "\n");
    EXPECT_FALSE(fs::exists(pdf));

    const Outcome neither = run({"report", SAMPLE});
    EXPECT_EQ(neither.status, 2);
    EXPECT_NE(neither.err.find("report needs --pdf OUT, --xlsx OUT or both"), std::string::npos);

    // This folder is never created, so writing into it fails and the error must name it.
    const fs::path missing = folder() / "missing";
    const Outcome failed = run({"report", SAMPLE, "--xlsx", (missing / "report.xlsx").string()});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(missing.string()), std::string::npos) << failed.err;
}

// A risk run writes its three stand-alone reports beside the document it prints, each named on the error stream.
TEST_F(Cli, RiskWritesThePageTheWorkbookAndThePdf)
{
    const fs::path html = folder() / "risk.html", xlsx = folder() / "risk.xlsx", pdf = folder() / "risk.pdf";
    const Outcome risk = run({"risk", SAMPLE, "--iterations", "200", "--seed", "7", "--html", html.string(), "--xlsx",
                              xlsx.string(), "--pdf", pdf.string()});
    ASSERT_EQ(risk.status, 0) << risk.err;
    // Each written file is announced on the error stream as "Wrote PATH" on its own line.
    for (const fs::path& written : {html, xlsx, pdf})
        EXPECT_NE(risk.err.find("Wrote " + written.string() + "\n"), std::string::npos) << risk.err;
    EXPECT_EQ(risk.doc()["charts"].size(), 5u);

    std::ifstream page(html);
    const std::string text{std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find(R"(id="chart-histogram")"), std::string::npos);
    EXPECT_NE(read("pdfinfo '" + pdf.string() + "'").find("Title:           Schedule Risk Analysis — "),
              std::string::npos);
    EXPECT_EQ(read("/usr/bin/python3 -c 'import openpyxl, sys; "
                   "print(openpyxl.load_workbook(sys.argv[1], read_only=True).sheetnames)' '" +
                   xlsx.string() + "'"),
              "['How to Read This', 'Simulation Summary', 'Activity Risk', 'Raw Sim Sample', "
              "'Three-Point Estimates']\n");
}
