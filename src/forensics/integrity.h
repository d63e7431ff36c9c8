#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "common/doc.h"
#include "forensics/p6_network.h"
#include "xer/projects.h"

// The import fidelity check: recomputes every activity's early and late dates and total float from the file's own
// logic, lags, calendars, constraints, progress, data date and scheduling options (reschedule.h), and compares them
// activity by activity with what P6 stored when it last scheduled the file. Where they differ by more than a day it
// tells the likely cause. A file whose values we reproduce was read right: its dates, calendars and settings mean
// to us what they meant to P6.
//
// The result document, keys in this order:
//   file               the file's name
//   project            short name of the project the file is read as
//   source_format      "xer" or "xml"
//   data_date          ISO date-time, null when the file has none
//   settings           the options the recomputation honoured, as the file states them:
//                        stated_in_file (bool), progress ("retained_logic" | "progress_override"),
//                        lag_calendar ("predecessor" | "successor" | "24_hour" | "project_default"),
//                        float_type ("finish" | "start" | "smallest"), open_ends_critical (bool),
//                        critical_path ("total_float" | "longest_path"), must_finish_by (ISO or null)
//   tolerance_days     1.0: a date or a float within a day (of the activity's calendar) agrees
//   activities         every activity read
//   completed          completed activities (no float to compare)
//   not_stored         not completed, but P6 stored no early dates or no float for them
//   compared           not completed with stored early dates and float: the base of the rate
//   agreeing           compared activities whose early start, early finish and total float all agree
//   agreement_rate     agreeing / compared rounded to 4 decimals, null when nothing was compared
//   passed             true when the rate is at least 0.95 or every disagreement has a cause
//   causes             cause -> number of disagreements, in the order of the cause list below, present ones only
//   settings_preventing_agreement  [{setting, stated, followed, activities}]: options the file states while its
//                      stored values follow another value (a schedule computed with one setting and saved with
//                      another): at least half of the disagreements agree when recomputed with `followed`
//   notes              what was read with a stand-in (unreadable calendars, missing options), a project whose
//                      critical activities are its longest path, loops broken
//   disagreements      one record per compared activity that differs by more than a day, in file order:
//                        task_code, task_id, name, status, calendar, cause, via (the activity code whose
//                        disagreement this one follows, null when its own), explanation,
//                        stored {early_start, early_finish, late_start, late_finish, total_float_days},
//                        recomputed {the same}, difference_days {early_start, early_finish, total_float}
//                        (recomputed minus stored, working days of the activity's calendar, 2 decimals)
//
// Causes: not_rescheduled (stored dates before the data date on unstarted work, or that break the file's own
// logic or durations: the file was edited after P6 last scheduled it), out_of_sequence (progress ahead of
// unfinished predecessors), logic_loop, calendar_unreadable, level_of_effort, wbs_summary, resource_dependent,
// as_late_as_possible, external_link (a relationship to a project outside the file), lag_calendar (the stored
// dates follow lags on another calendar than the options name), progress_setting (they follow the other
// out-of-sequence rule), float_type (float measured from the other end), open_end (the float of an activity
// without successors measured against another finish), constraint, unexplained.
namespace corvalith::forensics {

inline constexpr double AGREEMENT_TARGET = 0.95;

// The check of one network; `file` names it in the document.
Doc check_integrity(const P6Network& network, const std::string& file);

// Reads a schedule file (read_p6_network_file) and checks it. Throws UserError when the file cannot be read.
Doc check_file_integrity(const std::filesystem::path& path, const xer::ReadOptions& options = {});

// The same check written to `out` as JSON text (two-space indent, no final newline) as it is made, the disagreements
// one by one: the document of a large file that agrees nowhere never sits in memory whole. Returns the document
// without its disagreements. Throws UserError when the file cannot be read.
Doc write_file_integrity(std::ostream& out, const std::filesystem::path& path, const xer::ReadOptions& options = {});

} // namespace corvalith::forensics
