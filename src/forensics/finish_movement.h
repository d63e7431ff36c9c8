#pragma once

#include <string>

#include "common/doc.h"
#include "forensics/update_file.h"

// Why the finish of a schedule moved between two updates: both files dated as P6 schedules them (update_file.h), the
// driving path to the current finish, and what each change on it added. The records are those update_diff.h lays out.
namespace corvalith::forensics {

// Days as the comparison writes them: rounded half to even to 0.1.
double days_value(double days);

// The "finish" record of the comparison.
//
// What a change on the current driving path adds, in working days of the current file's primary calendar, each
// measured where it acts and with the network as it now stands:
// - a relationship or constraint: how much later the activity starts under its current relationships and
//   constraints than under its base ones, both placed by the scheduler's own arithmetic (lags on the calendar the
//   options name, the start on the activity's calendar) from the predecessors' current dates; the hours of work
//   between the two starts are credited to the driving relationship when it was added or changed, to the constraint
//   when that changed, and to the removed relationships when the start came earlier;
// - a duration: its remaining duration's growth, when the path runs through the activity from start to finish;
// - the data date: how far it moved, when the path starts at it;
// - the primary calendar: the working days it lost (holidays added, work days dropped) between the start of the path
//   (the current data date, or the day a constraint or completed work starts it) and the finish, less those it gained.
// A relationship that drove the base file's path and is gone is credited, at its successor when that is off the
// current path, with what its removal took off the successor's start, measured as above.
// Activities added to the current file carry no credit of their own: what they add shows at the start of the
// activity they now drive. The credits need not sum to the movement: float used up before a change reached the
// path, progress and changes off the path make the difference.
Doc finish_record(const UpdateFile& base, const UpdateFile& current);

// The "milestones" record: every milestone present in both files, in current file order.
Doc milestone_records(const UpdateFile& base, const UpdateFile& current);

// The one-paragraph explanation of a finish record.
std::string explain_finish(const Doc& finish);

} // namespace corvalith::forensics
