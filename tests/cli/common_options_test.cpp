// The options every corvalith-cli command takes: --help, --output FILE and --quiet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_run.h"
#include "common/files.h"
#include "test_paths.h"

using namespace corvalith;
namespace fs = std::filesystem;

namespace {

const std::string SAMPLE = CORVALITH_SOURCE_DIR "/examples/sample-project.xer";

class CommonOptions : public ::testing::Test
{
protected:
    static fs::path folder() { return fs::temp_directory_path() / ("corvalith-options-" + std::to_string(::getpid())); }
    static void SetUpTestSuite()
    {
        // Clears what an earlier process with the same id left, so copy_file below finds no
        // existing file.
        fs::remove_all(folder());
        fs::create_directories(folder() / "config");
        ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }
};

} // namespace

// Each command prints its own usage on the output and does nothing else, wherever --help stands.
TEST_F(CommonOptions, HelpPrintsTheCommandsOwnUsage)
{
    for (const char* command : {"tables", "notes", "analyze", "portfolio", "review", "risk", "compare", "diff", "trend",
                                "report", "share", "verify", "snapshots"}) {
        SCOPED_TRACE(command);
        // A nonexistent file with --help still gives status 0 and an empty error stream, so help
        // is answered before any file is opened.
        const CliOutcome help = run_cli({command, "/nonexistent.xer", "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: corvalith-cli ") + command + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--quiet"), std::string::npos);
        EXPECT_EQ(help.err, "");
    }
    EXPECT_NE(run_cli({"analyze", "--help"}).out.find("--output FILE"), std::string::npos);
    EXPECT_EQ(run_cli({"report", "--help"}).out.find("--output FILE"), std::string::npos); // prints paths, no document

    // The text of a note is the command's, whatever it looks like.
    const fs::path schedule = folder() / "noted.xer";
    // The notes file is written beside the schedule, so the copy keeps it out of the source tree.
    fs::copy_file(SAMPLE, schedule);
    // "--help" after --set A1010 is the note's text and is stored as is.
    const CliOutcome noted = run_cli({"notes", schedule.string(), "--set", "A1010", "--help"});
    ASSERT_EQ(noted.status, 0) << noted.err;
    EXPECT_EQ(noted.doc()["A1010"], "--help");
}

TEST_F(CommonOptions, OutputWritesTheDocumentTheCommandPrints)
{
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {{{"tables", SAMPLE}},
                          {{"analyze", SAMPLE, "--now", "2026-06-01 09:00"}},
                          {{"portfolio", SAMPLE}},
                          {{"diff", SAMPLE, SAMPLE}}};
    // Each command runs twice, printing and with --output; the file must hold exactly the printed
    // bytes while the output stream stays empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CliOutcome printed = run_cli(c.args);
        ASSERT_EQ(printed.status, 0) << printed.err;
        const fs::path file = folder() / (c.args.front() + ".json");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", file.string()});
        const CliOutcome written = run_cli(args);
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(written.out, "");
        EXPECT_EQ(read_file_bytes(file), printed.out);
    }
    // Nothing half-written: a command that fails leaves the file as it was and no temporary file beside it.
    const fs::path kept = folder() / "tables.json";
    // tables.json was written by the loop's first case.
    const std::string before = read_file_bytes(kept);
    EXPECT_EQ(run_cli({"analyze", "/nonexistent.xer", "--output", kept.string()}).status, 1);
    EXPECT_EQ(read_file_bytes(kept), before);
    // Any name containing ".tmp" in the folder would mean a temporary file was left behind.
    for (const auto& entry : fs::directory_iterator(folder()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

    // Missing parent folders make the write fail with status 1 and the path in the message.
    const CliOutcome unwritable = run_cli({"tables", SAMPLE, "--output", (folder() / "no/such/dir.json").string()});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("Cannot write " + (folder() / "no/such/dir.json").string()), std::string::npos);
    // --output with no file is a usage error, and report refuses --output because it prints paths,
    // not a document.
    EXPECT_EQ(run_cli({"analyze", SAMPLE, "--output"}).status, 2);
    EXPECT_EQ(run_cli({"report", SAMPLE, "--pdf", "x.pdf", "--output", "x.json"}).status, 2);
}

TEST_F(CommonOptions, QuietSilencesProgressButNotErrors)
{
    const CliOutcome loud = run_cli({"portfolio", SAMPLE});
    // The progress line must appear without --quiet, or its absence below would prove nothing.
    ASSERT_NE(loud.err.find("Portfolio: analyzed 1/1"), std::string::npos) << loud.err;
    const CliOutcome quiet = run_cli({"portfolio", SAMPLE, "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, loud.out);

    const CliOutcome failed = run_cli({"analyze", "/nonexistent.xer", "--quiet"});
    EXPECT_EQ(failed.status, 1);
    // Errors still print in full under --quiet, with the "corvalith-cli: " prefix.
    EXPECT_EQ(failed.err, "corvalith-cli: XER file not found: /nonexistent.xer\n");
}
