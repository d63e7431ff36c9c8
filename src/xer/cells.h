#pragma once

#include <optional>
#include <string_view>

#include "common/dates.h"

// The values of single XER cells, as the schedule readers of both sides convert them.
namespace corvalith::xer {

// A P6 date-time: "%Y-%m-%d %H:%M", "%Y-%m-%d %H:%M:%S" or "%Y-%m-%d" after trimming blanks; absent otherwise.
std::optional<DateTime> date_cell(std::optional<std::string_view> value);

// A number in decimal or exponent notation (blanks allowed, nan/inf accepted); `default_value` for absent,
// empty or unreadable text.
double number_cell(std::optional<std::string_view> value, double default_value = 0.0);

// Like number_cell, but absent for absent, empty or unreadable text.
std::optional<double> optional_number_cell(std::optional<std::string_view> value);

// A calendar's hours per day: a number above 0 and at most 24; absent for absent, empty or unreadable text and for
// any value outside that range (0, negatives, 1e20, nan, inf).
std::optional<double> day_hours_cell(std::optional<std::string_view> value);

// Whether a calendar's hours-per-day text is given but unusable, so that falling back to the default deserves a
// warning: non-blank text for which day_hours_cell is absent.
bool unusable_day_hours(std::optional<std::string_view> value);

} // namespace corvalith::xer
