#include "risk/convergence.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/normal.hpp>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace corvalith::risk {
namespace {

// Draws of a normal distribution of mean 40 and standard deviation 6 working days, portable across standard
// libraries: the engine's uniform bits through the normal's quantile function.
constexpr double MEAN = 40.0;
constexpr double SD = 6.0;

std::vector<double> normal_draws(std::size_t n, std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    const boost::math::normal normal(MEAN, SD);
    std::vector<double> draws(n);
    for (double& draw : draws) {
        const double u = (static_cast<double>(engine() >> 11) + 0.5) * 0x1.0p-53;
        draw = boost::math::quantile(normal, u);
    }
    return draws;
}

double true_percentile(double p)
{
    return boost::math::quantile(boost::math::normal(MEAN, SD), p / 100.0);
}

BatchInterval interval_of(const std::vector<double>& draws, double p)
{
    const int batches = batch_count_for(draws.size());
    return p < 0 ? batch_mean_interval(draws, batches) : batch_percentile_interval(draws, p, batches);
}

// p < 0 stands for the mean.
const double STATISTICS[] = {-1, 50, 80};

TEST(BatchIntervals, CoverTheTrueValueAboutNineteenTimesInTwenty)
{
    constexpr int RUNS = 300;
    for (const double p : STATISTICS) {
        SCOPED_TRACE(p < 0 ? "mean" : "P" + std::to_string(static_cast<int>(p)));
        const double truth = p < 0 ? MEAN : true_percentile(p);
        int covered = 0;
        for (int run = 0; run < RUNS; ++run) {
            const BatchInterval interval = interval_of(normal_draws(1000, 1000 + run), p);
            ASSERT_TRUE(interval.half_width);
            covered += std::abs(interval.estimate - truth) <= *interval.half_width ? 1 : 0;
        }
        const double coverage = static_cast<double>(covered) / RUNS;
        EXPECT_GE(coverage, 0.90);
        EXPECT_LE(coverage, 0.99);
    }
}

// Sixteen times the iterations give a quarter of the width. One interval's width is itself an estimate from 25 batches
// (about 14 % off), so the widths are averaged over a dozen independent runs of each size.
TEST(BatchIntervals, NarrowWithTheSquareRootOfTheIterations)
{
    constexpr int RUNS = 12;
    for (const double p : STATISTICS) {
        SCOPED_TRACE(p < 0 ? "mean" : "P" + std::to_string(static_cast<int>(p)));
        double few = 0.0, many = 0.0;
        for (int run = 0; run < RUNS; ++run) {
            const BatchInterval small = interval_of(normal_draws(1000, 5000 + run), p);
            const BatchInterval large = interval_of(normal_draws(16000, 6000 + run), p);
            ASSERT_TRUE(small.half_width && large.half_width);
            EXPECT_EQ(large.batches, CONVERGENCE_BATCHES);
            few += *small.half_width;
            many += *large.half_width;
        }
        EXPECT_NEAR(many / few, 0.25, 0.05);
    }
}

TEST(BatchIntervals, NeedTwoBatchesOfTenIterations)
{
    struct Case {
        std::size_t n;
        int batches;
    };
    for (const Case c : {Case{0, 0}, Case{19, 0}, Case{20, 2}, Case{249, 24}, Case{250, 25}, Case{100000, 25}})
        EXPECT_EQ(batch_count_for(c.n), c.batches) << c.n;
    const Doc record = convergence_record(std::vector<double>(15, 12.0));
    EXPECT_TRUE(record["p80_half_width_days"].is_null());
    EXPECT_TRUE(record["mean_half_width_days"].is_null());
    EXPECT_EQ(record["p80_settled_at"], 15);
    EXPECT_EQ(record["batches"], 0);
}

// The running P80, taken every 100 iterations, of finishes that jump from 10 to 20 days after iteration 250: it
// stays at 10 until the fourth checkpoint, where the twenties reach a fifth of the sample.
TEST(PercentileSettledAt, IsTheLastCheckpointThatMovedMoreThanTheTolerance)
{
    std::vector<double> jump(250, 10.0);
    jump.insert(jump.end(), 250, 20.0);
    std::vector<double> drift(500);
    for (std::size_t i = 0; i < drift.size(); ++i)
        drift[i] = 10.0 + 0.004 * static_cast<double>(i); // the P80 creeps by under a day a checkpoint
    struct Case {
        const char* name;
        std::vector<double> values;
        double tolerance;
        std::int64_t settled;
    };
    const Case cases[] = {{"jump", jump, 1.0, 400},
                          {"jump within tolerance", jump, 10.0, 100},
                          {"drift", drift, 1.0, 100},
                          {"drift against a tight tolerance", drift, 0.1, 500},
                          {"short last block", std::vector<double>(jump.begin(), jump.begin() + 330), 0.5, 330}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(percentile_settled_at(c.values, 80, 100, c.tolerance), c.settled);
    }
    EXPECT_FALSE(percentile_settled_at({}, 80, 100, 1.0));
}

} // namespace
} // namespace corvalith::risk
