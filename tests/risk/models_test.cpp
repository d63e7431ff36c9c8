/*
 * Unit tests for the risk data model. They cover which activities Activity::simulate selects, how
 * AnalysisConfig maps risk levels, Schedule's keyed views and parse summary, and OrderedMap's
 * in-place replace. They also cover how risk_of converts stored risk records and the member order
 * of AnalysisResult::to_dict. Several tests compare exact JSON text from dump_json, so member
 * order is part of what they check.
 */
#include "risk/models.h"

#include <gtest/gtest.h>

#include "common/errors.h"

using namespace corvalith;
using namespace corvalith::risk;

namespace {

DateTime at(int y, int m, int d, int hh = 0, int mm = 0)
{
    // Dereferences the optional from from_civil without a check, so it is meant only for the valid
    // dates these tests pass.
    return *DateTime::from_civil({y, m, d, hh, mm, 0});
}

} // namespace

TEST(ActivitySimulate, OnlyOpenWorkWithRemainingDaysIsSampled)
{
    struct Case {
        TaskType type;
        TaskStatus status;
        double remaining;
        bool expected;
    };
    // In these cases only the in-progress TASK with 2.5 remaining days is sampled. The LOE, WBS
    // summary and milestone types are excluded, and so are a completed task and tasks with zero or
    // negative remaining days.
    const Case cases[] = {
        {TaskType::LOE, TaskStatus::NOT_STARTED, 5.0, false},
        {TaskType::WBS_SUMMARY, TaskStatus::IN_PROGRESS, 5.0, false},
        {TaskType::MILESTONE, TaskStatus::NOT_STARTED, 1.0, false},
        {TaskType::TASK, TaskStatus::NOT_STARTED, 0.0, false},
        {TaskType::TASK, TaskStatus::COMPLETED, 3.0, false},
        {TaskType::TASK, TaskStatus::IN_PROGRESS, 2.5, true},
        {TaskType::TASK, TaskStatus::NOT_STARTED, -1.0, false},
    };
    for (const auto& c : cases) {
        Activity activity;
        activity.task_type = c.type;
        activity.status = c.status;
        activity.remaining_days = c.remaining;
        // Streams the case's type, status and remaining days into the trace of any failure.
        SCOPED_TRACE(testing::Message() << value_of(c.type) << " " << value_of(c.status) << " " << c.remaining);
        EXPECT_EQ(activity.simulate(), c.expected);
    }
}

TEST(AnalysisConfig, UnknownRiskLevelHasNeutralFactor)
{
    AnalysisConfig config;
    // A default config gives a factor of 1.0. conservative lowers it to 0.85, aggressive raises it
    // to 1.15, and an unknown word such as medium falls back to 1.0.
    EXPECT_DOUBLE_EQ(config.pessimistic_modifier(), 1.0);
    config.risk_modifier = "conservative";
    EXPECT_DOUBLE_EQ(config.pessimistic_modifier(), 0.85);
    config.risk_modifier = "aggressive";
    EXPECT_DOUBLE_EQ(config.pessimistic_modifier(), 1.15);
    config.risk_modifier = "medium";
    EXPECT_DOUBLE_EQ(config.pessimistic_modifier(), 1.0);
}

TEST(AnalysisConfig, RiskLevelWordsMapToModifiers)
{
    // The expectations show spaces trimmed and case ignored: low maps to conservative, medium to
    // standard and high to aggressive. aggressive and standard map to themselves, and any other
    // word, including the empty string, gives no modifier.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Low", "conservative"},  {" medium ", "standard"},  {"HIGH", "aggressive"}, {"Aggressive", "aggressive"},
        {"standard", "standard"}, {"extreme", std::nullopt}, {"", std::nullopt}};
    for (const auto& [level, modifier] : cases)
        EXPECT_EQ(risk_modifier_for(level), modifier) << level;
}

TEST(Schedule, ActivityMapKeepsFirstPositionAndLaterRecord)
{
    Schedule schedule;
    for (const auto& [key, name] : {std::pair{"A", "first A"}, {"B", "B"}, {"A", "second A"}}) {
        Activity activity;
        activity.task_id = key;
        activity.name = name;
        schedule.activities.push_back(activity);
    }
    // Two records share key A. The map keeps A at its first position but points it at the later
    // record.
    const auto map = schedule.activity_map();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.entries()[0].first, "A");
    EXPECT_EQ(map.entries()[0].second->name, "second A");
    EXPECT_EQ(map.entries()[1].first, "B");
    // activity_index also resolves A to the later record, at index 2.
    EXPECT_EQ(*schedule.activity_index().find("A"), 2u);
}

TEST(Schedule, ParseSummaryOfEmptySchedule)
{
    Schedule schedule;
    schedule.warnings = {"Only 0 activities parsed -- possible parse error."};
    // A width of -1 gives single-line output. An empty schedule still yields every summary member,
    // with null dates, empty count objects and its warnings.
    EXPECT_EQ(dump_json(schedule.parse_summary(), -1),
              R"({"project_name": "", "activities": 0, "milestones": 0, "relationships": 0, "calendars": 0, )"
              R"("wbs_nodes": 0, "data_date": null, "plan_start": null, "baseline_finish": null, "task_types": {}, )"
              R"("statuses": {}, "relationship_types": {}, "warnings": ["Only 0 activities parsed -- possible )"
              R"(parse error."]})");
}

