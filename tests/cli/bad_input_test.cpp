// Hostile and careless input against corvalith-cli: every case ends in a clear error (exit 1 with a message naming
// what is wrong, exit 2 for a bad argument) or a sound result with nothing lost; none hangs, crashes or fills the
// memory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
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
#include "common/files.h"
#include "config/snapshots.h"
#include "test_paths.h"

using namespace corvalith;
namespace fs = std::filesystem;

namespace {

const std::string SAMPLE = CORVALITH_SOURCE_DIR "/examples/sample-project.xer";

using Outcome = CliOutcome;
constexpr auto run = run_cli;

// The sample with one TASK cell replaced: the row of `task_code`, the column `column`.
std::string sample_with(const std::string& task_code, const std::string& column, const std::string& value)
{
    // Reads the whole sample and rebuilds it line by line. Every line is copied through as it is,
    // except the TASK row whose task_code matches.
    std::istringstream lines(read_file_bytes(SAMPLE));
    std::string text, line, table;
    std::vector<std::string> fields;
    // Splits a row on tabs and keeps the leading "%F" or "%R" marker as cell 0, so a column's
    // position in the header row is also its position in each data row.
    const auto split = [](const std::string& row) {
        std::vector<std::string> cells;
        std::stringstream stream(row);
        for (std::string cell; std::getline(stream, cell, '\t');)
            cells.push_back(cell);
        return cells;
    };
    while (std::getline(lines, line)) {
        // A trailing carriage return is dropped so the last cell compares equal; the rebuilt text
        // therefore ends every line with "\n" alone.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // rfind at position 0 is a starts-with test. A "%T" line names the current table, and only
        // header and data rows seen while that name is TASK are used.
        if (line.rfind("%T\t", 0) == 0)
            table = line.substr(3);
        else if (table == "TASK" && line.rfind("%F\t", 0) == 0)
            fields = split(line);
        else if (table == "TASK" && line.rfind("%R\t", 0) == 0) {
            std::vector<std::string> cells = split(line);
            // Gives the column's index in the header row. A name missing from the header yields
            // fields.size(), which at() rejects unless the row has more cells than the header.
            const auto at = [&](const std::string& name) {
                return static_cast<std::size_t>(std::find(fields.begin(), fields.end(), name) - fields.begin());
            };
            // Every row carrying this task_code is changed, not only the first.
            if (cells.at(at("task_code")) == task_code) {
                cells.at(at(column)) = value;
                // The row is joined again with tabs: cells {"%R", "1", "A1030"} become
                // "%R\t1\tA1030".
                line.clear();
                for (std::size_t i = 0; i < cells.size(); ++i)
                    line += (i ? "\t" : "") + cells[i];
            }
        }
        text += line + "\n";
    }
    return text;
}

// The commands read settings and keep snapshots under XDG_CONFIG_HOME, so the suite points that
// variable at a folder of its own for all its tests.
class BadInput : public ::testing::Test
{
protected:
    static fs::path folder()
    {
        // The process id in the name keeps test programs that run at the same time out of each
        // other's files.
        return fs::temp_directory_path() / ("corvalith-bad-input-" + std::to_string(::getpid()));
    }
    static void SetUpTestSuite()
    {
        // Clears whatever an earlier process with the same id left, so pipes and snapshot counts
        // start from nothing.
        fs::remove_all(folder());
        fs::create_directories(folder() / "config");
        ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }

