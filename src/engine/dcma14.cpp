/*
 * Scores a schedule against DCMA-style checks. The constructor merges thresholds and weights over
 * their defaults, fixes the data date, and builds the calendar map, activity index and logic links
 * once. run calls the fourteen check methods in order; each returns a record with its "check"
 * number and a "passed" value that is null when the check does not apply. run then sums the
 * weights of the scored checks into a health score. The checks shown collect flagged activities or
 * relationships and compare counts or shares with limits read through _number.
 */
#include "engine/dcma14.h"

#include <cmath>
#include <cstdint>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"

namespace corvalith::engine {
namespace {

// Only these two forms count as a data date; a value with seconds or anything else is passed over.
std::optional<DateTime> read_data_date(std::string_view text)
{
    // The text is trimmed first. The minute form is tried before the date-only form, so
    // "2024-05-01 08:00" keeps its time.
    text = trim_blanks(text);
    auto value = parse_datetime(text, "%Y-%m-%d %H:%M");
    if (!value)
        value = parse_datetime(text, "%Y-%m-%d");
    // A date that p6_year does not accept counts as absent, so that project is passed over.
    if (value && !p6_year(*value))
        return std::nullopt;
    return value;
}

DateTime find_data_date(const ScheduleReader& reader)
{
    // Projects are tried in the reader's order; a later project's date is used only when every
    // earlier one is missing or unreadable.
    for (const auto& project : reader.projects())
        if (project.last_recalc_date)
            if (const auto value = read_data_date(*project.last_recalc_date))
                return *value;
    // Without a readable date, the result depends on the clock at construction.
    return now_local();
}

// true reads as 1.0 and false as 0.0, numbers are taken as they are, and strings are parsed, so
// "2.5" gives 2.5. Null, arrays and objects are unreadable.
std::optional<double> weight_value(const Doc& value)
{
    double weight = 0.0;
    if (value.is_boolean())
        weight = value.get<bool>() ? 1.0 : 0.0;
    else if (value.is_number())
        weight = value.get<double>();
    else if (!value.is_string() || !parse_number(value.get_ref<const std::string&>(), weight))
        return std::nullopt;
    // A negative or non-finite weight would push the score outside 0..100: treat it as unreadable.
    if (!std::isfinite(weight) || weight < 0.0)
        return std::nullopt;
    return weight;
}

std::array<double, DCMA_CHECK_COUNT + 1> merge_weights(const Doc& given)
{
    // Index 0 stays 0 and is never read by run, which looks up weights by check number.
    std::array<double, DCMA_CHECK_COUNT + 1> weights{};
    for (int check = 1; check <= DCMA_CHECK_COUNT; ++check)
        weights[static_cast<std::size_t>(check)] = DCMA_WEIGHTS_DEFAULT.at(std::to_string(check)).get<double>();
    if (given.is_null())
        return weights;
    // The message shows the offending document dumped on one line.
    if (!given.is_object())
        throw UserError("DCMA weights must be a JSON object, not " + dump_json(given, -1));
    for (const auto& [key, value] : given.items()) {
        std::int64_t check = 0;
        const auto weight = weight_value(value);
        // Unreadable entries are skipped without a warning, as in {"x": 1} or {"3": "abc"}. Keys
        // outside 1..14, such as "0" or "15", are also ignored below.
        if (!parse_integer(key, check) || !weight)
            continue;
        if (check >= 1 && check <= DCMA_CHECK_COUNT)
            weights[static_cast<std::size_t>(check)] = *weight;
    }
    return weights;
}

} // namespace

// Members are built in declaration order from the reader argument. A bad thresholds or weights
// document throws here, so no engine exists with unmerged settings.
DCMA14Engine::DCMA14Engine(const ScheduleReader& reader, WarningSink& warnings, const Doc& thresholds,
                           const Doc& weights)
    : _reader(reader), _warnings(&warnings), _thresholds(merge_over(DCMA_DEFAULTS, thresholds, "DCMA thresholds")),
      _weights(merge_weights(weights)), _data_date(find_data_date(reader)), _calendars(reader),
      _index(reader.activities()), _links(reader.relationships())
{
}

Doc DCMA14Engine::run() const
{
    Doc checks = Doc::array();
    checks.push_back(_check_missing_logic());
    checks.push_back(_check_leads());
    checks.push_back(_check_lags());
    checks.push_back(_check_relationship_types());
    checks.push_back(_check_hard_constraints());
    checks.push_back(_check_high_float());
    checks.push_back(_check_negative_float());
    checks.push_back(_check_high_duration());
    checks.push_back(_check_invalid_dates());
    checks.push_back(_check_resource_loading());
    checks.push_back(_check_slippage());
    checks.push_back(_check_critical_path_test());
    checks.push_back(_check_cpli());
    checks.push_back(_check_bei());

    int passed = 0, scored = 0;
    double weighted_pass = 0.0, weighted_total = 0.0;
    for (const auto& check : checks) {
        // A null "passed" marks a check that does not apply; it adds no weight and counts toward
        // na_count.
        if (check["passed"].is_null())
            continue;
        // The weight is found by the record's own check number, not by its position in the array.
        const double weight = _weights[check["check"].get<std::size_t>()];
        ++scored;
        weighted_total += weight;
        if (check["passed"].get<bool>()) {
            ++passed;
            weighted_pass += weight;
        }
    }

    // Room is made for the nine fields set below.
    Doc result = object_with_room(9);
    const auto& projects = _reader.projects();
    result["project_name"] = projects.empty() ? std::string("Unknown") : std::string(projects.front().proj_short_name);
    result["data_date"] = date_text(_data_date);
    result["activity_count"] = _reader.activities().size();
    result["relationship_count"] = _reader.relationships().size();
    result["checks"] = std::move(checks);
    // With weights of 1 and 8 passes out of 10 scored checks, the score is 80.0. When nothing is
    // scored, or all scored weights are zero, the score is 0.0 rather than a division by zero.
    result["health_score"] = weighted_total == 0.0 ? 0.0 : round_half_even(weighted_pass / weighted_total * 100.0, 1);
    result["passed"] = passed;
    result["failed"] = scored - passed;
    result["na_count"] = DCMA_CHECK_COUNT - scored;
    return result;
}

Doc DCMA14Engine::_check_missing_logic() const
{
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities())
        if (lacks_logic(activity, _links))
            flagged.push_back(activity_entry(activity, _calendars));
    // The flagged count is compared as a share of all activities with the logic_pct limit.
    return make_check(
        "check", 1,
        at_most_share_check("Missing Logic", _reader.activities().size(), _number("logic_pct"), std::move(flagged),
                            "Activities must have at least one predecessor AND one successor. Project start and finish "
                            "milestones are exempt.",
                            "Add predecessor/successor relationships in P6 to all flagged activities."));
}

