#pragma once

#include <string>

#include "common/doc.h"
#include "forensics/update_file.h"

// Why the finish of a schedule moved between two updates: both files recomputed (update_file.h), the driving path
// to the current finish, and what each change on it added. The records are those update_diff.h lays out.
namespace corvalith::forensics {

// Days as the comparison writes them: rounded half to even to 0.1.
double days_value(double days);

// The "finish" record of the comparison.
//
// What a change on the current driving path adds, in working days, each measured where it acts and with the
// network as it now stands:
// - a relationship or constraint: how much later the activity starts than its base relationships and base
//   constraint would start it now (the latest of what each imposes, from the predecessors' current dates);
//   credited to the driving relationship when it was added or changed, to the constraint when that drives, and to
//   the removed relationships when the start came earlier;
// - a duration: its remaining duration's growth, when the path runs through the activity from start to finish;
// - the data date: how far it moved, when the path starts at it;
// - the primary calendar: the working days it lost (holidays added, work days dropped) between the current data
//   date and the finish, less those it gained.
// Activities added to the current file carry no credit of their own: what they add shows at the start of the
// activity they now drive. The credits need not sum to the movement: float used up before a change reached the
// path, progress and changes off the path make the difference.
Doc finish_record(const UpdateFile& base, const UpdateFile& current);

// The "milestones" record: every milestone present in both files, in current file order.
Doc milestone_records(const UpdateFile& base, const UpdateFile& current);

// The one-paragraph explanation of a finish record.
std::string explain_finish(const Doc& finish);

} // namespace corvalith::forensics
