/*
 * Tests compute_statistics, which reduces a schedule into one summary Doc. The summary holds
 * project dates, whole-day spans, critical path figures, counts by activity type, status and
 * relationship type, a near-critical list and the default calendar name. Dates print as
 * YYYY-MM-DD, with a dash when absent, and figures that cannot be computed print as null. An
 * optional second argument sets the near-critical threshold in working days, 10.0 by default.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/statistics.h"
#include "xer_builder.h"

using namespace corvalith;
using namespace corvalith::engine;
using corvalith::testing_xer::XerBuilder;

namespace {

// Ids are kept in list order, so comparisons test the sort as well as membership.
std::vector<std::string> near_critical_ids(const Doc& stats)
{
    std::vector<std::string> ids;
    for (const auto& entry : stats["near_critical"])
        ids.push_back(entry["id"]);
    return ids;
}

} // namespace

TEST(Statistics, EmptyScheduleHasDashesAndNulls)
{
    // Without a project row the name is "Unknown" and every date shows a dash.
    EXPECT_EQ(dump_json(compute_statistics(XerBuilder().reader()), -1),
              R"~({"project_name": "Unknown", "data_date": "—", "plan_start": "—", "plan_finish": "—", )~"
              R"~("proj_start_actual": "—", "proj_finish_forecast": "—", "duration_days": null, )~"
              R"~("cp_length_days": null, "cp_finish": null, "total_float_finish": null, "activities_total": 0, )~"
              R"~("tasks": 0, "milestones": 0, "loe": 0, "not_started": 0, "in_progress": 0, "complete": 0, )~"
              R"~("pct_complete": 0.0, "relationships_total": 0, "fs_count": 0, "ss_count": 0, "ff_count": 0, )~"
              R"~("sf_count": 0, "near_critical": [], "near_critical_threshold_days": 10.0, "calendar_name": null})~");
}

TEST(Statistics, SmallScheduleGivesTheWholeRecordInOrder)
{
    //   1 (start milestone, done) ──► 2 (task) ──► 5 (finish milestone, -8 h float)
    //   3 (10-hour calendar) ─SS─► 5;  4 (LOE) ─FF─► 5;  6 (done) ─SF─► 7 (no type code) ─"PR_FS "─► 5
    XerBuilder schedule;
    // Project calendar "0010" matches calendar "10" as a whole number, which supplies the 8-hour
    // day and the calendar name. Task 5 is critical and has no successors, so it gives the finish
    // float of -8 / 8 = -1.0 days.
    schedule
        .project({.proj_short_name = "DEMO",
                  .last_recalc_date = "2024-03-05 14:00",
                  .clndr_id = "0010",
                  .plan_start_date = "2024-01-01 08:00",
                  .plan_end_date = "2024-06-28 17:00"})
        .calendar({.clndr_id = "10", .clndr_name = "Standard 5 Day", .day_hr_cnt = "8", .default_flag = "Y"})
        .calendar({.clndr_id = "20", .clndr_name = "Ten Hour", .day_hr_cnt = "10"})
        .task({.task_id = "1",
               .task_type = "TT_Mile",
               .status_code = "TK_Complete",
               .total_float_hr_cnt = "0",
               .early_start_date = "2024-01-01 08:00",
               .early_end_date = "2024-01-01 08:00"})
        .task({.task_id = "2",
               .status_code = "TK_Active",
               .total_float_hr_cnt = "0",
               .target_drtn_hr_cnt = "360",
               .early_start_date = "2024-01-02 08:00",
               .early_end_date = "2024-03-01 17:00"})
        .task({.task_id = "3",
               .clndr_id = "20",
               .total_float_hr_cnt = "100",
               .target_drtn_hr_cnt = "50",
               .early_start_date = "2024-02-01 08:00",
               .early_end_date = "2024-02-10 17:00"})
        .task({.task_id = "4",
               .task_type = "TT_LOE",
               .total_float_hr_cnt = "80",
               .early_start_date = "2023-12-15 08:00",
               .early_end_date = "2024-04-01 17:00"})
        .task({.task_id = "5",
               .task_type = "TT_FinMile",
               .total_float_hr_cnt = "-8",
               .early_start_date = "2024-03-01 17:00",
               .early_end_date = "2024-03-01 17:00"})
        .task({.task_id = "6", .status_code = "TK_Complete", .total_float_hr_cnt = "24"})
        .task({.task_id = "7", .task_type = "TT_WBS", .status_code = "", .total_float_hr_cnt = "8"})
        .link("1", "2")
        .link("2", "5")
        .link("3", "5", "PR_SS")
        .link("4", "5", "PR_FF")
        .link("6", "7", "PR_SF")
        .link("7", "5", "PR_FS ");
    // Spans are whole elapsed days. 2023-12-15 08:00 to 2024-04-01 17:00 is 108 days, and the
    // critical 1, 2 and 5 cover 2024-01-01 to 2024-03-01, 60 days. TT_WBS task 7 counts only in
    // the total, and its empty status in no status count. 2 of 7 complete is 28.6%, and "PR_FS "
    // still counts as FS. Near-critical lists 7 at 1.0 day, then 3 (100 h on its 10-hour calendar)
    // and 4 (80 h), tied at 10.0 in schedule order.
    EXPECT_EQ(dump_json(compute_statistics(schedule.reader()), -1),
              R"~({"project_name": "DEMO", "data_date": "2024-03-05", "plan_start": "2024-01-01", )~"
              R"~("plan_finish": "2024-06-28", "proj_start_actual": "2023-12-15", "proj_finish_forecast": )~"
              R"~("2024-04-01", "duration_days": 108, "cp_length_days": 60, "cp_finish": "2024-03-01", )~"
              R"~("total_float_finish": -1.0, "activities_total": 7, "tasks": 3, "milestones": 2, "loe": 1, )~"
              R"~("not_started": 3, "in_progress": 1, "complete": 2, "pct_complete": 28.6, "relationships_total": 6, )~"
              R"~("fs_count": 3, "ss_count": 1, "ff_count": 1, "sf_count": 1, "near_critical": [)~"
              R"~({"id": "A7", "name": "Task 7", "duration": 0, "tf_days": 1.0, "early_start": "—", )~"
              R"~("early_finish": "—", "status": ""}, )~"
              R"~({"id": "A3", "name": "Task 3", "duration": 5.0, "tf_days": 10.0, "early_start": "2024-02-01", )~"
              R"~("early_finish": "2024-02-10", "status": "TK_NotStart"}, )~"
              R"~({"id": "A4", "name": "Task 4", "duration": 0, "tf_days": 10.0, "early_start": "2023-12-15", )~"
              R"~("early_finish": "2024-04-01", "status": "TK_NotStart"}], "near_critical_threshold_days": 10.0, )~"
              R"~("calendar_name": "Standard 5 Day"})~");
}

TEST(Statistics, NearCriticalIsWithinTenWorkingDaysAndNotComplete)
{
    struct Case {
        const char* calendar_hours;
        const char* float_hours;
        const char* status;
        bool listed;
    };
    // Float days use the activity's own calendar and the ten-day limit is inclusive; 81 / 8 =
    // 10.125 falls outside, and a blank float is never listed.
    const Case cases[] = {
        {"8", "80", "TK_NotStart", true},                                     // exactly 10 days
        {"8", "81", "TK_NotStart", false},  {"8", "0", "TK_NotStart", false}, // critical, not near-critical
        {"8", "0.5", "TK_Active", true},    {"8", "24", "TK_Complete", false},
        {"8", "24", "TK_Complete ", true},  // the status test is exact
        {"10", "100", "TK_NotStart", true}, // 10.0 days
        {"8", "100", "TK_NotStart", false}, // 12.5 days
        {"8", "", "TK_NotStart", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.float_hours << " h on " << c.calendar_hours << " h/day, " << c.status);
        XerBuilder schedule;
        schedule.calendar({.clndr_id = "1", .day_hr_cnt = c.calendar_hours})
            .task({.task_id = "1", .status_code = c.status, .clndr_id = "1", .total_float_hr_cnt = c.float_hours});
        EXPECT_EQ(compute_statistics(schedule.reader())["near_critical"].size(), c.listed ? 1u : 0u);
    }
}

TEST(Statistics, NearCriticalSortsByRoundedFloatKeepingScheduleOrder)
{
    // 20.4 and 20 hours both show 2.5 days; 12 hours 1.5 days.
    XerBuilder schedule;
    // The list sorts ascending by float rounded to one decimal, so A1 and A3 tie at 2.5 and keep
    // schedule order.
    schedule.task({.task_id = "1", .total_float_hr_cnt = "20.4"})
        .task({.task_id = "2", .total_float_hr_cnt = "12"})
        .task({.task_id = "3", .total_float_hr_cnt = "20"})
        .task({.task_id = "4", .total_float_hr_cnt = "40"});
    const Doc stats = compute_statistics(schedule.reader());
    EXPECT_EQ(near_critical_ids(stats), (std::vector<std::string>{"A2", "A1", "A3", "A4"}));
    // The threshold compares the unrounded float: A1's 20.4 / 8 = 2.55 days exceeds 2.5 and drops
    // out, while A3 at exactly 2.5 stays.
    EXPECT_EQ(near_critical_ids(compute_statistics(schedule.reader(), 2.5)), (std::vector<std::string>{"A2", "A3"}));
    EXPECT_EQ(compute_statistics(schedule.reader(), 2.5)["near_critical_threshold_days"], 2.5);
}

TEST(Statistics, CriticalPathFiguresNeedCriticalActivities)
{
    // Critical activities that all have successors: a length and a finish date, but no finish float.
    XerBuilder linked;
    // 2024-01-01 08:00 to 2024-03-01 17:00 is 60 whole days; both critical activities have
    // successors, so no activity supplies a finish float.
    linked.task({.task_id = "1", .total_float_hr_cnt = "0", .early_start_date = "2024-01-01 08:00"})
        .task({.task_id = "2", .total_float_hr_cnt = "0", .early_end_date = "2024-03-01 17:00"})
        .task({.task_id = "3", .total_float_hr_cnt = "16"})
        .link("1", "2")
        .link("2", "3");
    const Doc stats = compute_statistics(linked.reader());
    EXPECT_EQ(stats["cp_length_days"], 60);
    EXPECT_EQ(stats["cp_finish"], "2024-03-01");
    EXPECT_TRUE(stats["total_float_finish"].is_null());

    // Without early starts among the critical activities the path starts where the project starts.
    XerBuilder undated;
    // Negative float makes 1 critical. Its span runs from the project start, task 2's 2024-01-10
    // 09:00, to 2024-01-31 08:00: 20 days and 23 hours, truncated to 20. Its -4 hours give -0.5
    // days of finish float.
    undated.task({.task_id = "1", .total_float_hr_cnt = "-4", .early_end_date = "2024-01-31 08:00"})
        .task({.task_id = "2", .total_float_hr_cnt = "8", .early_start_date = "2024-01-10 09:00"});
    const Doc from_project_start = compute_statistics(undated.reader());
    EXPECT_EQ(from_project_start["cp_length_days"], 20);
    EXPECT_EQ(from_project_start["total_float_finish"], -0.5);

    // A critical activity without any dates: no length, and a dash for the finish.
    XerBuilder bare;
    // With no dates there is no span, but the zero float still yields a finish float, printed as
    // the decimal 0.0.
    bare.task({.task_id = "1", .total_float_hr_cnt = "0"});
    const Doc no_dates = compute_statistics(bare.reader());
    EXPECT_TRUE(no_dates["cp_length_days"].is_null());
    EXPECT_EQ(no_dates["cp_finish"], "—");
    EXPECT_EQ(dump_json(no_dates["total_float_finish"]), "0.0");
}

TEST(Statistics, PercentCompleteRoundsToOneDecimal)
{
    struct Case {
        int complete, total;
        double pct;
    };
    // Completed over total, to one decimal: 7 / 9 = 77.78 becomes 77.8, and 0 of 4 gives 0.0
    // rather than null.
    const Case cases[] = {{7, 9, 77.8}, {2, 3, 66.7}, {1, 8, 12.5}, {0, 4, 0.0}, {5, 5, 100.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.complete << " of " << c.total);
        XerBuilder schedule;
        // Ids from 100 keep the incomplete activities apart from the completed ones, which never
        // exceed five here.
        schedule.tasks(1, c.complete, {.status_code = "TK_Complete"}).tasks(100, c.total - c.complete);
        const Doc stats = compute_statistics(schedule.reader());
        EXPECT_EQ(stats["pct_complete"], c.pct);
        EXPECT_EQ(stats["complete"], c.complete);
    }
}

TEST(Statistics, DefaultCalendarIdsCompareAsWholeNumbers)
{
    struct Case {
        const char* project_calendar;
        Doc name;
    };
    // Calendar ids are matched as whole numbers, so "0010" finds "10" and "7" finds "07". A
    // decimal, blank, non-numeric or unmatched id gives null, and of the two calendars with id 10
    // the first, "Second", is chosen.
    const Case cases[] = {{"10", "Second"}, {"0010", "Second"}, {"7", "First"}, {"10.0", Doc()},
                          {"", Doc()},      {"abc", Doc()},     {"99", Doc()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.project_calendar);
        XerBuilder schedule;
        schedule.project({.clndr_id = c.project_calendar})
            .calendar({.clndr_id = "x", .clndr_name = "Not a number"})
            .calendar({.clndr_id = "07", .clndr_name = "First"})
            .calendar({.clndr_id = "10", .clndr_name = "Second"})
            .calendar({.clndr_id = "10", .clndr_name = "Duplicate"});
        EXPECT_EQ(compute_statistics(schedule.reader())["calendar_name"], c.name);
    }
}

TEST(Statistics, PlanFinishFallsBackToThePlannedEnd)
{
    struct Case {
        const char* scheduled_end;
        const char* planned_end;
        const char* plan_finish;
    };
    // The scheduled end wins over the planned end; with neither, the date is a dash.
    const Case cases[] = {
        {"2024-09-30 17:00", "2024-06-28 17:00", "2024-09-30"}, {"", "2024-06-28 17:00", "2024-06-28"}, {"", "", "—"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheduled_end);
        XerBuilder schedule;
        schedule.project({.plan_end_date = c.planned_end, .scd_end_date = c.scheduled_end});
        EXPECT_EQ(compute_statistics(schedule.reader())["plan_finish"], c.plan_finish);
    }
}