TEST(Schedule, ParseSummaryCountsInFirstSeenOrder)
{
    Schedule schedule;
    schedule.project.name = "Plant";
    schedule.project.data_date = at(2024, 1, 1, 8);
    // The first activity is a completed milestone, so milestone and completed lead their count
    // objects in first-seen order.
    const std::pair<TaskType, TaskStatus> kinds[] = {{TaskType::MILESTONE, TaskStatus::COMPLETED},
                                                     {TaskType::TASK, TaskStatus::NOT_STARTED},
                                                     {TaskType::MILESTONE, TaskStatus::NOT_STARTED}};
    for (const auto& [type, status] : kinds) {
        Activity activity;
        activity.task_type = type;
        activity.status = status;
        schedule.activities.push_back(activity);
    }
    // Only the relationship types are counted: SS is seen first and leads with 2, even though FS
    // appears between the two SS ties.
    schedule.relationships.push_back({"1", "2", RelType::SS, 0.0, 0.0});
    schedule.relationships.push_back({"2", "3", RelType::FS, 8.0, 1.0});
    schedule.relationships.push_back({"1", "3", RelType::SS, 0.0, 0.0});
    Calendar calendar;
    calendar.clndr_id = "1";
    schedule.calendars.set("1", calendar);
    const Doc summary = schedule.parse_summary();
    EXPECT_EQ(summary["milestones"], 2);
    // The data date is written in ISO form with its hour.
    EXPECT_EQ(summary["data_date"], "2024-01-01T08:00:00");
    EXPECT_EQ(dump_json(summary["task_types"], -1), R"({"milestone": 2, "task": 1})");
    EXPECT_EQ(dump_json(summary["statuses"], -1), R"({"completed": 1, "not_started": 2})");
    EXPECT_EQ(dump_json(summary["relationship_types"], -1), R"({"SS": 2, "FS": 1})");
}

TEST(OrderedMap, ReplacingKeepsPosition)
{
    OrderedMap<std::string> codes;
    codes.set("Discipline", "Civil");
    codes.set("Area", "North");
    // Setting an existing key replaces the value in place, so Discipline stays first and now holds
    // Piping.
    codes.set("Discipline", "Piping");
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes.entries()[0], (std::pair<std::string, std::string>{"Discipline", "Piping"}));
    EXPECT_EQ(codes.entries()[1].first, "Area");
    // find returns nullptr for a key that was never set.
    EXPECT_EQ(codes.find("Zone"), nullptr);
}

