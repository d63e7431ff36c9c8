#pragma once

#include "common/doc.h"
#include "risk/models.h"
#include "risk/monte_carlo.h"

// The risk analysis pipeline: trade classification, estimates, simulation and statistics of one parsed schedule,
// reported through a progress callback and returned as one AnalysisResult.
namespace corvalith::risk {

// Raw numbers of a run that the result document does not carry.
struct AnalysisOffsets {
    Doc p_offsets = Doc::object();       // "P10" ... "P95" -> working days from the data date, unrounded
    double baseline_finish_offset = 0.0; // deterministic finish, working days, 3 decimals
};

// Runs a complete analysis. Sets every activity's trade and trade source in place (parse the file again for a
// clean run). Reports "Detecting trades..." (0.15), "Generating risk estimates..." (0.3), "Running {n}
// simulations..." (0.45), the simulation's own stages, "Analyzing results..." (0.82) and "Done" (1.0).
// Fails with the failure of any stage but the finish-date sample and the charts, which are left empty instead.
// Throws Cancelled between stages and tiles once `options.cancel` is cancelled.
AnalysisResult analyze(Schedule& schedule, const AnalysisConfig& config = {}, const ProgressCallback& progress = {},
                       const SimulationOptions& options = {}, AnalysisOffsets* offsets = nullptr);

} // namespace corvalith::risk
