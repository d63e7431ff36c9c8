/*
 * Tests the Monte Carlo simulation and the random samplers beneath it. Per iteration, simulate
 * draws each simulated activity's duration from its three-point estimate. With correlation on, it
 * scales the duration by a factor shared within a trade or correlation group, then rounds it to
 * half days with a 0.5 floor and adds the delays of risks that strike. It then solves the network
 * for the finish. The result holds finish offsets, critical counts, sensitivity and per-risk
 * statistics, and, when SimulationOptions asks, every sampled duration. The busy schedule checks
 * that one seed gives identical results whatever the threads and tiles.
 */
#include "risk/monte_carlo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "common/errors.h"
#include "risk/cpm_engine.h"
#include "risk/random_draws.h"
#include "schedule_builder.h"

namespace corvalith::risk {
namespace {

using testing::ScheduleBuilder;

// Builds a three-point estimate in working days. The trade defaults to CIVIL, whose factor the
// tests below expect between 0.7 and 1.3.
RiskEstimate estimate(const std::string& task_id, double o, double m, double p, const std::string& trade = "CIVIL")
{
    RiskEstimate e;
    e.task_id = task_id;
    e.trade = trade;
    e.optimistic = o;
    e.most_likely = m;
    e.pessimistic = p;
    return e;
}

// The default seed 7 makes every run of a test draw the same numbers. correlation switches the
// shared productivity factors on or off.
AnalysisConfig seeded(std::int64_t iterations, bool correlation = true, std::uint64_t seed = 7)
{
    AnalysisConfig config;
    config.iterations = iterations;
    config.correlation = correlation;
    config.random_seed = seed;
    return config;
}

// low, likely and high are the impact days. The title is built from the id, so an empty id still
// leaves a title for refusal messages to quote.
Risk make_risk(const std::string& id, double probability, double low, double likely, double high,
               std::vector<std::string> activities)
{
    Risk risk;
    risk.id = id;
    risk.title = "Risk " + id;
    risk.probability = probability;
    risk.impact_min_days = low;
    risk.impact_likely_days = likely;
    risk.impact_max_days = high;
    risk.activity_ids = std::move(activities);
    return risk;
}

// The sampled durations of one simulated activity.
std::vector<double> row_of(const SimulationResult& result, const std::string& task_id)
{
    const auto it = std::find(result.sim_task_ids.begin(), result.sim_task_ids.end(), task_id);
    EXPECT_NE(it, result.sim_task_ids.end());
    // sim_durations is stored row by row, with n_iter values per entry of sim_task_ids, so
    // activity r occupies [r * n, (r + 1) * n).
    const auto r = static_cast<std::size_t>(it - result.sim_task_ids.begin());
    const auto n = static_cast<std::size_t>(result.n_iter);
    return {result.sim_durations.begin() + static_cast<std::ptrdiff_t>(r * n),
            result.sim_durations.begin() + static_cast<std::ptrdiff_t>((r + 1) * n)};
}

double mean(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double variance(const std::vector<double>& values)
{
    const double m = mean(values);
    double sum = 0.0;
    for (const double v : values)
        sum += (v - m) * (v - m);
    // Dividing by n gives the population variance, the same quantity as the exact moments compared
    // against.
    return sum / static_cast<double>(values.size());
}

SimulationOptions keep(int threads = 0, int tile = 0)
{
    SimulationOptions options;
    // keep_durations makes simulate fill sim_durations, which row_of needs. threads and
    // tile_iterations are passed through unchanged.
    options.keep_durations = true;
    options.threads = threads;
    options.tile_iterations = tile;
    return options;
}

TEST(Samplers, BetaNormalAndGammaHaveTheirMoments)
{
    const Ziggurat& normal = Ziggurat::instance();
    Xoshiro256 rng(12345, 0);
    // With 400,000 draws the standard error of the mean is about 0.0016, so the 0.01 tolerance is
    // roughly six standard errors.
    const int n = 400000;
    double sum = 0.0, squares = 0.0;
    int beyond_two = 0;
    for (int i = 0; i < n; ++i) {
        const double x = normal.draw(rng);
        sum += x;
        squares += x * x;
        beyond_two += std::fabs(x) > 2.0 ? 1 : 0;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.01);
    EXPECT_NEAR(squares / n, 1.0, 0.01);
    EXPECT_NEAR(static_cast<double>(beyond_two) / n, 0.0455, 0.0015); // both tails past 2 sigma

    struct Case {
        double alpha, beta;
    };
    // The cases cover the uniform shape, skewed shapes, both parameters below 1, and a very small
    // alpha whose draws crowd near 0.
    for (const Case c : {Case{1.0, 1.0}, Case{2.0, 5.0}, Case{4.6, 1.4}, Case{0.5, 0.8}, Case{0.001, 3.0}}) {
        SCOPED_TRACE(std::to_string(c.alpha) + ", " + std::to_string(c.beta));
        const BetaSampler sampler(c.alpha, c.beta);
        std::vector<double> draws(n);
        for (auto& draw : draws)
            draw = sampler.draw(rng, normal);
        const double expected_mean = c.alpha / (c.alpha + c.beta);
        const double s = c.alpha + c.beta;
        // For Beta(2, 5), the mean 2/7 ≈ 0.286 and variance 10/(49 × 8) ≈ 0.0255 follow from these
        // formulas.
        const double expected_variance = c.alpha * c.beta / (s * s * (s + 1.0));
        const double standard_error = std::sqrt(expected_variance / n);
        // The mean must lie within five standard errors and the variance within 2 % of the exact
        // value. The 1e-12 keeps each tolerance above zero when the variance is tiny.
        EXPECT_NEAR(mean(draws), expected_mean, 5.0 * standard_error + 1e-12);
        EXPECT_NEAR(variance(draws), expected_variance, 0.02 * expected_variance + 1e-12);
        EXPECT_GE(*std::min_element(draws.begin(), draws.end()), 0.0);
        EXPECT_LE(*std::max_element(draws.begin(), draws.end()), 1.0);
    }
}

TEST(Samplers, TheStripTableFollowsTheBetaDistribution)
{
    Xoshiro256 rng(99, 3);
    const int n = 400000;
    struct Case {
        double alpha, beta;
    };
    for (const Case c :
         {Case{1.0, 1.0}, Case{1.0, 5.0}, Case{5.0, 1.0}, Case{1.6667, 4.3333}, Case{3.0, 3.0}, Case{1.02, 4.98}}) {
        SCOPED_TRACE(std::to_string(c.alpha) + ", " + std::to_string(c.beta));
        // BetaTable::serves says whether the table sampler handles a shape pair. These six pairs
        // must be served and (0.5, 2.0) must not.
        ASSERT_TRUE(BetaTable::serves(c.alpha, c.beta));
        const BetaTable table(c.alpha, c.beta);
        // Compare the share of draws below a few points with the exact distribution function, integrated here
        // with Simpson's rule.
        const double points[] = {0.02, 0.1, 0.3, 0.5, 0.8, 0.97};
        std::vector<int> below(std::size(points), 0);
        for (int i = 0; i < n; ++i) {
            const double x = table.draw(rng);
            ASSERT_GE(x, 0.0);
            // Table draws stay in [0, 1) and never reach 1.
            ASSERT_LT(x, 1.0);
            for (std::size_t j = 0; j < std::size(points); ++j)
                below[j] += x < points[j] ? 1 : 0;
        }
        const auto density = [&](double x) { return std::pow(x, c.alpha - 1) * std::pow(1 - x, c.beta - 1); };
        // Simpson's rule over 20,000 steps, an even count as the rule needs. Dividing by the
        // integral up to 1 normalizes the unscaled density.
        const auto integral = [&](double to) {
            const int steps = 20000;
            const double h = to / steps;
            double sum = density(0) + density(to);
            for (int k = 1; k < steps; ++k)
                sum += density(k * h) * (k % 2 == 1 ? 4 : 2);
            return sum * h / 3;
        };
        const double total = integral(1.0);
        for (std::size_t j = 0; j < std::size(points); ++j) {
            const double expected = std::clamp(integral(points[j]) / total, 0.0, 1.0);
            const double observed = static_cast<double>(below[j]) / n;
            // The allowed gap is five binomial standard errors of the observed share plus a floor
            // of 1e-4.
            EXPECT_NEAR(observed, expected, 5 * std::sqrt(expected * (1 - expected) / n) + 1e-4) << points[j];
        }
    }
    EXPECT_FALSE(BetaTable::serves(0.5, 2.0));
}

TEST(Simulate, FixedEstimatesSampleExactlyAndFactorsVaryInHalfDays)
{
    const Schedule schedule = ScheduleBuilder().data_date(2024, 1, 1).activity("A", 4).activity("B", 0.2).build();
    const std::vector<RiskEstimate> estimates{estimate("A", 4, 4, 4), estimate("B", 0.2, 0.2, 0.2)};

    // Without correlation a fixed estimate is drawn exactly, so A gives 4 in every iteration.
    const SimulationResult fixed = simulate(schedule, estimates, seeded(500, false), {}, keep());
    for (const double d : row_of(fixed, "A"))
        ASSERT_EQ(d, 4.0);
    for (const double d : row_of(fixed, "B"))
        ASSERT_EQ(d, 0.5); // 0.2 rounds to 0.0 and is raised to the minimum

    // With correlation on, CIVIL's factor in [0.7, 1.3] scales 4 to between 2.8 and 5.2. Rounding
    // to half days leaves only the five values from 3.0 to 5.0.
    const SimulationResult scaled = simulate(schedule, estimates, seeded(2000, true), {}, keep());
    const std::vector<double> a = row_of(scaled, "A");
    std::set<double> values(a.begin(), a.end());
    EXPECT_EQ(values, (std::set<double>{3.0, 3.5, 4.0, 4.5, 5.0})); // 4 x [0.7, 1.3] in half days
}

TEST(Simulate, ProductivityFactorsAreUniformOnTheTradeRange)
{
    const Schedule schedule = ScheduleBuilder().data_date(2024, 1, 1).activity("A", 1000).build();
    const SimulationResult result =
        simulate(schedule, {estimate("A", 1000, 1000, 1000)}, seeded(60000, true), {}, keep());
    std::vector<int> bins(6, 0);
    // A duration of 1000 makes d / 1000 the factor, since half-day rounding shifts it by at most
    // 0.00025.
    for (const double d : row_of(result, "A")) {
        const double factor = d / 1000.0;
        ASSERT_GE(factor, 0.7);
        ASSERT_LE(factor, 1.3);
        // There are six bins of width 0.1 starting at 0.7. The min puts a factor of exactly 1.3
        // into the last bin instead of a seventh.
        ++bins[std::min(5, static_cast<int>((factor - 0.7) / 0.1))];
    }
    // Chi-square of six equal bins, 5 degrees of freedom: 20.5 is the 0.999 quantile.
    double chi = 0.0;
    // Each bin expects 60,000 / 6 = 10,000 draws.
    for (const int count : bins)
        chi += (count - 10000.0) * (count - 10000.0) / 10000.0;
    EXPECT_LT(chi, 20.5);
}

TEST(Simulate, SampledDurationsHaveThePertMean)
{
    const Schedule schedule = ScheduleBuilder().data_date(2024, 1, 1).activity("A", 5).activity("B", 20).build();
    const std::vector<RiskEstimate> estimates{estimate("A", 2, 5, 14), estimate("B", 18, 20, 45)};
    // Correlation is off, so only the PERT draw and the rounding vary.
    const SimulationResult result = simulate(schedule, estimates, seeded(200000, false), {}, keep());
    struct Case {
        const char* id;
        double o, m, p;
    };
    for (const Case c : {Case{"A", 2, 5, 14}, Case{"B", 18, 20, 45}}) {
        SCOPED_TRACE(c.id);
        const std::vector<double> row = row_of(result, c.id);
        const double pert_mean = (c.o + 4 * c.m + c.p) / 6;
        // Beta variance of the PERT shape, plus the variance the half-day rounding adds.
        const double expected_variance = (pert_mean - c.o) * (c.p - pert_mean) / 7 + 0.25 / 12;
        EXPECT_NEAR(mean(row), pert_mean, 4 * std::sqrt(expected_variance / 200000));
        EXPECT_NEAR(variance(row), expected_variance, 0.02 * expected_variance);
        // No draw falls outside the estimate's range [o, p].
        EXPECT_GE(*std::min_element(row.begin(), row.end()), c.o);
        EXPECT_LE(*std::max_element(row.begin(), row.end()), c.p);
    }
}

TEST(Simulate, OneTradeSharesAFactorAndAGroupGetsItsOwn)
{
    const Schedule schedule = ScheduleBuilder().data_date(2024, 1, 1).activity("A", 10).activity("B", 10).build();
    const std::vector<RiskEstimate> estimates{estimate("A", 10, 10, 10, "PIPING"), estimate("B", 10, 10, 10, "PIPING")};
    const SimulationResult shared = simulate(schedule, estimates, seeded(300), {}, keep());
    // Both activities are PIPING with fixed estimates. Sharing the trade's factor, they get the
    // same duration in every iteration.
    EXPECT_EQ(row_of(shared, "A"), row_of(shared, "B"));

    AnalysisConfig grouped = seeded(300);
    grouped.correlation_groups.set("Crane", {"B"});
    // Putting B in the Crane group gives B a factor of its own, so the two rows part.
    const SimulationResult apart = simulate(schedule, estimates, grouped, {}, keep());
    EXPECT_NE(row_of(apart, "A"), row_of(apart, "B"));
}

TEST(Simulate, RiskEventsDelayTheActivitiesTheyHit)
{
    //   A(5) ──► B(3): a deterministic 8 days unless a risk strikes
    const Schedule schedule =
        ScheduleBuilder().data_date(2024, 1, 1).activity("A", 5).activity("B", 3).link("A", "B").build();
    AnalysisConfig config = seeded(4000);
    // R1 always hits A with a delay of 2 to 9 days, and R2 never strikes. R3 strikes half the time
    // with exactly 3 days on B. R4 always strikes but names no activity in the schedule.
    config.risks = {make_risk("R1", 1.0, 2, 5, 9, {"A"}), make_risk("R2", 0.0, 1, 1, 1, {"B"}),
                    make_risk("R3", 0.5, 3, 3, 3, {"B"}), make_risk("R4", 1.0, 4, 4, 4, {"nowhere"})};

    const SimulationResult result = simulate(schedule, {}, config);
    std::set<double> extra;
    for (const double finish : result.finish_offsets) {
        const double delay = finish - 8.0; // R1 on A, and R3's 3 days on B half of the time
        // The delay is R1's draw plus 0 or 3 from R3, so it lies between 2 and 9 + 3 = 12.
        ASSERT_GE(delay, 2.0);
        ASSERT_LE(delay, 12.0);
        extra.insert(delay);
    }
    // More than 100 distinct delays in 4000 iterations shows that R1's impact is not a single
    // fixed value.
    EXPECT_GT(extra.size(), 100U); // R1's impact is drawn per iteration

    ASSERT_EQ(result.risk_stats.size(), 4U);
    const Doc& r1 = result.risk_stats[0];
    EXPECT_EQ(r1["id"], "R1");
    EXPECT_EQ(r1["probability_pct"], 100.0);
    EXPECT_EQ(r1["occurred_pct"], 100.0);
    // R1's mean delay approaches its PERT mean of (2 + 20 + 9) / 6 ≈ 5.17.
    EXPECT_NEAR(r1["mean_delay_days"].get<double>(), (2 + 4 * 5 + 9) / 6.0, 0.1);
    EXPECT_LE(r1["max_delay_days"].get<double>(), 9.0);
    EXPECT_EQ(r1["activities"], 1);
    const Doc& r2 = result.risk_stats[1];
    EXPECT_EQ(r2["occurred_pct"], 0.0);
    EXPECT_EQ(r2["mean_delay_days"], 0.0);
    EXPECT_EQ(r2["max_delay_days"], 0.0);
    const Doc& r3 = result.risk_stats[2];
    EXPECT_NEAR(r3["occurred_pct"].get<double>(), 50.0, 3.0);
    EXPECT_EQ(r3["max_delay_days"], 3.0);
    // R3's mean delay is averaged over all iterations, so it equals 3 days times the share of
    // iterations in which R3 struck.
    EXPECT_NEAR(r3["mean_delay_days"].get<double>(), 3.0 * r3["occurred_pct"].get<double>() / 100.0, 0.006);
    EXPECT_EQ(result.risk_stats[3]["activities"], 0);
    // R4 counts as occurring in every iteration but matches 0 activities.
    EXPECT_EQ(result.risk_stats[3]["occurred_pct"], 100.0);

    // Without R1 the only delay is R3's exact 3 days on B.
    config.risks.erase(config.risks.begin());
    std::set<double> finishes;
    for (const double finish : simulate(schedule, {}, config).finish_offsets)
        finishes.insert(finish);
    // With R1 gone, finishes are exactly 8 or 8 + 3 = 11.
    EXPECT_EQ(finishes, (std::set<double>{8.0, 11.0}));
}

TEST(Simulate, RiskDelaysCountInTheSampledDurations)
{
    const Schedule schedule = ScheduleBuilder().data_date(2024, 1, 1).activity("A", 4).build();
    AnalysisConfig config = seeded(100, false);
    config.risks = {make_risk("R", 1.0, 2, 2, 2, {"A", "A"})}; // listed twice: hit twice
    const SimulationResult result = simulate(schedule, {estimate("A", 4, 4, 4)}, config, {}, keep());
    for (const double d : row_of(result, "A"))
        ASSERT_EQ(d, 8.0);
    EXPECT_EQ(result.risk_stats[0]["activities"], 2);
}

TEST(Simulate, CriticalCountsSkipCompletedActivities)
{
    //   done ──► M(milestone) ──► A(4)        LOE(4) spans the same days in parallel
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .completed("done")
                                  .milestone("M")
                                  .activity("A", 4)
                                  .activity("L", 4, TaskStatus::IN_PROGRESS, TaskType::LOE)
                                  .link("done", "M")
                                  .link("M", "A")
                                  .build();
    const SimulationResult result = simulate(schedule, {}, seeded(50));
    // The completed activity gets no entry. The milestone, A and the parallel in-progress LOE are
    // each counted in all 50 iterations, though the LOE has no estimate.
    EXPECT_FALSE(result.crit_counts.contains("done"));
    EXPECT_EQ(result.crit_counts.at("M"), 50);
    EXPECT_EQ(result.crit_counts.at("A"), 50);
    EXPECT_EQ(result.crit_counts.at("L"), 50);
    // With no estimates, A's remaining 4 days set the deterministic finish.
    EXPECT_DOUBLE_EQ(result.baseline_finish_offset, 4.0);
    // node_ids lists all four activities, the completed one included.
    EXPECT_EQ(result.node_ids.size(), 4U);
}

// A network with parallel branches, every kind of tie, constraints, a loop and risks.
Schedule busy_schedule()
{
    ScheduleBuilder builder;
    builder.data_date(2024, 1, 1).scheduled_finish(2024, 3, 1);
    for (int i = 0; i < 40; ++i)
        builder.activity("T" + std::to_string(i), 2 + i % 7);
    builder.completed("done");
    builder.activity("K", 3).constraint(ConstraintType::START_ON_OR_AFTER, testing::day(2024, 1, 22));
    const RelType types[] = {RelType::FS, RelType::SS, RelType::FF, RelType::SF};
    for (int i = 1; i < 40; ++i) {
        // The tie type cycles through FS, SS, FF and SF by i % 4, and the lag through 0, 0.5 and 1
        // by i % 3. From T5 on, each activity also gets a plain FS from the one five back.
        builder.link("T" + std::to_string(i - 1), "T" + std::to_string(i), types[i % 4], (i % 3) * 0.5);
        if (i >= 5)
            builder.link("T" + std::to_string(i - 5), "T" + std::to_string(i));
    }
    // T31 to T29 runs against the chain T29 → T30 → T31 and forms the one loop the results report.
    builder.link("done", "T0", RelType::FS, 1).link("T10", "K").link("K", "T30").link("T31", "T29");
    return builder.build();
}

std::vector<RiskEstimate> busy_estimates()
{
    std::vector<RiskEstimate> estimates;
    const char* trades[] = {"CIVIL", "PIPING", "ELECTRICAL"};
    for (int i = 0; i < 40; ++i) {
        const double m = 2 + i % 7;
        // Each estimate spans 0.8 to 2 times a most likely value of 2 to 8 days, and the trades
        // rotate through three names.
        estimates.push_back(estimate("T" + std::to_string(i), 0.8 * m, m, 2.0 * m, trades[i % 3]));
    }
    estimates.push_back(estimate("K", 3, 3, 3));
    return estimates;
}

AnalysisConfig busy_config(std::int64_t iterations)
{
    AnalysisConfig config = seeded(iterations, true, 2024);
    config.correlation_groups.set("Crane", {"T3", "T4"});
    // R1 hits T12 and the constrained K. R2 also names the completed activity done.
    config.risks = {make_risk("R1", 0.3, 1, 4, 10, {"T12", "K"}), make_risk("R2", 0.6, 2, 2, 2, {"T20", "done"})};
    return config;
}

TEST(Simulate, ASeededRunIsTheSameWhateverTheThreadsAndRuns)
{
    const Schedule schedule = busy_schedule();
    const std::vector<RiskEstimate> estimates = busy_estimates();
    // With 8-iteration tiles, 1237 iterations fill 154 full tiles and leave 5 for a last partial
    // one.
    const AnalysisConfig config = busy_config(1237); // not a multiple of the tile: the last tile is partial
    SimulationOptions one;
    one.threads = 1;
    one.tile_iterations = 8;
    SimulationOptions two = one;
    two.threads = 2;
    const SimulationResult a = simulate(schedule, estimates, config, {}, one);
    const SimulationResult b = simulate(schedule, estimates, config, {}, two);
    const SimulationResult c = simulate(schedule, estimates, config, {}, two);
    // Doubles are compared with exact equality, so the runs must match to the bit, not just
    // closely.
    EXPECT_EQ(a.finish_offsets, b.finish_offsets);
    EXPECT_EQ(b.finish_offsets, c.finish_offsets);
    EXPECT_EQ(a.crit_counts, b.crit_counts);
    EXPECT_EQ(a.ssi, b.ssi); // bit for bit: sums are added in block order
    EXPECT_EQ(a.risk_stats, b.risk_stats);
    // The T31 → T29 loop is listed once.
    EXPECT_EQ(a.cycles.size(), 1U);

    AnalysisConfig other = config;
    other.random_seed = 2025;
    // A different seed must change the finishes.
    EXPECT_NE(simulate(schedule, estimates, other, {}, two).finish_offsets, a.finish_offsets);
}

TEST(Simulate, WithoutVariabilityEveryIterationIsTheDeterministicSolve)
{
    const Schedule schedule = busy_schedule();
    std::vector<RiskEstimate> estimates;
    // Each simulated activity gets o = m = p = its remaining days. Correlation is off below, so
    // nothing varies between iterations.
    for (const auto& activity : schedule.activities)
        if (activity.simulate())
            estimates.push_back(
                estimate(activity.task_id, activity.remaining_days, activity.remaining_days, activity.remaining_days));
    SimulationOptions options;
    // Tiles of 4 leave a partial tile over 30 iterations.
    options.tile_iterations = 4;
    const SimulationResult result = simulate(schedule, estimates, seeded(30, false), {}, options);
    const CPMResult solve = compute_cpm(schedule);
    for (const double finish : result.finish_offsets)
        ASSERT_DOUBLE_EQ(finish, solve.finish_offset);
    ASSERT_FALSE(solve.critical_ids.empty());
    for (const auto& [key, count] : result.crit_counts) {
        const bool critical =
            std::find(solve.critical_ids.begin(), solve.critical_ids.end(), key) != solve.critical_ids.end();
        // Each activity is critical in all 30 iterations or in none, exactly as in the
        // deterministic solve.
        EXPECT_EQ(count, critical ? 30 : 0) << key;
    }
}

TEST(Simulate, SensitivityIsTheCorrelationOfDurationsWithTheFinish)
{
    const Schedule schedule = busy_schedule();
    // Runs two threads with 16-iteration tiles and keeps the durations so the sensitivity can be
    // recomputed here.
    const SimulationResult result = simulate(schedule, busy_estimates(), busy_config(3000), {}, keep(2, 16));
    const std::vector<double>& finish = result.finish_offsets;
    const double finish_mean = mean(finish);
    for (std::size_t r = 0; r < result.sim_task_ids.size(); ++r) {
        SCOPED_TRACE(result.sim_task_ids[r]);
        const std::vector<double> row = row_of(result, result.sim_task_ids[r]);
        const double row_mean = mean(row);
        double sxy = 0.0, sxx = 0.0, syy = 0.0;
        for (std::size_t t = 0; t < row.size(); ++t) {
            sxy += (row[t] - row_mean) * (finish[t] - finish_mean);
            sxx += (row[t] - row_mean) * (row[t] - row_mean);
            syy += (finish[t] - finish_mean) * (finish[t] - finish_mean);
        }
        // This is the Pearson correlation of an activity's durations with the finish. A row or
        // finish with no spread gives 0.
        const double expected = sxx * syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
        EXPECT_NEAR(result.ssi[r], expected, 1e-9);
    }
    const auto k = std::find(result.sim_task_ids.begin(), result.sim_task_ids.end(), "K");
    // K's estimate is fixed at 3, so its durations vary only through R1's delays, which still give
    // it a nonzero sensitivity.
    EXPECT_NE(result.ssi[static_cast<std::size_t>(k - result.sim_task_ids.begin())], 0.0); // R1 hits K
}

TEST(Simulate, ReportsItsStages)
{
    const Schedule schedule = ScheduleBuilder().data_date(2024, 1, 1).activity("A", 4).build();
    std::vector<std::pair<std::string, double>> stages;
    simulate(schedule, {estimate("A", 3, 4, 6)}, seeded(10000),
             [&](const std::string& text, double fraction) { stages.emplace_back(text, fraction); });
    // The callback gets a message and a progress fraction. The iteration count is printed with
    // thousands separators.
    const std::vector<std::pair<std::string, double>> expected{
        {"Running 10,000 simulations...", 0.45}, {"Analyzing results...", 0.78}, {"Analyzing results...", 0.8}};
    EXPECT_EQ(stages, expected);
}

TEST(Simulate, RefusesWhatCannotBeSimulated)
{
    // An empty schedule is refused, then zero iterations, then a risk whose probability is text.
    EXPECT_THROW(simulate(Schedule{}, {}, seeded(10)), UserError);
    const Schedule schedule = ScheduleBuilder().activity("A", 1).build();
    EXPECT_THROW(simulate(schedule, {}, seeded(0)), UserError);
    AnalysisConfig config = seeded(10);
    Doc bad = Doc::object();
    bad["probability"] = "high";
    config.risks = {bad};
    EXPECT_THROW(simulate(schedule, {}, config), UserError);
}

// Figures no iteration can sample or date are refused before the first draw, naming what holds them: a finite but
// absurd one used to spin forever in the Beta sampler.
TEST(Simulate, RefusesFiguresNoIterationCanTakeNamingTheirOwner)
{
    constexpr double HUGE_DAYS = 1.7e308;
    struct Case {
        Schedule schedule;
        std::vector<RiskEstimate> estimates;
        std::vector<RiskEntry> risks;
        std::string message;
    };
    const Schedule plain = ScheduleBuilder().data_date(2024, 1, 1).activity("A", 4).activity("B", 2).build();
    // Estimates and risk impacts must lie between 0 and 1,000,000 working days, and the
    // probability must be a usable number. Remaining durations and lags may reach at most
    // 1,000,000 working days in size, so a lag of -2,000,000 is refused. Activities are named in
    // the messages by code and name, as A-A (Activity A) from the builder.
    const Case cases[] = {
        {plain,
         {estimate("A", 3, 4, HUGE_DAYS)},
         {},
         "The pessimistic duration of activity A-A (Activity A), 1.7e+308 working days, cannot be simulated (from 0 "
         "to 1,000,000)."},
        {plain,
         {estimate("A", -1, 4, 6)},
         {},
         "The optimistic duration of activity A-A (Activity A), -1.0 working days, cannot be simulated (from 0 to "
         "1,000,000)."},
        {plain,
         {estimate("A", 3, 4, 6)},
         {make_risk("R1", 0.5, 1, 2, HUGE_DAYS, {"A"})},
         "Risk register, risk R1: 'impact_max_days' of 1.7e+308 working days cannot be simulated (from 0 to "
         "1,000,000)."},
        {plain,
         {estimate("A", 3, 4, 6)},
         {make_risk("R2", 0.5, -3, 2, 5, {"A"})},
         "Risk register, risk R2: 'impact_min_days' of -3.0 working days cannot be simulated (from 0 to 1,000,000)."},
        {plain,
         {estimate("A", 3, 4, 6)},
         {make_risk("", INFINITY, 1, 2, 5, {"A"})},
         "Risk register, risk \"Risk \": the probability inf is not a usable number."},
        {ScheduleBuilder().data_date(2024, 1, 1).activity("A", 125000000.0).build(),
         {},
         {},
         "The remaining duration of activity A-A (Activity A), 125000000.0 working days, cannot be simulated (at "
         "most 1,000,000 working days)."},
        {ScheduleBuilder().activity("A", 1).activity("B", 1).link("A", "B", RelType::FS, -2e6).build(),
         {},
         {},
         "The lag of the relationship from activity A-A (Activity A) to activity A-B (Activity B), -2000000.0 working "
         "days, cannot be simulated (at most 1,000,000 working days)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        AnalysisConfig config = seeded(50);
        config.risks = c.risks;
        try {
            // Each case must throw UserError before simulating, with exactly the expected message.
            simulate(c.schedule, c.estimates, config);
            ADD_FAILURE() << "expected a refusal";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

} // namespace
} // namespace corvalith::risk
