/*
 * Checks how trades are assigned to activities. classify_name matches keywords in an activity
 * name, and trade_of_value maps a code or resource value to a trade. classify_activity chooses
 * among name keywords, activity codes and a resource trade, and reports where the choice came
 * from. detect_trades applies this to a whole schedule, writing trade and trade_source on each
 * activity, and the breakdown functions then count trades and sources, optionally over simulated
 * activities only.
 */
#include "risk/trade_detector.h"

#include <gtest/gtest.h>

using namespace corvalith;
using namespace corvalith::risk;

namespace {

// Builds an activity whose id is its name, carrying the given codes and resources and 5 remaining
// days.
Activity named(std::string name, std::vector<std::pair<std::string, std::string>> codes = {},
               std::vector<std::string> resources = {})
{
    Activity activity;
    activity.task_id = name;
    activity.name = std::move(name);
    for (auto& [type, value] : codes)
        activity.activity_codes.set(type, value);
    activity.resource_names = std::move(resources);
    activity.remaining_days = 5.0;
    return activity;
}

} // namespace

TEST(ClassifyName, KeywordOrderDecides)
{
    struct Case {
        const char* name;
        const char* trade;
        const char* keyword;
    };
    // Matching ignores case, and the returned keyword is lower case. "flushing" is tried before
    // "flush". "Tank" alone is MECHANICAL but loses to "foundation". The same "deliver" gives
    // PROCUREMENT in one name yet loses to "transformer" after "Install". A name with no keyword,
    // or an empty name, gives DEFAULT with an empty keyword.
    const Case cases[] = {
        {"Deliver transformer T-1", "PROCUREMENT", "deliver"},
        {"Install and deliver transformer", "ELECTRICAL", "transformer"},
        {"Loop check and commissioning", "COMMISSIONING", "loop check"},
        {"Set pump skid", "MECHANICAL", "pump"},
        {"Tank foundation", "CIVIL", "foundation"},
        {"Tank 4", "MECHANICAL", "tank"},
        {"Skid package", "MECHANICAL", "package"},
        {"Duct bank conduit", "CIVIL_UNDERGROUND", "duct bank"},
        {"Pipe rack steel", "STRUCTURAL", "steel"},
        {"Demobilize crane", "DEFAULT", ""},
        {"Line flushing", "PIPING", "flushing"},
        {"Flush system", "COMMISSIONING", "flush"},
        {"AWARD contract for paving", "PROCUREMENT", "award contract"},
        {"Award subcontract", "PROCUREMENT", "award subcontract"},
        {"Hydro test, award later", "PIPING", "hydro"}, // a field verb blocks "award "
        {"Mobilization", "PROCUREMENT", "mobilization"},
        {"Review drawings", "DEFAULT", ""},
        {"", "DEFAULT", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [trade, keyword] = classify_name(c.name);
        EXPECT_EQ(trade, c.trade);
        EXPECT_EQ(keyword, c.keyword);
    }
}

TEST(TradeOfValue, FirstTokenInTableOrder)
{
    struct Case {
        const char* value;
        const char* trade;
    };
    // Values are matched ignoring case against an ordered token table, and the earliest entry
    // wins: "Underground piping" is CIVIL_UNDERGROUND, not PIPING. An unmatched or empty value
    // gives an empty trade.
    const Case cases[] = {{"E&I Crew", "INSTRUMENTATION"},
                          {"Pipefitters", "PIPING"},
                          {"Electrical/Instrument", "INSTRUMENTATION"}, // "INSTRUMENT" stands before "ELEC"
                          {"Underground piping", "CIVIL_UNDERGROUND"},
                          {"coatings", "PAINTING"},
                          {"Start-Up team", "COMMISSIONING"},
                          {"Labourer", ""},
                          {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(trade_of_value(c.value), c.trade);
    }
}

TEST(ClassifyActivity, CascadeAndSources)
{
    struct Case {
        Activity activity;
        bool use_codes;
        const char* resource_trade;
        const char* trade;
        const char* source;
    };
    // The cascade these cases fix runs in this order. Procurement and commissioning name keywords
    // beat codes and are tagged "(risk-type)". Next, when codes are used, a trade code value
    // decides; Area's value is not used, and Misc maps to nothing, so Sub Discipline wins. Then
    // comes the resource trade, then the other name keywords, and DEFAULT last.
    const Case cases[] = {
        {named("Deliver transformer T-1", {{"Trade", "Electrical"}}), true, "", "PROCUREMENT",
         "activity name [deliver] (risk-type)"},
        {named("Loop check and commissioning", {{"Discipline", "PIPING"}}), true, "", "COMMISSIONING",
         "activity name [loop check] (risk-type)"},
        {named("Pour slab", {{"Area", "Piping"}, {"Discipline", "Misc"}, {"Sub Discipline", "E&I Crew"}}), true,
         "PIPING", "INSTRUMENTATION", "Sub Discipline code: E&I Crew"},
        {named("Pour slab", {{"Discipline", "E&I Crew"}}), false, "", "CIVIL", "activity name [slab]"},
        {named("Pour slab", {{"TRADE", "Mechanical"}}), true, "", "MECHANICAL", "TRADE code: Mechanical"},
        {named("Pour slab"), true, "PIPING", "PIPING", "resource: Pipefitters"},
        {named("Misc work"), true, "", "DEFAULT", "activity name"},
        {named(""), true, "", "DEFAULT", "activity name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.activity.name + " / " + c.source);
        const auto [trade, source] =
            classify_activity(c.activity, c.use_codes, c.resource_trade, *c.resource_trade ? "Pipefitters" : "");
        EXPECT_EQ(trade, c.trade);
        EXPECT_EQ(source, c.source);
    }
}

TEST(DetectTrades, GenericResourcesAreSkippedStrictlyAboveTheShare)
{
    // Ten activities; "Electricians" is on 5 of them (generic, 5 > 4), "Pipefitters" on 4 (not generic).
    Schedule schedule;
    for (int i = 0; i < 10; ++i) {
        std::vector<std::string> resources;
        if (i < 5)
            resources.push_back("Electricians");
        if (i < 4)
            resources.push_back("Pipefitters");
        schedule.activities.push_back(named("Work item " + std::to_string(i), {}, resources));
    }
    AnalysisConfig config;
    // Each call reassigns trade and trade_source, so each of the three runs below reflects only
    // its own config.
    detect_trades(schedule);
    // With the default config generic resources are kept, so the first resource, Electricians,
    // decides.
    EXPECT_EQ(schedule.activities[0].trade, "ELECTRICAL");
    EXPECT_EQ(schedule.activities[0].trade_source, "resource: Electricians");

    config.ignore_generic_resources = true;
    detect_trades(schedule, config);
    EXPECT_EQ(schedule.activities[0].trade, "PIPING");
    EXPECT_EQ(schedule.activities[0].trade_source, "resource: Pipefitters");
    EXPECT_EQ(schedule.activities[4].trade, "DEFAULT"); // only the generic resource
    EXPECT_EQ(schedule.activities[4].trade_source, "activity name");

    config.use_resources = false;
    // Without resources, the name "Work item 0" matches no keyword.
    detect_trades(schedule, config);
    EXPECT_EQ(schedule.activities[0].trade, "DEFAULT");
}

TEST(DetectTrades, BreakdownsCountTradesAndSources)
{
    Schedule schedule;
    schedule.activities = {named("Pour slab"),
                           named("Pipe spool"),
                           named("Pour footing"),
                           named("Weld pipe"),
                           named("Misc"),
                           named("Install panel", {{"Discipline", "Electrical"}}),
                           named("Set piping", {}, {"Pipefitters"})};
    schedule.activities[1].status = TaskStatus::COMPLETED;
    schedule.activities[4].task_type = TaskType::MILESTONE;
    // Expected trades: slab and footing are CIVIL by name, spool and weld PIPING by name, and Misc
    // DEFAULT. The panel is ELECTRICAL from its code, and Set piping is PIPING from its resource.
    detect_trades(schedule);

    const auto counts = trade_breakdown(schedule);
    // Entries are ordered by count, descending. DEFAULT precedes ELECTRICAL at 1 each because Misc
    // comes earlier in the schedule.
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts.entries()[0], (std::pair<std::string, std::int64_t>{"PIPING", 3}));
    EXPECT_EQ(counts.entries()[1], (std::pair<std::string, std::int64_t>{"CIVIL", 2}));
    EXPECT_EQ(counts.entries()[2].first, "DEFAULT");
    EXPECT_EQ(counts.entries()[3].first, "ELECTRICAL");

    // Simulated only: the completed spool and the milestone drop out; ties keep first appearance.
    const auto pct = trade_breakdown_pct(schedule, true);
    ASSERT_EQ(pct.size(), 3u);
    // Five activities remain: CIVIL 2 and PIPING 2 at 40% each, and ELECTRICAL 1 at 20%. CIVIL
    // leads the tie because Pour slab precedes Weld pipe once the spool drops out.
    EXPECT_EQ(pct.entries()[0].first, "CIVIL");
    EXPECT_DOUBLE_EQ(pct.entries()[0].second, 40.0);
    EXPECT_EQ(pct.entries()[1].first, "PIPING");
    EXPECT_EQ(pct.entries()[2].first, "ELECTRICAL");
    EXPECT_DOUBLE_EQ(pct.entries()[2].second, 20.0);

    const auto sources = source_breakdown(schedule);
    // One trade came from a code, one from a resource, and five from the name, the DEFAULT one
    // included.
    EXPECT_EQ(*sources.find("activity code"), 1);
    EXPECT_EQ(*sources.find("resource"), 1);
    EXPECT_EQ(*sources.find("activity name"), 5);

    // An empty schedule gives an empty percentage breakdown.
    EXPECT_TRUE(trade_breakdown_pct(Schedule{}).empty());
}
