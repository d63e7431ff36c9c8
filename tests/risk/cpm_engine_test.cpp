#include "risk/cpm_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "schedule_builder.h"

namespace corvalith::risk {
namespace {

using testing::day;
using testing::ScheduleBuilder;

Calendar five_day()
{
    Calendar calendar;
    calendar.clndr_id = "C";
    return calendar;
}

// Counts working days one day at a time: the plain reading of the rule, to check the week-skipping count against.
std::int64_t stepped_workdays(Date from, Date to, const Calendar& calendar)
{
    std::int64_t count = 0;
    const std::int64_t step = from < to ? 1 : -1;
    for (Date d = from; d != to;) {
        const Date next = d.plus_days(step);
        if (step > 0 && is_workday(next, calendar))
            ++count;
        if (step < 0 && is_workday(d, calendar))
            --count;
        d = next;
    }
    return count;
}

TEST(Workdays, AddRoundsHalfToEvenAndCountsWorkingDays)
{
    Calendar calendar = five_day();
    calendar.holidays.insert(*Date::from_ymd(2024, 1, 15));       // a Monday
    calendar.workdays_exceptions.insert(*Date::from_ymd(2024, 1, 20));   // a Saturday that works
    struct Case { DateTime start; double n; DateTime expected; };
    const Case cases[] = {
        {day(2024, 1, 1), 8.0, day(2024, 1, 11)},      // Monday + 8 working days is Thursday of week two
        {day(2024, 1, 1), 0.5, day(2024, 1, 1)},       // 0.5 rounds to 0
        {day(2024, 1, 1), 1.5, day(2024, 1, 3)},       // 1.5 rounds to 2
        {day(2024, 1, 1), 2.5, day(2024, 1, 3)},       // 2.5 rounds to 2
        {day(2024, 1, 1), 2.51, day(2024, 1, 4)},
        {day(2024, 1, 6), 0.0, day(2024, 1, 6)},       // 0 keeps a Saturday start
        {day(2024, 1, 6), 1.0, day(2024, 1, 8)},
        {day(2024, 1, 12), 1.0, day(2024, 1, 16)},     // skips the weekend and the Monday holiday
        {day(2024, 1, 19), 1.0, day(2024, 1, 20)},     // the working Saturday
        {day(2024, 1, 8), -5.0, day(2024, 1, 1)},
        {day(2024, 1, 8), -0.4, day(2024, 1, 8)},
        {DateTime{day(2024, 1, 1).seconds + 8 * 3600}, 1.0, day(2024, 1, 2)},   // midnight of the day reached
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.iso() + " + " + std::to_string(c.n));
        EXPECT_EQ(add_workdays(c.start, c.n, calendar).iso(), c.expected.iso());
    }
}

TEST(Workdays, BetweenIsSignedAndMatchesDayByDayCounting)
{
    const Calendar calendar = five_day();
    EXPECT_EQ(workdays_between(day(2024, 1, 1), day(2024, 1, 8), calendar), 5);
    EXPECT_EQ(workdays_between(day(2024, 1, 1), day(2024, 1, 6), calendar), 4);
    EXPECT_EQ(workdays_between(day(2024, 1, 8), day(2024, 1, 1), calendar), -5);
    EXPECT_EQ(workdays_between(day(2024, 1, 1), DateTime{day(2024, 1, 1).seconds + 3600 * 17}, calendar), 0);

    // A six-day week with holidays, one of them also a working exception, and working Sundays.
    Calendar odd;
    odd.work_weekdays = {0, 1, 2, 3, 5, 6};
    for (const auto& [y, m, d] : {std::tuple{2024, 1, 1}, {2024, 1, 5}, {2024, 2, 14}, {2024, 3, 31}})
        odd.holidays.insert(*Date::from_ymd(y, m, d));
    odd.workdays_exceptions.insert(*Date::from_ymd(2024, 2, 14));
    odd.workdays_exceptions.insert(*Date::from_ymd(2024, 2, 16));   // a Friday, not in the week pattern
    const Date origin = *Date::from_ymd(2024, 1, 3);
    for (int span = -40; span <= 120; span += 7) {
        const Date other = origin.plus_days(span);
        SCOPED_TRACE(other.iso());
        EXPECT_EQ(workdays_between(DateTime::at_midnight(origin), DateTime::at_midnight(other), odd),
                  stepped_workdays(origin, other, odd));
    }
}

TEST(Workdays, ACalendarThatNeverWorksFailsInsteadOfLooping)
{
    Calendar none;
    none.work_weekdays.clear();
    EXPECT_THROW(add_workdays(day(2024, 1, 1), 3.0, none), std::invalid_argument);
    EXPECT_THROW(add_workdays(day(2024, 1, 1), std::nan(""), five_day()), std::invalid_argument);
}

TEST(PrimaryCalendar, MostUsedExistingCalendarThenProjectDefaultThenFallback)
{
    Schedule schedule = ScheduleBuilder().activity("A", 1).activity("B", 1).activity("C", 1).activity("D", 1).build();
    Calendar six;
    six.clndr_id = "C6";
    schedule.calendars.set("C6", six);
    schedule.activities[0].clndr_id = "MISSING";
    schedule.activities[1].clndr_id = "MISSING";
    schedule.activities[2].clndr_id = "C6";
    schedule.activities[3].clndr_id = "C1";
    // MISSING is the most used but does not exist; C6 and C1 tie and C6 comes first.
    EXPECT_EQ(primary_calendar(schedule).clndr_id, "C6");

    for (auto& activity : schedule.activities)
        activity.clndr_id.reset();
    EXPECT_EQ(primary_calendar(schedule).clndr_id, "C1");   // the project default
    schedule.project.default_clndr_id = "GONE";
    const Calendar fallback = primary_calendar(schedule);
    EXPECT_EQ(fallback.clndr_id, "_default");
    EXPECT_EQ(fallback.name, "default");
    EXPECT_EQ(fallback.work_weekdays, (std::set<int>{0, 1, 2, 3, 4}));
}

//   A(5) ──FS──► B(3)        Monday 2024-01-01 + 8 working days = Thursday 2024-01-11
TEST(ComputeCpm, FinishToStartChain)
{
    const Schedule schedule =
        ScheduleBuilder().data_date(2024, 1, 1).activity("A", 5).activity("B", 3).link("A", "B").build();
    const CPMResult result = compute_cpm(schedule);
    EXPECT_DOUBLE_EQ(result.finish_offset, 8.0);
    ASSERT_TRUE(result.finish_date);
    EXPECT_EQ(result.finish_date->iso(), "2024-01-11T00:00:00");
    EXPECT_EQ(result.critical_ids, (std::vector<std::string>{"A", "B"}));
    EXPECT_DOUBLE_EQ(result.activity.at("B").es, 5.0);
    EXPECT_DOUBLE_EQ(*result.activity.at("A").tf, 0.0);
}

TEST(ComputeCpm, RelationshipTypesAndLags)
{
    struct Case { RelType type; double a, b, lag; double es, ef; };
    const Case cases[] = {
        {RelType::SS, 5, 3, 2, 2, 5},     // B starts 2 days after A starts
        {RelType::FF, 5, 2, 0, 3, 5},     // B finishes with A
        {RelType::SF, 3, 2, 0, 0, 2},     // A's start minus B's duration is before the data date: stays at 0
        {RelType::SF, 3, 2, 4, 2, 4},
        {RelType::FS, 5, 3, -2, 3, 6},    // a lead
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(value_of(c.type)) + " lag " + std::to_string(c.lag));
        const Schedule schedule = ScheduleBuilder()
                                      .data_date(2024, 1, 1)
                                      .activity("A", c.a)
                                      .activity("B", c.b)
                                      .link("A", "B", c.type, c.lag)
                                      .build();
        const CPMResult result = compute_cpm(schedule);
        EXPECT_DOUBLE_EQ(result.activity.at("B").es, c.es);
        EXPECT_DOUBLE_EQ(result.activity.at("B").ef, c.ef);
    }
}

