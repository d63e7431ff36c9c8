/*
 * Turns a schedule's cost assignments into a daily cost curve document. Each activity's
 * assignments are read, and each assignment's budgeted cost is checked. It is then handed to
 * spread_assignment, which registers the resource-type series and records a per-day amount in a
 * DailySpreader. After one call to spread with the final series count, a single pass over the
 * daily totals builds the running cumulative list, the peak day and the average over costed days;
 * per-type series are padded to the full day range. A failure on an activity or on one assignment
 * becomes a "cost" warning, and the other entries still count.
 */
#include "engine/cost.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/numbers.h"
#include "engine/daily_curve.h"
#include "engine/diagnostics.h"

namespace corvalith::engine {

namespace {

// "RT_Labor" -> "Labor", "RT_Mat" -> "Mat"; "Other" for an assignment without a type.
std::string type_name(std::string_view rsrc_type)
{
    // An absent resource type is grouped under "Other" rather than under an empty key.
    if (rsrc_type.empty())
        return "Other";
    std::string name(rsrc_type);
    // The search resumes at the erase point, so every "RT_" met while scanning forward is removed,
    // not only a leading one: "RT_Labor" becomes "Labor".
    for (auto at = name.find("RT_"); at != std::string::npos; at = name.find("RT_", at))
        name.erase(at, 3);
    return name;
}

// Throws for a figure that reads as infinite or not-a-number: it would swamp every total it joins.
void require_finite(double value, const Assignment& assignment, const char* column)
{
    // isfinite rejects both infinities and NaN; the message quotes the column's raw text from the
    // row, not the parsed figure.
    if (!std::isfinite(value))
        throw UserError(std::string(column) + " '" + std::string(assignment.row.value(column)) +
                        "' is not a finite number");
}

// Budgeted cost of one assignment: target_cost, else target_qty x cost_per_qty; unreadable figures count as 0. A
// cost too large to add up (1e308) is refused like an infinite one.
double assignment_cost(const Assignment& assignment)
{
    // A missing target_cost reads as 0 and so falls through to the quantity-times-rate figure.
    const double cost = assignment.target_cost.value_or(0.0);
    require_finite(cost, assignment, "target_cost");
    // fabs makes the limit apply both ways, so a target_cost of -2e18 is refused like 2e18.
    if (std::fabs(cost) > MAX_ASSIGNMENT_AMOUNT)
        throw UserError("target_cost '" + std::string(assignment.row.value("target_cost")) + "' is too large");
    // Only a positive target_cost wins. With target_cost 0, target_qty 10 and cost_per_qty 25, the
    // result is 250.
    if (cost > 0.0)
        return cost;
    const double quantity = assignment.target_qty.value_or(0.0), rate = assignment.cost_per_qty.value_or(0.0);
    require_finite(quantity, assignment, "target_qty");
    require_finite(rate, assignment, "cost_per_qty");
    const double product = quantity * rate;
    // Written as a negated <= so that a product that overflows to infinity (1e200 x 1e200) fails
    // the test too.
    if (!(std::fabs(product) <= MAX_ASSIGNMENT_AMOUNT))
        throw UserError("target_qty x cost_per_qty is too large");
    // The product may be zero or negative; add_cost drops such costs.
    return product;
}

// Spreads one assignment's cost, or leaves it out when it has no cost or no dates.
void add_cost(const Activity& activity, const Assignment& assignment, SeriesNames& types, DailySpreader& spreader)
{
    const double cost = assignment_cost(assignment);
    // The negated comparison drops zero and negative costs before any series name is registered.
    if (!(cost > 0.0))
        return;
    spread_assignment(activity, assignment, cost, type_name(assignment.rsrc_type), types, spreader);
}

void warn(WarningSink& warnings, std::string_view what, const std::exception& e, const Activity& activity)
{
    // Warnings are located by task_code, or by task_id when the code is empty.
    warnings.add("cost", std::string(what) + failure_kind(e) + ": " + e.what(),
                 activity.task_code.empty() ? activity.task_id : activity.task_code);
}

} // namespace

Doc build_cost(const ScheduleReader& reader, WarningSink& warnings)
{
    SeriesNames types;
    DailySpreader spreader;
    for (const auto& activity : reader.activities()) {
        std::span<const Assignment> assignments;
        try {
            // Reading an activity's assignments may throw; the whole activity is then skipped and
            // the next one tried.
            assignments = reader.assignments(activity.task_id);
        } catch (const std::exception& e) {
            warn(warnings, "Skipped activity: ", e, activity);
            continue;
        }
        for (const auto& assignment : assignments) {
            try {
                // Each assignment has its own try, so one bad figure or date leaves its siblings
                // in the curve.
                add_cost(activity, assignment, types, spreader);
            } catch (const std::exception& e) {
                warn(warnings, "Skipped cost assignment: ", e, activity);
            }
        }
    }
    // Every registered type gets a series slot, including one whose records all had a finish
    // before their start.
    spreader.spread(types.names().size());

    const std::size_t n = spreader.day_count();
    Doc cumulative = Doc::array();
    cumulative.get_ref<Doc::array_t&>().reserve(n);
    // running sums every day; costed sums only days with a positive total, for the average.
    PreciseSum running, costed;
    std::size_t costed_days = 0;
    double peak = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double cost = spreader.total()[i];
        running.add(cost);
        // The cumulative figure rounds the exact running sum rather than adding rounded daily
        // figures, so the rounding does not drift over long curves.
        cumulative.get_ref<Doc::array_t&>().emplace_back(round_places(running.value(), 2));
        peak = i == 0 ? cost : std::max(peak, cost);
        if (cost > 0.0) {
            costed.add(cost);
            ++costed_days;
        }
    }
    Doc by_type = Doc::object();
    for (std::size_t t = 0; t < types.names().size(); ++t) {
        const auto& series = spreader.series()[t];
        by_type[types.names()[t]] = rounded_list(series.values, 2, series.offset, n);
    }

    Doc result = Doc::object();
    result["days"] = iso_day_list(spreader.first_day(), n);
    result["daily_cost"] = rounded_list(spreader.total(), 2, 0, n);
    result["cumulative"] = std::move(cumulative);
    result["by_type"] = std::move(by_type);
    result["total_cost"] = round_half_even(running.value(), 2);
    result["peak_daily"] = round_half_even(peak, 2);
    // The average is taken over costed days only: 300 spread over 3 costed days out of 10 gives
    // 100. With no costed day, the result is 0.0 rather than a division by zero.
    result["avg_daily"] = costed_days ? round_half_even(costed.value() / static_cast<double>(costed_days), 2) : 0.0;
    return result;
}

} // namespace corvalith::engine
