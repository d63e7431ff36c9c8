#pragma once

#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "common/dates.h"
#include "xer/calendar_text.h"

// Microsoft Project calendars (MSPDI `Calendars`) as P6 calendars, which hold one standard week and exception days:
// the default week (`WeekDays`) is the standard week, and the days that differ from it become exception days. Those
// come from exception days (Project 2003's day type 0, `Exceptions` with their recurrences) and from work weeks for
// date ranges (`WorkWeeks`).
namespace corvalith::xer::mspdi {

// The days, as P6 day numbers (days since 1899-12-30), within which long date ranges and recurrences become exception
// days, so that a work week from 1900 to 2100 does not make seventy thousand of them.
struct DayWindow {
    std::int64_t first = 0, last = 0;
};

// From a year before the project's start to ten years after its finish (either date stands in for the other);
// absent when both are.
std::optional<DayWindow> expansion_window(std::optional<Date> start, std::optional<Date> finish);

// A calendar with what it leaves to its base calendar filled in.
struct ResolvedCalendar {
    std::string uid, name;
    std::string base_uid; // empty when the file names no base or one it does not hold
    bool is_base = false;
    CalendarWeek week;
};

// The Calendar elements under `calendars`, in file order (a repeated UID counts once). A date range of a year or less
// is expanded whole; a longer one within `window`, or without one for ten years from its first day. What was cut or
// could not be expanded is added to `warnings`.
std::vector<ResolvedCalendar> read_calendars(const pugi::xml_node& calendars, std::optional<DayWindow> window,
                                             std::vector<std::string>& warnings);

// The hours of the week's working days when they all work the same hours: what P6 calls the calendar's hours per
// day. Absent for a week of uneven days.
std::optional<double> calendar_day_hours(const CalendarWeek& week);

} // namespace corvalith::xer::mspdi
