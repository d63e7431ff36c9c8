#pragma once

#include <array>

#include "common/doc.h"

// Whether a schedule's logic can carry a Monte Carlo risk run. A network with open ends, leads, hard constraints or
// negative float gives finish dates the simulation cannot trust: its durations do not drive the finish. The gate
// reads the DCMA checks that tell of these and names those that failed.
namespace corvalith::engine {

// The DCMA checks the gate reads: Missing Logic (open ends), Leads, Hard Constraints, Negative Float.
inline constexpr std::array<int, 4> RISK_GATE_CHECKS = {1, 2, 5, 7};

// {passed, failed_checks [{check, name, metric, threshold, flagged_count}], affected_activities, activity_count,
// affected_share, notice} from a DCMA14Engine::run() document. An affected activity is one flagged by a failed
// check, or an end of a flagged lead; affected_share is their count over the activity count, 4 decimals (0 without
// activities). A check that cannot be computed does not fail. `notice` names the failed checks and the share, null
// when every check passed.
Doc risk_quality_gate(const Doc& dcma);

} // namespace corvalith::engine