TEST(ComputeCpm, CompletedActivitiesSitAtZeroAndKeepTheirLags)
{
    //   done(completed) ──FS+3──► B(2) ──FS──► C(1)
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .completed("done")
                                  .activity("B", 2)
                                  .activity("C", 1)
                                  .link("done", "B", RelType::FS, 3)
                                  .link("B", "C")
                                  .build();
    const CPMResult result = compute_cpm(schedule);
    EXPECT_DOUBLE_EQ(result.activity.at("B").es, 3.0);
    EXPECT_DOUBLE_EQ(result.finish_offset, 6.0);
    EXPECT_FALSE(result.activity.at("done").tf);
    EXPECT_EQ(result.critical_ids, (std::vector<std::string>{"B", "C"}));

    // Out-of-sequence progress: an open predecessor of a completed activity is behind it.
    const Schedule backwards = ScheduleBuilder()
                                   .data_date(2024, 1, 1)
                                   .activity("open", 4)
                                   .completed("done")
                                   .link("open", "done")
                                   .build();
    EXPECT_DOUBLE_EQ(*compute_cpm(backwards).activity.at("open").tf, -4.0);
}

TEST(ComputeCpm, AllCompletedFinishesOnTheDataDate)
{
    const Schedule schedule = ScheduleBuilder().data_date(2024, 1, 6).completed("A").completed("B").link("A", "B").build();
    const CPMResult result = compute_cpm(schedule);
    EXPECT_DOUBLE_EQ(result.finish_offset, 0.0);
    EXPECT_TRUE(result.critical_ids.empty());
    ASSERT_TRUE(result.finish_date);
    EXPECT_EQ(result.finish_date->iso(), "2024-01-06T00:00:00");
}

