#pragma once

#include "common/doc.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "engine/thresholds.h"

// The daily labour-demand curve of a schedule, with its spikes, drops, gaps and overloads.
namespace corvalith::engine {

// The manpower record {days, manpower, labor_hours, by_resource, peak_crew, avg_crew, total_hours, issues,
// thresholds}. Every RT_Labor assignment's budgeted hours (target_qty) are spread evenly over the calendar days from
// its start to its finish, weekends included; crew = hours / the hours per day of the most used calendar. Days are
// "YYYY-MM-DD" texts, one per calendar day. An assignment that cannot be read is skipped with a "manpower" warning
// in `warnings`. `settings` (an object, or null) is laid over MANPOWER_DEFAULTS; throws UserError when it is not
// an object or a threshold is not a number.
Doc build_manpower(const ScheduleReader& reader, WarningSink& warnings, const Doc& settings = Doc());

} // namespace corvalith::engine
