/*
 * Measures how steady a run's finish statistics are. convergence_record picks a batch count with
 * batch_count_for, asks batch_percentile_interval and batch_mean_interval for the P50, P80 and
 * mean with their 95 % half-widths, and asks percentile_settled_at for the checkpoint where the
 * running P80 last moved. Each interval splits the sample into consecutive batches through
 * batch_statistics and batch_begin and computes the statistic per batch. half_width_of then turns
 * the spread of those batch values into a Student-t half-width. Values are read in iteration
 * order, so batches and checkpoints follow the order the iterations ran.
 */
#include "risk/convergence.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <boost/math/distributions/students_t.hpp>

#include "risk/statistics.h"

namespace corvalith::risk {
namespace {

// Batch b of `batches` covers [b * n / batches, (b + 1) * n / batches): sizes differ by one at most and every value
// belongs to one batch.
std::size_t batch_begin(std::size_t n, int batches, int b)
{
    // Multiplying before dividing spreads the remainder: 103 values in 10 batches start at 0, 10,
    // 20, 30, 41, ..., 92 and end at 103, so batches hold 10 or 11 values.
    return n * static_cast<std::size_t>(b) / static_cast<std::size_t>(batches);
}

double mean_of(const std::vector<double>& values, std::size_t first, std::size_t last)
{
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i)
        sum += values[i];
    // Callers keep first below last: the whole sample is checked for emptiness, and batches form
    // only when there are at least as many values as batches.
    return sum / static_cast<double>(last - first);
}

std::optional<double> half_width_of(const std::vector<double>& batch_values)
{
    const std::size_t b = batch_values.size();
    // A single batch value gives no spread and zero degrees of freedom, so no interval.
    if (b < 2)
        return std::nullopt;
    const double mean = mean_of(batch_values, 0, b);
    double squares = 0.0;
    for (const double value : batch_values)
        squares += (value - mean) * (value - mean);
    const double sd = std::sqrt(squares / static_cast<double>(b - 1));
    // The 97.5 % quantile of Student's t with b - 1 degrees of freedom gives a two-sided 95 %
    // interval; with 25 batches it is about 2.064, so the half-width is about 2.064 * sd / 5.
    const boost::math::students_t t(static_cast<double>(b - 1));
    return boost::math::quantile(t, 0.975) * sd / std::sqrt(static_cast<double>(b));
}

// Applies `statistic` to each batch's [first, last) range in batch order, giving one value per
// batch.
template <typename Statistic>
std::vector<double> batch_statistics(const std::vector<double>& values, int batches, Statistic statistic)
{
    std::vector<double> result;
    for (int b = 0; b < batches; ++b)
        result.push_back(statistic(batch_begin(values.size(), batches, b), batch_begin(values.size(), batches, b + 1)));
    return result;
}

// An absent value becomes a null Doc.
Doc optional_number(const std::optional<double>& value)
{
    return value ? Doc(*value) : Doc();
}

} // namespace

int batch_count_for(std::size_t n)
{
    // Smallest batch size allowed: the count is capped so each batch holds at least this many
    // values.
    const auto most = static_cast<std::size_t>(CONVERGENCE_MIN_BATCH_SIZE);
    // For example 120 values give min(25, 12) = 12 batches, 1,000 values give 25, and 19 values
    // give 1, which becomes 0 below.
    const std::size_t batches = std::min<std::size_t>(CONVERGENCE_BATCHES, n / most);
    // 0 means no interval can be formed; the interval functions then leave half_width absent.
    return batches < 2 ? 0 : static_cast<int>(batches);
}

BatchInterval batch_mean_interval(const std::vector<double>& values, int batches)
{
    if (values.empty())
        throw std::invalid_argument("mean of an empty sample");
    BatchInterval interval{mean_of(values, 0, values.size()), std::nullopt, batches};
    // With fewer values than batches some batch would be empty, so the half-width stays absent, as
    // it does for 0 or 1 batch.
    if (batches >= 2 && values.size() >= static_cast<std::size_t>(batches))
        interval.half_width = half_width_of(batch_statistics(
            values, batches, [&](std::size_t first, std::size_t last) { return mean_of(values, first, last); }));
    return interval;
}

