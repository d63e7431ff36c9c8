/*
 * Tests the sidecar JSON file that stores Monte Carlo inputs next to a schedule. mc_inputs_path
 * names the file, load_mc_inputs reads it and gives an empty McInputs when it cannot, and
 * save_mc_inputs writes estimates, correlation groups and risks. save_mc_inputs returns an empty
 * string on success and a message on failure. The McInputsFile fixture gives each test its own
 * temporary folder and removes it afterwards. A last test checks that the editor lists of
 * simulated activities and default estimates line up with what an analysis run simulates.
 */
#include "risk/mc_inputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "../real_fixtures.h"
#include "common/files.h"
#include "risk/orchestrator.h"
#include "risk/parsing.h"

namespace corvalith::risk {
namespace {

namespace fs = std::filesystem;

class McInputsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps concurrent test processes from sharing files;
        // the schedule file itself is never created.
        _folder = fs::temp_directory_path() / ("corvalith-mc-inputs-" + std::to_string(::getpid()));
        fs::create_directories(_folder);
        _schedule = _folder / "plan.xer";
    }
    void TearDown() override { fs::remove_all(_folder); }

    void write_sidecar(const std::string& text) const
    {
        // Writes the given text byte for byte in binary mode, bypassing save_mc_inputs, so tests
        // can plant any content.
        std::ofstream(mc_inputs_path(_schedule), std::ios::binary) << text;
    }
    std::string sidecar() const { return read_file_bytes(mc_inputs_path(_schedule)); }

    fs::path _folder;
    fs::path _schedule;
};

TEST_F(McInputsFile, FirstSaveWritesAllThreeMembers)
{
    // The path is formed by appending .mc.json, even for a schedule that does not exist.
    EXPECT_EQ(mc_inputs_path("/p/plan.xer"), fs::path("/p/plan.xer.mc.json"));
    McInputs inputs = load_mc_inputs(_schedule); // nothing stored yet
    EXPECT_EQ(inputs, McInputs{});
    inputs.groups.set("Crane", {"11", "12"});
    // An empty string from save_mc_inputs means the save succeeded.
    ASSERT_EQ(save_mc_inputs(_schedule, inputs), "");
    // Members come in the order activity_estimates, correlation_groups, risks, indented by two
    // spaces, with no trailing newline. Empty estimates and risks are still written.
    EXPECT_EQ(sidecar(), "{\n"
                         "  \"activity_estimates\": {},\n"
                         "  \"correlation_groups\": {\n"
                         "    \"Crane\": [\n"
                         "      \"11\",\n"
                         "      \"12\"\n"
                         "    ]\n"
                         "  },\n"
                         "  \"risks\": []\n"
                         "}");
}

// Estimates come back rounded to 3 decimals, groups in order, edited risks as records and a risk read from the file
// exactly as it was, unknown members included; text outside ASCII is escaped.
TEST_F(McInputsFile, RoundTripKeepsWhatWasRead)
{
    // The stored risk carries a member outside Risk (owner) and a key order of its own. It is
    // loaded as a raw Doc so that both survive the save.
    write_sidecar(R"({"risks": [{"title": "Kran über Budget", "probability": 0.3, "owner": "site", "id": "R9"}]})");
    McInputs inputs = load_mc_inputs(_schedule);
    ASSERT_EQ(inputs.risks.size(), 1U);
    // The values 1.23456 and 7.0005 are expected back as 1.235 and 7.0 after the three-decimal
    // rounding.
    inputs.estimates["11"] = Doc{{"optimistic", 1.23456}, {"most_likely", 2}, {"pessimistic", 7.0005}};
    inputs.groups.set("Permit window", {"12"});
    // Permit window is set before Crane, and the reload keeps that insertion order rather than
    // sorting by name.
    inputs.groups.set("Crane", {"11"});
    Risk edited;
    edited.id = "R2";
    edited.title = "Late steel";
    edited.probability = 1.0;
    edited.impact_max_days = 10;
    edited.activity_ids = {"11"};
    inputs.risks.emplace_back(edited);
    ASSERT_EQ(save_mc_inputs(_schedule, inputs), "");

    const std::string text = sidecar();
    EXPECT_NE(text.find(R"("title": "Kran \u00fcber Budget")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("owner": "site")"), std::string::npos) << text;
    const McInputs again = load_mc_inputs(_schedule);
    EXPECT_EQ(again.estimates["11"], (Doc{{"optimistic", 1.235}, {"most_likely", 2}, {"pessimistic", 7.0}}));
    ASSERT_EQ(again.groups.size(), 2U);
    EXPECT_EQ(again.groups.entries()[0].first, "Permit window");
    EXPECT_EQ(again.groups.at("Crane"), std::vector<std::string>{"11"});
    ASSERT_EQ(again.risks.size(), 2U);
    // The first risk stays a Doc equal to the one read. The edited risk was a typed Risk and comes
    // back equal to it through risk_of.
    EXPECT_EQ(std::get<Doc>(again.risks[0]), std::get<Doc>(inputs.risks[0])); // member order and all
    EXPECT_EQ(risk_of(again.risks[1]), edited);
}

