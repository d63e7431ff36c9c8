/*
 * Runs one analysis in a fixed sequence: the project header with the configuration's overrides,
 * in-place trade detection, risk estimates, the simulation and then statistics over it. The
 * statistics are moved field by field into the AnalysisResult, which then gains a finish-date
 * sample, a convergence record and charts. A CancelToken checkpoint sits between stages, and
 * progress is reported at fixed fractions. Failures of the finish-date sample and of the charts
 * are absorbed; failures of any other stage propagate.
 */
#include "risk/orchestrator.h"

#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <string_view>

#include "common/dates.h"
#include "common/numbers.h"
#include "risk/convergence.h"
#include "risk/risk_charts.h"
#include "risk/risk_estimator.h"
#include "risk/statistics.h"
#include "risk/trade_detector.h"
#include "risk/workdays.h"

namespace corvalith::risk {
namespace {

// Caps the finish-date sample: 5000 iterations give 1000 dates, while 300 give all 300.
constexpr std::size_t FINISH_SAMPLE_SIZE = 1000;

void report(const ProgressCallback& progress, const std::string& stage, double fraction)
{
    // An empty callback is allowed and makes reporting a no-op.
    if (progress)
        progress(stage, fraction);
}

// An ISO date or date-time text ("2024-03-05", "2024-03-05T08:00:00", with a blank instead of the T, seconds
// optional); absent for anything else.
std::optional<DateTime> parse_iso(std::string_view text)
{
    static const char* const PATTERNS[] = {"%Y-%m-%d", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M",
                                           "%Y-%m-%d %H:%M"};
    // Patterns are tried in order and the first one that parses wins; text none of them accepts
    // yields nullopt.
    for (const char* pattern : PATTERNS)
        if (auto value = parse_datetime(text, pattern))
            return value;
    return std::nullopt;
}

ProjectInfo project_with_overrides(const ProjectInfo& project, const AnalysisConfig& config)
{
    ProjectInfo header = project;
    // An empty override string keeps the schedule's own value rather than blanking it.
    if (config.project_name && !config.project_name->empty())
        header.name = *config.project_name;
    if (config.client && !config.client->empty())
        header.client = *config.client;
    if (config.prepared_by && !config.prepared_by->empty())
        header.prepared_by = *config.prepared_by;
    // A report date that fails to parse is ignored silently, and the schedule's date stays.
    if (config.report_date)
        if (const auto date = parse_iso(*config.report_date))
            header.report_date = date;
    return header;
}

// The first iterations' finish dates as YYYY-MM-DD, in iteration order; empty without a data date or when a date
// cannot be formed.
std::vector<std::string> finish_sample(const SimulationResult& simulation)
{
    std::vector<std::string> sample;
    if (!simulation.data_date)
        return sample;
    try {
        // Keyed by the rounded offset, so the map holds only whole-day values.
        std::map<double, std::string> dates; // offsets repeat: each distinct one is converted once
        const std::size_t n = std::min(FINISH_SAMPLE_SIZE, simulation.finish_offsets.size());
        sample.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Rounds to whole working days before converting; under the default rounding mode 12.5
            // becomes 12 and 13.5 becomes 14, since ties go to even.
            const double whole = std::nearbyint(simulation.finish_offsets[i]);
            auto it = dates.find(whole);
            if (it == dates.end())
                it = dates.emplace(whole, add_workdays(*simulation.data_date, whole, simulation.calendar).date().iso())
                         .first;
            sample.push_back(it->second);
        }
    } catch (const std::exception&) {
        // A failed conversion discards the whole sample instead of returning a partial prefix.
        sample.clear();
    }
    return sample;
}

} // namespace

AnalysisResult analyze(Schedule& schedule, const AnalysisConfig& config, const ProgressCallback& progress,
                       const SimulationOptions& options, AnalysisOffsets* offsets)
{
    AnalysisResult result;
    result.project = project_with_overrides(schedule.project, config);
    result.config = config;
    // The schedule's finish is kept unless the statistics supply one.
    result.baseline_finish = schedule.project.scheduled_finish_date;
    result.parse_summary = schedule.parse_summary();

    report(progress, "Detecting trades...", 0.15);
    options.cancel.checkpoint();
    // Writes each activity's trade into `schedule`, so a second call sees the trades of the first.
    detect_trades(schedule, config);
    report(progress, "Generating risk estimates...", 0.3);
    options.cancel.checkpoint();
    const std::vector<RiskEstimate> estimates = generate_estimates(schedule, config);
    report(progress, "Running " + thousands(config.iterations) + " simulations...", 0.45);
    // The simulation reports its own stages between 0.45 and 0.8, before the 0.82 stage here.
    const SimulationResult simulation = simulate(schedule, estimates, config, progress, options);

    options.cancel.checkpoint();
    report(progress, "Analyzing results...", 0.82);
    // Most fields are moved out below, so `stats` reaches build_charts with only its copied fields
    // intact.
    RiskStatistics stats = compute_statistics(schedule, simulation, estimates, config);
    if (stats.baseline_finish)
        result.baseline_finish = stats.baseline_finish;
    result.p_dates = std::move(stats.p_dates);
    result.mean_finish = std::move(stats.mean_finish);
    result.std_finish_days = stats.std_finish_days;
    result.risk_exposure_days = stats.risk_exposure_days;
    result.risk_rating = std::move(stats.risk_rating);
    result.activity_stats = std::move(stats.activity_stats);
    result.top_by_ci = stats.top_by_ci; // the charts read them from the statistics below
    result.top_by_ssi = stats.top_by_ssi;
    result.float_summary = std::move(stats.float_summary);
    result.health_flags = std::move(stats.health_flags);
    result.trade_breakdown = std::move(stats.trade_breakdown);
    result.risk_register = std::move(stats.risk_register);
    options.cancel.checkpoint();
    result.raw_finish_sample = finish_sample(simulation);
    // Uses every iteration's offset, not just the 1000 sampled ones.
    result.convergence = convergence_record(simulation.finish_offsets);
    // The charts are optional: a run whose finish offsets have no dates (no data date) still gives its result.
    try {
        result.charts = build_charts(result, simulation, stats);
    } catch (const std::exception&) {
        // A chart failure leaves an empty object, so the rest of the result is still returned.
        result.charts = Doc::object();
    }
    // The raw offsets are filled only when the caller passes somewhere to put them.
    if (offsets != nullptr) {
        offsets->p_offsets = stats.p_offsets;
        offsets->baseline_finish_offset = simulation.baseline_finish_offset;
    }
    report(progress, "Done", 1.0);
    return result;
}

} // namespace corvalith::risk
