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

} // namespace corvalith::xer
