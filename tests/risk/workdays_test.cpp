#include "risk/workdays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <tuple>

#include "schedule_builder.h"

namespace corvalith::risk {
namespace {

using testing::day;
using testing::five_day;
using testing::ScheduleBuilder;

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
    calendar.holidays.insert(*Date::from_ymd(2024, 1, 15));            // a Monday
    calendar.workdays_exceptions.insert(*Date::from_ymd(2024, 1, 20)); // a Saturday that works
    struct Case {
        DateTime start;
        double n;
        DateTime expected;
    };
    const Case cases[] = {
        {day(2024, 1, 1), 8.0, day(2024, 1, 11)}, // Monday + 8 working days is Thursday of week two
        {day(2024, 1, 1), 0.5, day(2024, 1, 1)},  // 0.5 rounds to 0
        {day(2024, 1, 1), 1.5, day(2024, 1, 3)},  // 1.5 rounds to 2
        {day(2024, 1, 1), 2.5, day(2024, 1, 3)},  // 2.5 rounds to 2
        {day(2024, 1, 1), 2.51, day(2024, 1, 4)},
        {day(2024, 1, 6), 0.0, day(2024, 1, 6)}, // 0 keeps a Saturday start
        {day(2024, 1, 6), 1.0, day(2024, 1, 8)},
        {day(2024, 1, 12), 1.0, day(2024, 1, 16)}, // skips the weekend and the Monday holiday
        {day(2024, 1, 19), 1.0, day(2024, 1, 20)}, // the working Saturday
        {day(2024, 1, 8), -5.0, day(2024, 1, 1)},
        {day(2024, 1, 8), -0.4, day(2024, 1, 8)},
        {DateTime{day(2024, 1, 1).seconds + 8 * 3600}, 1.0, day(2024, 1, 2)}, // midnight of the day reached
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
    odd.workdays_exceptions.insert(*Date::from_ymd(2024, 2, 16)); // a Friday, not in the week pattern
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

// Dates are written with four-digit years: a walk past 9999-12-31 (or before the year 1) has no date to give.
TEST(Workdays, NoDateLiesOutsideTheYearsOneTo9999)
{
    EXPECT_EQ(add_workdays(day(9999, 12, 29), 2.0, five_day()).iso(), "9999-12-31T00:00:00");
    EXPECT_THROW(add_workdays(day(9999, 12, 29), 3.0, five_day()), std::invalid_argument);
    EXPECT_THROW(add_workdays(day(2024, 1, 1), 2.9e6, five_day()), std::invalid_argument);
    EXPECT_THROW(add_workdays(day(1, 1, 3), -3.0, five_day()), std::invalid_argument);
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
    EXPECT_EQ(primary_calendar(schedule).clndr_id, "C1"); // the project default
    schedule.project.default_clndr_id = "GONE";
    const Calendar fallback = primary_calendar(schedule);
    EXPECT_EQ(fallback.clndr_id, "_default");
    EXPECT_EQ(fallback.name, "default");
    EXPECT_EQ(fallback.work_weekdays, (std::set<int>{0, 1, 2, 3, 4}));
}

} // namespace
} // namespace corvalith::risk
