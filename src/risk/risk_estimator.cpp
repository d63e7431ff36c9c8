/*
 * Builds three-point duration estimates (optimistic, most likely, pessimistic, with PERT mean and
 * spread) for each activity the simulation samples. effective_factors starts from the built-in
 * trade factor table, built once, and overlays readable config values for trades it already holds.
 * generate_estimates takes a non-empty per-activity override record when one is present, and
 * otherwise scales the remaining duration by the trade's factors. Both paths end in make_estimate,
 * which keeps o ≤ m ≤ p from its callers and rounds the results. correlation_groups and
 * estimates_table only regroup or serialise the finished estimates.
 */
#include "risk/risk_estimator.h"

#include <algorithm>

#include "common/check.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "common/string_map.h"
#include "risk/config.h"

namespace corvalith::risk {

namespace {

FactorTable built_in_factors()
{
    FactorTable table;
    for (const TradeRiskFactor& row : TRADE_RISK_FACTORS)
        table.set(std::string(row.trade), TradeFactors{row.optimistic, row.pessimistic, std::string(row.risk_note)});
    return table;
}

const FactorTable& default_factors()
{
    // A function-local static: the table is built on first use, and C++11 guarantees that
    // initialisation runs only once even under concurrent calls.
    static const FactorTable table = built_in_factors();
    return table;
}

// A factor override as a number, the way a hand-edited inputs file may hold it; absent when it does not read.
std::optional<double> factor_value(const Doc& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    double number = 0.0;
    // A string counts when parse_number accepts it. Booleans read as 1 or 0, and anything else is
    // absent, which leaves the factor unchanged.
    if (value.is_string() && parse_number(value.get_ref<const std::string&>(), number))
        return number;
    return std::nullopt;
}

// An override value: absent when missing or null; a failure when present and not a number.
std::optional<double> override_value(const Doc& record, const char* key, const Activity& activity)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return std::nullopt;
    // Unlike factor_value, a string here is rejected with a UserError instead of being parsed.
    if (!it->is_number())
        throw UserError("Duration estimate of " + activity_label(activity) + ": '" + key + "' is not a number (" +
                        dump_json(*it, -1) + ").");
    const double days = it->get<double>();
    // A negative duration has no meaning; taken as written it would drag the optimistic end below zero.
    if (days < 0.0)
        throw UserError("Duration estimate of " + activity_label(activity) + ": '" + key + "' is negative (" +
                        shortest(days) + ").");
    return days;
}

std::string trade_of(const Activity& activity)
{
    return activity.trade && !activity.trade->empty() ? *activity.trade : std::string(DEFAULT_TRADE);
}

RiskEstimate make_estimate(const Activity& activity, std::string trade, double o, double m, double p, std::string note)
{
    RiskEstimate estimate;
    estimate.task_id = activity.task_id;
    estimate.trade = std::move(trade);
    estimate.optimistic = round_half_even(o, 3);
    estimate.most_likely = round_half_even(m, 3);
    estimate.pessimistic = round_half_even(p, 3);
    estimate.risk_note = std::move(note);
    // The mean and spread use the unrounded o, m and p. For example, o 8, m 10, p 16 gives a mean
    // of (8 + 40 + 16)/6 = 10.6667 and a spread of 8/6 = 1.3333.
    estimate.pert_mean = round_half_even((o + 4.0 * m + p) / 6.0, 4);
    estimate.pert_std = round_half_even((p - o) / 6.0, 4);
    return estimate;
}

} // namespace

FactorTable effective_factors(const AnalysisConfig& config)
{
    FactorTable table = default_factors();
    if (!config.trade_factors.is_object())
        return table;
    for (const auto& [trade, record] : config.trade_factors.items()) {
        TradeFactors* row = table.find(trade);
        // Trades that are not in the built-in table are ignored, so config can change existing
        // factors but cannot add a trade.
        if (row == nullptr || !record.is_object())
            continue;
        for (const auto& [key, target] :
             {std::pair{"optimistic", &row->optimistic}, std::pair{"pessimistic", &row->pessimistic}}) {
            const auto it = record.find(key);
            if (it == record.end() || it->is_null())
                continue;
            if (const auto value = factor_value(*it))
                *target = *value;
        }
    }
    return table;
}

