/*
 * Turns a finished simulation into the reported statistics. compute_statistics sorts the simulated
 * finish offsets to get percentiles. When there is a data date, it turns offsets into dates on the
 * simulation's calendar. It reruns the deterministic CPM solve on the simulation's graph to get
 * floats, health flags and the constraint log, and builds one record per schedule activity with
 * its criticality, sensitivity and estimate. The two top-20 lists come from those records, the
 * rating from the exposure and negative float, and to_doc serialises the result.
 */
#include "risk/statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "common/check.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "common/string_map.h"
#include "risk/cpm_engine.h"
#include "risk/trade_detector.h"
#include "risk/workdays.h"

namespace corvalith::risk {
namespace {

// The length cap of each ranked list built by top_by.
constexpr std::size_t TOP_ACTIVITIES = 20;

std::string percentile_key(int p)
{
    std::string key = "P"; // appending (not "P" + ...) keeps GCC 12's -Wrestrict false alarm away at -O3
    key += std::to_string(p);
    return key;
}

// Every caller here passes a non-empty list: the finishes are asserted non-empty and the floats
// get a 0.0 placeholder.
double mean_of(const std::vector<double>& values)
{
    double sum = 0.0;
    for (const double value : values)
        sum += value;
    return sum / static_cast<double>(values.size());
}

// Divides by n, not n - 1: for {1, 3} the mean is 2, the squared deviations sum to 2, and the
// result is sqrt(2 / 2) = 1.
double population_std(const std::vector<double>& values)
{
    const double mean = mean_of(values);
    double squares = 0.0;
    for (const double value : values)
        squares += (value - mean) * (value - mean);
    return std::sqrt(squares / static_cast<double>(values.size()));
}

Doc number_or_null(const std::optional<double>& value)
{
    return value ? Doc(*value) : Doc();
}

// Takes the floats by value because it sorts them. For {-2, 3, 8, 10} the median is (3 + 8) / 2 =
// 5.5, 2 of 4 are under 5 (50.0%), 1 of 4 is negative (25.0%), and the minimum is -2.
Doc float_summary_of(std::vector<double> floats)
{
    const auto n = static_cast<double>(floats.size());
    const double under_5 =
        static_cast<double>(std::count_if(floats.begin(), floats.end(), [](double f) { return f < 5.0; }));
    const double negative =
        static_cast<double>(std::count_if(floats.begin(), floats.end(), [](double f) { return f < 0.0; }));
    const double mean = mean_of(floats);
    std::sort(floats.begin(), floats.end());
    const std::size_t middle = floats.size() / 2;
    // For an odd count the middle element is the median; for an even count it is the mean of the
    // two middle elements.
    const double median = floats.size() % 2 == 1 ? floats[middle] : (floats[middle - 1] + floats[middle]) / 2.0;
    Doc summary = Doc::object();
    summary["mean_float_days"] = round_half_even(mean, 1);
    summary["median_float_days"] = round_half_even(median, 1);
    summary["pct_float_under_5d"] = round_half_even(100.0 * under_5 / n, 1);
    summary["pct_negative_float"] = round_half_even(100.0 * negative / n, 1);
    summary["min_float_days"] = round_half_even(floats.front(), 1);
    return summary;
}

// Ranks the records by a numeric field, highest first. Each record must hold a number under `key`.
// The stable sort keeps equal values in schedule order.
Doc top_by(const Doc& stats, const char* key)
{
    std::vector<std::pair<double, std::size_t>> ranked;
    ranked.reserve(stats.size());
    for (std::size_t i = 0; i < stats.size(); ++i)
        ranked.emplace_back(stats[i][key].get<double>(), i);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Doc top = Doc::array();
    for (std::size_t i = 0; i < ranked.size() && i < TOP_ACTIVITIES; ++i)
        top.push_back(stats[ranked[i].second]);
    return top;
}

std::vector<std::string> health_flags_of(const Schedule& schedule, const CPMResult& solve,
                                         const SimulationResult& simulation)
{
    std::vector<std::string> flags;
    // An id that appears as a successor has a predecessor, and one that appears as a predecessor
    // has a successor. These two sets are what the counts below test against.
    StringSet successors, predecessors;
    for (const auto& relationship : schedule.relationships) {
        successors.insert(relationship.succ_id);
        predecessors.insert(relationship.pred_id);
    }
    std::int64_t open_starts = 0, open_ends = 0;
    for (const auto& [key, activity] : schedule.activity_map()) {
        // Finished work and milestones are left out of the open-start and open-end counts.
        if (activity->is_complete() || activity->is_milestone())
            continue;
        if (successors.count(key) == 0)
            ++open_starts;
        if (predecessors.count(key) == 0)
            ++open_ends;
    }
    // One open start and one open end are the project's own start and finish.
    if (open_starts > 1)
        flags.push_back(std::to_string(open_starts) + " activities have no predecessor (open starts / missing logic).");
    if (open_ends > 1)
        flags.push_back(std::to_string(open_ends) + " activities have no successor (open ends / dangling logic).");
    if (!solve.constraint_log.empty())
        flags.push_back(std::to_string(solve.constraint_log.size()) +
                        " hard/soft date constraints in active scope -- constraints can mask true float.");
    std::int64_t negative = 0;
    // Starts at zero so that the minimum taken below ends at the most negative total float.
    double worst = 0.0;
    for (const auto& [key, record] : solve.activity)
        if (record.tf && *record.tf < 0.0) {
            ++negative;
            worst = std::min(worst, *record.tf);
        }
    if (negative > 0)
        flags.push_back(std::to_string(negative) + " activities carry negative float (worst " + fixed(worst, 0) +
                        " days) -- the schedule is already behind an internal deadline.");
    if (!simulation.cycles.empty())
        flags.push_back(std::to_string(simulation.cycles.size()) +
                        " logic loop(s) detected and broken to compute CPM.");
    return flags;
}

} // namespace

double percentile_of_sorted(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        throw std::invalid_argument("percentile of an empty list");
    const double h = static_cast<double>(sorted.size() - 1) * p / 100.0;
    const auto i = static_cast<std::size_t>(std::floor(h));
    // Covers p = 100 and single-element lists, where there is no next rank to interpolate toward.
    if (i + 1 >= sorted.size())
        return sorted.back();
    return sorted[i] + (h - static_cast<double>(i)) * (sorted[i + 1] - sorted[i]);
}

std::string risk_rating_for(std::int64_t exposure_days, bool negative_float)
{
    static const char* const LEVELS[] = {"LOW", "MEDIUM", "HIGH", "CRITICAL"};
    // Up to 5 days is LOW, 6-15 MEDIUM, 16-30 HIGH, and over 30 CRITICAL.
    int level = exposure_days <= 5 ? 0 : exposure_days <= 15 ? 1 : exposure_days <= 30 ? 2 : 3;
    if (negative_float)
        level = std::min(std::max(level, 1) + 1, 3);
    return LEVELS[level];
}

Doc RiskStatistics::to_doc() const
{
    Doc doc = Doc::object();
    doc["baseline_finish"] = iso_or_null(baseline_finish);
    doc["p_dates"] = p_dates;
    doc["p_offsets"] = p_offsets;
    doc["mean_finish"] = mean_finish ? Doc(*mean_finish) : Doc();
    doc["std_finish_days"] = std_finish_days;
    doc["risk_exposure_days"] = risk_exposure_days;
    doc["risk_rating"] = risk_rating;
    doc["activity_stats"] = activity_stats;
    doc["top_by_ci"] = top_by_ci;
    doc["top_by_ssi"] = top_by_ssi;
    doc["float_summary"] = float_summary;
    doc["health_flags"] = health_flags;
    doc["trade_breakdown"] = trade_breakdown;
    doc["critical_baseline_count"] = critical_baseline_count;
    Doc log = Doc::array();
    // Each constraint entry becomes a record whose date is null when the entry has none.
    for (const auto& entry : constraint_log) {
        Doc record = Doc::object();
        record["task_id"] = entry.task_id;
        record["code"] = entry.code;
        record["date"] = entry.date ? Doc(*entry.date) : Doc();
        log.push_back(std::move(record));
    }
    doc["constraint_log"] = std::move(log);
    doc["risk_register"] = risk_register;
    return doc;
}

RiskStatistics compute_statistics(const Schedule& schedule, const SimulationResult& simulation,
                                  const std::vector<RiskEstimate>& estimates, const AnalysisConfig& config)
{
    RiskStatistics stats;
    const std::vector<double>& finishes = simulation.finish_offsets;
    CORVALITH_ASSERT(!finishes.empty()); // simulate() refuses fewer than one iteration
    const std::optional<DateTime>& data_date = simulation.data_date;
    const Calendar& calendar = simulation.calendar;
    // Turns a working-day offset into a date on the simulation's calendar. Without a data date
    // every result is empty, so the percentile dates and the baseline and mean finishes all come
    // out null.
    auto date_of = [&](double offset) -> std::optional<DateTime> {
        if (!data_date)
            return std::nullopt;
        try {
            return add_workdays(*data_date, offset, calendar);
        } catch (const std::invalid_argument& e) {
            throw UserError(std::string("The simulated finish has no date: ") + e.what() + ".");
        }
    };

    // Sorts a copy: the mean and the spread below are taken from the unsorted finishes.
    std::vector<double> sorted = finishes;
    std::sort(sorted.begin(), sorted.end());
    std::optional<DateTime> p80_date;
    for (const int p : PERCENTILES) {
        const double offset = percentile_of_sorted(sorted, p);
        const std::optional<DateTime> date = date_of(offset);
        stats.p_offsets[percentile_key(p)] = offset;
        stats.p_dates[percentile_key(p)] = iso_or_null(date);
        // The P80 date is kept for the exposure; for P80 and no other percentile the date is
        // needed after the loop.
        if (p == 80)
            p80_date = date;
    }
    stats.baseline_finish = date_of(simulation.baseline_finish_offset);
    if (const auto mean_date = date_of(mean_of(finishes)))
        stats.mean_finish = mean_date->iso();
    stats.std_finish_days = round_half_even(population_std(finishes), 1);
    // Exposure stays 0 without both dates, which then rates as LOW unless there is negative float.
    if (stats.baseline_finish && p80_date)
        stats.risk_exposure_days = (*p80_date - *stats.baseline_finish).days();

    const CPMResult solve = compute_cpm(schedule, nullptr, config.float_threshold_days, true, &simulation.graph);
    std::vector<double> floats;
    for (const auto& [key, record] : solve.activity)
        if (record.tf)
            floats.push_back(*record.tf);
    // A solve with no total floats yields one 0.0 float, so the float summary always has a value
    // to report.
    if (floats.empty())
        floats.push_back(0.0);
    const bool negative_float = std::any_of(floats.begin(), floats.end(), [](double f) { return f < 0.0; });
    stats.float_summary = float_summary_of(floats);

    StringMap<double> ssi;
    // Pairs the simulated ids with their sensitivity indexes up to the shorter of the two lists.
    for (std::size_t r = 0; r < simulation.sim_task_ids.size() && r < simulation.ssi.size(); ++r)
        ssi[simulation.sim_task_ids[r]] = simulation.ssi[r];
    StringMap<const RiskEstimate*> estimate_of;
    for (const auto& estimate : estimates)
        estimate_of[estimate.task_id] = &estimate;
    // Guards the division against zero iterations.
    const auto n = static_cast<double>(simulation.n_iter > 0 ? simulation.n_iter : 1);
    for (const auto& [key, activity] : schedule.activity_map()) {
        const std::int64_t* count = simulation.crit_counts.find(key);
        // The criticality index is the share of iterations in which the activity was critical: 450
        // of 1000 gives 0.45, reported as ci_pct 45.0.
        const double ci = count != nullptr ? static_cast<double>(*count) / n : 0.0;
        const auto s = ssi.find(key);
        const CpmActivity* solved = solve.activity.find(key);
        const auto e = estimate_of.find(key);
        const RiskEstimate* estimate = e != estimate_of.end() ? e->second : nullptr;
        Doc record = Doc::object();
        record["task_id"] = activity->task_id;
        record["task_code"] = activity->task_code;
        record["name"] = activity->name;
        record["trade"] = activity->trade ? Doc(*activity->trade) : Doc();
        record["trade_source"] = activity->trade_source;
        record["baseline_duration_days"] = round_half_even(activity->remaining_days, 2);
        record["baseline_float"] = solved != nullptr && solved->tf ? Doc(round_half_even(*solved->tf, 3)) : Doc();
        record["status"] = std::string(value_of(activity->status));
        record["ci_pct"] = round_half_even(100.0 * ci, 1);
        record["ssi"] = round_half_even(s != ssi.end() ? s->second : 0.0, 3);
        // An activity with no estimate (one that was not simulated) gets null optimistic, most
        // likely and pessimistic values.
        record["optimistic"] = number_or_null(estimate ? std::optional<double>(estimate->optimistic) : std::nullopt);
        record["most_likely"] = number_or_null(estimate ? std::optional<double>(estimate->most_likely) : std::nullopt);
        record["pessimistic"] = number_or_null(estimate ? std::optional<double>(estimate->pessimistic) : std::nullopt);
        stats.activity_stats.push_back(std::move(record));
    }
    stats.top_by_ci = top_by(stats.activity_stats, "ci_pct");
    stats.top_by_ssi = top_by(stats.activity_stats, "ssi");

    stats.risk_rating = risk_rating_for(stats.risk_exposure_days, negative_float);
    stats.health_flags = health_flags_of(schedule, solve, simulation);
    // The trade shares count only simulated activities, as percentages with one decimal.
    for (const auto& [trade, share] : trade_breakdown_pct(schedule, true))
        stats.trade_breakdown[trade] = share;
    stats.critical_baseline_count = static_cast<std::int64_t>(solve.critical_ids.size());
    stats.constraint_log = solve.constraint_log;
    stats.risk_register = simulation.risk_stats;
    return stats;
}

} // namespace corvalith::risk