TEST(RiskOf, PlainRecordsReadMissingAndEmptyAsZero)
{
    // The fields are id, title, probability, the minimum, likely and maximum impact days, activity
    // ids and note, in that order.
    const Risk typed{"R1", "Crane", 0.3, 1.0, 2.0, 4.0, {"A"}, "n"};
    // A typed entry comes back unchanged.
    EXPECT_EQ(risk_of(RiskEntry{typed}), typed);

    // A null probability and an empty-string minimum both read as 0, and a missing title reads as
    // empty. The numeric activity id 1001 becomes the string 1001.
    const Risk plain = risk_of(RiskEntry{Doc::parse(
        R"({"id": "R2", "probability": null, "impact_min_days": "", "impact_likely_days": 3,
            "impact_max_days": 5.5, "activity_ids": ["A", 1001]})")});
    EXPECT_EQ(plain.id, "R2");
    EXPECT_EQ(plain.title, "");
    EXPECT_DOUBLE_EQ(plain.probability, 0.0);
    EXPECT_DOUBLE_EQ(plain.impact_min_days, 0.0);
    EXPECT_DOUBLE_EQ(plain.impact_likely_days, 3.0);
    EXPECT_DOUBLE_EQ(plain.impact_max_days, 5.5);
    EXPECT_EQ(plain.activity_ids, (std::vector<std::string>{"A", "1001"}));

    // A Doc that is not an object converts to a default Risk.
    EXPECT_EQ(risk_of(RiskEntry{Doc("not a record")}), Risk{});
}

// A value that is present but not a number fails the run: a hand-edited file must not run on a guess (true used to
// run at 100 %, "0.3" at 30 %).
TEST(RiskOf, PresentValuesThatAreNotNumbersAreRefusedNamingTheRisk)
{
    struct Case {
        const char* record;
        std::string message;
    };
    // A boolean, a numeric string, a list and a blank string are all refused. The message names
    // the risk by id, else by quoted title, else says it has neither, and shows the offending
    // value as JSON.
    const Case cases[] = {
        {R"({"id": "R1", "probability": true})",
         "Risk register, risk R1: the value of 'probability' is not a number: true"},
        {R"({"id": "R1", "probability": "0.3"})",
         "Risk register, risk R1: the value of 'probability' is not a number: \"0.3\""},
        {R"({"title": "Late steel", "impact_max_days": "5.5"})",
         "Risk register, risk \"Late steel\": the value of 'impact_max_days' is not a number: \"5.5\""},
        {R"({"impact_likely_days": [3]})",
         "Risk register, a risk without id or title: the value of 'impact_likely_days' is not a number: [3]"},
        {R"({"id": "R4", "impact_min_days": " "})",
         "Risk register, risk R4: the value of 'impact_min_days' is not a number: \" \""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        try {
            risk_of(RiskEntry{Doc::parse(c.record)});
            // Reaching this line means risk_of accepted the value instead of throwing UserError.
            ADD_FAILURE() << "expected a refusal";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(AnalysisResultToDict, WholeDocumentInFieldOrderWithoutCredential)
{
    AnalysisResult result;
    result.project.proj_id = "P1";
    result.project.name = "Unit 4";
    result.project.plan_start_date = at(2024, 1, 2, 7, 30);
    result.project.data_date = at(2024, 1, 1);
    result.project.default_clndr_id = "C1";
    result.config.random_seed = 42;
    // The config holds a credential. The expected text shows that field as null, while the last
    // check confirms the config still holds it, so to_dict leaves the value out without clearing
    // it.
    result.config.anthropic_api_key = "sk-secret";
    result.config.trade_factors = Doc::parse(R"({"CIVIL": {"pessimistic": 2.5}})");
    result.config.correlation_groups.set("Crane", {"A", "B"});
    result.config.risks.emplace_back(Risk{"R1", "Late steel", 0.25, 1.0, 2.0, 5.0, {"A"}, ""});
    result.config.risks.emplace_back(Doc::parse(R"({"title": "kept as read", "extra": 1})"));
    result.config.report_date = "2024-02-01";
    result.baseline_finish = at(2024, 3, 1);
    result.p_dates["P10"] = "2024-03-04T00:00:00";
    // A null percentile date is written as JSON null rather than dropped.
    result.p_dates["P20"] = nullptr;
    result.mean_finish = "2024-03-05T00:00:00";
    result.std_finish_days = 2.0;
    result.risk_exposure_days = 11;
    result.risk_rating = "MEDIUM";
    result.health_flags = {"flag"};
    result.trade_breakdown["CIVIL"] = 100.0;
    result.raw_finish_sample = {"2024-03-04"};

    // Unset members appear with their defaults, such as 10000 iterations and the standard risk
    // level, and absent dates appear as null. The typed risk is written in Risk field order and
    // the Doc risk exactly as given.
    const std::string expected = R"({
  "project": {
    "proj_id": "P1",
    "name": "Unit 4",
    "client": "",
    "plan_start_date": "2024-01-02T07:30:00",
    "plan_end_date": null,
    "scheduled_finish_date": null,
    "data_date": "2024-01-01T00:00:00",
    "default_clndr_id": "C1",
    "prepared_by": "",
    "report_date": null
  },
  "config": {
    "iterations": 10000,
    "float_threshold_days": 0.0,
    "risk_modifier": "standard",
    "correlation": true,
    "random_seed": 42,
    "use_activity_codes": true,
    "use_resources": true,
    "ignore_generic_resources": false,
    "trade_factors": {
      "CIVIL": {
        "pessimistic": 2.5
      }
    },
    "activity_estimates": {},
    "correlation_groups": {
      "Crane": [
        "A",
        "B"
      ]
    },
    "risks": [
      {
        "id": "R1",
        "title": "Late steel",
        "probability": 0.25,
        "impact_min_days": 1.0,
        "impact_likely_days": 2.0,
        "impact_max_days": 5.0,
        "activity_ids": [
          "A"
        ],
        "note": ""
      },
      {
        "title": "kept as read",
        "extra": 1
      }
    ],
    "project_name": null,
    "client": null,
    "prepared_by": null,
    "report_date": "2024-02-01",
    "generate_narrative": true,
    "anthropic_api_key": null,
    "model": "claude-sonnet-4-20250514"
  },
  "baseline_finish": "2024-03-01T00:00:00",
  "p_dates": {
    "P10": "2024-03-04T00:00:00",
    "P20": null
  },
  "mean_finish": "2024-03-05T00:00:00",
  "std_finish_days": 2.0,
  "risk_exposure_days": 11,
  "risk_rating": "MEDIUM",
  "activity_stats": [],
  "top_by_ci": [],
  "top_by_ssi": [],
  "float_summary": {},
  "health_flags": [
    "flag"
  ],
  "trade_breakdown": {
    "CIVIL": 100.0
  },
  "risk_register": [],
  "charts": {},
  "narrative_markdown": "",
  "parse_summary": {},
  "raw_finish_sample": [
    "2024-03-04"
  ],
  "convergence": null
})";
    // Without a width argument, dump_json indents by two spaces, matching the expected text.
    EXPECT_EQ(dump_json(result.to_dict()), expected);
    EXPECT_EQ(result.config.anthropic_api_key, "sk-secret");
}
