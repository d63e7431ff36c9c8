// Checks 8 to 14 of the DCMA assessment: durations, dates, resources, slippage and the critical path indices.
#include <exception>

#include "common/numbers.h"
#include "engine/dcma14.h"
#include "engine/diagnostics.h"

namespace corvalith::engine {
namespace {

// Takes the entry by value, so each issue gets its own copy of the activity entry. It sets "issue"
// and "date", overwriting any keys of those names that activity_entry already set. The
// invalid-dates check relies on this because one activity can yield several entries.
Doc with_issue(Doc entry, const char* issue, const DateTime& date)
{
    entry["issue"] = issue;
    entry["date"] = date_text(date);
    return entry;
}

} // namespace

// _activities_over returns the flagged entries and the total that the share is measured against.
// It is given the exempt_milestones_high_dur option, the high_dur_days threshold and each
// activity's target_drtn_hr_cnt. at_most_share_check then judges flagged against total using the
// high_dur_pct limit. The description shows the threshold as it is stored in _thresholds, not the
// value read by _number.
Doc DCMA14Engine::_check_high_duration() const
{
    auto [flagged, total] =
        _activities_over("exempt_milestones_high_dur", "high_dur_days", &Activity::target_drtn_hr_cnt, false);
    return make_check("check", 8,
                      at_most_share_check("High Duration", total, _number("high_dur_pct"), std::move(flagged),
                                          "Activities longer than " + number_text(_thresholds.at("high_dur_days")) +
                                              " days are hard to track and may hide progress.",
                                          "Break long activities into measurable work packages of ≤ 44 days each."));
}

// Runs four independent tests, so one activity can add up to four entries. The two forecast tests
// apply only when the matching actual date is absent. All tests compare calendar days: an actual
// start at any hour of the day after the data date is flagged, but a later hour of the data date
// itself is not.
void DCMA14Engine::_add_invalid_date_entries(const Activity& activity, Doc& flagged) const
{
    // Dates only: an early start on the data date itself, at any hour, is not in the past.
    const Date data_day = _data_date.date();
    if (activity.act_start_date && activity.act_start_date->date() > data_day)
        flagged.push_back(with_issue(activity_entry(activity, _calendars, 2), "Actual start after data date",
                                     *activity.act_start_date));
    if (activity.act_end_date && activity.act_end_date->date() > data_day)
        flagged.push_back(with_issue(activity_entry(activity, _calendars, 2), "Actual finish after data date",
                                     *activity.act_end_date));
    // The comparison is strict, so a forecast start falling on the data day itself is not treated
    // as past.
    if (activity.early_start_date && activity.early_start_date->date() < data_day && !activity.act_start_date)
        flagged.push_back(with_issue(activity_entry(activity, _calendars, 2),
                                     "Forecast start in past (no actual recorded)", *activity.early_start_date));
    if (activity.early_end_date && activity.early_end_date->date() < data_day && !activity.act_end_date)
        flagged.push_back(with_issue(activity_entry(activity, _calendars, 2),
                                     "Forecast finish in past (no actual recorded)", *activity.early_end_date));
}

// Collects every invalid-date entry across all activities into one list and hands it to
// zero_count_check. The list is unbounded, so one activity can be counted up to four times.
Doc DCMA14Engine::_check_invalid_dates() const
{
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities()) {
        // One activity that cannot be tested must not end the assessment; what it already added stays.
        try {
            _add_invalid_date_entries(activity, flagged);
        } catch (const std::exception& e) {
            // The warning carries the failure kind and message, with source "dcma14 #9". Its item
            // is the activity's task_code, or "?" when that code is empty.
            _warnings->add("dcma14 #9", "Skipped activity in date check: " + failure_kind(e) + ": " + e.what(),
                           activity.task_code.empty() ? std::string_view("?") : activity.task_code);
        }
    }
    return make_check("check", 9,
                      zero_count_check("Invalid Dates", std::move(flagged),
                                       "Actual dates must not be later than the data date. Forecast dates must not be "
                                       "earlier than the data date for activities with no actual progress.",
                                       "Update progress in P6 (add actual dates/percent complete) or move the data "
                                       "date forward, then reschedule."));
}

