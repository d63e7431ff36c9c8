#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

// Microsoft Project XML (MSPDI) in P6's terms. Durations are ISO 8601 spans ("PT8H0M0S"); lags and slack are tenths
// of a minute; elapsed durations and lags ("edays") count calendar time, which becomes working time at the
// project's hours per day over 24; summary tasks are the WBS, since P6 schedules no work on a WBS element.
namespace corvalith::xer::mspdi {

// Hours of an ISO 8601 span such as "PT8H0M0S", "PT0.5H", "-PT4H30M0S" or "P1DT2H" (a day is 24 hours). Absent for
// empty or unreadable text.
std::optional<double> duration_hours(std::string_view text);

// Whether a duration or lag format code (LagFormat, DurationFormat; the "estimated" codes from 35 on included) counts
// elapsed time.
bool is_elapsed_format(int format);
// Whether a format code is a percentage of the predecessor's duration.
bool is_percent_format(int format);

// A link's lag in working hours: `link_lag` in tenths of a minute (for a percentage format, tenths of a percent of
// `predecessor_hours`), elapsed time scaled by `day_hours` / 24.
double lag_hours(double link_lag, int lag_format, double day_hours, double predecessor_hours);

// A duration in working hours: `hours` as written, elapsed time scaled by `day_hours` / 24.
double working_hours(double hours, int duration_format, double day_hours);

// P6's constraint type for a ConstraintType code ("2" Must Start On -> "CS_MSO", ...); empty for As Soon As
// Possible and unknown codes.
std::string_view constraint_type(std::string_view code);

// P6's relationship type for a link Type code ("0" FF, "1" FS, "2" SF, "3" SS); empty for an unknown code.
std::string_view link_type(std::string_view code);

// The XER text of a parsed MSPDI document (`root` is its Project element); what could not be carried over is added
// to `warnings`.
std::string to_xer_text(const pugi::xml_node& root, std::vector<std::string>& warnings);

} // namespace corvalith::xer::mspdi
