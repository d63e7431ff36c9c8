/*
 * Builds a daily labour curve and flags its irregularities. collect_labour spreads each RT_Labor
 * assignment's hours over days through a DailySpreader, with one series per resource name held in
 * SeriesNames. build_manpower spreads once everything is collected and only then reads the daily
 * totals. crew_series turns hours into workers using the modal calendar's hours per day, rounded
 * to hundredths. find_issues runs the spike, drop, gap and overload detectors over those rounded
 * crews and turns each Draft into a dated record. Thresholds are MANPOWER_DEFAULTS overlaid with
 * the settings and read once into Limits.
 */
#include "engine/manpower.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/numbers.h"
#include "engine/calendars.h"
#include "engine/daily_curve.h"
#include "engine/diagnostics.h"

namespace corvalith::engine {

namespace {

// A crew of fewer workers than this is never a spike, whatever its neighbours.
constexpr double SPIKE_FLOOR_WORKERS = 3.0;

// The thresholds as numbers. A max_crew of 0 means no cap, and find_issues looks for overloads
// only when it is positive.
struct Limits {
    double spike_ratio = 0.0;
    std::int64_t spike_window = 0;
    double drop_pct = 0.0, min_drop_baseline = 0.0, max_crew = 0.0;
    std::int64_t overload_min_days = 0, gap_min_days = 0;
};

// One issue before it becomes a record; positions count days from the curve's first day.
struct Draft {
    // One of spike, drop, gap, overload or resource_overload; it becomes the record's type.
    std::string type;
    // Points into the resource names, which outlive the drafts; set only for per-resource
    // overloads.
    const std::string* resource = nullptr;
    // Inclusive day positions; a drop is always a single day.
    std::size_t start = 0, end = 0;
    double peak = 0.0;
    // Becomes severity "high"; otherwise the severity is "med".
    bool high = false;
    std::string label;
};

// Manpower thresholds name their group in the message, unlike the shared threshold_number.
double manpower_number(const Doc& thresholds, const char* key)
{
    const Doc& value = thresholds.at(key);
    // A boolean threshold counts as 1 or 0.
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (!value.is_number())
        throw UserError(std::string("Manpower threshold ") + key + " must be a number, not " + dump_json(value, -1));
    return value.get<double>();
}

// The whole part of a count of days (7.9 -> 7), kept within what any curve can hold.
std::int64_t whole_days(const Doc& thresholds, const char* key)
{
    const double value = manpower_number(thresholds, key);
    if (std::isnan(value))
        throw UserError(std::string("Manpower threshold ") + key + " must be a number, not nan");
    // Clamping before trunc keeps the cast to int64 in range. For example, 7.9 gives 7, -3.5 gives
    // -3, and infinity gives 1e12. NaN is rejected first because clamping would not bring it into
    // range.
    return static_cast<std::int64_t>(std::trunc(std::clamp(value, -1e12, 1e12)));
}

Limits read_limits(const Doc& thresholds)
{
    Limits limits;
    limits.spike_ratio = manpower_number(thresholds, "spike_ratio");
    // A window of 0 or 1 becomes 2, so each day has at least two neighbours on either side when
    // the curve is long enough.
    limits.spike_window = std::max<std::int64_t>(2, whole_days(thresholds, "spike_window"));
    limits.drop_pct = manpower_number(thresholds, "drop_pct");
    limits.min_drop_baseline = manpower_number(thresholds, "min_drop_baseline");
    // An empty cap means no cap.
    const Doc& cap = thresholds.at("max_crew");
    // Null or an empty string means no cap. Any other string goes on to manpower_number, which
    // throws.
    const bool no_cap = cap.is_null() || (cap.is_string() && cap.get_ref<const std::string&>().empty());
    limits.max_crew = no_cap ? 0.0 : manpower_number(thresholds, "max_crew");
    // A value of 0 or less lets a run of any length count.
    limits.overload_min_days = whole_days(thresholds, "overload_min_days");
    limits.gap_min_days = whole_days(thresholds, "gap_min_days");
    return limits;
}

double default_hours_per_day(const ScheduleReader& reader)
{
    const double modal = CalendarMap(reader).modal_hpd();
    // A modal value that is zero, negative, NaN or infinite falls back to the default. This also
    // keeps crew_series from dividing by zero.
    return modal > 0.0 && std::isfinite(modal) ? modal : DEFAULT_HOURS_PER_DAY;
}

// Budgeted hours of one labour assignment; 0 when none are given. Throws for a quantity that is written but unusable.
double labour_hours(const Assignment& assignment)
{
    if (assignment.target_qty) {
        // The error shows the raw cell text, not the parsed value.
        if (!std::isfinite(*assignment.target_qty))
            throw UserError("target_qty '" + std::string(assignment.row.value("target_qty")) +
                            "' is not a finite number");
        if (std::fabs(*assignment.target_qty) > MAX_ASSIGNMENT_AMOUNT)
            throw UserError("target_qty '" + std::string(assignment.row.value("target_qty")) + "' is too large");
        return *assignment.target_qty;
    }
    // No parsed value: a blank cell means zero hours, while any other text failed to parse and is
    // an error.
    const std::string_view text = assignment.row.value("target_qty");
    if (text.find_first_not_of(" \t\r\n") != std::string_view::npos)
        throw UserError("target_qty '" + std::string(text) + "' is not a number");
    return 0.0;
}

// Spreads one RT_Labor assignment, or leaves it out when it has no hours or no dates.
void add_labour(const Activity& activity, const Assignment& assignment, SeriesNames& resources, DailySpreader& spreader)
{
    const double hours = labour_hours(assignment);
    // This also drops negative hours.
    if (!(hours > 0.0))
        return;
    // Unnamed labour is pooled in a series called "Labor".
    spread_assignment(activity, assignment, hours, assignment.resource.empty() ? "Labor" : assignment.resource,
                      resources, spreader);
}

// Every RT_Labor assignment of the reader's activities, in order. A failure of the assignment lookup itself is not
// one bad record and ends the run.
void collect_labour(const ScheduleReader& reader, SeriesNames& resources, DailySpreader& spreader,
                    WarningSink& warnings)
{
    for (const auto& activity : reader.activities()) {
        for (const auto& assignment : reader.assignments(activity.task_id)) {
            if (assignment.rsrc_type != "RT_Labor")
                continue;
            // Only failures of a single assignment become warnings, tagged with the task code or,
            // without one, the task id. Errors from reader.assignments lie outside the try and
            // propagate.
            try {
                add_labour(activity, assignment, resources, spreader);
            } catch (const std::exception& e) {
                warnings.add("manpower", "Skipped resource assignment: " + failure_kind(e) + ": " + e.what(),
                             activity.task_code.empty() ? activity.task_id : activity.task_code);
            }
        }
    }
}

// Workers on each day: hours / hours per day, to 2 decimals. The issue checks read these rounded figures.
std::vector<double> crew_series(const std::vector<double>& hours, double hours_per_day)
{
    std::vector<double> crew(hours.size());
    for (std::size_t i = 0; i < hours.size(); ++i)
        crew[i] = round_places(hours[i] / hours_per_day, 2);
    return crew;
}

bool representable_in_cents(const std::vector<double>& crew)
{
    const double largest = crew.empty() ? 0.0 : *std::max_element(crew.begin(), crew.end());
    // The prefix sums in hundredths reach at most largest × 100 × n. Keeping that under 2^62 keeps
    // every int64 sum exact, with headroom.
    return largest * 100.0 * static_cast<double>(crew.size() + 1) < 0x1p62;
}

// For each day, the mean crew of the working days within `window` days on either side (the day itself left out);
// absent where there is none. The crew is already rounded to whole hundredths, so counting in hundredths makes the
// sums exact and the walk linear whatever the window.
std::vector<std::optional<double>> neighbourhood_means(const std::vector<double>& crew, std::int64_t window)
{
    const std::size_t n = crew.size();
    // Capping w at n keeps i + w from overflowing when the window is huge.
    const auto w = static_cast<std::size_t>(std::min<std::int64_t>(window, static_cast<std::int64_t>(n)));
    std::vector<std::optional<double>> means(n);
    if (representable_in_cents(crew)) {
        std::vector<std::int64_t> cents_before(n + 1, 0), working_before(n + 1, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const bool working = crew[i] > 0.0;
            // llround recovers the exact hundredths, so 2.5 becomes 250.
            cents_before[i + 1] = cents_before[i] + (working ? std::llround(crew[i] * 100.0) : 0);
            working_before[i + 1] = working_before[i] + (working ? 1 : 0);
        }
        for (std::size_t i = 0; i < n; ++i) {
            // The neighbourhood [i − w, i + w] is clipped to the ends of the curve.
            const std::size_t lo = i >= w ? i - w : 0, hi = std::min(n - 1, i + w);
            const bool working = crew[i] > 0.0;
            // Day i itself is removed if it was working. For crew [0, 2, 4, 0, 6] with w = 2 and i
            // = 2, the working days 2, 4 and 6 give 1200 cents over 3 days. Removing day i's 400
            // leaves 800 over 2, a mean of 4.00.
            const std::int64_t count = working_before[hi + 1] - working_before[lo] - (working ? 1 : 0);
            const std::int64_t cents =
                cents_before[hi + 1] - cents_before[lo] - (working ? std::llround(crew[i] * 100.0) : 0);
            // Days without labour are not neighbours; when none of the neighbours work, the mean
            // stays absent.
            if (count > 0)
                means[i] = static_cast<double>(cents) / (static_cast<double>(count) * 100.0);
        }
        return means;
    }
    // This fallback costs O(n·w) and uses PreciseSum to limit rounding.
    for (std::size_t i = 0; i < n; ++i) { // crews beyond any real site: plain sums
        const std::size_t lo = i >= w ? i - w : 0, hi = std::min(n - 1, i + w);
        PreciseSum sum;
        std::size_t count = 0;
        for (std::size_t j = lo; j <= hi; ++j)
            if (j != i && crew[j] > 0.0) {
                sum.add(crew[j]);
                ++count;
            }
        if (count > 0)
            means[i] = sum.value() / static_cast<double>(count);
    }
    return means;
}

std::vector<Draft> find_spikes(const std::vector<double>& crew, const Limits& limits)
{
    const auto means = neighbourhood_means(crew, limits.spike_window);
    std::vector<Draft> merged;
    for (std::size_t i = 0; i < crew.size(); ++i) {
        // A day without working neighbours can never be a spike.
        if (!means[i] || !(*means[i] > 0.0))
            continue;
        const double c = crew[i], local = *means[i];
        // Both tests must hold. With spike_ratio 2 and a local mean of 2, a crew of 4 is a spike.
        // A crew of 2.5 beside a local mean of 1 fails the three-worker floor.
        if (!(c >= limits.spike_ratio * local && c >= SPIKE_FLOOR_WORKERS))
            continue;
        const double peak = round_half_even(c, 1);
        // A spike on the day after the current window extends it; the window keeps its first day's label.
        if (!merged.empty() && i <= merged.back().end + 1) {
            merged.back().end = i;
            merged.back().peak = std::max(merged.back().peak, peak);
            continue;
        }
        // High when the crew is at least double the local mean. A merged window keeps this flag
        // from its first day, while its peak is the largest of its days.
        merged.push_back(Draft{"spike", nullptr, i, i, peak, c >= 2.0 * local,
                               "Spike: " + fixed(c, 0) + " workers (" + fixed(c / local, 1) + "x local avg of " +
                                   fixed(local, 0) + ")"});
    }
    return merged;
}

std::vector<Draft> find_drops(const std::vector<double>& crew, const Limits& limits)
{
    std::vector<Draft> drops;
    for (std::size_t i = 1; i < crew.size(); ++i) {
        const double previous = crew[i - 1], current = crew[i];
        // The previous day must reach the baseline. With drop_pct 0.5, a fall from 10 to 4 is a
        // drop (4 < 5) with a share of 0.6, so it is medium rather than high (under 0.75). The
        // record is placed on the lower day, and its peak is that day's crew.
        if (previous < limits.min_drop_baseline || !(current < previous * (1.0 - limits.drop_pct)))
            continue;
        const double share = (previous - current) / previous;
        drops.push_back(Draft{"drop", nullptr, i, i, round_half_even(current, 1), share >= 0.75,
                              "Drop: " + fixed(previous, 0) + " -> " + fixed(current, 0) + " workers (" +
                                  fixed(share * 100.0, 0) + "% down)"});
    }
    return drops;
}

std::vector<Draft> find_gaps(const std::vector<double>& crew, const Limits& limits)
{
    std::vector<Draft> gaps;
    const auto working = [](double c) { return c > 0.0; };
    const auto first = std::find_if(crew.begin(), crew.end(), working);
    // A curve with no labour at all has no gaps.
    if (first == crew.end())
        return gaps;
    // last is the final working day. The loop stops there, so only zero days between the first and
    // last working days form gaps, and leading and trailing idle days never count.
    const auto last = std::find_if(crew.rbegin(), crew.rend(), working).base() - 1;
    for (auto it = first; it < last;) {
        if (*it != 0.0) {
            ++it;
            continue;
        }
        // The run always ends by last, because last itself is a working day.
        const auto run_end = std::find_if(it, last, [](double c) { return c != 0.0; });
        const auto days = static_cast<std::int64_t>(run_end - it);
        // For example, zero crew on positions 3 to 5 gives days = 3, start 3 and end 5. It is high
        // when the gap lasts 7 days or more.
        if (days >= limits.gap_min_days)
            gaps.push_back(
                Draft{"gap", nullptr, static_cast<std::size_t>(it - crew.begin()),
                      static_cast<std::size_t>(run_end - crew.begin()) - 1, 0.0, days >= 7,
                      "Manpower gap: " + std::to_string(days) + " day" + (days == 1 ? "" : "s") + " of zero labor"});
        it = run_end;
    }
    return gaps;
}

// Every run of at least `overload_min_days` days with a crew above the cap. `offset` places values[0] on the curve.
void find_overloads(const std::vector<double>& crew, std::size_t offset, const Limits& limits,
                    const std::string* resource, std::vector<Draft>& out)
{
    const double cap = limits.max_crew;
    for (std::size_t i = 0; i < crew.size();) {
        if (!(crew[i] > cap)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        double largest = crew[i];
        // The run grows while the next day stays over the cap, tracking the largest crew in it.
        while (end + 1 < crew.size() && crew[end + 1] > cap)
            largest = std::max(largest, crew[++end]);
        const auto days = static_cast<std::int64_t>(end - i + 1);
        if (days >= limits.overload_min_days) {
            const double peak = round_half_even(largest, 1);
            const std::string figures =
                fixed(peak, 0) + " workers (cap " + fixed(cap, 0) + ") for " + std::to_string(days) + " days";
            // The total curve yields "overload" and a resource's series "resource_overload". It is
            // high when the peak reaches 1.5 times the cap: with a cap of 10, a peak of 15 is
            // high.
            out.push_back(Draft{resource ? "resource_overload" : "overload", resource, offset + i, offset + end, peak,
                                peak >= 1.5 * cap,
                                resource ? "Resource '" + *resource + "' over capacity: " + figures
                                         : "Over capacity: " + figures});
        }
        // The search resumes after the run, so the runs found never overlap.
        i = end + 1;
    }
}

Doc issue_record(const Draft& draft, Date first_day)
{
    Doc issue = Doc::object();
    issue["type"] = draft.type;
    if (draft.resource)
        issue["resource"] = *draft.resource;
    // Positions count from the spreader's first day; resource positions already include their
    // series offset.
    issue["start"] = first_day.plus_days(static_cast<std::int64_t>(draft.start)).iso();
    issue["end"] = first_day.plus_days(static_cast<std::int64_t>(draft.end)).iso();
    issue["peak"] = draft.peak;
    issue["severity"] = draft.high ? "high" : "med";
    issue["label"] = draft.label;
    return issue;
}

Doc find_issues(const std::vector<double>& crew, const std::vector<std::vector<double>>& resource_crews,
                const DailySpreader& spreader, const std::vector<std::string>& names, const Limits& limits)
{
    std::vector<Draft> drafts = find_spikes(crew, limits);
    // Before sorting, the order is spikes, drops, gaps, total overloads, then resource overloads.
    // The stable sort by start keeps that order among issues starting on the same day.
    for (auto& found : {find_drops(crew, limits), find_gaps(crew, limits)})
        drafts.insert(drafts.end(), found.begin(), found.end());
    if (limits.max_crew > 0.0) {
        find_overloads(crew, 0, limits, nullptr, drafts);
        for (std::size_t r = 0; r < names.size(); ++r)
            find_overloads(resource_crews[r], spreader.series()[r].offset, limits, &names[r], drafts);
    }
    std::stable_sort(drafts.begin(), drafts.end(), [](const Draft& a, const Draft& b) { return a.start < b.start; });
    Doc issues = Doc::array();
    for (const auto& draft : drafts)
        issues.push_back(issue_record(draft, spreader.first_day()));
    return issues;
}

Doc empty_result(Doc thresholds)
{
    Doc result = Doc::object();
    result["days"] = Doc::array();
    result["manpower"] = Doc::array();
    result["labor_hours"] = Doc::array();
    result["by_resource"] = Doc::object();
    result["peak_crew"] = 0.0;
    result["avg_crew"] = 0.0;
    result["total_hours"] = 0.0;
    result["issues"] = Doc::array();
    result["thresholds"] = std::move(thresholds);
    return result;
}

} // namespace

Doc build_manpower(const ScheduleReader& reader, WarningSink& warnings, const Doc& settings)
{
    Doc thresholds = merge_over(MANPOWER_DEFAULTS, settings, "Manpower settings");
    const Limits limits = read_limits(thresholds);
    // Taken from the whole reader's calendars, not from each activity's own calendar.
    const double hours_per_day = default_hours_per_day(reader);

    SeriesNames resources;
    DailySpreader spreader;
    collect_labour(reader, resources, spreader, warnings);
    // No assignment added any hours, so there is nothing to spread or check.
    if (spreader.empty())
        return empty_result(std::move(thresholds));
    spreader.spread(resources.names().size());

    const std::size_t n = spreader.day_count();
    const std::vector<double> crew = crew_series(spreader.total(), hours_per_day);
    PreciseSum total_hours, working_crew;
    std::size_t working_days = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total_hours.add(spreader.total()[i]);
        // The average counts only days with labour, so crew [2, 0, 4] averages 3.0, not 2.0. The
        // peak is taken over every day.
        if (crew[i] != 0.0) {
            working_crew.add(crew[i]);
            ++working_days;
        }
    }
    Doc by_resource = Doc::object();
    std::vector<std::vector<double>> resource_crews;
    for (std::size_t r = 0; r < resources.names().size(); ++r) {
        const auto& series = spreader.series()[r];
        resource_crews.push_back(crew_series(series.values, hours_per_day));
        // Keyed by the name used when spreading, so unnamed labour shows as "Labor".
        by_resource[resources.names()[r]] = number_list(resource_crews.back(), series.offset, n);
    }

    Doc result = Doc::object();
    result["days"] = iso_day_list(spreader.first_day(), n);
    result["manpower"] = number_list(crew, 0, n);
    result["labor_hours"] = rounded_list(spreader.total(), 1, 0, n);
    result["by_resource"] = std::move(by_resource);
    result["peak_crew"] = n ? round_half_even(*std::max_element(crew.begin(), crew.end()), 1) : 0.0;
    result["avg_crew"] =
        working_days ? round_half_even(working_crew.value() / static_cast<double>(working_days), 1) : 0.0;
    // Summed from the unrounded daily hours, not from the rounded crew.
    result["total_hours"] = round_half_even(total_hours.value(), 1);
    // The checks run on the crew rounded to hundredths, matching the published manpower list.
    result["issues"] = find_issues(crew, resource_crews, spreader, resources.names(), limits);
    result["thresholds"] = std::move(thresholds);
    return result;
}

} // namespace corvalith::engine