// Completed activities, milestones, finish milestones and LOE are skipped by exact code match.
// Without resource_require_nonzero_qty, any assignment counts as loaded. With it, at least one
// assignment must have a target_qty above zero, and a missing quantity counts as 0. For example,
// an activity whose two assignments have quantities 0 and missing is flagged only when the flag is
// set.
Doc DCMA14Engine::_check_resource_loading() const
{
    const bool require_quantity = threshold_flag(_thresholds, "resource_require_nonzero_qty");
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities()) {
        if (activity.status_code == "TK_Complete")
            continue;
        if (activity.task_type == "TT_Mile" || activity.task_type == "TT_FinMile" || activity.task_type == "TT_LOE")
            continue;
        const auto assignments = _reader.assignments(activity.task_id);
        bool loaded = !assignments.empty();
        if (loaded && require_quantity) {
            loaded = false;
            for (const auto& assignment : assignments)
                if (assignment.target_qty.value_or(0.0) > 0.0)
                    loaded = true;
        }
        if (!loaded)
            flagged.push_back(activity_entry(activity, _calendars));
    }
    return make_check("check", 10,
                      zero_count_check("Resource Loading", std::move(flagged),
                                       "All incomplete activities should have at least one resource or cost "
                                       "assignment.",
                                       "Assign resources or cost accounts in P6 to all flagged activities."));
}

// The forecast is early_end_date, falling back to act_end_date. An activity is flagged only when
// it has both a forecast and a target_end_date and the forecast is strictly later. The share is
// measured against all activities, including those that lack either date.
Doc DCMA14Engine::_check_slippage() const
{
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities()) {
        const auto& forecast = activity.early_end_date ? activity.early_end_date : activity.act_end_date;
        const auto& target = activity.target_end_date;
        if (!forecast || !target || !(*forecast > *target))
            continue;
        Doc entry = activity_entry(activity, _calendars, 3);
        entry["target_finish"] = date_text(*target);
        entry["forecast_finish"] = date_text(*forecast);
        // For example, a forecast 36 hours after the target gives 1.
        entry["slip_days"] = (*forecast - *target).days(); // whole days, rounded down
        flagged.push_back(std::move(entry));
    }
    return make_check("check", 11,
                      at_most_share_check("Missed Tasks / Slippage", _reader.activities().size(),
                                          _number("slippage_pct"), std::move(flagged),
                                          "Activities whose forecast finish is later than their baseline target "
                                          "finish.",
                                          "Investigate driving delays and update the baseline or compress the "
                                          "remaining work."));
}

// Here the list holds the activities that is_finish_activity accepts, not failures. The check
// passes when at least one such activity exists, and its metric is the text "PASS" or "FAIL"
// rather than a number.
Doc DCMA14Engine::_check_critical_path_test() const
{
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities())
        if (is_finish_activity(activity, _links))
            flagged.push_back(activity_entry(activity, _calendars));
    const bool passed = !flagged.empty();
    return make_check("check", 12,
                      CheckFields{"Critical Path Test", passed ? "PASS" : "FAIL", "PASS", "status", passed,
                                  std::move(flagged),
                                  "The critical path (zero-float chain) must connect project start to finish.",
                                  "Look for missing finish-milestone logic or disconnected subnetworks."});
}

