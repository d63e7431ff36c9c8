#pragma once

#include "common/doc.h"
#include "engine/parser.h"

// The daily labour-demand curve of a schedule, with its spikes, drops, gaps and overloads.
namespace corvalith::engine {

// Factory thresholds of the manpower curve (and of the `manpower` settings group). A `max_crew` of 0 switches the
// overload checks off.
inline const Doc MANPOWER_DEFAULTS = {
    {"spike_ratio", 1.5}, {"spike_window", 7},      {"drop_pct", 0.5},   {"min_drop_baseline", 3},
    {"max_crew", 0},      {"overload_min_days", 3}, {"gap_min_days", 2},
};

// The manpower record {days, manpower, labor_hours, by_resource, peak_crew, avg_crew, total_hours, issues,
// thresholds}. Every RT_Labor assignment's budgeted hours (target_qty) are spread evenly over the calendar days from
// its start to its finish, weekends included; crew = hours / the hours per day of the most used calendar. Days are
// "YYYY-MM-DD" texts, one per calendar day. An assignment that cannot be read is skipped with a "manpower" warning
// in DEFAULT_SINK. `settings` (an object, or null) is laid over MANPOWER_DEFAULTS; throws UserError when it is not
// an object or a threshold is not a number.
Doc build_manpower(const ScheduleReader& reader, const Doc& settings = Doc());

} // namespace corvalith::engine
