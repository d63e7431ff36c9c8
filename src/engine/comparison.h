#pragma once

#include <vector>

#include "common/doc.h"

// Baseline comparison and revision trend: pure functions over finished analysis bundles ({dcma, sq, manpower, path,
// ...}). They read no schedule, write nothing and keep no state. A part that is missing or not a record reads as an
// empty record.
namespace corvalith::engine {

// How a baseline analysis moved to a current one:
// {baseline, current, score_delta{dcma, sq}, dcma_checks, sq_checks, summary{improved, regressed, still_passing,
// still_failing}}. `baseline` and `current` are {project_name, data_date, activity_count, dcma_score, sq_score}.
// Each check row (one per check number found on either side, ascending) is {check | sq_check, name,
// baseline_passed, current_passed, baseline_metric, current_metric, baseline_flagged, current_flagged, transition,
// newly_flagged, no_longer_flagged}; a side without the check reads null, "-" and 0, and its transition is "na".
// Flagged entries are matched by `id`, else by "{pred_id}->{succ_id}"; an entry with neither is never matched.
// Score deltas are rounded half to even to 1 decimal; "na" rows are not counted in the summary.
Doc compare_results(const Doc& baseline, const Doc& current);

// Key figures of revisions in the given order and their deltas: {revisions, deltas}. A revision is {label,
// data_date, path, dcma_score, sq_score, peak_crew, total_hours, neg_float, slippage_pct, activity_count}; a delta is
// {from, to, dcma_delta, sq_delta, peak_delta, neg_float_delta}, the real deltas rounded half to even to 1 decimal.
// A negative `baseline_index` gives one delta per pair of consecutive revisions; otherwise the index is clamped to
// the revisions and every other revision is compared with that one.
Doc build_trend(const std::vector<Doc>& analyses, int baseline_index = -1);

// The part of an analysis bundle that build_trend reads, small enough to keep many revisions of a large schedule:
// build_trend gives the same result on it as on the whole bundle.
Doc trend_analysis(const Doc& analysis);

} // namespace corvalith::engine
