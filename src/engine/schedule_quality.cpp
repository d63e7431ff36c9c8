/*
 * Runs nine Schedule Quality checks over one parsed schedule and scores the result. The
 * constructor merges the given thresholds over SQ_DEFAULTS and builds the calendars, the activity
 * index and the link index once; each check reads these. Each check collects flagged entries and
 * passes them to make_check with its number, 1 to 9 in run's order. Only checks whose passed value
 * is not null count towards the score.
 */
#include "engine/schedule_quality.h"

#include "common/numbers.h"

namespace corvalith::engine {

ScheduleQualityEngine::ScheduleQualityEngine(const ScheduleReader& reader, const Doc& thresholds)
    : _reader(reader), _thresholds(merge_over(SQ_DEFAULTS, thresholds, "Schedule Quality thresholds")),
      _calendars(reader), _index(reader.activities()), _links(reader.relationships())
{
}

Doc ScheduleQualityEngine::run() const
{
    Doc checks = Doc::array();
    checks.push_back(_check_missing_logic());
    checks.push_back(_check_logic_density());
    checks.push_back(_check_critical_share());
    checks.push_back(_check_hard_constraints());
    checks.push_back(_check_negative_float());
    checks.push_back(_check_insufficient_detail());
    checks.push_back(_check_lags());
    checks.push_back(_check_leads());
    checks.push_back(_check_merge_hotspots());

    int passed = 0, scored = 0;
    for (const auto& check : checks) {
        // A check with a null passed value, such as Insufficient Detail without dates, counts
        // neither as passed nor as failed.
        if (check["passed"].is_null())
            continue;
        ++scored;
        if (check["passed"].get<bool>())
            ++passed;
    }
    Doc result = object_with_room(4);
    result["checks"] = std::move(checks);
    // Example: 7 of 9 scored checks passing give 77.777…, which rounds to 77.8. With no scored
    // checks the score is 0.0.
    result["quality_score"] = scored == 0 ? 0.0 : round_half_even(static_cast<double>(passed) / scored * 100.0, 1);
    result["passed"] = passed;
    result["failed"] = scored - passed;
    return result;
}

Doc ScheduleQualityEngine::_check_missing_logic() const
{
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities())
        if (lacks_logic(activity, _links))
            flagged.push_back(activity_entry(activity, _calendars));
    // The share is taken over the activity count.
    return make_check("sq_check", 1,
                      at_most_share_check("Missing Logic", _reader.activities().size(), _number("missing_logic_pct"),
                                          std::move(flagged),
                                          "Activities missing a predecessor or successor. Project start and finish "
                                          "milestones are exempt.",
                                          "Add predecessor/successor links to all flagged activities in P6."));
}

Doc ScheduleQualityEngine::_check_logic_density() const
{
    const double minimum = _number("logic_density_min");
    const double maximum = _number("logic_density_max");
    Doc flagged = Doc::array();
    // The maximum only flags single activities, with a strict test. The minimum only applies to
    // the average.
    for (const auto& activity : _reader.activities())
        if (static_cast<double>(_links.predecessor_count(activity.task_id)) > maximum)
            flagged.push_back(activity_entry(activity, _calendars));

    const std::size_t activities = _reader.activities().size();
    // With no activities the average stays 0. The check then fails whenever the minimum is above
    // 0.
    Doc average = 0;
    double average_value = 0.0;
    if (activities != 0) {
        // Every relationship is counted, including links to activities outside the schedule.
        // Example: 150 relationships over 100 activities give 1.5, which fails a minimum of 2.
        average_value =
            round_half_even(static_cast<double>(_reader.relationships().size()) / static_cast<double>(activities), 2);
        average = average_value;
    }
    const bool passed = average_value >= minimum && flagged.empty();
    return make_check("sq_check", 2,
                      CheckFields{"Logic Density", number_text(average) + " avg preds/activity",
                                  "≥ " + number_text(_thresholds.at("logic_density_min")) + ", flag > " +
                                      number_text(_thresholds.at("logic_density_max")),
                                  "ratio", passed, std::move(flagged),
                                  "Average number of predecessor relationships per activity. Targets ≥ 2; > 4 may "
                                  "indicate redundant logic.",
                                  "Review over-linked activities for redundant predecessors; add links where density "
                                  "is low."});
}

Doc ScheduleQualityEngine::_check_critical_share() const
{
    const double minimum = _number("critical_pct_min");
    const double maximum = _number("critical_pct_max");
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities())
        if (is_critical(activity))
            flagged.push_back(activity_entry(activity, _calendars));
    // Both bounds are inclusive. Example: 12 critical activities out of 100 give 0.12, which
    // passes a range of 0.05 to 0.30.
    const double share = ratio_share(flagged.size(), _reader.activities().size());
    const std::string low = percent_text(minimum), high = percent_text(maximum);
    return make_check("sq_check", 3,
                      CheckFields{"Critical Activity %", ratio_metric(share), low + "%–" + high + "%", "%",
                                  minimum <= share && share <= maximum, std::move(flagged),
                                  "Critical activities should make up " + low + "–" + high +
                                      "% of the schedule. Too few may signal missing logic; too many undermines "
                                      "float management.",
                                  "Review critical path; ensure near-critical paths have realistic float buffers."});
}

Doc ScheduleQualityEngine::_check_hard_constraints() const
{
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities())
        if (is_hard_constraint(activity))
            flagged.push_back(activity_entry(activity, _calendars));
    return make_check("sq_check", 4,
                      at_most_share_check("Hard Constraints", _reader.activities().size(), _number("constraint_pct"),
                                          std::move(flagged), "Mandatory Start/Finish constraints override CPM logic.",
                                          "Replace constraints with proper predecessor/successor logic."));
}

