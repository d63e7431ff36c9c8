#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.h"
#include "common/doc.h"
#include "risk/models.h"
#include "risk/monte_carlo.h"

// Risk statistics: what a simulation is reported as. Percentile finish dates, mean and spread, the criticality and
// sensitivity index of every activity, the float distribution of the deterministic solve, the exposure between the
// baseline finish and the P80 date, an overall rating and schedule-health flags.
namespace corvalith::risk {

// The reported percentiles, in order: P10 ... P90, P95.
inline constexpr std::array<int, 10> PERCENTILES{10, 20, 30, 40, 50, 60, 70, 80, 90, 95};

struct RiskStatistics {
    std::optional<DateTime> baseline_finish; // the deterministic finish as a date
    Doc p_dates = Doc::object();             // "P10" ... "P95" -> ISO text, or null without data date
    Doc p_offsets = Doc::object();           // "P10" ... "P95" -> working days, unrounded
    std::optional<std::string> mean_finish;  // ISO text
    double std_finish_days = 0.0;            // population standard deviation, 1 decimal
    std::int64_t risk_exposure_days = 0;     // calendar days from the baseline finish to P80
    std::string risk_rating;
    Doc activity_stats = Doc::array();
    Doc top_by_ci = Doc::array();
    Doc top_by_ssi = Doc::array();
    Doc float_summary = Doc::object();
    std::vector<std::string> health_flags;
    Doc trade_breakdown = Doc::object();
    std::int64_t critical_baseline_count = 0;
    std::vector<ConstraintLogEntry> constraint_log;
    Doc risk_register = Doc::array();

    // The record with the keys in their documented order, dates as ISO text.
    Doc to_doc() const;
};

// The p-th percentile (0..100) of values sorted ascending, by linear interpolation between closest ranks.
// Throws std::invalid_argument for an empty list.
double percentile_of_sorted(const std::vector<double>& sorted, double p);

// "LOW", "MEDIUM", "HIGH" or "CRITICAL" from the exposure in calendar days; negative float raises it one level
// (LOW counting as MEDIUM first).
std::string risk_rating_for(std::int64_t exposure_days, bool negative_float);

// Statistics of a simulation of `schedule` with the estimates and configuration it ran with.
RiskStatistics compute_statistics(const Schedule& schedule, const SimulationResult& simulation,
                                  const std::vector<RiskEstimate>& estimates, const AnalysisConfig& config);

} // namespace corvalith::risk
