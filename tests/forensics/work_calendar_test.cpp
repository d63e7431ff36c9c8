/*
 * Checks the work-calendar layer in three steps: parsing calendar text into a WorkPattern of
 * weekly periods plus dated exceptions, turning a pattern into a WorkCalendar that converts
 * between instants and cumulative worked minutes, and checking that the quick nearby lookups agree
 * with the general search. Every instant is built with at(), which turns a civil date and time
 * into the Minute count the calendar works in. The forensics and engine tests below share no state
 * beyond the fixed clock some of them set.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "forensics/work_calendar.h"

using namespace corvalith;
using namespace corvalith::forensics;

namespace {

Minute at(int year, int month, int day, int hour = 0, int minute = 0)
{
    // The dereference assumes every date passed here is a valid civil date.
    return minute_of(*DateTime::from_civil({year, month, day, hour, minute, 0}));
}

// Monday 2024-01-08 is P6's serial day 45299.
TEST(WorkPattern, ReadsEveryLayoutP6Writes)
{
    struct Case {
        const char* name;
        std::string text;
        DayPeriods monday;
        std::optional<DayPeriods> tuesday; // the exception of Tuesday 2024-01-09; empty: a day off
    };
    const DayPeriods two_periods{{8 * 60, 12 * 60}, {13 * 60, 17 * 60}};
    // Each text must give the same Monday; the exception key 45300 is Monday's serial 45299 plus
    // one, so it lands on Tuesday 2024-01-09.
    const Case cases[] = {
        {"one line",
         "(0||CalendarData()((0||DaysOfWeek()((0||2()((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())))))"
         "(0||Exceptions()((0||0(d|45300)()))))",
         two_periods, DayPeriods{}},
        {"DEL DEL line breaks and the old root",
         "(0||()(\x7f\x7f  (0||DaysOfWeek()(\x7f\x7f    (0||2()(\x7f\x7f      (0||0(s|08:00|f|12:00)())\x7f\x7f"
         "      (0||1(s|13:00|f|17:00)())))))\x7f\x7f  (0||Exceptions()(\x7f\x7f    (0||0(d|45300)())))))",
         two_periods, DayPeriods{}},
        {"finish before start, and a working exception",
         "(0||CalendarData()((0||DaysOfWeek()((0||2()((0||0(f|12:00|s|08:00)())(0||1(f|17:00|s|13:00)())))))"
         "(0||Exceptions()((0||0(d|45300)((0||0(s|09:00|f|11:00)())))))))",
         two_periods, DayPeriods{{9 * 60, 11 * 60}}},
        {"a finish of 00:00 closes the day at midnight",
         "(0||CalendarData()((0||DaysOfWeek()((0||2()((0||0(s|00:00|f|00:00)())))))(0||Exceptions()())))",
         {{0, 1440}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkPattern pattern = parse_work_pattern(c.text);
        EXPECT_TRUE(pattern.has_week);
        EXPECT_EQ(pattern.week[0], c.monday);
        const auto tuesday = pattern.exceptions.find(*Date::from_ymd(2024, 1, 9));
        // An empty optional means no exception entry at all, which differs from an entry with no
        // periods (a day off); the ASSERT stops the case before an end iterator could be
        // dereferenced.
        ASSERT_EQ(tuesday != pattern.exceptions.end(), c.tuesday.has_value());
        if (c.tuesday) {
            EXPECT_EQ(tuesday->second, *c.tuesday);
        }
    }
    EXPECT_FALSE(parse_work_pattern("(0||CalendarData()(").has_week); // cut short: no week to read
}

// Monday to Friday 08:00-12:00 and 13:00-17:00, Tuesday 2024-01-09 a holiday.
WorkCalendar office()
{
    WorkPattern pattern = standard_work_pattern();
    pattern.exceptions[*Date::from_ymd(2024, 1, 9)] = {};
    return WorkCalendar(pattern, 8.0);
}

TEST(WorkCalendar, CountsWorkAcrossBreaksHolidaysAndWeekends)
{
    const WorkCalendar c = office();
    struct Case {
        const char* name;
        Minute from;
        Minute work;
        Minute finish; // finish_of: at a boundary, the end of the period
        Minute start;  // start_of: at a boundary, the start of the next period
    };
    // Worked example, "Friday afternoon into Monday": from Friday 15:00 two hours remain before
    // 17:00 and the other two run 08:00-10:00 on Monday, so finish and start both land on 10:00;
    // going back four hours from Monday 10:00 retraces the same span.
    const Case cases[] = {
        {"four hours end at lunch", at(2024, 1, 8, 8), 4 * 60, at(2024, 1, 8, 12), at(2024, 1, 8, 13)},
        {"a day ends at 17:00, the next work is after the holiday", at(2024, 1, 8, 8), 8 * 60, at(2024, 1, 8, 17),
         at(2024, 1, 10, 8)},
        {"Friday afternoon into Monday", at(2024, 1, 12, 15), 4 * 60, at(2024, 1, 15, 10), at(2024, 1, 15, 10)},
        {"backwards over the weekend", at(2024, 1, 15, 10), -4 * 60, at(2024, 1, 12, 15), at(2024, 1, 12, 15)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // worked_before maps an instant to cumulative worked minutes; adding the work and mapping
        // back with finish_of or start_of is how time moves across breaks, holidays and weekends.
        const Minute target = c.worked_before(k.from) + k.work;
        EXPECT_EQ(c.finish_of(target), k.finish);
        EXPECT_EQ(c.start_of(target), k.start);
    }
    // Monday 8 to Friday 12 holds five working days; less the Tuesday holiday that leaves four
    // days of 480 minutes each.
    EXPECT_EQ(c.work_between(at(2024, 1, 5, 17), at(2024, 1, 12, 17)), 4 * 8 * 60); // a week less the holiday
}

// next_start and last_finish look near the instant before they search: every instant of a month, on calendars with
// gaps of all kinds, gives what the search gives.
TEST(WorkCalendar, NearbyLookupsGiveWhatTheSearchGives)
{
    WorkPattern night;
    night.has_week = true;
    // One day works at both of its ends, 00:00-01:00 and 23:00-24:00, so its gaps reach across
    // midnight and across the rest of the week.
    night.week[2] = {{0, 60}, {23 * 60, 1440}};
    WorkPattern sparse;
    sparse.has_week = true;
    sparse.week[6] = {{10 * 60, 11 * 60}};
    // Sixty days off from 2024-01-01 cover all of January and February 2024, so for every instant
    // tested the next work lies beyond the month and the lookups cannot find it nearby.
    for (int d = 0; d < 60; ++d)
        sparse.exceptions[Date::from_ymd(2024, 1, 1)->plus_days(d)] = {};
    for (const WorkPattern& pattern : {standard_work_pattern(), office().pattern(), night, sparse}) {
        const WorkCalendar fast(pattern, 8.0);
        const WorkCalendar search(pattern, 8.0);
        // A 7-minute step does not divide an hour, so the samples fall at shifting offsets from
        // the period boundaries.
        for (Minute t = at(2024, 1, 1); t < at(2024, 2, 1); t += 7) {
            ASSERT_EQ(fast.next_start(t), search.start_of(search.worked_before(t))) << t;
            ASSERT_EQ(fast.last_finish(t), search.finish_of(search.worked_before(t))) << t;
        }
    }
}

} // namespace