Doc DCMA14Engine::_check_leads() const
{
    Doc flagged = Doc::array();
    for (const auto& relationship : _reader.relationships())
        if (relationship.lag_hr_cnt && *relationship.lag_hr_cnt < 0.0)
            flagged.push_back(relationship_entry(relationship, _index, _calendars));
    return make_check("check", 2,
                      zero_count_check("Leads (Negative Lag)", std::move(flagged),
                                       "Negative lag (leads) artificially accelerates the schedule and hides logic "
                                       "errors.",
                                       "Remove leads; use Start-to-Start or other relationships to model the correct "
                                       "overlap."));
}

Doc DCMA14Engine::_check_lags() const
{
    Doc flagged = Doc::array();
    for (const auto& relationship : _reader.relationships())
        if (relationship.lag_hr_cnt && *relationship.lag_hr_cnt > 0.0)
            flagged.push_back(relationship_entry(relationship, _index, _calendars));
    return make_check("check", 3,
                      at_most_share_check("Lags", _reader.relationships().size(), _number("lag_pct"),
                                          std::move(flagged),
                                          "Excessive lags obscure critical path and can hide float.",
                                          "Replace lags with explicit activities that model the waiting period."));
}

Doc DCMA14Engine::_check_relationship_types() const
{
    Doc flagged = Doc::array();
    std::size_t finish_to_start = 0;
    for (const auto& relationship : _reader.relationships()) {
        // Only the exact text "PR_FS" counts as finish-to-start; every other type, an empty one
        // included, is flagged.
        if (relationship.pred_type == "PR_FS")
            ++finish_to_start;
        else
            flagged.push_back(relationship_entry(relationship, _index, _calendars));
    }
    const double limit = _number("fs_pct");
    const double share = ratio_share(finish_to_start, _reader.relationships().size());
    // The check passes when the share equals the limit exactly, since the test is >=.
    return make_check("check", 4,
                      CheckFields{"Relationship Types (FS %)", ratio_metric(share), at_least_percent(limit), "%",
                                  share >= limit, std::move(flagged),
                                  "At least 90% of relationships should be Finish-to-Start for a well-structured "
                                  "schedule.",
                                  "Review SS, FF, and SF relationships; convert to FS where the logic permits."});
}