// Over the critical activities, the earliest early start and the latest early finish give the path
// length in elapsed hours. This is divided by the default calendar's hours per day. The critical
// activity with no successor and the least total float (missing float counts as 0) supplies the
// project float, converted by to_days. Example: 240 hours at 8 hours per day is 30 days; if
// to_days gives 2 days of float, CPLI is 32 / 30 = 1.0667, rounded to 1.067.
Doc DCMA14Engine::_check_cpli() const
{
    const double minimum = _number("cpli_min");
    CheckFields fields{
        "CPLI", "N/A", "≥ " + number_text(_thresholds.at("cpli_min")), "index", std::nullopt, Doc::array(), "", ""};

    std::optional<DateTime> start, finish;
    bool any_critical = false;
    const Activity* finish_activity = nullptr; // the finish activity with the least float, first on ties
    double finish_float = 0.0;
    for (const auto& activity : _reader.activities()) {
        if (!is_critical(activity))
            continue;
        any_critical = true;
        if (activity.early_start_date && (!start || *activity.early_start_date < *start))
            start = activity.early_start_date;
        if (activity.early_end_date && (!finish || *activity.early_end_date > *finish))
            finish = activity.early_end_date;
        if (!_links.has_successor(activity.task_id)) {
            const double float_hours = activity.total_float_hr_cnt.value_or(0.0);
            // The comparison is strict, so on equal float the first such activity met keeps its
            // place.
            if (!finish_activity || float_hours < finish_float) {
                finish_activity = &activity;
                finish_float = float_hours;
            }
        }
    }
    // In both early returns the metric stays "N/A" and passed stays unset, which a reader of the
    // result sees as not computed.
    if (!any_critical) {
        fields.description = "No critical path found (no zero-float activities). CPLI cannot be computed.";
        fields.guidance = "Reschedule the project in P6 (F9) so the critical path is calculated.";
        return make_check("check", 13, std::move(fields));
    }
    if (!start || !finish) {
        fields.description = "Cannot determine critical path length – missing date data.";
        fields.guidance = "Reschedule the project in P6 so dates are populated.";
        return make_check("check", 13, std::move(fields));
    }

    // Elapsed hours (nights and weekends included) over the default calendar's working day.
    const double length_hours = (*finish - *start).total_hours();
    // A zero-length path skips the division. It then reports metric 0, and cpli 0 is still
    // compared against the minimum.
    const double length_days = length_hours == 0.0 ? 0.0 : length_hours / _calendars.default_hpd();
    const double project_float_days = finish_activity ? _calendars.to_days(finish_float, *finish_activity) : 0.0;
    double cpli = 0.0;
    if (length_days > 0.0) {
        cpli = round_half_even((length_days + project_float_days) / length_days, 3);
        fields.metric = cpli;
    } else {
        fields.metric = 0;
    }
    fields.passed = cpli >= minimum;
    fields.description = "CPLI = (Critical Path Length + Project Float) / Critical Path Length. Values < 0.95 indicate "
                         "schedule pressure.";
    fields.guidance = "Compress the schedule or review constraints driving the critical path.";
    return make_check("check", 13, std::move(fields));
}

// completed counts every TK_Complete activity, whatever its target date. planned counts the
// activities whose target finish is at or before the data date, comparing full timestamps rather
// than days as check 9 does. Example: 45 completed against 50 planned gives 0.9.
Doc DCMA14Engine::_check_bei() const
{
    const double minimum = _number("bei_min");
    CheckFields fields{"BEI", "N/A", "≥ " + number_text(_thresholds.at("bei_min")), "index", std::nullopt, Doc::array(),
                       "",    ""};
    std::size_t completed = 0, planned = 0;
    for (const auto& activity : _reader.activities()) {
        if (activity.status_code == "TK_Complete")
            ++completed;
        if (activity.target_end_date && *activity.target_end_date <= _data_date)
            ++planned;
    }
    // With nothing planned the metric stays "N/A" and passed stays unset.
    if (planned == 0) {
        fields.description = "BEI requires a baseline. No activities are planned complete as of the data date.";
        fields.guidance = "Set a baseline in P6 and re-export to enable BEI calculation.";
        return make_check("check", 14, std::move(fields));
    }
    // Work finished ahead of plan counts too, so the index can exceed 1.
    const double bei = round_half_even(static_cast<double>(completed) / static_cast<double>(planned), 3);
    fields.metric = bei;
    fields.passed = bei >= minimum;
    fields.description = "BEI = Activities Completed / Activities Planned Complete as of data date.";
    fields.guidance = "Recover behind-schedule activities; update progress in P6 before re-export.";
    return make_check("check", 14, std::move(fields));
}

} // namespace corvalith::engine