TEST_F(McInputsFile, BrokenSidecarsReadAsNoInputs)
{
    // Unparsable text, a top-level array, an empty file, raw bytes, and members of the wrong kind
    // all load as empty inputs rather than throwing.
    for (const char* text : {"{not json", "[1, 2]", "", "\xff\xfe", R"({"activity_estimates": [], "risks": {}})"}) {
        write_sidecar(text);
        EXPECT_EQ(load_mc_inputs(_schedule), McInputs{}) << text;
    }
    fs::remove(mc_inputs_path(_schedule));
    // A folder standing where the sidecar belongs, and an empty schedule path, also read as no
    // inputs.
    fs::create_directory(mc_inputs_path(_schedule)); // a folder where the file belongs
    EXPECT_EQ(load_mc_inputs(_schedule), McInputs{});
    EXPECT_EQ(load_mc_inputs(""), McInputs{});
}

// The next save replaces a broken file; a save that cannot write says why and leaves the previous file.
TEST_F(McInputsFile, SaveReplacesBrokenFileAndReportsFailure)
{
    write_sidecar("{not json");
    McInputs inputs;
    inputs.groups.set("Crane", {"11"});
    // Saving over unparsable text succeeds, and the reload equals exactly what was saved.
    ASSERT_EQ(save_mc_inputs(_schedule, inputs), "");
    EXPECT_EQ(load_mc_inputs(_schedule), inputs);
    // An empty schedule path reports no error.
    EXPECT_EQ(save_mc_inputs("", inputs), "");

    std::ofstream(_folder / "file", std::ios::binary) << "x";
    // The sidecar's parent is an ordinary file, so nothing can be written and a non-empty message
    // comes back.
    EXPECT_NE(save_mc_inputs(_folder / "file" / "plan.xer", inputs), ""); // the folder is a file
    fs::remove(mc_inputs_path(_schedule));
    fs::create_directory(mc_inputs_path(_schedule));
    EXPECT_NE(save_mc_inputs(_schedule, inputs), "");
    // The failed save leaves the folder that blocks the sidecar in place.
    EXPECT_TRUE(fs::is_directory(mc_inputs_path(_schedule)));
}

// The editors list the activities a run simulates, with the run's trades and estimates (standard risk level).
TEST(SimActivities, MatchTheRunsActivities)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const fs::path file = real_fixture("xerviewer-terminal-building-airport.xer");
    const std::vector<SimActivity> rows = load_sim_activities(file);
    const std::vector<DefaultEstimate> estimates = load_default_estimates(file);
    Schedule schedule = parse_schedule(file);
    AnalysisConfig config;
    config.iterations = 100;
    config.random_seed = 1;
    // A seeded 100-iteration analysis of the same file gives the reference. Records with a
    // non-null optimistic estimate are the activities it simulated.
    const Doc stats = analyze(schedule, config).activity_stats;
    std::vector<const Doc*> simulated;
    for (const Doc& record : stats)
        if (!record["optimistic"].is_null())
            simulated.push_back(&record);
    ASSERT_GT(simulated.size(), 20U);
    // Rows, estimates and simulated records must match one to one, in the same order.
    ASSERT_EQ(rows.size(), simulated.size());
    ASSERT_EQ(estimates.size(), simulated.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Doc& record = *simulated[i];
        EXPECT_EQ(rows[i].key, record["task_id"]);
        EXPECT_EQ(rows[i].code, record["task_code"]);
        // A null trade in the stats corresponds to an empty trade string in the rows.
        EXPECT_EQ(rows[i].trade, record["trade"].is_null() ? "" : record["trade"].get<std::string>());
        EXPECT_EQ(estimates[i].activity.key, rows[i].key);
        EXPECT_EQ(estimates[i].optimistic, record["optimistic"].get<double>());
        EXPECT_EQ(estimates[i].most_likely, record["most_likely"].get<double>());
        EXPECT_EQ(estimates[i].pessimistic, record["pessimistic"].get<double>());
    }
    // A missing file makes load_sim_activities throw instead of returning an empty list.
    EXPECT_THROW(load_sim_activities(file.parent_path() / "missing.xer"), std::exception);
}

} // namespace
} // namespace corvalith::risk
