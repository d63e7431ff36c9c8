/*
 * Tests for the three-point estimates used by the simulation. Remaining days are scaled by trade
 * factors and a risk-level multiplier into optimistic, most-likely and pessimistic values. From
 * these, pert_mean = (O + 4M + P) / 6 and pert_std = (P - O) / 6. The tests cover the built-in
 * factors and risk levels, factor overrides from the configuration, hand-entered per-activity
 * estimates, and how generate_estimates selects activities. Its results then feed
 * correlation_groups, which groups them by trade, and estimates_table, which formats them for
 * output.
 */
#include "risk/risk_estimator.h"

#include <gtest/gtest.h>

#include "common/errors.h"

using namespace corvalith;
using namespace corvalith::risk;

namespace {

// A null trade leaves the activity's trade unset. This is how the tests reach the DEFAULT factors.
Activity with_trade(std::string id, const char* trade, double remaining)
{
    Activity activity;
    activity.task_id = std::move(id);
    if (trade != nullptr)
        activity.trade = trade;
    activity.remaining_days = remaining;
    return activity;
}

} // namespace

TEST(EstimateActivity, TradeFactorsAndRiskLevel)
{
    struct Case {
        const char* trade;
        double remaining;
        const char* level;
        double o, m, p, mean, std;
    };
    const Case cases[] = {
        {"CIVIL", 10.0, "standard", 8.0, 10.0, 20.0, 11.3333, 2.0},
        {"PIPING", 0.5, "standard", 0.375, 0.5, 3.0, 0.8958, 0.4375}, // P raised from 1.125 to 3.0
        {"INSULATION", 10.0, "conservative", 8.5, 10.0, 13.6, 10.35, 0.85},
        {"PIPING", 10.0, "aggressive", 7.5, 10.0, 25.875, 12.2292, 3.0625},
        {nullptr, 4.0, "standard", 3.4, 4.0, 7.0, 4.4, 0.6}, // no trade: DEFAULT
        {"NOT_A_TRADE", 4.0, "standard", 3.4, 4.0, 7.0, 4.4, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.trade ? c.trade : "none") << " " << c.remaining << " " << c.level);
        AnalysisConfig config;
        config.risk_modifier = c.level;
        // pessimistic_modifier turns the level name into a multiplier. At standard, PIPING 0.5
        // gives 0.5 x 2.25 = 1.125 before the floor raises it.
        const RiskEstimate e = estimate_activity(with_trade("A", c.trade, c.remaining), config.pessimistic_modifier());
        EXPECT_DOUBLE_EQ(e.optimistic, c.o);
        EXPECT_DOUBLE_EQ(e.most_likely, c.m);
        EXPECT_DOUBLE_EQ(e.pessimistic, c.p);
        EXPECT_DOUBLE_EQ(e.pert_mean, c.mean);
        EXPECT_DOUBLE_EQ(e.pert_std, c.std);
    }
    // Leaving out the modifier still records the trade and the trade's risk note on the estimate.
    const RiskEstimate civil = estimate_activity(with_trade("A", "CIVIL", 10.0));
    EXPECT_EQ(civil.trade, "CIVIL");
    EXPECT_EQ(civil.risk_note, "Earthwork highly sensitive to weather and subsurface conditions");
    EXPECT_EQ(estimate_activity(with_trade("A", nullptr, 1.0)).trade, "DEFAULT");
}

TEST(EffectiveFactors, OverridesKeepTheOrderingOfThreePoints)
{
    AnalysisConfig config;
    // CIVIL has factors that break the O <= M <= P order. PIPING has a numeric string and a
    // non-numeric one. PAINTING has a bare number instead of an object, and MARS is not a known
    // trade.
    config.trade_factors = Doc::parse(R"({"CIVIL": {"optimistic": 1.2, "pessimistic": 0.9},
                                          "PIPING": {"optimistic": "0.5", "pessimistic": "lots"},
                                          "PAINTING": 3, "MARS": {"optimistic": 0.1}})");
    const FactorTable table = effective_factors(config);
    EXPECT_DOUBLE_EQ(table.at("CIVIL").optimistic, 1.2);
    EXPECT_DOUBLE_EQ(table.at("PIPING").optimistic, 0.5);
    EXPECT_DOUBLE_EQ(table.at("PIPING").pessimistic, 2.25); // unreadable value ignored
    // A non-object entry is ignored, so PAINTING keeps its built-in pessimistic factor.
    EXPECT_DOUBLE_EQ(table.at("PAINTING").pessimistic, 1.6);
    // Overrides for trades outside the built-in twelve are dropped instead of added.
    EXPECT_FALSE(table.contains("MARS"));
    EXPECT_EQ(table.size(), 12u);

    // O = M x 1.2 is capped at M, P = M x 0.9 is raised to M.
    const RiskEstimate e = estimate_activity(with_trade("A", "CIVIL", 10.0), 1.0, table);
    EXPECT_DOUBLE_EQ(e.optimistic, 10.0);
    EXPECT_DOUBLE_EQ(e.pessimistic, 10.0);
    // Once O and P are both clamped to M, the spread (P - O) / 6 is zero.
    EXPECT_DOUBLE_EQ(e.pert_std, 0.0);
}