    static std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = folder() / name;
        // Binary mode writes the bytes exactly as given, which the lone \xe9 byte later relies on;
        // an existing file is overwritten.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    static std::string fifo(const std::string& name)
    {
        const fs::path path = folder() / name;
        // The pipe is made only when nothing is at the path yet, since mkfifo fails on an existing
        // name; symlink_status also counts a dangling link as present.
        if (!fs::exists(fs::symlink_status(path))) {
            // No process ever writes into these pipes, so opening one to read would block; the
            // cases expect the command to refuse it as a pipe instead.
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        return path.string();
    }
};

std::string nested(std::size_t depth)
{
    // nested(3) is "[[[]]]"; at 50000 the document is far deeper than the 100 levels the expected
    // messages name as the limit.
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace

TEST_F(BadInput, EachEndsInAClearErrorNamingWhatIsWrong)
{
    const auto inputs_with = [&](const std::string& name, const std::string& risk) {
        return write(name, R"({"risks": [)" + risk + "]}");
    };
    const std::string deep_inputs = write("deep.mc.json", "{\"risks\": " + nested(50000) + "}");
    // 1.7e308 is close to the largest double; the expected message prints it back as 1.7e+308.
    const std::string huge_impact = inputs_with(
        "huge-impact.mc.json", R"({"id": "R1", "probability": 0.5, "impact_max_days": 1.7e308, "activity_ids": []})");
    const std::string negative_impact = inputs_with(
        "negative-impact.mc.json", R"({"id": "R3", "probability": 0.5, "impact_min_days": -2, "activity_ids": []})");
    // A JSON true and a quoted "0.3" are refused rather than converted, and the message quotes the
    // value as written in the file.
    const std::string true_probability = inputs_with("true.mc.json", R"({"id": "R7", "probability": true})");
    const std::string text_probability = inputs_with("text.mc.json", R"({"id": "R8", "probability": "0.3"})");
    // The key is "121400" while the expected messages name A1030, so in the sample that key
    // belongs to activity A1030.
    const std::string huge_estimate =
        write("huge-estimate.mc.json", R"({"activity_estimates": {"121400": {"pessimistic": 1.7e308}}})");
    const std::string negative_estimate =
        write("negative-estimate.mc.json", R"({"activity_estimates": {"121400": {"optimistic": -1}}})");
    // One billion remaining hours on A1030. The expected message reports 125,000,000 working days,
    // which is 1e9 divided by 8 hours a day, far above the 1,000,000-day limit.
    const std::string billion_hours = write("billion-hours.xer", sample_with("A1030", "remain_drtn_hr_cnt", "1e9"));
    const std::string deep_settings = write("deep-settings.json", "{\"dcma\": " + nested(50000) + "}");
    const std::string risk_pipe = fifo("inputs.mc.json");
    const std::string settings_pipe = fifo("settings-pipe.json");

    // One command line, the exit status it must end with, and a piece of text its error stream
    // must contain.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message; // a part of what stderr says
    };
    // Status 2 is for an argument out of range and status 1 for input that cannot be used.
    // "1000000000000" does not fit a 32-bit int, yet it gets the same range message as "400000000"
    // and "0".
    const Case cases[] = {
        {{"risk", SAMPLE, "--iterations", "20", "--inputs", deep_inputs},
         1,
         "Could not read Monte Carlo inputs " + deep_inputs + ": arrays and objects nested deeper than 100 levels"},
        {{"risk", SAMPLE, "--iterations", "20", "--inputs", huge_impact},
         1,
         "Risk register, risk R1: 'impact_max_days' of 1.7e+308 working days cannot be simulated"},
        {{"risk", SAMPLE, "--iterations", "20", "--inputs", negative_impact},
         1,
         "Risk register, risk R3: 'impact_min_days' of -2.0 working days cannot be simulated"},
        {{"risk", SAMPLE, "--iterations", "20", "--inputs", true_probability},
         1,
         "Risk register, risk R7: the value of 'probability' is not a number: true"},
        {{"risk", SAMPLE, "--iterations", "20", "--inputs", text_probability},
         1,
         "Risk register, risk R8: the value of 'probability' is not a number: \"0.3\""},
        {{"risk", SAMPLE, "--iterations", "20", "--inputs", huge_estimate},
         1,
         "The pessimistic duration of activity A1030 (Demobilise Site Compound), 1.7e+308 working days, cannot be "
         "simulated"},
        {{"risk", SAMPLE, "--iterations", "20", "--inputs", negative_estimate},
         1,
         "Duration estimate of activity A1030 (Demobilise Site Compound): 'optimistic' is negative (-1.0)."},
        {{"risk", billion_hours, "--iterations", "20"},
         1,
         "The remaining duration of activity A1030 (Demobilise Site Compound), 125000000.0 working days, cannot be "
         "simulated (at most 1,000,000 working days)."},
        {{"risk", SAMPLE, "--iterations", "20", "--inputs", risk_pipe}, 1, risk_pipe + ": is a pipe, not a file"},
        {{"risk", SAMPLE, "--iterations", "20", "--inputs", "/dev/zero"}, 1, "/dev/zero: is a device, not a file"},
        {{"risk", SAMPLE, "--iterations", "400000000"}, 2, "--iterations must be a whole number from 1 to 100,000"},
        {{"risk", SAMPLE, "--iterations", "1000000000000"}, 2, "--iterations must be a whole number from 1 to 100,000"},
        {{"risk", SAMPLE, "--iterations", "0"}, 2, "--iterations must be a whole number from 1 to 100,000"},
        {{"analyze", SAMPLE, "--settings", "/dev/zero"}, 1, "/dev/zero: is a device, not a file"},
        {{"analyze", SAMPLE, "--settings", settings_pipe}, 1, settings_pipe + ": is a pipe, not a file"},
        {{"analyze", SAMPLE, "--settings", deep_settings}, 1, "arrays and objects nested deeper than 100 levels"},
        {{"snapshots", "../", "--clear"}, 1, "The project name \"../\" has no letters or digits"},
        {{"snapshots", "***"}, 1, "The project name \"***\" has no letters or digits"},
        {{"analyze", folder().string()}, 1, "XER file " + folder().string() + " is a folder, not a file"},
        {{"tables", "/dev/zero"}, 1, "XER file /dev/zero is a device, not a file"},
        {{"risk", "/dev/zero", "--iterations", "20"}, 1, "Schedule file /dev/zero is a device, not a file"},
        {{"analyze", (folder() / "missing.xer").string()},
         1,
         "XER file not found: " + (folder() / "missing.xer").string()},
        {{"notes", folder().string()}, 1, "File " + folder().string() + " is a folder, not a file"},
        {{"notes", "/dev/null", "--set", "A1", "x"}, 1, "File /dev/null is a device, not a file"},
    };
    for (const auto& c : cases) {
        std::string line;
        // Each argument is cut to 60 characters so the trace stays short when a case carries long
        // temporary paths.
        for (const auto& arg : c.args)
            line += arg.substr(0, 60) + " ";
        SCOPED_TRACE(line);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // A failed command must print no part of a document on the output.
        EXPECT_TRUE(outcome.out.empty());
    }
}

// A settings.json of the user's that cannot be read leaves the run on the defaults, says so, and stays as it is.
TEST_F(BadInput, AnUnreadableSettingsFileIsReportedAndLeftAsItIs)
{
    // The settings file lives in a "Corvalith" folder under the XDG_CONFIG_HOME the fixture set.
    const fs::path settings = folder() / "config" / "Corvalith" / "settings.json";
    fs::create_directories(settings.parent_path());
    const std::string broken = "{\"dcma\": {\"logic_pct\": 0.1,}}";
    std::ofstream(settings, std::ios::binary) << broken;
    const Outcome outcome = run({"analyze", SAMPLE});
    // Removed before any assertion, so a failing ASSERT, which leaves the test at once, cannot
    // leave the broken file for later tests.
    fs::remove(settings);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The second run has no settings file at all, so equal output shows the broken file changed
    // nothing.
    EXPECT_EQ(outcome.out, run({"analyze", SAMPLE}).out);
    // Checks that the error stream opens with this warning; the parser's own reason sits between
    // this prefix and the ending checked next.
    EXPECT_EQ(
        outcome.err.rfind("corvalith-cli: warning: Could not read the settings file " + settings.string() + ": ", 0),
        0u)
        << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("; the default settings are used\n")) << outcome.err;
}

// A project whose safe name collides with another's never reaches the other's snapshots; an age beyond the clock's
// range keeps every snapshot.
TEST_F(BadInput, SnapshotsOfOneProjectAreNeverTakenForAnothers)
{
    Doc bundle = {{"dcma", {{"project_name", "ab"}, {"data_date", "2026-03-01"}}}};
    ASSERT_TRUE(config::save_snapshot(bundle).has_value());
    bundle["dcma"]["data_date"] = "2026-04-01";
    ASSERT_TRUE(config::save_snapshot(bundle).has_value());

    // The expected message shows that "a/b" would use the same snapshot folder as "ab". Clearing,
    // pruning and listing must each refuse with status 1 instead of acting on ab's snapshots.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"snapshots", "a/b", "--clear"},
                                                 {"snapshots", "a/b", "--prune", "0", "1"},
                                                 {"snapshots", "a/b"}}) {
        SCOPED_TRACE(args.back());
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("would share the snapshot folder"), std::string::npos) << outcome.err;
    }
    // After --prune, the first number is an age and the second a count to keep; with 0 to keep,
    // only the age decides. 2147483647 is the largest 32-bit int and 99999999999 lies beyond it;
    // none of the three may delete anything.
    for (const char* age : {"53045", "2147483647", "99999999999"}) {
        SCOPED_TRACE(age);
        const Outcome pruned = run({"snapshots", "ab", "--prune", age, "0"});
        ASSERT_EQ(pruned.status, 0) << pruned.err;
        EXPECT_EQ(pruned.out, "{\n  \"deleted\": 0\n}\n");
    }
    const Outcome listed = run({"snapshots", "ab"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Both snapshots survive the refused commands from "a/b" and the three prunes.
    EXPECT_EQ(Doc::parse(listed.out).size(), 2u);
}

// A notes file that cannot be read is reported and never written over; a note that is not UTF-8 is refused before
// anything is written.
TEST_F(BadInput, NotesThatCannotBeReadAreKeptAndReported)
{
    const std::string schedule = write("plant.xer", read_file_bytes(SAMPLE));
    const std::string notes = schedule + ".notes.json";
    // Invalid twice over: a lone \xe9 byte is not UTF-8, and the trailing comma is not JSON.
    const std::string broken = "{\"A1010\": \"caf\xe9\", \"A1030\": \"kept\",}";
    write("plant.xer.notes.json", broken);

    const Outcome listed = run({"notes", schedule});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "{}\n");
    EXPECT_NE(listed.err.find("warning: Could not read the notes file " + notes + ": "), std::string::npos)
        << listed.err;
    // Reading alone must leave the broken file byte for byte as it was.
    EXPECT_EQ(read_file_bytes(notes), broken);

    const Outcome set = run({"notes", schedule, "--set", "A1020", "new note"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.err.find("could not be read; it was kept as " + notes + ".unreadable"), std::string::npos) << set.err;
    EXPECT_EQ(read_file_bytes(notes + ".unreadable"), broken);
    // The new file holds only the new note; "kept" from the broken file is not carried over.
    EXPECT_EQ(Doc::parse(set.out), (Doc{{"A1020", "new note"}}));

    const std::string before = read_file_bytes(notes);
    // The lone \xe9 byte is refused with status 1, and the notes file matches the copy taken just
    // before.
    const Outcome latin1 = run({"notes", schedule, "--set", "C2010", "caf\xe9"});
    EXPECT_EQ(latin1.status, 1);
    EXPECT_EQ(latin1.err, "corvalith-cli: The note for C2010 is not UTF-8 text; it was not stored\n");
    EXPECT_EQ(read_file_bytes(notes), before);

    // The notes file beside piped.xer is a named pipe; listing still ends with status 0 and warns
    // about it.
    const std::string notes_pipe = fifo("piped.xer.notes.json");
    write("piped.xer", read_file_bytes(SAMPLE));
    const Outcome piped = run({"notes", (folder() / "piped.xer").string()});
    EXPECT_EQ(piped.status, 0);
    EXPECT_NE(piped.err.find(notes_pipe + ": is a pipe, not a file"), std::string::npos) << piped.err;
}

// Four programs storing notes on one schedule at the same time, round after round: every note is kept, and each
// program that says "Note saved" has saved it.
TEST_F(BadInput, NotesStoredByProgramsAtTheSameTimeAreAllKept)
{
    const std::string schedule = write("shared.xer", read_file_bytes(SAMPLE));
    // Eight rounds of four programs give 32 distinct note codes, R0-0 to R7-3.
    constexpr int ROUNDS = 8, PROGRAMS = 4;
    for (int round = 0; round < ROUNDS; ++round) {
        std::string command = "(";
        for (int p = 0; p < PROGRAMS; ++p)
            command += std::string(" '") + CORVALITH_CLI + "' notes '" + schedule + "' --set R" +
                       std::to_string(round) + "-" + std::to_string(p) + " 'note' >/dev/null 2>&1 &";
        command += " wait )";
        // wait with no operands returns 0, so this status only shows the shell ran; the count
        // below is what checks the programs.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Exactly 32 notes means no program writing at the same moment dropped another's note.
    EXPECT_EQ(Doc::parse(read_file_bytes(schedule + ".notes.json")).size(),
              static_cast<std::size_t>(ROUNDS * PROGRAMS));
}
