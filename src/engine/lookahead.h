#pragma once

#include "common/dates.h"
#include "common/doc.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"

// The near-term window of a schedule: the activities active between the data date and N calendar days later, and
// the assessment, statistics and manpower curve of just those.
namespace corvalith::engine {

// The first readable last_recalc_date of the projects in the reader's order (the analysed project first), as a
// calendar date; today without one.
Date lookahead_data_date(const ScheduleReader& reader);

// Whether an activity is active on some day of [start, end], judged on its early dates as calendar dates (a missing
// one takes the other's value; neither: never).
bool active_in_window(const Activity& activity, Date start, Date end);

// {dcma, sq, stats, manpower, lookahead_window_days, lookahead_window_start, lookahead_window_end,
//  activity_count_total, activity_count_window}. DCMA runs with the `dcma` thresholds and equal weights, SQ with
// `sq`, manpower with `manpower`; their skip warnings go to `warnings`. Engine failures propagate.
Doc apply_lookahead(const ScheduleReader& reader, const Doc& settings, int days, WarningSink& warnings);

// The bundle the views show with a window active: `bundle` with every key of `window` laid over it and `phase` kept
// from the whole schedule. Pass the documents with std::move when they are not needed afterwards: nothing is copied.
Doc merge_lookahead(Doc bundle, Doc window);

} // namespace corvalith::engine