TEST(EstimateFromOverride, MissingValuesFallBack)
{
    struct Case {
        const char* record;
        double o, m, p;
    };
    const Case cases[] = {
        {R"({"pessimistic": 40})", 12.0, 12.0, 40.0},
        {R"({"optimistic": 5, "most_likely": 0, "pessimistic": 20})", 5.0, 12.0, 20.0},
        {R"({"optimistic": 15, "most_likely": 10, "pessimistic": 8})", 10.0, 10.0, 10.0},
        {R"({"optimistic": null, "most_likely": null, "pessimistic": null})", 12.0, 12.0, 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const RiskEstimate e = estimate_from_override(with_trade("A", "PIPING", 12.0), Doc::parse(c.record));
        EXPECT_DOUBLE_EQ(e.optimistic, c.o);
        EXPECT_DOUBLE_EQ(e.most_likely, c.m);
        EXPECT_DOUBLE_EQ(e.pessimistic, c.p);
        EXPECT_EQ(e.risk_note, "user estimate");
        EXPECT_EQ(e.trade, "PIPING");
    }
    // No short-task floor for hand-entered numbers.
    EXPECT_DOUBLE_EQ(
        estimate_from_override(with_trade("A", "PIPING", 0.5), Doc::object({{"optimistic", 0.25}})).pessimistic, 0.5);
    // A value that is neither a number nor null is rejected with a user-facing error.
    EXPECT_THROW(estimate_from_override(with_trade("A", "PIPING", 3.0), Doc::parse(R"({"pessimistic": "ten"})")),
                 UserError);
    // A negative value is refused, not folded away by the ordering of O, M and P.
    for (const char* record : {R"({"pessimistic": -4})", R"({"optimistic": -1})", R"({"most_likely": -3})"}) {
        SCOPED_TRACE(record);
        EXPECT_THROW(estimate_from_override(with_trade("A", "PIPING", 3.0), Doc::parse(record)), UserError);
    }
}

TEST(GenerateEstimates, SimulatedActivitiesOnlyWithOverridesWhereGiven)
{
    Schedule schedule;
    schedule.activities = {with_trade("A", "CIVIL", 10.0), with_trade("B", "PIPING", 12.0),
                           with_trade("C", "CIVIL", 5.0), with_trade("D", "CIVIL", 0.0),
                           with_trade("E", "STRUCTURAL", 2.0)};
    // The completed activity C, the zero-remaining D and the LOE activity E are left out, along
    // with C's override.
    schedule.activities[2].status = TaskStatus::COMPLETED;
    schedule.activities[4].task_type = TaskType::LOE;

    AnalysisConfig config;
    config.risk_modifier = "aggressive";
    config.trade_factors = Doc::parse(R"({"CIVIL": {"pessimistic": 3.0}})");
    // Z is not in the schedule, so its entry matches nothing and is ignored.
    config.activity_estimates = Doc::parse(R"({"B": {"pessimistic": 40}, "C": {"pessimistic": 99},
                                                "A": {}, "Z": {"pessimistic": 1}})");
    const auto estimates = generate_estimates(schedule, config);
    // Results follow schedule order, with only A and B remaining.
    ASSERT_EQ(estimates.size(), 2u);
    EXPECT_EQ(estimates[0].task_id, "A");
    EXPECT_DOUBLE_EQ(estimates[0].pessimistic, 34.5); // 10 x 3.0 x 1.15: the empty override is ignored
    EXPECT_EQ(estimates[1].task_id, "B");
    EXPECT_DOUBLE_EQ(estimates[1].pessimistic, 40.0);
    EXPECT_EQ(estimates[1].risk_note, "user estimate");

    const auto groups = correlation_groups(estimates);
    ASSERT_EQ(groups.size(), 2u);
    // The groups are keyed by trade: A alone forms CIVIL and B forms PIPING.
    EXPECT_EQ(groups.entries()[0].first, "CIVIL");
    EXPECT_EQ(groups.at("PIPING"), std::vector<std::string>{"B"});

    // O and M fall back to 12, so the mean is (12 + 48 + 40) / 6 = 16.6667 and the std is 28 / 6 =
    // 4.6667. Both are printed to four decimals on a single line.
    EXPECT_EQ(dump_json(estimates_table({estimates[1]}), -1),
              R"([{"task_id": "B", "trade": "PIPING", "optimistic": 12.0, "most_likely": 12.0, "pessimistic": 40.0, )"
              R"("pert_mean": 16.6667, "pert_std": 4.6667, "risk_note": "user estimate"}])");
}
