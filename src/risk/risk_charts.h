#pragma once

#include "common/doc.h"
#include "risk/models.h"
#include "risk/monte_carlo.h"
#include "risk/statistics.h"

// The report charts of a risk analysis as plotly.js figure documents: each a record of the `data` list (the traces)
// and the `layout` record in the library's JSON form, so the report page, a browser or any other plotly reader
// draws the same figure.
namespace corvalith::risk {

// The five figures under the keys histogram, scurve, tornado, criticality and float_hist, in this order: the
// distribution of the simulated finish dates with the P50/P80/P90 dates, the cumulative probability curve with the
// baseline finish, the sensitivity drivers, the criticality table and the baseline float distribution.
//
// Finish offsets become dates from the simulation's data date on its calendar, each distinct offset once. Reads the
// simulation's offsets, the statistics' percentile offsets and top lists, and the result's baseline finish and
// activity statistics. Throws std::invalid_argument when the simulation has no data date (no date can be formed)
// or the statistics lack a percentile offset, and whatever add_workdays throws for an offset it cannot place.
Doc build_charts(const AnalysisResult& result, const SimulationResult& simulation, const RiskStatistics& statistics);

} // namespace corvalith::risk
