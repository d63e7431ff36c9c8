/*
 * Checks the risk statistics layer: percentile interpolation, the table from exposure to rating,
 * and compute_statistics. compute_statistics turns a schedule, its SimulationResult and the risk
 * estimates into P-dates and offsets, exposure and rating, criticality and sensitivity per
 * activity, a float summary, trade shares and health flags. Most tests run simulate first and pass
 * its result on. The main test then overwrites the finish offsets, the baseline offset and a
 * criticality count so that every statistic has a known value. Schedules come from
 * ScheduleBuilder, and every config uses seed 11 so the runs repeat.
 */
#include "risk/statistics.h"

#include <gtest/gtest.h>

#include "schedule_builder.h"

namespace corvalith::risk {
namespace {

using testing::ScheduleBuilder;

// Fixes the seed at 11 so simulate makes the same draws on every run; correlation is on unless the
// caller turns it off.
AnalysisConfig seeded(std::int64_t iterations, bool correlation = true)
{
    AnalysisConfig config;
    config.iterations = iterations;
    config.correlation = correlation;
    config.random_seed = 11;
    return config;
}

// Optimistic, most likely and pessimistic are all equal, so every draw is exactly `days` and the
// activity's sensitivity index comes out 0.
RiskEstimate fixed_estimate(const std::string& task_id, double days)
{
    RiskEstimate estimate;
    estimate.task_id = task_id;
    estimate.trade = "CIVIL";
    estimate.optimistic = estimate.most_likely = estimate.pessimistic = days;
    return estimate;
}

TEST(Percentiles, InterpolateLinearlyBetweenClosestRanks)
{
    const std::vector<double> eleven{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
    struct Case {
        double p, expected;
    };
    // With eleven values the rank is h = 10 * p / 100. p = 95 gives h = 9.5, halfway between 10
    // and 12, so 11. p = 33 gives h = 3.3, 0.3 of the way from 4 to 5, so 4.3. p = 0 and p = 100
    // give the ends.
    for (const Case c : {Case{50, 6}, Case{95, 11}, Case{10, 2}, Case{0, 1}, Case{100, 12}, Case{33, 4.3}}) {
        SCOPED_TRACE(c.p);
        EXPECT_DOUBLE_EQ(percentile_of_sorted(eleven, c.p), c.expected);
    }
    // A single value is every percentile; an empty list is refused with invalid_argument.
    EXPECT_DOUBLE_EQ(percentile_of_sorted({7.5}, 80), 7.5);
    EXPECT_THROW(percentile_of_sorted({}, 50), std::invalid_argument);
}

TEST(RiskRating, FollowsExposureAndNegativeFloat)
{
    struct Case {
        std::int64_t exposure;
        bool negative;
        const char* rating;
    };
    // Without negative float the bands are LOW up to 5 (negatives included), MEDIUM from 6 to 15,
    // HIGH from 16 to 30 and CRITICAL from 31. Negative float lifts LOW and MEDIUM to HIGH and
    // HIGH to CRITICAL.
    const Case cases[] = {{-4, false, "LOW"},  {5, false, "LOW"},      {6, false, "MEDIUM"},    {15, false, "MEDIUM"},
                          {16, false, "HIGH"}, {30, false, "HIGH"},    {31, false, "CRITICAL"}, {0, true, "HIGH"},
                          {11, true, "HIGH"},  {30, true, "CRITICAL"}, {90, true, "CRITICAL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.exposure) + (c.negative ? " with negative float" : ""));
        EXPECT_EQ(risk_rating_for(c.exposure, c.negative), c.rating);
    }
}

// A(5) ──► B(3) on a Monday-to-Friday calendar from Monday 2024-01-01, every duration fixed.
Schedule chain()
{
    return ScheduleBuilder()
        .data_date(2024, 1, 1)
        .activity("A", 5)
        .trade("CIVIL")
        .activity("B", 3)
        .trade("PIPING")
        .link("A", "B")
        .build();
}

TEST(ComputeStatistics, DatesExposureAndCriticality)
{
    const Schedule schedule = chain();
    const std::vector<RiskEstimate> estimates{fixed_estimate("A", 5), fixed_estimate("B", 3)};
    const AnalysisConfig config = seeded(10000, false);
    // The durations are fixed and correlation is off, so the run only supplies a result of the
    // right size. Its finish offsets, baseline and one criticality count are overwritten next.
    SimulationResult simulation = simulate(schedule, estimates, config);
    // Finish on Friday 2024-03-01 (44 working days) as the baseline, Tuesday 2024-03-12 (51) at P80.
    simulation.baseline_finish_offset = 44;
    // 70% of the 10000 iterations finish at 40 working days and 30% at 51. Splitting at index 7000
    // fixes every percentile: P50 has h = 4999.5 and reads 40, and P80 has h = 7999.2 and reads
    // 51.
    for (std::size_t i = 0; i < simulation.finish_offsets.size(); ++i)
        simulation.finish_offsets[i] = i < 7000 ? 40.0 : 51.0;
    // 2345 of 10000 iterations puts A on the critical path 23.45% of the time; B keeps the count
    // the run gave it.
    simulation.crit_counts.set("A", 2345);

    const RiskStatistics stats = compute_statistics(schedule, simulation, estimates, config);
    ASSERT_TRUE(stats.baseline_finish);
    EXPECT_EQ(stats.baseline_finish->iso(), "2024-03-01T00:00:00");
    EXPECT_EQ(stats.p_dates["P80"], "2024-03-12T00:00:00");
    EXPECT_EQ(stats.p_dates["P50"], "2024-02-26T00:00:00");
    EXPECT_NEAR(stats.p_offsets["P70"].get<double>(), 43.3, 1e-9); // h = 6999.3: 0.3 of the way to 51
    // The exposure of 11 equals the gap between the two finish values, 51 - 40, which lies in the
    // MEDIUM band.
    EXPECT_EQ(stats.risk_exposure_days, 11);
    EXPECT_EQ(stats.risk_rating, "MEDIUM");
    EXPECT_EQ(stats.mean_finish, "2024-02-29T00:00:00"); // 43.3 rounds to 43 working days
    EXPECT_DOUBLE_EQ(stats.std_finish_days, 5.0);        // 11 * sqrt(0.21) = 5.04
    // 100 x 0.2345 is stored just below 23.45.
    EXPECT_DOUBLE_EQ(stats.activity_stats[0]["ci_pct"].get<double>(), 23.4);
    // B kept its simulated count, so it was critical in every iteration and heads the criticality
    // list ahead of A's 23.4.
    EXPECT_EQ(stats.activity_stats[1]["ci_pct"], 100.0);
    EXPECT_EQ(stats.top_by_ci[0]["task_id"], "B");
    EXPECT_EQ(stats.activity_stats[0]["ssi"], 0.0); // fixed durations never vary
    // Both activities lie on the one zero-float chain.
    EXPECT_EQ(stats.critical_baseline_count, 2);
    // Each trade has one of the two activities, so each gets half the share.
    EXPECT_EQ(stats.trade_breakdown.dump(), R"({"CIVIL":50.0,"PIPING":50.0})");
    EXPECT_EQ(stats.activity_stats[0].dump(),
              R"({"task_id":"A","task_code":"A-A","name":"Activity A","trade":"CIVIL","trade_source":"",)"
              R"("baseline_duration_days":5.0,"baseline_float":0.0,"status":"not_started","ci_pct":23.4,"ssi":0.0,)"
              R"("optimistic":5.0,"most_likely":5.0,"pessimistic":5.0})");

    // The same run with an activity behind its deadline is rated one level higher.
    Schedule late = schedule;
    // The deadline falls on the Friday A finishes, before B can even start. B therefore carries
    // negative float, the minimum being -4 days, and the rating rises from MEDIUM to HIGH.
    late.activities[1].constraint_type = ConstraintType::FINISH_ON_OR_BEFORE;
    late.activities[1].constraint_date = testing::day(2024, 1, 5);
    const RiskStatistics raised = compute_statistics(late, simulation, estimates, config);
    EXPECT_EQ(raised.risk_rating, "HIGH");
    EXPECT_DOUBLE_EQ(raised.float_summary["min_float_days"].get<double>(), -4.0);
}

TEST(ComputeStatistics, WithoutADataDateThereAreNoDates)
{
    // no_dates clears both the data date and the plan start, so no working-day offset can be
    // turned into a calendar date.
    const Schedule schedule = ScheduleBuilder().no_dates().activity("A", 5).activity("B", 3).link("A", "B").build();
    const AnalysisConfig config = seeded(200);
    const SimulationResult simulation = simulate(schedule, {}, config);
    const RiskStatistics stats = compute_statistics(schedule, simulation, {}, config);
    // All ten percentile keys are still present, each null, while the offsets stay available. P95
    // is the fixed 5 + 3 = 8 days, since no estimates widen the chain.
    EXPECT_EQ(stats.p_dates.size(), 10U);
    for (const auto& [key, value] : stats.p_dates.items())
        EXPECT_TRUE(value.is_null()) << key;
    EXPECT_FALSE(stats.mean_finish);
    EXPECT_FALSE(stats.baseline_finish);
    EXPECT_EQ(stats.risk_exposure_days, 0);
    EXPECT_EQ(stats.risk_rating, "LOW");
    EXPECT_DOUBLE_EQ(stats.p_offsets["P95"].get<double>(), 8.0);
}

TEST(ComputeStatistics, FloatSummaryOfTheDeterministicSolve)
{
    //   A(5) ──► B(3)     C(2) open (6 days of float)    D(1) open (7)     done: completed, no float
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 5)
                                  .activity("B", 3)
                                  .activity("C", 2)
                                  .activity("D", 1)
                                  .completed("done")
                                  .link("A", "B")
                                  .build();
    const AnalysisConfig config = seeded(10);
    const RiskStatistics stats = compute_statistics(schedule, simulate(schedule, {}, config), {}, config);
    // The floats counted are A 0, B 0, C 6 and D 7; the completed activity is left out. The mean
    // 13 / 4 = 3.25 shows as 3.2, the median of 0, 0, 6, 7 is 3.0, and two of the four are under 5
    // days, which is 50%.
    EXPECT_EQ(stats.float_summary.dump(), R"({"mean_float_days":3.2,"median_float_days":3.0,"pct_float_under_5d":50.0,)"
                                          R"("pct_negative_float":0.0,"min_float_days":0.0})");
    // Index 4 is the completed activity, whose baseline float is null rather than 0.
    EXPECT_TRUE(stats.activity_stats[4]["baseline_float"].is_null());
}

TEST(HealthFlags, OpenEndsConstraintsNegativeFloatAndLoops)
{
    struct Case {
        const char* name;
        Schedule schedule;
        std::vector<std::string> flags;
    };
    // Each case starts a fresh builder with the same data date.
    const auto base = [] { return ScheduleBuilder().data_date(2024, 1, 8); };
    Case cases[] = {
        {"one start, one end", base().activity("A", 2).activity("B", 2).link("A", "B").build(), {}},
        {"two open ends",
         base().activity("A", 2).activity("B", 2).activity("C", 2).link("A", "B").link("A", "C").build(),
         {"2 activities have no successor (open ends / dangling logic)."}},
        {"milestones and completed activities do not count",
         base().activity("A", 2).activity("B", 2).milestone("M").completed("done").link("A", "B").build(),
         {}},
        {"a tie to an unknown activity counts", // ghost -> A gives A a predecessor
         base().activity("A", 2).activity("B", 2).activity("C", 2).link("ghost", "A").link("B", "C").build(),
         {"2 activities have no successor (open ends / dangling logic)."}},
        {"negative float rounds half to even",
         base()
             .activity("A", 2)
             .activity("B", 1.5)
             .constraint(ConstraintType::FINISH_ON_OR_BEFORE, testing::day(2024, 1, 8))
             .link("A", "B")
             .build(),
         {"1 hard/soft date constraints in active scope -- constraints can mask true float.",
          "2 activities carry negative float (worst -4 days) -- the schedule is already behind an internal deadline."}},
        {"a loop",
         base().activity("A", 2).activity("B", 2).activity("C", 1).link("A", "B").link("B", "A").link("B", "C").build(),
         {"1 logic loop(s) detected and broken to compute CPM."}},
    };
    // A single activity without a successor raises no open-end flag, as the first case and the
    // loop case show. In the half-even case B's 2 + 1.5 = 3.5 days of work against a deadline at
    // the data date give -3.5, which is reported as -4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnalysisConfig config = seeded(5);
        EXPECT_EQ(compute_statistics(c.schedule, simulate(c.schedule, {}, config), {}, config).health_flags, c.flags);
    }
}

TEST(ComputeStatistics, TopListsKeepTwentyInActivityOrderOnTies)
{
    ScheduleBuilder builder;
    builder.data_date(2024, 1, 1);
    // The odd-numbered activities, T1, T3, ..., T23, are the twelve 2-day ones.
    for (int i = 0; i < 25; ++i)
        builder.activity("T" + std::to_string(i), 1 + i % 2); // parallel: the 2-day ones are critical
    const Schedule schedule = builder.build();
    const AnalysisConfig config = seeded(20);
    const RiskStatistics stats = compute_statistics(schedule, simulate(schedule, {}, config), {}, config);
    // The top lists keep 20 of the 25 activities, while activity_stats keeps all of them.
    ASSERT_EQ(stats.top_by_ci.size(), 20U);
    // The twelve critical activities come first in activity order, ending with T23 at index 11;
    // the 1-day ones follow from T0.
    EXPECT_EQ(stats.top_by_ci[0]["task_id"], "T1");
    EXPECT_EQ(stats.top_by_ci[11]["task_id"], "T23");
    EXPECT_EQ(stats.top_by_ci[12]["task_id"], "T0");
    // With tied values, T0 heads the sensitivity list as the first activity.
    EXPECT_EQ(stats.top_by_ssi[0]["task_id"], "T0");
    EXPECT_EQ(stats.activity_stats.size(), 25U);
}

} // namespace
} // namespace corvalith::risk
