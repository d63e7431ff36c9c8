/*
 * Runs the risk analysis in rounds of growing size until the P80 estimate settles.
 * analyze_until_stable copies the schedule for each round and calls analyze with one seeded
 * configuration. It reads the P80 half-width from the result's convergence record and asks
 * next_iterations how large the next round should be. StableRun keeps only the last round's result
 * and offsets, plus the round count.
 */
#include "risk/until_stable.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "common/numbers.h"

namespace corvalith::risk {
namespace {

std::uint64_t fresh_run_seed()
{
    std::random_device device;
    // Two 32-bit draws of the entropy source: the first fills the high half, and the second is
    // folded into the low half.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// The iterations of the next round: what the square-root law asks for to bring `half_width` to the target, with a
// fifth more for the estimate's own error, in whole rounds, and at least one round more than now.
std::int64_t next_iterations(std::int64_t iterations, const Doc& half_width, std::int64_t max_iterations)
{
    std::int64_t wanted = 2 * iterations;
    if (half_width.is_number()) {
        // Example: 1000 iterations with a half-width of 2.0 days give ratio 2, a prediction of 1.2
        // × 1000 × 4 = 4800, and ceil(4.8) = 5 rounds, so 5000 iterations. A half-width missing
        // from the record just doubles the count.
        const double ratio = half_width.get<double>() / STABLE_P80_HALF_WIDTH_DAYS;
        const double predicted = 1.2 * static_cast<double>(iterations) * ratio * ratio;
        const double rounds = std::ceil(std::min(predicted, static_cast<double>(max_iterations)) /
                                        static_cast<double>(STABLE_ROUND_ITERATIONS));
        wanted = static_cast<std::int64_t>(rounds) * STABLE_ROUND_ITERATIONS;
    }
    // The floor of one more round makes every pass grow, so the loop in analyze_until_stable
    // reaches max_iterations and ends even when the prediction is below the current count.
    return std::min(max_iterations, std::max(wanted, iterations + STABLE_ROUND_ITERATIONS));
}

bool within_target(const Doc& half_width)
{
    return half_width.is_number() && half_width.get<double>() <= STABLE_P80_HALF_WIDTH_DAYS;
}

} // namespace

Doc StableRun::to_doc(std::int64_t max_iterations) const
{
    Doc record = Doc::object();
    record["iterations"] = iterations;
    record["rounds"] = rounds;
    record["settled"] = settled;
    record["max_iterations"] = max_iterations;
    record["target_half_width_days"] = STABLE_P80_HALF_WIDTH_DAYS;
    return record;
}

StableRun analyze_until_stable(const Schedule& schedule, AnalysisConfig config, std::int64_t max_iterations,
                               const ProgressCallback& progress, const SimulationOptions& options)
{
    if (!config.random_seed)
        config.random_seed = fresh_run_seed();
    max_iterations = std::max<std::int64_t>(max_iterations, 1);
    config.iterations = std::clamp<std::int64_t>(config.iterations, 1, max_iterations);
    StableRun run;
    for (;;) {
        Schedule copy = schedule; // analyze sets trades in place: every round starts from the file's schedule
        // Cleared so that the offsets handed to analyze describe this round alone.
        run.offsets = AnalysisOffsets{};
        const std::string round =
            "Round " + std::to_string(run.rounds + 1) + " (" + thousands(config.iterations) + " iterations): ";
        ProgressCallback told;
        if (progress)
            told = [&](const std::string& stage, double fraction) { progress(round + stage, fraction); };
        run.result = analyze(copy, config, told, options, &run.offsets);
        run.iterations = config.iterations;
        ++run.rounds;
        const Doc& half_width = run.result.convergence["p80_half_width_days"];
        run.settled = within_target(half_width);
        // Stops on the first settled round or once the cap has run; the unsettled last round is
        // then the result.
        if (run.settled || config.iterations >= max_iterations)
            return run;
        config.iterations = next_iterations(config.iterations, half_width, max_iterations);
    }
}

} // namespace corvalith::risk
