#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "common/dates.h"

// P6 work calendars to the minute, as P6 schedules with them: each weekday has its work periods ("08:00-12:00,
// 13:00-17:00"), dated exceptions replace a day's periods (none: a day off), and a duration of so many hours is
// that many hours of work periods. The calendar's hours per day only turn hours into days for people.
namespace corvalith::forensics {

// Minutes from 1970-01-01 00:00: the unit of every instant of the recomputation.
using Minute = std::int64_t;

inline Minute minute_of(const DateTime& value)
{
    return value.seconds >= 0 ? value.seconds / 60 : -((-value.seconds + 59) / 60);
}
inline DateTime date_time_of(Minute value)
{
    return DateTime{value * 60};
}

// Minutes into a day: 0 <= start < finish <= 1440.
struct WorkPeriod {
    int start = 0;
    int finish = 0;
    bool operator==(const WorkPeriod&) const = default;
};
using DayPeriods = std::vector<WorkPeriod>;

// What a calendar text says: the week's periods (Monday = 0) and the exception days.
struct WorkPattern {
    std::array<DayPeriods, 7> week;
    std::map<Date, DayPeriods> exceptions;
    bool has_week = false; // false when the text holds no week at all (empty or cut short)
};

// Reads P6's "clndr_data" text, in any of its layouts (one line, DEL DEL line breaks, the old root "(0||()("),
// periods written start first or finish first, a finish of 00:00 meaning midnight at the day's end. Never fails:
// parts it cannot read are left out.
WorkPattern parse_work_pattern(std::string_view clndr_data);

// Monday to Friday, 08:00-12:00 and 13:00-17:00, no exceptions: what P6 falls back to.
WorkPattern standard_work_pattern();

// Working-time arithmetic on one calendar. Instants are counted in worked minutes from a fixed origin, so a span
// of work is a difference and an instant is found back from a count. The count is indexed day by day as far as it
// is asked for (years 1900 to 2200); the index grows inside const calls, so one calendar is used by one thread.
class WorkCalendar
{
public:
    WorkCalendar(WorkPattern pattern, double hours_per_day);

    double hours_per_day() const { return _hours_per_day; }
    const WorkPattern& pattern() const { return _pattern; }
    // Whether any weekday or exception has a work period; arithmetic on a calendar without work stays at its origin.
    bool has_work() const { return _has_work; }
    const DayPeriods& periods(Date day) const;

    // Worked minutes from the origin up to `t` (negative before the origin).
    Minute worked_before(Minute t) const;
    // The earliest instant by which `work` minutes are worked: at a boundary, the end of the work period.
    Minute finish_of(Minute work) const;
    // The instant the work after `work` minutes begins: at a boundary, the start of the next work period.
    Minute start_of(Minute work) const;

    // start_of(worked_before(t)): `t` itself when work goes on at `t`, else the start of the next work period.
    Minute next_start(Minute t) const;
    // finish_of(worked_before(t)): `t` itself when work went on just before `t`, else the end of the last period.
    Minute last_finish(Minute t) const;
    Minute work_between(Minute from, Minute to) const { return worked_before(to) - worked_before(from); }

private:
    std::int64_t _index_of(std::int64_t day) const; // extends the index to cover `day`
    std::size_t _day_reaching(Minute work, bool strictly) const;
    std::uint32_t _kind_of(std::int64_t day) const;
    const DayPeriods& _periods_of_kind(std::uint32_t kind) const;
    const DayPeriods& _periods_at(std::size_t index) const { return _periods_of_kind(_day_kind[index]); }

    WorkPattern _pattern;
    std::vector<Date> _exception_days;          // sorted
    std::vector<DayPeriods> _exception_periods; // of _exception_days, same order
    double _hours_per_day;
    bool _has_work = false;
    mutable std::int64_t _first_day = 0;
    mutable std::vector<Minute> _cumulative;      // work before day _first_day + i; one entry past the last day
    mutable std::vector<std::uint32_t> _day_kind; // day _first_day + i: weekday 0-6, or 7 + its exception
};

} // namespace corvalith::forensics