//   A(5) ──► B(3)
//   C(2)                 C is an open end: its late finish is the project finish, so it has 6 days of float
TEST(ComputeCpm, OpenEndsTakeTheProjectFinish)
{
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 5)
                                  .activity("B", 3)
                                  .activity("C", 2)
                                  .link("A", "B")
                                  .build();
    const CPMResult result = compute_cpm(schedule, nullptr, 0.0);
    EXPECT_DOUBLE_EQ(result.activity.at("C").lf, 8.0);
    EXPECT_DOUBLE_EQ(*result.activity.at("C").tf, 6.0);
    EXPECT_EQ(result.critical_ids, (std::vector<std::string>{"A", "B"}));
    // The threshold widens the critical set.
    EXPECT_EQ(compute_cpm(schedule, nullptr, 6.0).critical_ids.size(), 3U);
}

TEST(ComputeCpm, FractionalLagsKeepTheLongestPathCritical)
{
    // 0.1 and 0.2 are not exact in binary; the chain must still have zero float end to end.
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 1.3)
                                  .activity("B", 2.7)
                                  .activity("C", 0.1)
                                  .link("A", "B", RelType::FS, 0.1)
                                  .link("B", "C", RelType::FS, 0.2)
                                  .build();
    EXPECT_EQ(compute_cpm(schedule).critical_ids, (std::vector<std::string>{"A", "B", "C"}));
}

TEST(ComputeCpm, ConstraintRules)
{
    //   A(6) ──► X(2) ──► Z(1)        Z has 2 days of float against the open end W(11)
    //   W(11)
    struct Case {
        ConstraintType type;
        int offset;                    // working days after the data date (Monday 2024-01-01)
        double es, lf;
    };
    const Case cases[] = {
        {ConstraintType::START_ON, 2, 2, 10},          // moves ES back to 2; late dates from logic only
        {ConstraintType::MANDATORY_START, 8, 8, 10},
        {ConstraintType::START_ON_OR_AFTER, 8, 8, 10},
        {ConstraintType::START_ON_OR_AFTER, 3, 6, 10},
        {ConstraintType::START_ON_OR_BEFORE, 5, 6, 7},    // LF = min(10, 5 + 2)
        {ConstraintType::FINISH_ON, 10, 8, 10},
        {ConstraintType::MANDATORY_FINISH, 9, 7, 9},
        {ConstraintType::FINISH_ON_OR_AFTER, 10, 8, 10},
        {ConstraintType::FINISH_ON_OR_BEFORE, 7, 6, 7},
        {ConstraintType::AS_LATE_AS_POSSIBLE, 1, 6, 10},  // logged, never acts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(value_of(c.type)) + " at " + std::to_string(c.offset));
        const DateTime date = add_workdays(day(2024, 1, 1), c.offset, five_day());
        const Schedule schedule = ScheduleBuilder()
                                      .data_date(2024, 1, 1)
                                      .activity("A", 6)
                                      .activity("X", 2)
                                      .constraint(c.type, date)
                                      .activity("Z", 1)
                                      .activity("W", 11)
                                      .link("A", "X")
                                      .link("X", "Z")
                                      .build();
        const CPMResult result = compute_cpm(schedule);
        EXPECT_DOUBLE_EQ(result.activity.at("X").es, c.es);
        EXPECT_DOUBLE_EQ(result.activity.at("X").lf, c.lf);
        ASSERT_EQ(result.constraint_log.size(), 1U);
        EXPECT_EQ(result.constraint_log[0].code, value_of(c.type));
        EXPECT_EQ(result.constraint_log[0].date, date.iso());
    }
}

TEST(ComputeCpm, ConstraintDatesBeforeTheDataDateGiveNegativeOffsets)
{
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 8)
                                  .activity("A", 3)
                                  .constraint(ConstraintType::FINISH_ON, day(2024, 1, 3))   // 3 working days back
                                  .build();
    const CPMResult result = compute_cpm(schedule);
    EXPECT_DOUBLE_EQ(result.activity.at("A").ef, -3.0);
    EXPECT_DOUBLE_EQ(result.activity.at("A").es, -6.0);
    EXPECT_DOUBLE_EQ(result.finish_offset, -3.0);
}