Doc DCMA14Engine::_check_hard_constraints() const
{
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities())
        if (is_hard_constraint(activity))
            flagged.push_back(activity_entry(activity, _calendars));
    return make_check(
        "check", 5,
        at_most_share_check("Hard Constraints", _reader.activities().size(), _number("constraint_pct"),
                            std::move(flagged),
                            "Hard constraints override the CPM calculation and can hide float or negative float.",
                            "Remove mandatory constraints and use relationship logic to drive dates instead."));
}

DCMA14Engine::OverLimit DCMA14Engine::_activities_over(const char* exempt_key, const char* days_key,
                                                       std::optional<double> Activity::*hours,
                                                       bool zero_can_exceed) const
{
    const bool exempt = threshold_flag(_thresholds, exempt_key);
    const double limit_days = _number(days_key);
    OverLimit result{Doc::array(), 0};
    for (const auto& activity : _reader.activities()) {
        // With the flag set, milestones are neither counted in the total nor flagged.
        if (exempt && is_milestone(activity))
            continue;
        ++result.total;
        // The limit is the same number of working days on every calendar, so compare in the activity's hours.
        const auto& count = activity.*hours;
        // Days become hours on the activity's own calendar: a 44-day limit on an 8-hour calendar
        // flags anything over 352 hours. A missing count is never flagged, and a zero count only
        // when zero_can_exceed.
        if (count && (zero_can_exceed || *count != 0.0) && *count > limit_days * _calendars.hours_per_day(activity))
            result.flagged.push_back(activity_entry(activity, _calendars));
    }
    // Without the exemption, the total is every activity, as counted in the loop.
    if (!exempt)
        result.total = _reader.activities().size();
    return result;
}

Doc DCMA14Engine::_check_high_float() const
{
    auto [flagged, total] =
        _activities_over("exempt_milestones_high_float", "high_float_days", &Activity::total_float_hr_cnt, true);
    return make_check("check", 6,
                      at_most_share_check("High Float", total, _number("high_float_pct"), std::move(flagged),
                                          "Activities with total float > " +
                                              number_text(_thresholds.at("high_float_days")) +
                                              " days may indicate missing logic or open ends.",
                                          "Check for missing successors or weak driving logic on flagged activities."));
}

Doc DCMA14Engine::_check_negative_float() const
{
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities())
        if (activity.total_float_hr_cnt && *activity.total_float_hr_cnt < 0.0)
            flagged.push_back(activity_entry(activity, _calendars));
    return make_check("check", 7,
                      zero_count_check("Negative Float", std::move(flagged),
                                       "Negative float means the project is behind schedule or has conflicting "
                                       "constraints.",
                                       "Identify the constraint or predecessor chain driving negative float and "
                                       "resolve the conflict."));
}

} // namespace corvalith::engine
