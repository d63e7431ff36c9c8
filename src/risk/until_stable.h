#pragma once

#include <cstdint>

#include "common/doc.h"
#include "risk/models.h"
#include "risk/monte_carlo.h"
#include "risk/orchestrator.h"

// A risk run that grows until its P80 is known to within a working day. The simulation draws each tile of
// iterations from a stream of its own, derived from the seed and the tile's index, so a run of more iterations with
// the same seed is the shorter run followed by further seeded tiles: each round extends the sample instead of
// replacing it, and the result is reproducible for a seed whatever the thread count.
namespace corvalith::risk {

inline constexpr double STABLE_P80_HALF_WIDTH_DAYS = 1.0;     // the P80 half-width a settled run reaches
inline constexpr std::int64_t STABLE_ROUND_ITERATIONS = 1000; // the first round, and the step rounds grow by

struct StableRun {
    AnalysisResult result; // of the last round
    AnalysisOffsets offsets;
    std::int64_t iterations = 0; // of the last round
    int rounds = 0;
    bool settled = false; // the P80 half-width came within STABLE_P80_HALF_WIDTH_DAYS

    // {iterations, rounds, settled, max_iterations, target_half_width_days}.
    Doc to_doc(std::int64_t max_iterations) const;
};

// Runs analyze on copies of `schedule` with config.iterations (at most `max_iterations`) and then with more, each round
// sized from the last one's P80 half-width by the square-root law, until that half-width is within a working day or
// `max_iterations` have run. A configuration without a seed is given a fresh one first, so every round extends the same
// sample. Fails as analyze does.
StableRun analyze_until_stable(const Schedule& schedule, AnalysisConfig config, std::int64_t max_iterations,
                               const ProgressCallback& progress = {}, const SimulationOptions& options = {});

} // namespace corvalith::risk
