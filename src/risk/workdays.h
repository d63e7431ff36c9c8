#pragma once

#include <cstdint>
#include <optional>

#include "common/dates.h"
#include "risk/models.h"

// Working-day calendar arithmetic of the risk engine. One calendar, the schedule's primary calendar, turns
// constraint dates into working-day offsets from the data date and offsets back into dates.
namespace corvalith::risk {

// Key "_default", name "default", 8 hours per day, Monday to Friday, no holidays or exceptions.
Calendar fallback_calendar();

// The calendar used for every conversion between offsets and dates: the existing calendar used by most activities
// (ties go to the one met first), else the project's default calendar, else the fallback calendar.
Calendar primary_calendar(const Schedule& schedule);

// A working exception date works; otherwise a day works when its weekday works and it is not a holiday.
bool is_workday(Date day, const Calendar& calendar);

// Midnight of the day `n` working days after the date of `start` (before it for negative `n`); `n` is first
// rounded half to even to a whole number, and 0 gives the start's own date, working day or not.
// Throws std::invalid_argument when `n` is not finite, the calendar never reaches that many working days, or the
// day would fall outside the years 1 to 9999.
DateTime add_workdays(const DateTime& start, double n, const Calendar& calendar);

// Signed number of working days after the earlier date up to and including the later one (dates only; the time
// of day plays no part); 0 for the same day, negative when `d2` is before `d1`.
std::int64_t workdays_between(const DateTime& d1, const DateTime& d2, const Calendar& calendar);

// The data date of a schedule: the project's data date, else its planned start; absent when it has neither.
std::optional<DateTime> data_date_of(const Schedule& schedule);

} // namespace corvalith::risk