RiskEstimate estimate_activity(const Activity& activity, double pess_modifier, const FactorTable& factors)
{
    // An empty table falls back to the built-in one.
    const FactorTable& table = factors.empty() ? default_factors() : factors;
    const std::string trade = trade_of(activity);
    const TradeFactors* row = table.find(trade);
    // Lookup order: this table's row for the trade, then this table's DEFAULT row, then the
    // built-in DEFAULT row.
    if (row == nullptr)
        row = table.find(DEFAULT_TRADE);
    if (row == nullptr)
        row = default_factors().find(DEFAULT_TRADE);
    CORVALITH_ASSERT(row != nullptr); // the factory table has a DEFAULT row

    const double m = activity.remaining_days;
    double o = m * row->optimistic;
    // Example: m = 10 with factors 0.9 and 1.3 and a modifier of 1.2 gives o = 9 and p = 15.6.
    double p = m * row->pessimistic * pess_modifier;
    if (m < 1.0)
        p = std::max(p, SHORT_TASK_MIN_PESSIMISTIC);
    // The clamps keep o ≤ m ≤ p even when a factor lies on the wrong side of 1 or the modifier is
    // below 1.
    o = std::min(o, m);
    p = std::max(p, m);
    return make_estimate(activity, trade, o, m, p, row->risk_note);
}

RiskEstimate estimate_from_override(const Activity& activity, const Doc& override_record)
{
    const auto most_likely = override_value(override_record, "most_likely", activity);
    const auto optimistic = override_value(override_record, "optimistic", activity);
    const auto pessimistic = override_value(override_record, "pessimistic", activity);
    // A most likely of zero or a missing one falls back to the remaining duration. Missing ends
    // default to m, and given ends are clamped toward it: remaining 5 with {pessimistic: 3} gives
    // p = 5.
    const double m = most_likely && *most_likely != 0.0 ? *most_likely : activity.remaining_days;
    const double o = std::min(optimistic.value_or(m), m);
    const double p = std::max(pessimistic.value_or(m), m);
    return make_estimate(activity, trade_of(activity), o, m, p, "user estimate");
}

std::vector<RiskEstimate> generate_estimates(const Schedule& schedule, const AnalysisConfig& config)
{
    const double modifier = config.pessimistic_modifier();
    const FactorTable factors = effective_factors(config);
    StringMap<const Doc*> overrides;
    if (config.activity_estimates.is_object())
        for (const auto& [key, record] : config.activity_estimates.items())
            overrides[key] = &record;

    std::vector<RiskEstimate> estimates;
    for (const Activity& activity : schedule.activities) {
        // Activities that are not simulated get no estimate at all, so they appear neither in the
        // groups nor in the table.
        if (!activity.simulate())
            continue;
        const auto it = overrides.find(activity.task_id);
        // A null, non-object or empty override falls back to the trade factors instead of
        // producing a user estimate.
        if (it != overrides.end() && it->second->is_object() && !it->second->empty())
            estimates.push_back(estimate_from_override(activity, *it->second));
        else
            estimates.push_back(estimate_activity(activity, modifier, factors));
    }
    return estimates;
}

OrderedMap<std::vector<std::string>> correlation_groups(const std::vector<RiskEstimate>& estimates)
{
    OrderedMap<std::vector<std::string>> groups;
    for (const RiskEstimate& estimate : estimates)
        groups[estimate.trade].push_back(estimate.task_id);
    return groups;
}

Doc estimates_table(const std::vector<RiskEstimate>& estimates)
{
    Doc rows = Doc::array();
    for (const RiskEstimate& e : estimates) {
        Doc row = Doc::object();
        row["task_id"] = e.task_id;
        row["trade"] = e.trade;
        row["optimistic"] = e.optimistic;
        row["most_likely"] = e.most_likely;
        row["pessimistic"] = e.pessimistic;
        row["pert_mean"] = e.pert_mean;
        row["pert_std"] = e.pert_std;
        row["risk_note"] = e.risk_note;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace corvalith::risk