BatchInterval batch_percentile_interval(const std::vector<double>& values, double p, int batches)
{
    // The estimate comes from a sorted copy, while `values` stays in iteration order so the
    // batches below are consecutive runs of iterations.
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    BatchInterval interval{percentile_of_sorted(sorted, p), std::nullopt, batches};
    if (batches >= 2 && values.size() >= static_cast<std::size_t>(batches))
        interval.half_width = half_width_of(batch_statistics(values, batches, [&](std::size_t first, std::size_t last) {
            // Each batch is copied and sorted on its own, since its percentile needs sorted
            // values.
            std::vector<double> batch(values.begin() + static_cast<std::ptrdiff_t>(first),
                                      values.begin() + static_cast<std::ptrdiff_t>(last));
            std::sort(batch.begin(), batch.end());
            return percentile_of_sorted(batch, p);
        }));
    return interval;
}

std::optional<std::int64_t> percentile_settled_at(const std::vector<double>& values, double p, std::int64_t step,
                                                  double tolerance)
{
    // No checkpoint exists for an empty sample or a step under 1.
    if (values.empty() || step < 1)
        return std::nullopt;
    // The prefix is kept sorted by merging each new block in: linear per checkpoint instead of a sort of the prefix.
    std::vector<double> prefix;
    prefix.reserve(values.size());
    std::optional<double> previous;
    std::int64_t settled = 0;
    const auto n = static_cast<std::int64_t>(values.size());
    // Checkpoints fall every `step` values and at the end: 250 values with step 100 are checked at
    // 100, 200 and 250.
    for (std::int64_t done = 0; done < n;) {
        const std::int64_t next = std::min(n, done + step);
        const auto middle = static_cast<std::ptrdiff_t>(prefix.size());
        prefix.insert(prefix.end(), values.begin() + done, values.begin() + next);
        std::sort(prefix.begin() + middle, prefix.end());
        // Both halves are sorted at this point, as inplace_merge requires.
        std::inplace_merge(prefix.begin(), prefix.begin() + middle, prefix.end());
        const double current = percentile_of_sorted(prefix, p);
        // The first checkpoint always counts as a move, and each later move beyond tolerance
        // advances `settled`: P80 values 40, 42.5 and 42.8 at 100, 200 and 250 give 200, since 2.5
        // exceeds 1 day and 0.3 does not.
        if (!previous || std::abs(current - *previous) > tolerance)
            settled = next;
        // Each checkpoint is compared with the one just before it, so a drift that stays within
        // tolerance at every step never counts as a move.
        previous = current;
        done = next;
    }
    return settled;
}

Doc convergence_record(const std::vector<double>& finish_offsets)
{
    Doc record = Doc::object();
    // Computed even for an empty run, where it is 0.
    const int batches = batch_count_for(finish_offsets.size());
    // The interval functions throw on an empty sample, so an empty run writes nulls instead.
    if (finish_offsets.empty()) {
        for (const char* key : {"p50_half_width_days", "p80_half_width_days", "mean_half_width_days"})
            record[key] = Doc();
    } else {
        record["p50_half_width_days"] =
            optional_number(batch_percentile_interval(finish_offsets, 50, batches).half_width);
        record["p80_half_width_days"] =
            optional_number(batch_percentile_interval(finish_offsets, 80, batches).half_width);
        record["mean_half_width_days"] = optional_number(batch_mean_interval(finish_offsets, batches).half_width);
    }
    const auto settled =
        percentile_settled_at(finish_offsets, 80, P80_CHECKPOINT_ITERATIONS, P80_SETTLED_TOLERANCE_DAYS);
    record["p80_settled_at"] = settled ? Doc(*settled) : Doc();
    record["batches"] = batches;
    // Integer division: 103 values in 10 batches report 10, though some batches hold 11.
    record["batch_size"] = batches > 0 ? Doc(static_cast<std::int64_t>(finish_offsets.size()) / batches) : Doc();
    record["checkpoint_iterations"] = P80_CHECKPOINT_ITERATIONS;
    return record;
}

} // namespace corvalith::risk
