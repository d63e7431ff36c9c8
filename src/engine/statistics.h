#pragma once

#include "common/doc.h"
#include "engine/parser.h"

// Key figures of one schedule: dates, critical path length and float, counts by type, status and relationship type,
// percent complete, the default calendar's name and the near-critical activities.
namespace corvalith::engine {

inline constexpr double NEAR_CRITICAL_DEFAULT_DAYS = 10.0;

// The statistics record (project_name, data_date, plan_start, plan_finish, proj_start_actual, proj_finish_forecast,
// duration_days, cp_length_days, cp_finish, total_float_finish, activities_total, tasks, milestones, loe,
// not_started, in_progress, complete, pct_complete, relationships_total, fs_count, ss_count, ff_count, sf_count,
// near_critical, near_critical_threshold_days, calendar_name). Dates are "YYYY-MM-DD" text, "—" when missing;
// figures that cannot be determined are null. Near-critical: not complete, 0 < total float <= `near_critical_days`
// working days of the activity's calendar, sorted by float (ties in schedule order).
Doc compute_statistics(const ScheduleReader& reader, double near_critical_days = NEAR_CRITICAL_DEFAULT_DAYS);

} // namespace corvalith::engine
