/*
 * Converts between dates and working-day counts on a single Calendar. is_workday decides one day
 * from its weekday, holidays and working exceptions. add_workdays walks day by day from a start
 * until enough working days are met. workdays_between counts them in closed form, by whole weeks
 * plus corrections. primary_calendar picks the calendar those conversions use.
 */
#include "risk/workdays.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/numbers.h"

namespace corvalith::risk {
namespace {

bool weekday_works(const Calendar& calendar, int weekday)
{
    return calendar.work_weekdays.count(weekday) != 0;
}

// Working days among the dates after `from` up to and including `to` (from < to).
std::int64_t count_workdays_after(Date from, Date to, const Calendar& calendar)
{
    const std::int64_t span = to.days - from.days;
    const std::int64_t weeks = span / 7;
    // Each whole week holds every working weekday once. Example: Monday to the next Monday spans 7
    // days, which is one week, so a Monday-to-Friday calendar gives 5 before the leftover walk.
    std::int64_t count = weeks * static_cast<std::int64_t>(calendar.work_weekdays.size());
    int weekday = from.weekday();
    for (std::int64_t k = weeks * 7; k < span; ++k) {
        weekday = (weekday + 1) % 7;
        if (weekday_works(calendar, weekday))
            ++count;
    }
    // Holidays on working weekdays were counted above and are taken back, unless a working
    // exception on the same date keeps them working, as is_workday does.
    for (auto it = calendar.holidays.upper_bound(from); it != calendar.holidays.end() && *it <= to; ++it)
        if (weekday_works(calendar, it->weekday()) && calendar.workdays_exceptions.count(*it) == 0)
            --count;
    // Exceptions on non-working weekdays were missed by the weekly pass, so each adds one; those
    // on working weekdays are already counted.
    for (auto it = calendar.workdays_exceptions.upper_bound(from);
         it != calendar.workdays_exceptions.end() && *it <= to; ++it)
        if (!weekday_works(calendar, it->weekday()))
            ++count;
    return count;
}

} // namespace

Calendar fallback_calendar()
{
    Calendar calendar;
    calendar.clndr_id = "_default";
    calendar.name = "default";
    return calendar;
}

Calendar primary_calendar(const Schedule& schedule)
{
    OrderedMap<std::size_t> counts;
    for (const auto& activity : schedule.activities)
        if (activity.clndr_id)
            ++counts[*activity.clndr_id];
    std::vector<std::pair<std::string, std::size_t>> ranked(counts.begin(), counts.end());
    // The stable sort keeps calendars with equal counts in the order they were first met. Ids
    // missing from the schedule's calendars fall through to the next one.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [key, count] : ranked)
        if (const Calendar* calendar = schedule.calendars.find(key))
            return *calendar;
    if (schedule.project.default_clndr_id)
        if (const Calendar* calendar = schedule.calendars.find(*schedule.project.default_clndr_id))
            return *calendar;
    return fallback_calendar();
}

bool is_workday(Date day, const Calendar& calendar)
{
    if (calendar.workdays_exceptions.count(day) != 0)
        return true;
    return weekday_works(calendar, day.weekday()) && calendar.holidays.count(day) == 0;
}

DateTime add_workdays(const DateTime& start, double n, const Calendar& calendar)
{
    // Offsets stay far inside this; the bound keeps a corrupt value from walking past the calendar's years.
    constexpr double MAX_OFFSET = 3.0e6;
    if (!std::isfinite(n) || std::fabs(n) > MAX_OFFSET)
        throw std::invalid_argument("working-day offset out of range: " + shortest(n));
    const auto wanted = static_cast<std::int64_t>(std::nearbyint(n));
    // Dates are written with four-digit years: a walk that leaves years 1 to 9999 has no date to give.
    static const Date FIRST = *Date::from_ymd(1, 1, 1), LAST = *Date::from_ymd(9999, 12, 31);
    Date day = start.date();
    const std::int64_t step = wanted < 0 ? -1 : 1;
    const std::int64_t target = wanted < 0 ? -wanted : wanted;
    // A calendar without working weekdays works only on its exception dates, which run out.
    const bool weekly = !calendar.work_weekdays.empty();
    std::int64_t remaining_exceptions = static_cast<std::int64_t>(calendar.workdays_exceptions.size());
    // Walks one calendar day at a time. Example: from a Friday, 1 working day on a
    // Monday-to-Friday calendar passes Saturday and Sunday and returns Monday. A target of 0 skips
    // the loop.
    for (std::int64_t counted = 0; counted < target;) {
        if (!weekly && remaining_exceptions == 0)
            throw std::invalid_argument("calendar " + calendar.clndr_id + " has no working days");
        day = day.plus_days(step);
        if (day < FIRST || day > LAST)
            throw std::invalid_argument(shortest(n) + " working days from " + start.date().iso() +
                                        " fall outside the years 1 to 9999");
        if (is_workday(day, calendar)) {
            ++counted;
            if (!weekly)
                --remaining_exceptions;
        }
    }
    return DateTime::at_midnight(day);
}

std::int64_t workdays_between(const DateTime& d1, const DateTime& d2, const Calendar& calendar)
{
    const Date a = d1.date();
    const Date b = d2.date();
    if (a == b)
        return 0;
    // Counting always runs forward from the earlier date, and the sign is applied afterwards.
    // Example: Friday to the next Monday gives 1, and Monday back to that Friday gives -1.
    return a < b ? count_workdays_after(a, b, calendar) : -count_workdays_after(b, a, calendar);
}

std::optional<DateTime> data_date_of(const Schedule& schedule)
{
    return schedule.project.data_date ? schedule.project.data_date : schedule.project.plan_start_date;
}

} // namespace corvalith::risk