Doc ScheduleQualityEngine::_check_negative_float() const
{
    Doc flagged = Doc::array();
    // The test is strictly below zero, so zero-float activities are not flagged here, unlike in
    // is_critical.
    for (const auto& activity : _reader.activities())
        if (activity.total_float_hr_cnt && *activity.total_float_hr_cnt < 0.0)
            flagged.push_back(activity_entry(activity, _calendars));
    return make_check("sq_check", 5,
                      zero_count_check("Negative Float", std::move(flagged),
                                       "Any activity with negative total float indicates the project is behind "
                                       "schedule.",
                                       "Identify the driving constraint or predecessor chain and resolve the schedule "
                                       "conflict."));
}

Doc ScheduleQualityEngine::_check_insufficient_detail() const
{
    const double fraction = _number("insufficient_detail_pct");
    const std::string percent = percent_text(fraction) + "%";
    std::optional<DateTime> start, finish;
    // The project span runs from the earliest early start to the latest early finish. An activity
    // missing one of these dates still counts for the other.
    for (const auto& activity : _reader.activities()) {
        if (activity.early_start_date && (!start || *activity.early_start_date < *start))
            start = activity.early_start_date;
        if (activity.early_end_date && (!finish || *activity.early_end_date > *finish))
            finish = activity.early_end_date;
    }
    // With either end missing, passed is empty, so run leaves this check out of the score.
    if (!start || !finish)
        return make_check("sq_check", 6,
                          CheckFields{"Insufficient Detail", "N/A", "≤ " + percent, "%", std::nullopt, Doc::array(),
                                      "Cannot compute project duration – missing dates.", ""});

    // Working hours of each activity against a limit in elapsed hours of the whole project.
    const double project_hours = (*finish - *start).total_hours();
    // Example: a span of 1000 elapsed hours and a fraction of 0.1 give a limit of 100 hours. An
    // activity of 120 working hours is then flagged.
    const double limit_hours = project_hours * fraction;
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities()) {
        const auto& hours = activity.target_drtn_hr_cnt;
        // Missing and zero durations are never flagged.
        if (hours && *hours != 0.0 && *hours > limit_hours)
            flagged.push_back(activity_entry(activity, _calendars));
    }
    // The day figures go through the default calendar and serve only the text; the test itself
    // stays in hours.
    const std::string limit_days = shortest(round_half_even(_calendars.to_default_days(limit_hours), 1));
    const std::string project_days = shortest(round_half_even(_calendars.to_default_days(project_hours), 1));
    const double share = ratio_share(flagged.size(), _reader.activities().size());
    return make_check("sq_check", 6,
                      CheckFields{"Insufficient Detail", ratio_metric(share),
                                  "≤ " + percent + " of project (" + limit_days + "d)", "%", share <= fraction,
                                  std::move(flagged),
                                  "Activities that exceed " + percent + " of the project duration (" + limit_days +
                                      "d of " + project_days + "d) are too coarse for reliable tracking.",
                                  "Break oversized activities into smaller work packages of ≤ 44 days."});
}

Doc ScheduleQualityEngine::_check_lags() const
{
    Doc flagged = Doc::array();
    for (const auto& relationship : _reader.relationships())
        if (relationship.lag_hr_cnt && *relationship.lag_hr_cnt > 0.0)
            flagged.push_back(relationship_entry(relationship, _index, _calendars));
    return make_check("sq_check", 7,
                      at_most_share_check("Lags", _reader.relationships().size(), _number("lag_pct"),
                                          std::move(flagged),
                                          "Relationships with positive lag can mask the critical path.",
                                          "Replace lags with explicit activities representing the waiting period."));
}

Doc ScheduleQualityEngine::_check_leads() const
{
    Doc flagged = Doc::array();
    for (const auto& relationship : _reader.relationships())
        if (relationship.lag_hr_cnt && *relationship.lag_hr_cnt < 0.0)
            flagged.push_back(lead_entry(relationship, _index, _calendars));
    return make_check("sq_check", 8,
                      zero_count_check("Leads (Negative Lag)", std::move(flagged),
                                       "Negative lags accelerate successors and may disguise schedule problems.",
                                       "Remove leads; use Start-to-Start relationships to model the correct overlap."));
}

Doc ScheduleQualityEngine::_check_merge_hotspots() const
{
    const double hotspot = _number("merge_hotspot_preds");
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities()) {
        const std::size_t count = _links.predecessor_count(activity.task_id);
        // This test is at-or-above, whereas logic density flags strictly above its maximum.
        if (static_cast<double>(count) >= hotspot) {
            Doc entry = activity_entry(activity, _calendars, 1);
            entry["pred_count"] = count;
            flagged.push_back(std::move(entry));
        }
    }
    // The check passes only when no activity reaches the threshold; its metric is the plain count.
    const std::size_t count = flagged.size();
    return make_check("sq_check", 9,
                      CheckFields{"Merge Hotspots", count, "0 recommended", "count", count == 0, std::move(flagged),
                                  "Activities with ≥ " + number_text(_thresholds.at("merge_hotspot_preds")) +
                                      " predecessors are merge hotspots – high risk of delay from any driving "
                                      "predecessor.",
                                  "Review merge hotspots; confirm that all driving predecessors are necessary and "
                                  "realistic."});
}

} // namespace corvalith::engine
