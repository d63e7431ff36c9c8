#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/cancel.h"
#include "common/dates.h"
#include "common/doc.h"
#include "risk/logic_graph.h"
#include "risk/models.h"

// The Monte Carlo simulation: every iteration samples the simulated activities' durations from their three-point
// estimates, scales them by a productivity factor shared per trade or correlation group, rounds them to half days,
// adds risk-register delays and solves the network with the CPM rules.
//
// Iterations run in tiles: the durations and pass quantities of a tile are rows of a few dozen to a few hundred
// iterations per activity, walked in topological order, and tiles run in parallel. Each tile draws from its own
// random stream, derived from the seed and the tile's index, so a seeded run gives the same numbers whatever the
// thread count. Memory stays at a few tile buffers per thread instead of activities x iterations.
namespace corvalith::risk {

// Stage text and fraction 0..1.
using ProgressCallback = std::function<void(const std::string& stage, double fraction)>;

struct SimulationResult {
    std::int64_t n_iter = 0;
    std::vector<double> finish_offsets;  // working days from the data date, per iteration
    double baseline_finish_offset = 0.0; // deterministic solve, rounded to 3 decimals
    std::optional<DateTime> data_date;
    Calendar calendar;                     // the primary calendar
    std::vector<std::string> sim_task_ids; // simulated activities, topological order
    // Final durations (risk delays included), one row of n_iter values per entry of sim_task_ids. Kept only when
    // asked for (SimulationOptions::keep_durations); the sensitivity index is accumulated without it.
    std::vector<double> sim_durations;
    // Sensitivity index per entry of sim_task_ids: the Pearson correlation of its durations with the finish
    // offsets; 0 when either never varies.
    std::vector<double> ssi;
    OrderedMap<std::int64_t> crit_counts;         // not completed activities, topological order
    std::vector<std::string> node_ids;            // all activity keys, topological order
    std::vector<std::vector<std::string>> cycles; // loops broken when the graph was built
    Doc risk_stats = Doc::array();                // one risk outcome record per risk, register order
    LogicGraph graph;                             // the acyclic graph, for solves that follow
};

struct SimulationOptions {
    int threads = 0;             // 0: one per hardware thread
    bool keep_durations = false; // fill SimulationResult::sim_durations
    int tile_iterations = 0;     // 0: chosen from the network size (8 .. 256)
    CancelToken cancel;          // a cancelled run stops at its next tile or stage and throws Cancelled
    bool block_progress = false; // also report the passes' advance from 0.45 to 0.78, once a block (about 32)
};

// Runs config.iterations iterations (at least 1). Uses the configuration's seed (a fresh one when absent),
// correlation switch and groups, risk register and float threshold. Reports "Running {n} simulations..." at 0.45,
// "Analyzing results..." at 0.78 after the passes and at 0.8 at the end (see SimulationOptions for more). Throws
// UserError for a schedule without activities, fewer than one iteration, a risk value of the wrong kind, and, naming
// the activity, relationship or risk, for a figure no iteration can take: a remaining duration, lag, estimate or impact
// that is not finite or beyond MAX_SIMULATED_DAYS, and a negative estimate or impact.
SimulationResult simulate(const Schedule& schedule, const std::vector<RiskEstimate>& estimates,
                          const AnalysisConfig& config, const ProgressCallback& progress = {},
                          const SimulationOptions& options = {});

// The iterations of one tile for a network of `activities` activities when none is asked for: as many as keep
// the five pass buffers of a tile within a few megabytes, a power of two from 8 to 256.
int tile_iterations_for(std::size_t activities);

} // namespace corvalith::risk