TEST(ComputeCpm, ConstraintLogListsOpenConstrainedActivitiesOnly)
{
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 1)
                                  .constraint(ConstraintType::AS_LATE_AS_POSSIBLE, std::nullopt)
                                  .activity("done", 0, TaskStatus::COMPLETED)
                                  .constraint(ConstraintType::START_ON, day(2024, 1, 2))
                                  .build();
    const CPMResult result = compute_cpm(schedule);
    ASSERT_EQ(result.constraint_log.size(), 1U);
    EXPECT_EQ(result.constraint_log[0].task_id, "A");
    EXPECT_EQ(result.constraint_log[0].code, "alap");
    EXPECT_FALSE(result.constraint_log[0].date);
}

TEST(ComputeCpm, WithoutADataDateConstraintsAreIgnoredAndNoDateIsGiven)
{
    const Schedule schedule = ScheduleBuilder()
                                  .no_dates()
                                  .activity("A", 4)
                                  .constraint(ConstraintType::START_ON, day(2024, 1, 10))
                                  .build();
    const CPMResult result = compute_cpm(schedule);
    EXPECT_DOUBLE_EQ(result.activity.at("A").es, 0.0);
    EXPECT_DOUBLE_EQ(result.finish_offset, 4.0);
    EXPECT_FALSE(result.finish_date);
    EXPECT_EQ(result.constraint_log.size(), 1U);
}

TEST(ComputeCpm, GivenDurationsReplaceRemainingOnes)
{
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 5)
                                  .activity("B", 3)
                                  .completed("C")
                                  .link("A", "B")
                                  .link("B", "C")
                                  .build();
    const StringMap<double> durations{{"A", 2.5}, {"C", 9.0}};   // a completed activity stays at 0
    const CPMResult result = compute_cpm(schedule, &durations, 0.0, false);
    EXPECT_DOUBLE_EQ(result.finish_offset, 5.5);
    EXPECT_FALSE(result.finish_date);
}

TEST(LogicGraph, LaterTieBetweenOnePairReplacesTheEarlier)
{
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 5)
                                  .activity("B", 2)
                                  .link("A", "B", RelType::FS)
                                  .link("A", "B", RelType::SS, 3)
                                  .link("A", "ghost")
                                  .build();
    const LogicGraph graph = build_logic_graph(schedule);
    ASSERT_EQ(graph.edges.size(), 1U);
    EXPECT_EQ(graph.edges[0].type, RelType::SS);
    EXPECT_DOUBLE_EQ(compute_cpm(schedule).activity.at("B").es, 3.0);
}

TEST(LogicGraph, LoopsAreRecordedOnceAndBroken)
{
    //   A ──► B ──► A   and   C ──► C
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 2)
                                  .activity("B", 3)
                                  .activity("C", 1)
                                  .link("A", "B")
                                  .link("B", "A")
                                  .link("C", "C")
                                  .build();
    const LogicGraph graph = build_logic_graph(schedule);
    EXPECT_EQ(graph.cycles, (std::vector<std::vector<std::string>>{{"A", "B"}, {"C"}}));
    ASSERT_EQ(graph.edges.size(), 1U);                  // B -> A closed the loop listed from A and is gone
    EXPECT_EQ(graph.nodes[graph.edges[0].pred], "A");
    EXPECT_EQ(graph.topo_order.size(), 3U);
    const CPMResult result = compute_cpm(schedule);
    EXPECT_EQ(result.cycles.size(), 2U);
    EXPECT_DOUBLE_EQ(result.finish_offset, 5.0);
    // A graph passed in is not listed again.
    EXPECT_TRUE(compute_cpm(schedule, nullptr, 0.0, true, &graph).cycles.empty());
}

TEST(LogicGraph, DenselyLoopedNetworksAreBoundedAndStillBroken)
{
    // Every pair of 14 activities tied both ways: billions of elementary cycles.
    ScheduleBuilder builder;
    builder.data_date(2024, 1, 1);
    const int n = 14;
    for (int i = 0; i < n; ++i)
        builder.activity("T" + std::to_string(i), 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                builder.link("T" + std::to_string(i), "T" + std::to_string(j));
    const Schedule schedule = builder.build();
    const auto start = std::chrono::steady_clock::now();
    const LogicGraph graph = build_logic_graph(schedule);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(graph.topo_order.size(), static_cast<std::size_t>(n));
    EXPECT_GE(graph.cycles.size(), MAX_LISTED_CYCLES);
    // What is left is acyclic and solves.
    const double finish = compute_cpm(schedule, nullptr, 0.0, false, &graph).finish_offset;
    EXPECT_GE(finish, 1.0);
    EXPECT_LE(finish, 14.0);
}

}  // namespace
}  // namespace corvalith::risk
