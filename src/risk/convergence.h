#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/doc.h"

// How far a run's finish statistics can be trusted: 95 % confidence intervals by batch means and the point from which
// the running P80 stopped moving. Everything is taken in iteration order, so a seeded run gives the same figures
// whatever the thread count.
namespace corvalith::risk {

inline constexpr int CONVERGENCE_BATCHES = 25;                 // batches of a long enough run
inline constexpr std::int64_t CONVERGENCE_MIN_BATCH_SIZE = 10; // fewer iterations a batch: fewer batches
inline constexpr std::int64_t P80_CHECKPOINT_ITERATIONS = 100; // the running P80 is taken every this many
inline constexpr double P80_SETTLED_TOLERANCE_DAYS = 1.0;      // a move of more than this is a move

// A statistic over the whole sample and the half-width of its 95 % confidence interval, from `batches` consecutive
// batches: t(0.975, batches - 1) * sd(batch statistics) / sqrt(batches). The half-width is absent when fewer than two
// batches can be formed.
struct BatchInterval {
    double estimate = 0.0;
    std::optional<double> half_width;
    int batches = 0;
};

// The batches a sample of `n` values is split into: CONVERGENCE_BATCHES, fewer when batches would hold under
// CONVERGENCE_MIN_BATCH_SIZE values, and 0 below two such batches.
int batch_count_for(std::size_t n);

// The mean of `values` (iteration order) and its interval. Throws std::invalid_argument for an empty sample.
BatchInterval batch_mean_interval(const std::vector<double>& values, int batches);
// The p-th percentile (0..100, as percentile_of_sorted takes it) and its interval from the batches' own percentiles.
// Throws std::invalid_argument for an empty sample.
BatchInterval batch_percentile_interval(const std::vector<double>& values, double p, int batches);

// The iteration count of the last checkpoint (every `step` iterations, and the last iteration) at which the running
// p-th percentile moved by more than `tolerance` from the checkpoint before; the first checkpoint when it never did.
// Absent for an empty sample.
std::optional<std::int64_t> percentile_settled_at(const std::vector<double>& values, double p, std::int64_t step,
                                                  double tolerance);

// {p50_half_width_days, p80_half_width_days, mean_half_width_days, p80_settled_at, batches, batch_size,
// checkpoint_iterations} of the finish offsets (working days, iteration order). Half-widths are unrounded working
// days, null when the run is too short for two batches; p80_settled_at is null for an empty run.
Doc convergence_record(const std::vector<double>& finish_offsets);

} // namespace corvalith::risk
