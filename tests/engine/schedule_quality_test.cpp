/*
 * Exercises ScheduleQualityEngine, which scores nine schedule checks from an XER reader and a
 * threshold Doc laid over built-in defaults. Each test builds a small schedule with XerBuilder and
 * runs the engine through run_sq. It picks one check by its 1-based number with sq_check and
 * compares its formatted metric, threshold text, pass flag and flagged entries. A check that
 * cannot be computed reports passed as null and is left out of the quality score, which is the
 * share of scored checks that pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "engine/schedule_quality.h"
#include "xer_builder.h"

using namespace corvalith;
using namespace corvalith::engine;
using corvalith::testing_xer::XerBuilder;

namespace {

// An empty Doc leaves every default threshold in force.
Doc run_sq(const XerBuilder& builder, const Doc& thresholds = Doc())
{
    return ScheduleQualityEngine(builder.reader(), thresholds).run();
}

Doc sq_check(const Doc& result, int number)
{
    // Checks sit in the array in order 1 to 9, so check n is at index n - 1.
    return result["checks"][static_cast<std::size_t>(number - 1)];
}

// `count` activities, each with `preds_each` predecessors from the next activity around the ring.
XerBuilder ring(int count, int preds_each)
{
    XerBuilder schedule;
    schedule.tasks(1, count);
    // Activity i takes its predecessor from i % count + 1, so the last activity wraps round to 1.
    // Repeating the link preds_each times gives every activity that many predecessors, with
    // duplicates counted separately.
    for (int i = 1; i <= count; ++i)
        for (int k = 0; k < preds_each; ++k)
            schedule.link(std::to_string(i % count + 1), std::to_string(i));
    return schedule;
}

} // namespace

TEST(ScheduleQuality, EmptyScheduleGivesTheWholeDocumentInOrder)
{
    // Logic density 0 fails against its minimum of 2, and a critical share of 0.0% fails below 5%.
    // Check 6 has no project dates, so it shows N/A with a null pass flag and empty guidance.
    const std::vector<std::string> checks = {
        R"~({"sq_check": 1, "name": "Missing Logic", "metric": "0.0%", "threshold": "≤ 5%", "unit": "%", )~"
        R"~("passed": true, "flagged": [], "flagged_count": 0, "description": "Activities missing a predecessor or )~"
        R"~(successor. Project start and finish milestones are exempt.", "guidance": "Add predecessor/successor )~"
        R"~(links to all flagged activities in P6."})~",
        R"~({"sq_check": 2, "name": "Logic Density", "metric": "0 avg preds/activity", "threshold": "≥ 2, flag > )~"
        R"~(4", "unit": "ratio", "passed": false, "flagged": [], "flagged_count": 0, "description": "Average number )~"
        R"~(of predecessor relationships per activity. Targets ≥ 2; > 4 may indicate redundant logic.", )~"
        R"~("guidance": "Review over-linked activities for redundant predecessors; add links where density is )~"
        R"~(low."})~",
        R"~({"sq_check": 3, "name": "Critical Activity %", "metric": "0.0%", "threshold": "5%–15%", "unit": "%", )~"
        R"~("passed": false, "flagged": [], "flagged_count": 0, "description": "Critical activities should make up )~"
        R"~(5–15% of the schedule. Too few may signal missing logic; too many undermines float management.", )~"
        R"~("guidance": "Review critical path; ensure near-critical paths have realistic float buffers."})~",
        R"~({"sq_check": 4, "name": "Hard Constraints", "metric": "0.0%", "threshold": "≤ 5%", "unit": "%", )~"
        R"~("passed": true, "flagged": [], "flagged_count": 0, "description": "Mandatory Start/Finish constraints )~"
        R"~(override CPM logic.", "guidance": "Replace constraints with proper predecessor/successor logic."})~",
        R"~({"sq_check": 5, "name": "Negative Float", "metric": 0, "threshold": "0", "unit": "count", )~"
        R"~("passed": true, "flagged": [], "flagged_count": 0, "description": "Any activity with negative total )~"
        R"~(float indicates the project is behind schedule.", "guidance": "Identify the driving constraint or )~"
        R"~(predecessor chain and resolve the schedule conflict."})~",
        R"~({"sq_check": 6, "name": "Insufficient Detail", "metric": "N/A", "threshold": "≤ 10%", "unit": "%", )~"
        R"~("passed": null, "flagged": [], "flagged_count": 0, "description": "Cannot compute project duration – )~"
        R"~(missing dates.", "guidance": ""})~",
        R"~({"sq_check": 7, "name": "Lags", "metric": "0.0%", "threshold": "≤ 5%", "unit": "%", "passed": true, )~"
        R"~("flagged": [], "flagged_count": 0, "description": "Relationships with positive lag can mask the )~"
        R"~(critical path.", "guidance": "Replace lags with explicit activities representing the waiting )~"
        R"~(period."})~",
        R"~({"sq_check": 8, "name": "Leads (Negative Lag)", "metric": 0, "threshold": "0", "unit": "count", )~"
        R"~("passed": true, "flagged": [], "flagged_count": 0, "description": "Negative lags accelerate successors )~"
        R"~(and may disguise schedule problems.", "guidance": "Remove leads; use Start-to-Start relationships to )~"
        R"~(model the correct overlap."})~",
        R"~({"sq_check": 9, "name": "Merge Hotspots", "metric": 0, "threshold": "0 recommended", "unit": "count", )~"
        R"~("passed": true, "flagged": [], "flagged_count": 0, "description": "Activities with ≥ 3 predecessors are )~"
        R"~(merge hotspots – high risk of delay from any driving predecessor.", "guidance": "Review merge )~"
        R"~(hotspots; confirm that all driving predecessors are necessary and realistic."})~",
    };
    // Joining with ", " reproduces the single-line layout that dump_json gives with an indent of
    // -1.
    std::string joined;
    for (const auto& check : checks)
        joined += (joined.empty() ? "" : ", ") + check;
    // Eight checks are scored (6 is N/A): 6 pass, 2 fail.
    EXPECT_EQ(dump_json(run_sq(XerBuilder()), -1),
              R"~({"checks": [)~" + joined + R"~(], "quality_score": 75.0, "passed": 6, "failed": 2})~");
}

TEST(ScheduleQuality, LogicDensityAveragesRelationshipsPerActivity)
{
    struct Case {
        int activities, preds_each, extra_preds_of_first;
        const char* metric;
        bool passed;
        int over_linked;
    };
    // Density is all predecessor links over all activities, shown to at most two decimals. 2.0
    // passes because the minimum is inclusive, while the over-linked limit is strict, so only an
    // activity above 4 is flagged.
    const Case cases[] = {{10, 2, 0, "2.0 avg preds/activity", true, 0},
                          {7, 1, 6, "1.86 avg preds/activity", false, 1}, // 13 / 7; the first has 7 preds
                          {5, 2, 2, "2.4 avg preds/activity", true, 0},   // the first has 4: not over-linked
                          {5, 2, 3, "2.6 avg preds/activity", false, 1}}; // with 5 it is
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.activities << " x " << c.preds_each << " + " << c.extra_preds_of_first);
        XerBuilder schedule = ring(c.activities, c.preds_each);
        for (int k = 0; k < c.extra_preds_of_first; ++k)
            schedule.link("900", "1");
        const Doc density = sq_check(run_sq(schedule), 2);
        EXPECT_EQ(density["metric"], c.metric);
        EXPECT_EQ(density["passed"], c.passed);
        EXPECT_EQ(density["flagged_count"], c.over_linked);
        EXPECT_EQ(density["threshold"], "≥ 2, flag > 4");
    }
    // Four links over four activities give 1.0, which meets a custom minimum of 1.0; the threshold
    // text is rebuilt from the custom values.
    const Doc custom = sq_check(run_sq(ring(4, 1), {{"logic_density_min", 1.0}, {"logic_density_max", 2.5}}), 2);
    EXPECT_EQ(custom["threshold"], "≥ 1.0, flag > 2.5");
    EXPECT_EQ(custom["passed"], true);
}

TEST(ScheduleQuality, CriticalShareMustLieBetweenBothLimits)
{
    struct Case {
        int critical, total;
        const char* metric;
        bool passed;
    };
    // Both limits are inclusive: 3 / 20 = 15% and 1 / 20 = 5% pass, while 1 / 21 = 4.76% shows as
    // 4.8% and fails.
    const Case cases[] = {{3, 20, "15.0%", true},
                          {53, 353, "15.0%", false}, // 0.1501 once rounded
                          {1, 20, "5.0%", true},
                          {1, 21, "4.8%", false},
                          {0, 20, "0.0%", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.critical << " of " << c.total);
        XerBuilder schedule;
        // Zero total float marks the critical activities and eight hours of float marks the rest.
        // Ids from 1000 keep the two groups apart, since the largest critical count here is 53.
        schedule.tasks(1, c.critical, {.total_float_hr_cnt = "0"})
            .tasks(1000, c.total - c.critical, {.total_float_hr_cnt = "8"});
        const Doc critical = sq_check(run_sq(schedule), 3);
        EXPECT_EQ(critical["metric"], c.metric);
        EXPECT_EQ(critical["passed"], c.passed);
        EXPECT_EQ(critical["flagged_count"], c.critical);
    }
    // Fractional custom limits appear as whole percents in both the threshold and the description.
    const Doc custom = sq_check(run_sq(XerBuilder(), {{"critical_pct_min", 0.07}, {"critical_pct_max", 0.25}}), 3);
    EXPECT_EQ(custom["threshold"], "7%–25%");
    EXPECT_EQ(custom["description"], "Critical activities should make up 7–25% of the schedule. Too few may signal "
                                     "missing logic; too many undermines float management.");
}

TEST(ScheduleQuality, InsufficientDetailLimitFollowsTheFraction)
{
    // The project spans 240 elapsed hours (30 days of the 8-hour default); durations of 20, 30 and 50 hours.
    XerBuilder schedule;
    // Task 1 gives the project its start and task 2 its finish ten calendar days later. On the
    // 8-hour default the durations are 2.5, 3.75 and 6.25 days.
    schedule.task({.task_id = "1", .target_drtn_hr_cnt = "20", .early_start_date = "2024-01-01 00:00"})
        .task({.task_id = "2", .target_drtn_hr_cnt = "30", .early_end_date = "2024-01-11 00:00"})
        .task({.task_id = "3", .target_drtn_hr_cnt = "50"});
    struct Case {
        double fraction;
        const char* metric;
        const char* threshold;
        const char* description;
        std::vector<std::string> flagged;
    };
    // The limit is the fraction times 30 days. At 0.1 it is 3.0d, exceeded by 3.75 and 6.25, so 2
    // of 3 = 66.7%; at 0.2 it is 6.0d and only 6.25 exceeds it; at 0.07 it is 2.1d and all three
    // exceed it.
    const Case cases[] = {
        {0.1,
         "66.7%",
         "≤ 10% of project (3.0d)",
         "Activities that exceed 10% of the project duration (3.0d of 30.0d) are too coarse for reliable tracking.",
         {"A2", "A3"}},
        {0.2,
         "33.3%",
         "≤ 20% of project (6.0d)",
         "Activities that exceed 20% of the project duration (6.0d of 30.0d) are too coarse for reliable tracking.",
         {"A3"}},
        {0.07,
         "100.0%",
         "≤ 7% of project (2.1d)",
         "Activities that exceed 7% of the project duration (2.1d of 30.0d) are too coarse for reliable tracking.",
         {"A1", "A2", "A3"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        const Doc detail = sq_check(run_sq(schedule, {{"insufficient_detail_pct", c.fraction}}), 6);
        EXPECT_EQ(detail["metric"], c.metric);
        EXPECT_EQ(detail["threshold"], c.threshold);
        EXPECT_EQ(detail["description"], c.description);
        EXPECT_EQ(detail["passed"], false);
        std::vector<std::string> ids;
        for (const auto& entry : detail["flagged"])
            ids.push_back(entry["id"]);
        EXPECT_EQ(ids, c.flagged);
    }
    // With a start but no finish date the duration cannot be computed, so the threshold falls back
    // to the bare percentage and passed is null.
    const Doc not_applicable = sq_check(run_sq(XerBuilder().task({.task_id = "1", .early_start_date = "2024-01-01"}),
                                               {{"insufficient_detail_pct", 0.07}}),
                                        6);
    EXPECT_EQ(not_applicable["threshold"], "≤ 7%");
    EXPECT_TRUE(not_applicable["passed"].is_null());
}

TEST(ScheduleQuality, RelationshipChecksUseThePredecessorCalendar)
{
    // P runs on an 8-hour calendar; the default calendar has 10 hours.
    XerBuilder schedule;
    // The SS lead of 16 hours is converted on P's 8-hour calendar to 2.0 days, and the FS lag of
    // 12 hours to 1.5 days. Predecessor 55 is not in the schedule, so its 15-hour lead is
    // converted on the 10-hour default calendar to 1.5 days and is shown under its raw id.
    schedule.calendar({.clndr_id = "1", .day_hr_cnt = "10", .default_flag = "Y"})
        .calendar({.clndr_id = "2", .day_hr_cnt = "8"})
        .task({.task_id = "1", .task_code = "P", .clndr_id = "2"})
        .task({.task_id = "2", .task_code = "S"})
        .link("1", "2", "PR_SS", "-16")
        .link("55", "2", "PR_FS", "-15")
        .link("1", "2", "PR_FS", "12");
    const Doc result = run_sq(schedule);
    EXPECT_EQ(dump_json(sq_check(result, 8)["flagged"], -1),
              R"~([{"pred_id": "P", "succ_id": "S", "type": "PR_SS", "lead_days": 2.0}, )~"
              R"~({"pred_id": "55", "succ_id": "S", "type": "PR_FS", "lead_days": 1.5}])~");
    EXPECT_EQ(sq_check(result, 8)["passed"], false);
    EXPECT_EQ(dump_json(sq_check(result, 7)["flagged"], -1),
              R"~([{"pred_id": "P", "succ_id": "S", "type": "PR_FS", "lag_days": 1.5}])~");
    // One of the three relationships carries a positive lag, so the lag share is 33.3%.
    EXPECT_EQ(sq_check(result, 7)["metric"], "33.3%");
}

TEST(ScheduleQuality, MergeHotspotsCarryTheirPredecessorCount)
{
    // M has three predecessors (one from outside the schedule), N two.
    XerBuilder schedule;
    // Tasks 1 to 3 feed the merges. Link 404 has no activity behind it but still counts toward M's
    // predecessor total of three, which reaches the default hotspot limit.
    schedule.tasks(1, 3)
        .task({.task_id = "10", .task_code = "M", .target_drtn_hr_cnt = "16"})
        .task({.task_id = "11", .task_code = "N"})
        .link("1", "10")
        .link("2", "10")
        .link("404", "10")
        .link("1", "11")
        .link("3", "11");
    const Doc hotspots = sq_check(run_sq(schedule), 9);
    EXPECT_EQ(dump_json(hotspots["flagged"], -1),
              R"~([{"id": "M", "name": "Task 10", "duration": 2.0, "tf_days": 0, "pred_count": 3}])~");
    EXPECT_EQ(hotspots["metric"], 1);
    EXPECT_EQ(hotspots["passed"], false);
    // Raising the limit to four clears M, and the description quotes the new figure.
    const Doc relaxed = sq_check(run_sq(schedule, {{"merge_hotspot_preds", 4}}), 9);
    EXPECT_EQ(relaxed["passed"], true);
    EXPECT_EQ(relaxed["description"], "Activities with ≥ 4 predecessors are merge hotspots – high risk of delay "
                                      "from any driving predecessor.");
}

TEST(ScheduleQuality, ScoreCountsOnlyApplicableChecks)
{
    // Ten linked activities (2 predecessors each), one critical, dates present: every check can be scored.
    XerBuilder schedule = ring(10, 2);
    // Activity 11 is unlinked and is the only critical activity, through its negative float; its
    // dates make check 6 computable.
    schedule.task({.task_id = "11",
                   .total_float_hr_cnt = "-8",
                   .early_start_date = "2024-01-01",
                   .early_end_date = "2024-02-01"});
    const Doc result = run_sq(schedule);
    // SQ-1 (the lone activity), SQ-2 (20 / 11 = 1.82) and SQ-5 fail; SQ-3 passes at 9.1%.
    std::vector<bool> passed;
    for (const auto& check : result["checks"])
        passed.push_back(check["passed"].get<bool>());
    // Six of the nine checks pass, so the score is 6 / 9 = 66.7, rounded to one decimal.
    EXPECT_EQ(passed, (std::vector<bool>{false, false, true, true, false, true, true, true, true}));
    EXPECT_EQ(result["quality_score"], 66.7);
    EXPECT_EQ(result["passed"], 6);
    EXPECT_EQ(result["failed"], 3);
}

TEST(ScheduleQuality, ThresholdsAreLaidOverTheDefaults)
{
    // Only lag_pct is replaced; the other defaults keep their order, and the unknown key note is
    // carried through unchanged.
    const ScheduleQualityEngine engine(XerBuilder().reader(), {{"lag_pct", 0.2}, {"note", "kept"}});
    EXPECT_EQ(dump_json(engine.thresholds(), -1),
              R"~({"missing_logic_pct": 0.05, "logic_density_min": 2, "logic_density_max": 4, )~"
              R"~("critical_pct_max": 0.15, "critical_pct_min": 0.05, "constraint_pct": 0.05, )~"
              R"~("insufficient_detail_pct": 0.1, "lag_pct": 0.2, "merge_hotspot_preds": 3, "note": "kept"})~");
    // A threshold that is not a number, here an array for merge_hotspot_preds, makes run_sq throw
    // UserError.
    EXPECT_THROW(run_sq(XerBuilder(), {{"merge_hotspot_preds", Doc::array()}}), UserError);
}
