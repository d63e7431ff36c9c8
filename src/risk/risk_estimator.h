#pragma once

#include <string>
#include <vector>

#include "common/doc.h"
#include "risk/models.h"

// Three-point estimates (optimistic, most likely, pessimistic; working days) of the simulated activities. The most
// likely value is the remaining duration; the trade's factors spread it, the run's risk level scales the
// pessimistic side, and a hand-entered estimate replaces the trade-derived one.
namespace corvalith::risk {

struct TradeFactors {
    double optimistic = 0.0;
    double pessimistic = 0.0;
    std::string risk_note;
};
using FactorTable = OrderedMap<TradeFactors>;

// A fresh copy of TRADE_RISK_FACTORS with the configuration's `trade_factors` overrides applied: for a known trade
// whose override is a record, each `optimistic` or `pessimistic` value that reads as a number replaces the factor.
// Unknown trades and unreadable values are ignored; notes are never replaced.
FactorTable effective_factors(const AnalysisConfig& config);

// The trade-derived estimate of an activity: O = M x optimistic factor, P = M x pessimistic factor x
// `pess_modifier`, at least SHORT_TASK_MIN_PESSIMISTIC when M is under a day, and O <= M <= P. An empty table means
// TRADE_RISK_FACTORS; a trade missing from the table takes its "DEFAULT" row.
RiskEstimate estimate_activity(const Activity& activity, double pess_modifier = 1.0,
                               const FactorTable& factors = FactorTable{});

// The estimate of a hand-entered override record (`optimistic`, `most_likely`, `pessimistic`): a missing, null or
// zero most likely value is the remaining duration, a missing optimistic or pessimistic value is the most likely
// one, and O <= M <= P. Throws UserError naming the activity when a present value is not a number or is negative.
RiskEstimate estimate_from_override(const Activity& activity, const Doc& override_record);

// Estimates of every simulated activity in schedule order, from its non-empty override in
// `config.activity_estimates` or else from its trade. Trades must be set already.
std::vector<RiskEstimate> generate_estimates(const Schedule& schedule, const AnalysisConfig& config);

// Trade -> activity keys of that trade, in estimate order.
OrderedMap<std::vector<std::string>> correlation_groups(const std::vector<RiskEstimate>& estimates);

// The estimates as table rows: task_id, trade, optimistic, most_likely, pessimistic, pert_mean, pert_std, risk_note.
Doc estimates_table(const std::vector<RiskEstimate>& estimates);

} // namespace corvalith::risk
