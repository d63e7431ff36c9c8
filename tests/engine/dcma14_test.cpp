/*
 * Tests DCMA14Engine, which scores a schedule on fourteen numbered checks and combines them into a
 * health score. Each test builds a schedule with XerBuilder and runs a fresh engine on it through
 * run_dcma, with optional thresholds and weights. It then picks one check by its 1-based number
 * and compares the metric, pass state, threshold text and flagged entries. The fixture fixes the
 * current time, which the data date falls back to, and clears it afterwards so later tests see the
 * real clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dates.h"
#include "common/errors.h"
#include "engine/dcma14.h"
#include "engine/diagnostics.h"
#include "xer_builder.h"

using namespace corvalith;
using namespace corvalith::engine;
using corvalith::testing_xer::XerBuilder;

namespace {

// Parses text of minute precision and dereferences the result, so the text must match the format.
DateTime at(const char* text)
{
    return *parse_datetime(text, "%Y-%m-%d %H:%M");
}

class Dcma14 : public ::testing::Test
{
protected:
    // With no usable project date, the data date is this fixed time, which appears as 2024-05-06
    // in the expected documents.
    void SetUp() override { set_fixed_now(at("2024-05-06 09:30")); }
    // Restores the real clock so the fixed time does not leak into tests outside this fixture.
    void TearDown() override { set_fixed_now(std::nullopt); }
};

// Each run gets its own WarningSink, whose warnings are dropped; empty thresholds and weights
// leave the engine's defaults in place.
Doc run_dcma(const XerBuilder& builder, const Doc& thresholds = Doc(), const Doc& weights = Doc())
{
    WarningSink warnings;
    return DCMA14Engine(builder.reader(), warnings, thresholds, weights).run();
}

Doc check(const Doc& result, int number)
{
    // checks is ordered by check number from 1 to 14, so check 5 sits at index 4.
    return result["checks"][static_cast<std::size_t>(number - 1)];
}

// Activity entries are named by id, while relationship entries use pred_id and succ_id, so the key
// can be changed.
std::vector<std::string> flagged_ids(const Doc& check_record, const char* key = "id")
{
    std::vector<std::string> ids;
    for (const auto& entry : check_record["flagged"])
        ids.push_back(entry[key].get<std::string>());
    return ids;
}

std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const auto& part : parts)
        out += (out.empty() ? "" : ", ") + part;
    return out;
}

} // namespace

TEST_F(Dcma14, EmptyScheduleGivesTheWholeDocumentInOrder)
{
    // With no activities every ratio is 0 of 0, printed as 0.0%. The ≤ limits pass, but check 4
    // needs at least 90% finish-to-start and fails, as does check 12 without a critical path.
    // Checks 13 and 14 are N/A with passed null. Count checks print a whole 0, ratio checks a
    // percentage string.
    const std::vector<std::string> checks = {
        R"~({"check": 1, "name": "Missing Logic", "metric": "0.0%", "threshold": "≤ 5%", "unit": "%", "passed": true, )~"
        R"~("flagged": [], "flagged_count": 0, "description": "Activities must have at least one predecessor AND one )~"
        R"~(successor. Project start and finish milestones are exempt.", "guidance": "Add predecessor/successor )~"
        R"~(relationships in P6 to all flagged activities."})~",
        R"~({"check": 2, "name": "Leads (Negative Lag)", "metric": 0, "threshold": "0", "unit": "count", )~"
        R"~("passed": true, "flagged": [], "flagged_count": 0, "description": "Negative lag (leads) artificially )~"
        R"~(accelerates the schedule and hides logic errors.", "guidance": "Remove leads; use Start-to-Start or other )~"
        R"~(relationships to model the correct overlap."})~",
        R"~({"check": 3, "name": "Lags", "metric": "0.0%", "threshold": "≤ 5%", "unit": "%", "passed": true, )~"
        R"~("flagged": [], "flagged_count": 0, "description": "Excessive lags obscure critical path and can hide )~"
        R"~(float.", "guidance": "Replace lags with explicit activities that model the waiting period."})~",
        R"~({"check": 4, "name": "Relationship Types (FS %)", "metric": "0.0%", "threshold": "≥ 90%", "unit": "%", )~"
        R"~("passed": false, "flagged": [], "flagged_count": 0, "description": "At least 90% of relationships )~"
        R"~(should be Finish-to-Start for a well-structured schedule.", "guidance": "Review SS, FF, and SF )~"
        R"~(relationships; convert to FS where the logic permits."})~",
        R"~({"check": 5, "name": "Hard Constraints", "metric": "0.0%", "threshold": "≤ 5%", "unit": "%", )~"
        R"~("passed": true, "flagged": [], "flagged_count": 0, "description": "Hard constraints override the CPM )~"
        R"~(calculation and can hide float or negative float.", "guidance": "Remove mandatory constraints and use )~"
        R"~(relationship logic to drive dates instead."})~",
        R"~({"check": 6, "name": "High Float", "metric": "0.0%", "threshold": "≤ 5%", "unit": "%", "passed": true, )~"
        R"~("flagged": [], "flagged_count": 0, "description": "Activities with total float > 44 days may indicate )~"
        R"~(missing logic or open ends.", "guidance": "Check for missing successors or weak driving logic on )~"
        R"~(flagged activities."})~",
        R"~({"check": 7, "name": "Negative Float", "metric": 0, "threshold": "0", "unit": "count", "passed": true, )~"
        R"~("flagged": [], "flagged_count": 0, "description": "Negative float means the project is behind schedule )~"
        R"~(or has conflicting constraints.", "guidance": "Identify the constraint or predecessor chain driving )~"
        R"~(negative float and resolve the conflict."})~",
        R"~({"check": 8, "name": "High Duration", "metric": "0.0%", "threshold": "≤ 5%", "unit": "%", )~"
        R"~("passed": true, "flagged": [], "flagged_count": 0, "description": "Activities longer than 44 days are )~"
        R"~(hard to track and may hide progress.", "guidance": "Break long activities into measurable work )~"
        R"~(packages of ≤ 44 days each."})~",
        R"~({"check": 9, "name": "Invalid Dates", "metric": 0, "threshold": "0", "unit": "count", "passed": true, )~"
        R"~("flagged": [], "flagged_count": 0, "description": "Actual dates must not be later than the data date. )~"
        R"~(Forecast dates must not be earlier than the data date for activities with no actual progress.", )~"
        R"~("guidance": "Update progress in P6 (add actual dates/percent complete) or move the data date forward, )~"
        R"~(then reschedule."})~",
        R"~({"check": 10, "name": "Resource Loading", "metric": 0, "threshold": "0", "unit": "count", )~"
        R"~("passed": true, "flagged": [], "flagged_count": 0, "description": "All incomplete activities should have )~"
        R"~(at least one resource or cost assignment.", "guidance": "Assign resources or cost accounts in P6 to all )~"
        R"~(flagged activities."})~",
        R"~({"check": 11, "name": "Missed Tasks / Slippage", "metric": "0.0%", "threshold": "≤ 5%", "unit": "%", )~"
        R"~("passed": true, "flagged": [], "flagged_count": 0, "description": "Activities whose forecast finish is )~"
        R"~(later than their baseline target finish.", "guidance": "Investigate driving delays and update the )~"
        R"~(baseline or compress the remaining work."})~",
        R"~({"check": 12, "name": "Critical Path Test", "metric": "FAIL", "threshold": "PASS", "unit": "status", )~"
        R"~("passed": false, "flagged": [], "flagged_count": 0, "description": "The critical path (zero-float )~"
        R"~(chain) must connect project start to finish.", "guidance": "Look for missing finish-milestone logic or )~"
        R"~(disconnected subnetworks."})~",
        R"~({"check": 13, "name": "CPLI", "metric": "N/A", "threshold": "≥ 0.95", "unit": "index", "passed": null, )~"
        R"~("flagged": [], "flagged_count": 0, "description": "No critical path found (no zero-float activities). )~"
        R"~(CPLI cannot be computed.", "guidance": "Reschedule the project in P6 (F9) so the critical path is )~"
        R"~(calculated."})~",
        R"~({"check": 14, "name": "BEI", "metric": "N/A", "threshold": "≥ 0.95", "unit": "index", "passed": null, )~"
        R"~("flagged": [], "flagged_count": 0, "description": "BEI requires a baseline. No activities are planned )~"
        R"~(complete as of the data date.", "guidance": "Set a baseline in P6 and re-export to enable BEI )~"
        R"~(calculation."})~",
    };
    // 83.3 is 10 passed out of the 12 checks that apply, since the two N/A checks leave the score.
    // project_name is Unknown without a project, and the data date is the fixed time.
    const std::string expected = R"~({"project_name": "Unknown", "data_date": "2024-05-06", "activity_count": 0, )~"
                                 R"~("relationship_count": 0, "checks": [)~" +
                                 join(checks) +
                                 R"~(], "health_score": 83.3, "passed": 10, "failed": 2, "na_count": 2})~";
    EXPECT_EQ(dump_json(run_dcma(XerBuilder()), -1), expected);
}

TEST_F(Dcma14, RatioRuleRoundsTheShareBeforeComparing)
{
    struct Case {
        int flagged, total;
        const char* metric;
        bool passed;
    };
    // The pass decision uses the share after rounding to one decimal of a percent, so 5.0025%
    // passes as 5.0% while 5.08% fails as 5.1%.
    const Case cases[] = {{1, 20, "5.0%", true},     // exactly at the limit
                          {3, 59, "5.1%", false},    // 0.0508
                          {101, 2019, "5.0%", true}, // 0.050025 is 0.05 once rounded
                          {1, 80, "1.2%", true},     // 1.25 ties to the even digit
                          {0, 7, "0.0%", true},      {7, 7, "100.0%", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flagged << " of " << c.total);
        XerBuilder schedule;
        // The flagged tasks carry a mandatory start; the rest are numbered from 10000, well apart
        // from them, so the share is flagged over total.
        schedule.tasks(1, c.flagged, {.cstr_type = "CS_MANDSTART"}).tasks(10000, c.total - c.flagged);
        const Doc& constraints = check(run_dcma(schedule), 5);
        EXPECT_EQ(constraints["metric"], c.metric);
        EXPECT_EQ(constraints["passed"], c.passed);
        EXPECT_EQ(constraints["threshold"], "≤ 5%");
        EXPECT_EQ(constraints["flagged_count"], c.flagged);
    }
}

TEST_F(Dcma14, MissingLogicExemptsMilestonesWithOneOpenEnd)
{
    // S1, S2: start milestones feeding T; T -> F (finish milestone); L alone; M a milestone without any link;
    // N a task whose only predecessor is outside the schedule; O a task with no predecessor.
    XerBuilder schedule;
    schedule.task({.task_id = "1", .task_code = "S1", .task_type = "TT_Mile"})
        .task({.task_id = "2", .task_code = "S2", .task_type = " TT_Mile "})
        .task({.task_id = "3", .task_code = "T"})
        .task({.task_id = "4", .task_code = "F", .task_type = "TT_FinMile"})
        .task({.task_id = "5", .task_code = "L"})
        .task({.task_id = "6", .task_code = "M", .task_type = "TT_Mile"})
        .task({.task_id = "7", .task_code = "N"})
        .task({.task_id = "8", .task_code = "O"})
        .link("1", "3")
        .link("2", "3")
        .link("3", "4")
        .link("99", "7")
        .link("7", "4")
        .link("8", "4");
    const Doc result = run_dcma(schedule);
    // L has no links, and M, though a milestone, has neither end linked, so only one open end is
    // exempt, and only for milestones. O is a task with a successor but no predecessor. N counts
    // as linked, since a predecessor absent from the schedule still counts. S2's padded type is
    // still read as a milestone.
    EXPECT_EQ(flagged_ids(check(result, 1)), (std::vector<std::string>{"L", "M", "O"}));
    // 3 of the 8 activities give 37.5%.
    EXPECT_EQ(check(result, 1)["metric"], "37.5%");
}

TEST_F(Dcma14, RelationshipChecksFlagInScheduleOrder)
{
    // A on a 10-hour calendar; relationships from A, from an unknown activity, and of other types.
    XerBuilder schedule;
    schedule.calendar({.clndr_id = "1", .day_hr_cnt = "8", .default_flag = "Y"})
        .calendar({.clndr_id = "2", .day_hr_cnt = "10"})
        .task({.task_id = "1", .task_code = "A", .clndr_id = "2"})
        .task({.task_id = "2", .task_code = "B"})
        .link("1", "2", "PR_FS", "20")
        .link("77", "2", "PR_SS", "-16")
        .link("1", "2", "PR_FF", "")
        .link("1", "2", "", "0");
    // Lags turn into days with the predecessor's calendar. A's 20 hours on 10-hour days give 2.0,
    // while the unknown 77 falls to the 8-hour default, so -16 gives -2.0. An unknown predecessor
    // keeps its raw id; a known one shows its code.
    const Doc result = run_dcma(schedule);
    EXPECT_EQ(dump_json(check(result, 2)["flagged"], -1),
              R"~([{"pred_id": "77", "succ_id": "B", "type": "PR_SS", "lag_days": -2.0}])~");
    // Only the positive lag counts as a lag, and 1 of 4 relationships is 25.0%.
    EXPECT_EQ(dump_json(check(result, 3)["flagged"], -1),
              R"~([{"pred_id": "A", "succ_id": "B", "type": "PR_FS", "lag_days": 2.0}])~");
    EXPECT_EQ(check(result, 3)["metric"], "25.0%");
    // SS, FF and an empty type all count as not finish-to-start. The metric is the finish-to-start
    // share, 1 of 4, far under 90%. An empty or zero lag comes out as a whole 0.
    EXPECT_EQ(dump_json(check(result, 4)["flagged"], -1),
              R"~([{"pred_id": "77", "succ_id": "B", "type": "PR_SS", "lag_days": -2.0}, )~"
              R"~({"pred_id": "A", "succ_id": "B", "type": "PR_FF", "lag_days": 0}, )~"
              R"~({"pred_id": "A", "succ_id": "B", "type": "", "lag_days": 0}])~");
    EXPECT_EQ(check(result, 4)["metric"], "25.0%");
    EXPECT_EQ(check(result, 4)["passed"], false);
}

TEST_F(Dcma14, HardConstraintsAreMandatoryStartAndFinishOnly)
{
    XerBuilder schedule;
    schedule.task({.task_id = "1", .cstr_type = "CS_MANDSTART"})
        .task({.task_id = "2", .cstr_type = "CS_MANDFIN"})
        .task({.task_id = "3", .cstr_type = "CS_MSOA"})
        .task({.task_id = "4", .cstr_type = " CS_MANDFIN"});
    // Only the exact codes CS_MANDSTART and CS_MANDFIN count; CS_MSOA and the padded code do not.
    // A1 and A2 are tasks 1 and 2.
    EXPECT_EQ(flagged_ids(check(run_dcma(schedule), 5)), (std::vector<std::string>{"A1", "A2"}));
}

TEST_F(Dcma14, HighFloatAndDurationLimitsAreWorkingDaysOfEachCalendar)
{
    struct Case {
        const char* calendar;
        const char* hours;
        bool flagged;
    };
    // Hours become days with the activity's calendar, and only more than 44 days is flagged. 352 /
    // 8 = 44 passes and 353 / 8 = 44.125 is flagged; on 10-hour days, 440 and 441 hours give 44
    // and 44.1.
    const Case cases[] = {{"8", "352", false}, // 44 days
                          {"8", "353", true},  // 44 days and 1 hour
                          {"10", "440", false},
                          {"10", "441", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hours << " hours on a " << c.calendar << "-hour calendar");
        XerBuilder schedule;
        schedule.calendar({.clndr_id = "5", .day_hr_cnt = c.calendar})
            .task({.task_id = "1", .clndr_id = "5", .total_float_hr_cnt = c.hours, .target_drtn_hr_cnt = c.hours});
        const Doc result = run_dcma(schedule);
        EXPECT_EQ(check(result, 6)["flagged_count"], c.flagged ? 1 : 0);
        EXPECT_EQ(check(result, 8)["flagged_count"], c.flagged ? 1 : 0);
    }
}

TEST_F(Dcma14, ExemptMilestonesLeaveTheDenominator)
{
    // 19 tasks (one with high float and a long duration) and one milestone with high float and a long duration.
    XerBuilder schedule;
    schedule.task({.task_id = "1", .total_float_hr_cnt = "400", .target_drtn_hr_cnt = "400"})
        .tasks(2, 18)
        .task({.task_id = "M", .task_type = "TT_Mile", .total_float_hr_cnt = "400", .target_drtn_hr_cnt = "400"});
    const Doc counted = run_dcma(schedule);
    // 2 of the 20 activities, the task and the milestone, exceed both limits.
    EXPECT_EQ(check(counted, 6)["metric"], "10.0%");
    EXPECT_EQ(check(counted, 8)["metric"], "10.0%");
    // Thresholds are merged with the defaults: only these four keys change, and the threshold and
    // description texts follow the new values.
    const Doc exempt = run_dcma(schedule, {{"exempt_milestones_high_float", true},
                                           {"exempt_milestones_high_dur", true},
                                           {"high_float_pct", 0.06},
                                           {"high_dur_days", 60}});
    EXPECT_EQ(check(exempt, 6)["metric"], "5.3%"); // 1 of 19
    EXPECT_EQ(check(exempt, 6)["passed"], true);
    EXPECT_EQ(check(exempt, 6)["threshold"], "≤ 6%");
    EXPECT_EQ(check(exempt, 8)["metric"], "0.0%"); // 400 hours are 50 days, under 60
    EXPECT_EQ(check(exempt, 8)["description"],
              "Activities longer than 60 days are hard to track and may hide progress.");
}

TEST_F(Dcma14, WeightsAreMergedEntryByEntry)
{
    // The empty schedule passes 10 checks and fails 4 and 12; 13 and 14 are N/A.
    struct Case {
        const char* weights;
        double health;
    };
    // Weights scale each applicable check. {"7": 3} gives the passed side 9 + 3 = 12 out of 11 + 3
    // = 14, which is 85.7. Unknown keys, non-number values and null are ignored, while a numeric
    // string counts and a padded key is still read, so 10 out of 10 + 0 + 3 = 13 gives 76.9. All
    // weights at zero give 0.0.
    const Case cases[] = {{R"~({"7": 3})~", 85.7}, // 12 of 14
                          {R"~({"7": 3, "x": 5, "4": "abc", "12": null})~", 85.7},
                          {R"~({"12": "3", " 4 ": 0})~", 76.9}, // 10 of 13
                          {R"~({"13": 100})~", 83.3},           // an N/A check stays out of the score
                          {R"~({"1": 0, "2": 0, "3": 0, "4": 0, "5": 0, "6": 0, "7": 0, "8": 0, "9": 0, "10": 0,
                               "11": 0, "12": 0, "13": 0, "14": 0})~",
                           0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weights);
        const Doc result = run_dcma(XerBuilder(), Doc(), Doc::parse(c.weights));
        EXPECT_EQ(result["health_score"], c.health);
        // Weights change only the score, never the counts.
        EXPECT_EQ(result["passed"], 10);
        EXPECT_EQ(result["failed"], 2);
        EXPECT_EQ(result["na_count"], 2);
    }
}

TEST_F(Dcma14, DataDateIsTheFirstProjectDateInAnAcceptedForm)
{
    struct Case {
        std::vector<std::string> dates;
        const char* data_date;
    };
    // Projects are tried in order and the first date in an accepted form wins. Padded text and
    // single-digit months pass, while seconds, an impossible day, a doubled space and a slashed
    // form are passed over. With no usable date, the fixed time is taken.
    const Case cases[] = {{{"2024-03-05 08:00", "2024-04-01"}, "2024-03-05"},
                          {{" 2024-3-5 ", "2024-04-01"}, "2024-03-05"},
                          {{"2024-03-05 08:00:30", "2024-04-01 17:00"}, "2024-04-01"},           // seconds: passed over
                          {{"", "2024-02-30", "2024-03-05  08:00", "03/05/2024"}, "2024-05-06"}, // now
                          {{}, "2024-05-06"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(join(c.dates));
        XerBuilder schedule;
        for (const auto& date : c.dates)
            schedule.project({.proj_short_name = "P" + date, .last_recalc_date = date});
        const Doc result = run_dcma(schedule);
        EXPECT_EQ(result["data_date"], c.data_date);
        // The name always comes from the first project, even when its date was passed over, as in
        // the third case.
        EXPECT_EQ(result["project_name"], c.dates.empty() ? "Unknown" : "P" + c.dates.front());
    }
}

TEST_F(Dcma14, InvalidDatesCompareDatesOnly)
{
    // Data date 2024-03-05 14:00.
    XerBuilder schedule;
    schedule.project({.last_recalc_date = "2024-03-05 14:00"})
        .task({.task_id = "1", .act_start_date = "2024-03-06 08:00", .act_end_date = "2024-03-07 08:00"})
        .task({.task_id = "2", .early_start_date = "2024-03-05 08:00", .early_end_date = "2024-03-05 17:00"})
        .task({.task_id = "3",
               .early_start_date = "2024-03-04 17:00",
               .early_end_date = "2024-03-04 17:00",
               .act_start_date = "2024-03-01 08:00"})
        .task({.task_id = "4", .act_start_date = "2024-03-05 23:00", .act_end_date = "2024-03-05 23:59"});
    // Task 1 is listed twice, once for each late actual. Task 2's forecast ends later on the same
    // day and task 4's actuals fall late on the data date itself, and neither is flagged because
    // only dates count. Task 3 has an actual start but no actual finish, and its forecast finish,
    // a day earlier, is flagged.
    const Doc& dates = check(run_dcma(schedule), 9);
    EXPECT_EQ(dump_json(dates["flagged"], -1),
              R"~([{"id": "A1", "name": "Task 1", "duration": 0, "tf_days": 0, "issue": "Actual start after data )~"
              R"~(date", "date": "2024-03-06"}, {"id": "A1", "name": "Task 1", "duration": 0, "tf_days": 0, )~"
              R"~("issue": "Actual finish after data date", "date": "2024-03-07"}, {"id": "A3", "name": "Task 3", )~"
              R"~("duration": 0, "tf_days": 0, "issue": "Forecast finish in past (no actual recorded)", )~"
              R"~("date": "2024-03-04"}])~");
    // The metric counts entries: 3 for two activities.
    EXPECT_EQ(dates["metric"], 3);
    EXPECT_EQ(dates["flagged_count"], 3);
    EXPECT_EQ(dates["passed"], false);
}

TEST_F(Dcma14, ResourceLoadingSkipsCompletedAndLevelOfEffortWork)
{
    struct Case {
        const char* type;
        const char* status;
        std::vector<std::string> quantities; // one assignment per entry
        bool flagged_by_default, flagged_without_quantity_rule;
    };
    // By default an assignment counts only with a nonzero quantity, so 0 or an empty quantity
    // leaves the task unloaded, while one nonzero among several is enough. With the rule off, any
    // assignment counts. Completed, level-of-effort and finish-milestone work is never flagged.
    const Case cases[] = {{"TT_Task", "TK_Active", {"0"}, true, false},
                          {"TT_Task", "TK_Active", {""}, true, false},
                          {"TT_Task", "TK_Active", {"0", "2.5"}, false, false},
                          {"TT_Task", "TK_NotStart", {}, true, true},
                          {"TT_Task", "TK_Complete", {}, false, false},
                          {"TT_LOE", "TK_Active", {}, false, false},
                          {"TT_FinMile", "TK_NotStart", {}, false, false},
                          {" TT_Mile", "TK_NotStart", {}, true, true}, // codes are compared exactly here
                          {"TT_Task", "TK_Complete ", {}, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.status << " with " << c.quantities.size());
        XerBuilder schedule;
        schedule.task({.task_id = "1", .task_type = c.type, .status_code = c.status});
        for (const auto& quantity : c.quantities)
            schedule.assignment("1", quantity);
        // Each schedule is run twice, once with the defaults and once with the quantity rule off.
        EXPECT_EQ(check(run_dcma(schedule), 10)["metric"], c.flagged_by_default ? 1 : 0);
        EXPECT_EQ(check(run_dcma(schedule, {{"resource_require_nonzero_qty", false}}), 10)["metric"],
                  c.flagged_without_quantity_rule ? 1 : 0);
    }
}

TEST_F(Dcma14, SlippageCountsWholeDaysLate)
{
    XerBuilder schedule;
    schedule
        .task({.task_id = "1",
               .target_drtn_hr_cnt = "12",
               .early_end_date = "2024-03-07 07:00",
               .target_end_date = "2024-03-05 08:00"})
        .task({.task_id = "2", .act_end_date = "2024-03-09 08:00", .target_end_date = "2024-03-05 08:00"})
        .task({.task_id = "3", .early_end_date = "2024-03-05 08:00", .target_end_date = "2024-03-05 08:00"})
        .task({.task_id = "4", .early_end_date = "2024-03-09 08:00"});
    const Doc& slippage = check(run_dcma(schedule), 11);
    // Task 1 finishes 47 hours after its target, one whole day, though its dates are two days
    // apart. Task 2's actual finish stands in for the forecast and is four days late. Task 3 is on
    // time and task 4 has no target. Task 1's duration is 12 / 8 = 1.5 days.
    EXPECT_EQ(dump_json(slippage["flagged"], -1),
              R"~([{"id": "A1", "name": "Task 1", "duration": 1.5, "tf_days": 0, "target_finish": "2024-03-05", )~"
              R"~("forecast_finish": "2024-03-07", "slip_days": 1}, {"id": "A2", "name": "Task 2", "duration": 0, )~"
              R"~("tf_days": 0, "target_finish": "2024-03-05", "forecast_finish": "2024-03-09", "slip_days": 4}])~");
    // 2 of the 4 activities, counting task 4 without a target, give 50.0%.
    EXPECT_EQ(slippage["metric"], "50.0%");
    EXPECT_EQ(slippage["passed"], false);
}

TEST_F(Dcma14, CriticalPathTestNeedsAFinishActivity)
{
    // A(0) -> B(0) -> C(8 h float): the critical activities all have successors.
    XerBuilder schedule;
    // Float at or below zero makes an activity critical, so B with -4 hours counts.
    schedule.task({.task_id = "1", .total_float_hr_cnt = "0"})
        .task({.task_id = "2", .total_float_hr_cnt = "-4"})
        .task({.task_id = "3", .total_float_hr_cnt = "8"})
        .link("1", "2")
        .link("2", "3");
    const Doc& no_finish = check(run_dcma(schedule), 12);
    EXPECT_EQ(no_finish["metric"], "FAIL");
    EXPECT_EQ(no_finish["passed"], false);
    // When no critical activity lacks a successor, the test fails and lists nothing.
    EXPECT_EQ(no_finish["flagged"], Doc::array());

    // The same builder gains a zero-float task 4 after C, a critical activity with no successor,
    // and it alone is listed.
    schedule.task({.task_id = "4", .total_float_hr_cnt = "0"}).link("3", "4");
    const Doc& with_finish = check(run_dcma(schedule), 12);
    EXPECT_EQ(with_finish["metric"], "PASS");
    EXPECT_EQ(flagged_ids(with_finish), (std::vector<std::string>{"A4"}));
}

TEST_F(Dcma14, CpliUsesElapsedLengthAndTheFinishFloat)
{
    // Critical chain over 10 elapsed days (30 days of the 8-hour default calendar); the finish activity has
    // -16 hours of float, -2 days: (30 - 2) / 30 = 0.933.
    XerBuilder schedule;
    schedule.calendar({.clndr_id = "1", .day_hr_cnt = "8", .default_flag = "Y"})
        .task({.task_id = "1",
               .total_float_hr_cnt = "0",
               .early_start_date = "2024-01-01 08:00",
               .early_end_date = "2024-01-05 17:00"})
        .task({.task_id = "2",
               .total_float_hr_cnt = "-16",
               .early_start_date = "2024-01-08 08:00",
               .early_end_date = "2024-01-11 08:00"})
        .task({.task_id = "3", .total_float_hr_cnt = "40", .early_start_date = "2023-12-01 08:00"})
        .link("1", "2");
    const Doc& cpli = check(run_dcma(schedule), 13);
    // Without -1 the dump prints the bare number, here rounded to three places.
    EXPECT_EQ(dump_json(cpli["metric"]), "0.933");
    EXPECT_EQ(cpli["passed"], false);
    EXPECT_EQ(cpli["threshold"], "≥ 0.95");
    EXPECT_EQ(cpli["flagged"], Doc::array());
    // With cpli_min at 0.9, 0.933 passes.
    EXPECT_EQ(check(run_dcma(schedule, {{"cpli_min", 0.9}}), 13)["passed"], true);
}

TEST_F(Dcma14, CpliWithoutCriticalDatesIsNotApplicable)
{
    XerBuilder schedule;
    schedule.task({.task_id = "1", .total_float_hr_cnt = "0"});
    const Doc result = run_dcma(schedule);
    const Doc& cpli = check(result, 13);
    EXPECT_EQ(cpli["metric"], "N/A");
    EXPECT_TRUE(cpli["passed"].is_null());
    // Critical activities without dates give N/A and a null pass, with a description and guidance
    // of their own.
    EXPECT_EQ(cpli["description"], "Cannot determine critical path length – missing date data.");
    EXPECT_EQ(cpli["guidance"], "Reschedule the project in P6 so dates are populated.");

    // A critical path of no length gives the whole number 0, which fails.
    schedule.task({.task_id = "2",
                   .total_float_hr_cnt = "0",
                   .early_start_date = "2024-01-01 08:00",
                   .early_end_date = "2024-01-01 08:00"});
    const Doc& zero = check(run_dcma(schedule), 13);
    EXPECT_EQ(dump_json(zero["metric"]), "0");
    EXPECT_EQ(zero["passed"], false);
}

TEST_F(Dcma14, BeiComparesCompletedWithPlannedComplete)
{
    struct Case {
        int completed_on_plan, planned_not_done, completed_early;
        Doc thresholds;
        const char* metric;
        Doc passed;
        const char* threshold;
    };
    // Planned complete means a target finish no later than the data date: 14:00 counts, 14:01 does
    // not, and a bare date counts. BEI is completed over planned: 9 / 10 = 0.9, (10 + 2) / 10 =
    // 1.2 since early completions count on top, and 2 / 3 = 0.667. With nothing planned it is N/A
    // even after 3 completions, and the threshold text follows bei_min, with 1 printed as a whole
    // number.
    const Case cases[] = {{9, 1, 0, Doc(), "0.9", false, "≥ 0.95"},
                          {10, 0, 2, Doc(), "1.2", true, "≥ 0.95"},
                          {2, 1, 0, Doc(), "0.667", false, "≥ 0.95"},
                          {0, 0, 3, Doc{{"bei_min", 0.9}}, "\"N/A\"", Doc(), "≥ 0.9"},
                          {0, 0, 0, Doc{{"bei_min", 1}}, "\"N/A\"", Doc(), "≥ 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.completed_on_plan << "/" << c.planned_not_done << "/"
                                        << c.completed_early);
        // Data date 2024-03-05 14:00; a target finish at that very minute is planned complete.
        XerBuilder schedule;
        schedule.project({.last_recalc_date = "2024-03-05 14:00"})
            .tasks(1, c.completed_on_plan, {.status_code = "TK_Complete", .target_end_date = "2024-03-05 14:00"})
            .tasks(100, c.planned_not_done, {.status_code = "TK_Active", .target_end_date = "2024-02-01"})
            .tasks(200, c.completed_early, {.status_code = "TK_Complete", .target_end_date = "2024-03-05 14:01"});
        const Doc& bei = check(run_dcma(schedule, c.thresholds), 14);
        EXPECT_EQ(dump_json(bei["metric"]), c.metric);
        EXPECT_EQ(bei["passed"], c.passed);
        EXPECT_EQ(bei["threshold"], c.threshold);
    }
}

TEST_F(Dcma14, EntriesConvertWithTheActivityCalendar)
{
    XerBuilder schedule;
    schedule.calendar({.clndr_id = "1", .day_hr_cnt = "8", .default_flag = "Y"})
        .calendar({.clndr_id = "2", .day_hr_cnt = "10"})
        .task({.task_id = "1",
               .task_code = "K-1",
               .task_name = "Pour slab",
               .clndr_id = "2",
               .total_float_hr_cnt = "-25",
               .target_drtn_hr_cnt = "0.4"});
    // Both values use calendar 2's 10-hour days: -25 hours are -2.5 days, and 0.4 hours are 0.04
    // days, shown as 0.0. The entry carries the given code and name.
    EXPECT_EQ(dump_json(check(run_dcma(schedule), 7)["flagged"], -1),
              R"~([{"id": "K-1", "name": "Pour slab", "duration": 0.0, "tf_days": -2.5}])~");
}

TEST_F(Dcma14, ThresholdsThatAreNotNumbersFailTheRun)
{
    // A threshold that is not a number is refused, and so is a thresholds value that is an array
    // rather than an object.
    EXPECT_THROW(run_dcma(XerBuilder(), {{"logic_pct", "five"}}), UserError);
    WarningSink warnings;
    EXPECT_THROW(DCMA14Engine(XerBuilder().reader(), warnings, Doc::array()), UserError);
    // Unknown keys are carried and ignored; given keys win.
    const DCMA14Engine engine(XerBuilder().reader(), warnings, {{"extra", "x"}, {"lag_pct", 0.1}});
    EXPECT_EQ(engine.thresholds()["lag_pct"], 0.1);
    EXPECT_EQ(engine.thresholds()["extra"], "x");
    // lag_pct 0.1 shows as ≤ 10%.
    EXPECT_EQ(check(engine.run(), 3)["threshold"], "≤ 10%");
}

TEST_F(Dcma14, RunningTwiceGivesTheSameDocument)
{
    XerBuilder schedule;
    schedule.project({.last_recalc_date = "2024-03-05 14:00"})
        .task({.task_id = "1",
               .total_float_hr_cnt = "0",
               .early_start_date = "2024-01-01 08:00",
               .early_end_date = "2024-03-04 17:00",
               .target_end_date = "2024-03-01"})
        .task({.task_id = "2", .status_code = "TK_Complete", .target_end_date = "2024-03-01"})
        .link("2", "1", "PR_SS", "8");
    WarningSink warnings;
    const DCMA14Engine engine(schedule.reader(), warnings);
    // run works on a const engine and repeats: two runs of one engine, over a critical task, a
    // completed one and an SS link, dump to the same text.
    EXPECT_EQ(dump_json(engine.run()), dump_json(engine.run()));
}
