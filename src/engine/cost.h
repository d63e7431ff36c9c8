#pragma once

#include "common/doc.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"

// The daily cost-loading curve of a schedule and its cumulative S-curve.
namespace corvalith::engine {

// The cost record {days, daily_cost, cumulative, by_type, total_cost, peak_daily, avg_daily}. Every assignment's
// budgeted cost (target_cost, else target_qty x cost_per_qty), of any resource type, is spread evenly over the
// calendar days from its start to its finish, weekends included. `by_type` is keyed by the resource type without
// "RT_" ("Other" when the assignment has none). Days are "YYYY-MM-DD" texts, one per calendar day. An activity or
// assignment that cannot be read is skipped with a "cost" warning in `warnings`.
Doc build_cost(const ScheduleReader& reader, WarningSink& warnings);

} // namespace corvalith::engine
