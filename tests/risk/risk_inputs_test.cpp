/*
 * Tests for load_risk_inputs, which reads a JSON sidecar file into an AnalysisConfig. A
 * well-formed activity_estimates object replaces the existing one, and correlation groups keep
 * only their string ids. Risks are appended after those already registered, while misshapen
 * members leave the configuration untouched. The fixture gives each test process its own temporary
 * folder, write() puts the text under a fixed sidecar name there, and TearDown removes the folder.
 */
#include "risk/risk_inputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "common/errors.h"

namespace corvalith::risk {
namespace {

namespace fs = std::filesystem;

class RiskInputs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps test processes running at the same time apart.
        _folder = fs::temp_directory_path() / ("corvalith-risk-inputs-" + std::to_string(::getpid()));
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    fs::path write(const std::string& text) const
    {
        const fs::path path = _folder / "schedule.xer.mc.json";
        // Binary mode writes the text byte for byte, and the temporary stream is closed before the
        // path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path _folder;
};

TEST_F(RiskInputs, EveryMemberReachesTheConfiguration)
{
    AnalysisConfig config;
    config.risks.emplace_back(Doc{{"id", "R0"}}); // already in the register: the sidecar's entries join it
    // The unknown member is ignored without error.
    load_risk_inputs(write(R"({
        "activity_estimates": {"A1": {"optimistic": 2, "most_likely": 3, "pessimistic": 5}},
        "correlation_groups": {"pour": ["A1", 7, "A2"], "odd": "A3"},
        "risks": [{"id": "R1"}, {"id": "R2"}],
        "unknown": true})"),
                     config);
    EXPECT_EQ(config.activity_estimates,
              Doc::parse(R"({"A1": {"optimistic": 2, "most_likely": 3, "pessimistic": 5}})"));
    ASSERT_EQ(config.correlation_groups.size(), 2u);
    EXPECT_EQ(*config.correlation_groups.find("pour"), (std::vector<std::string>{"A1", "A2"})); // 7 is no key
    // A group whose value is not a list still gets an entry, but it has no ids.
    EXPECT_TRUE(config.correlation_groups.find("odd")->empty());                                // not a list
    std::vector<std::string> ids;
    for (const RiskEntry& entry : config.risks)
        ids.push_back(std::get<Doc>(entry)["id"].get<std::string>());
    EXPECT_EQ(ids, (std::vector<std::string>{"R0", "R1", "R2"}));
}

TEST_F(RiskInputs, MissingOrMisshapenMembersLeaveTheConfigurationAlone)
{
    AnalysisConfig config;
    config.activity_estimates = Doc{{"A9", {{"most_likely", 4}}}};
    // An array of estimates, null groups and a single risk object are all the wrong shape, so each
    // is skipped.
    load_risk_inputs(write(R"({"activity_estimates": [1, 2], "correlation_groups": null, "risks": {"id": "R1"}})"),
                     config);
    EXPECT_EQ(config.activity_estimates, (Doc{{"A9", {{"most_likely", 4}}}}));
    EXPECT_TRUE(config.correlation_groups.empty());
    EXPECT_TRUE(config.risks.empty());
}

TEST_F(RiskInputs, AnUnreadableSidecarFailsNamingTheFile)
{
    struct Case {
        const char* text;
        std::string message_start;
    };
    const std::string path = (_folder / "schedule.xer.mc.json").string();
    const Case cases[] = {
        {"{\"risks\": [", "Could not read Monte Carlo inputs " + path + ": [json.exception.parse_error"},
        {"[1, 2]", "Could not read Monte Carlo inputs " + path + ": not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AnalysisConfig config;
        try {
            load_risk_inputs(write(c.text), config);
            FAIL() << "expected a failure";
        } catch (const UserError& e) {
            // A search with rfind from position 0 can only match at the start, so this checks a
            // prefix. The parser's own text follows after it.
            EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
        }
    }
    AnalysisConfig config;
    // A file that does not exist is also reported as a user error.
    EXPECT_THROW(load_risk_inputs(_folder / "missing.mc.json", config), UserError);
}

} // namespace
} // namespace corvalith::risk
