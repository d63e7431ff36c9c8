#pragma once

#include <optional>
#include <vector>

#include "common/dates.h"
#include "common/string_map.h"
#include "risk/logic_graph.h"
#include "risk/models.h"
#include "risk/network_passes.h"

// The CPM solve: the forward and backward passes over the logic graph (risk/logic_graph.h). Offsets are working days
// counted from the data date (offset 0); durations and lags are already working days, so the passes know no
// calendar. The primary calendar (risk/workdays.h) turns constraint dates into offsets and the finish offset back
// into a date.
namespace corvalith::risk {

// Solves the schedule. `durations` (working days by activity key) replaces remaining durations where given;
// completed activities always have duration 0. An activity is critical when its total float is at or below
// `float_threshold_days`. With `convert_dates` and a data date, `finish_date` is the finish offset on the primary
// calendar. `graph` is a graph built before by build_logic_graph (its cycles are then not repeated in the result).
CPMResult compute_cpm(const Schedule& schedule, const StringMap<double>* durations = nullptr,
                      double float_threshold_days = 0.0, bool convert_dates = true, const LogicGraph* graph = nullptr);

// The network of the passes in topological order, with the constraint rules that act (those with a date, when a
// data date exists, as offsets on `calendar`). `durations` receives each activity's deterministic duration by
// topological position: 0 when completed, else its remaining days (0 when negative).
passes::PassNetwork build_pass_network(const Schedule& schedule, const LogicGraph& graph,
                                       const std::optional<DateTime>& data_date, const Calendar& calendar,
                                       std::vector<double>* durations = nullptr);

} // namespace corvalith::risk
