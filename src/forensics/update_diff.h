#pragma once

#include "common/doc.h"
#include "engine/parser.h"

// What changed from one update of a schedule to the next, and why its finish moved. Activities are matched by their
// activity code (task_code; a code given twice in one file is matched by its first activity), relationships by the
// codes of their predecessor and successor. Days are working days, rounded half to even to 0.1: durations and float
// on each activity's own calendar, lags on the predecessor's, movements of dates and the days a change added on the
// current file's primary calendar (the one most activities use). Dates are ISO text ("2024-03-05"; actual and
// constraint dates with their time, "2024-03-05T08:00:00"); absent values are null.
//
// Both files are dated as P6 schedules them, each from its own data date (forensics/update_file.h), so the finish and
// milestone dates below are those P6 would compute from what the files hold, whether or not each was rescheduled
// before export; the finish record keeps the dates the files report beside them. A movement counts the working days
// from one of those days to the other. finish_movement.h states how each change on the driving path is credited.
//
// Layout, keys in this order (lists in the current file's order unless said otherwise; records of deleted
// activities in the base file's order):
//   base, current          {project_name, data_date, activity_count, relationship_count}
//   finish                 {base_date, current_date, moved_days (later is positive), reported_base_date,
//                           reported_current_date, finishing_activity (code), driving_path [codes, first to last],
//                           driving_changes [{task_code, task_name, kind, change, days_added}] in path order (then
//                           the relationships gone from the base file's driving path, in its order, and the calendar),
//                           explained_days (the sum of days_added)}; kind is one of data_date, logic_added,
//                           logic_changed, logic_removed, constraint, duration, calendar (task_code null)
//   explanation            one paragraph of plain English on the finish movement
//   summary                {added_activities, deleted_activities, renamed_activities, duration_changes,
//                           relationships_added, relationships_removed, relationships_changed, constraints_added,
//                           constraints_removed, constraints_moved, calendars_changed, calendar_reassignments,
//                           actual_dates_changed, progress_reversed, float_eroded}: counts of the lists below
//   milestones             [{task_code, task_name, base_date, current_date, moved_days}]: every milestone in both
//   activities             {added [{task_code, task_name}], deleted [{task_code, task_name}],
//                           renamed [{task_code, base_name, current_name}]}
//   durations              [{task_code, task_name, base_original_days, current_original_days, original_change_days,
//                           base_remaining_days, current_remaining_days, remaining_change_days}]
//   logic                  {added [{predecessor, successor, type, lag_days}], removed [the same],
//                           changed [{predecessor, successor, base_type, current_type, base_lag_days,
//                           current_lag_days}]}
//   constraints            {added [{task_code, task_name, type, date}], removed [the same],
//                           moved [{task_code, task_name, base_type, base_date, current_type, current_date}]}
//   calendars              {added [names], removed [names], changed [{calendar, base_hours_per_day,
//                           current_hours_per_day, work_days_added, work_days_removed (weekday names "Mon".."Sun"),
//                           holidays_added, holidays_removed, work_exceptions_added, work_exceptions_removed
//                           (ISO dates)}], reassigned [{task_code, task_name, base_calendar, current_calendar}]}
//   actual_dates_changed   [{task_code, task_name, field (act_start_date or act_end_date), base, current}]: actual
//                           dates the base file reported and the current one changes or drops
//   progress_reversed      [{task_code, task_name, base_percent, current_percent, base_status, current_status}]:
//                           physical percent complete lower than before, or a status gone back
//   float                  {activities [{task_code, task_name, wbs, base_float_days, current_float_days,
//                           erosion_days}]: total float the files report, lost since the base (the hours lost, in
//                           days of the activity's current calendar), most lost first;
//                           by_wbs [{wbs, wbs_name, activity_count, total_erosion_days, worst_erosion_days,
//                           worst_task_code}]: the same summed over each WBS element, largest total first}
//   warnings               [text]: activity codes given twice in a file
namespace corvalith::forensics {

// The comparison of `current` against `base`, laid out as above. Never fails on content.
Doc diff_schedules(const engine::ScheduleReader& base, const engine::ScheduleReader& current);

} // namespace corvalith::forensics
