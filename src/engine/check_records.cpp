#include "engine/check_records.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/files.h"
#include "common/numbers.h"

namespace corvalith::engine {

ActivityIndex::ActivityIndex(const std::vector<Activity>& activities)
{
    _by_id.reserve(activities.size());
    for (const auto& activity : activities)
        _by_id[activity.task_id] = &activity;
}

const Activity* ActivityIndex::find(std::string_view task_id) const
{
    const auto it = _by_id.find(task_id);
    return it == _by_id.end() ? nullptr : it->second;
}

LogicLinks::LogicLinks(const std::vector<Relationship>& relationships)
{
    _predecessor_count.reserve(relationships.size());
    _predecessors.reserve(relationships.size());
    for (const auto& relationship : relationships) {
        ++_predecessor_count[relationship.task_id];
        _predecessors.insert(relationship.pred_task_id);
    }
}

std::size_t LogicLinks::predecessor_count(std::string_view task_id) const
{
    const auto it = _predecessor_count.find(task_id);
    return it == _predecessor_count.end() ? 0 : it->second;
}

Doc object_with_room(std::size_t keys)
{
    Doc object = Doc::object();
    object.get_ref<Doc::object_t&>().reserve(keys);
    return object;
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool is_milestone(const Activity& activity)
{
    if (!activity.task_type)
        return false;
    const std::string_view type = trimmed(*activity.task_type);
    return type == "TT_Mile" || type == "TT_FinMile";
}

bool is_hard_constraint(const Activity& activity)
{
    return activity.cstr_type &&
           std::find(std::begin(HARD_CONSTRAINTS), std::end(HARD_CONSTRAINTS), *activity.cstr_type) !=
               std::end(HARD_CONSTRAINTS);
}

bool is_critical(const Activity& activity)
{
    return activity.total_float_hr_cnt && *activity.total_float_hr_cnt <= 0.0;
}

bool is_finish_activity(const Activity& activity, const LogicLinks& links)
{
    return is_critical(activity) && !links.has_successor(activity.task_id);
}

bool lacks_logic(const Activity& activity, const LogicLinks& links)
{
    const bool has_pred = links.has_predecessor(activity.task_id);
    const bool has_succ = links.has_successor(activity.task_id);
    if (has_pred && has_succ)
        return false;
    // A start milestone opens the network and a finish milestone closes it; either type may do both jobs.
    if (is_milestone(activity) && has_pred != has_succ)
        return false;
    return true;
}

Doc rounded_days(std::optional<double> hours, std::optional<TaskRef> task, const CalendarMap& calendars)
{
    if (!hours || *hours == 0.0)
        return 0;
    return round_half_even(calendars.to_days(hours, task), 1);
}

Doc activity_entry(const Activity& activity, const CalendarMap& calendars, std::size_t extra_keys)
{
    Doc entry = object_with_room(4 + extra_keys);
    entry["id"] = std::string(activity.task_code);
    entry["name"] = std::string(activity.task_name);
    entry["duration"] = rounded_days(activity.target_drtn_hr_cnt, activity, calendars);
    entry["tf_days"] = rounded_days(activity.total_float_hr_cnt, activity, calendars);
    return entry;
}

namespace {

Doc relationship_ends(const Relationship& relationship, const ActivityIndex& activities, const Activity*& pred)
{
    pred = activities.find(relationship.pred_task_id);
    const Activity* succ = activities.find(relationship.task_id);
    Doc entry = object_with_room(4);
    entry["pred_id"] = std::string(pred ? pred->task_code : relationship.pred_task_id);
    entry["succ_id"] = std::string(succ ? succ->task_code : relationship.task_id);
    entry["type"] = std::string(relationship.pred_type);
    return entry;
}

std::optional<TaskRef> task_ref(const Activity* activity)
{
    if (!activity)
        return std::nullopt;
    return TaskRef(*activity);
}

}  // namespace

Doc relationship_entry(const Relationship& relationship, const ActivityIndex& activities,
                       const CalendarMap& calendars)
{
    const Activity* pred = nullptr;
    Doc entry = relationship_ends(relationship, activities, pred);
    entry["lag_days"] = rounded_days(relationship.lag_hr_cnt, task_ref(pred), calendars);
    return entry;
}

Doc lead_entry(const Relationship& relationship, const ActivityIndex& activities, const CalendarMap& calendars)
{
    const Activity* pred = nullptr;
    Doc entry = relationship_ends(relationship, activities, pred);
    const std::optional<double> lead_hours =
        relationship.lag_hr_cnt ? std::optional<double>(std::fabs(*relationship.lag_hr_cnt)) : std::nullopt;
    entry["lead_days"] = rounded_days(lead_hours, task_ref(pred), calendars);
    return entry;
}

double ratio_share(std::size_t count, std::size_t total)
{
    if (total == 0)
        return 0.0;
    return round_half_even(static_cast<double>(count) / static_cast<double>(total), 4);
}

std::string ratio_metric(double share)
{
    return fixed(share * 100.0, 1) + "%";
}

std::string percent_text(double fraction)
{
    return fixed(fraction * 100.0, 0);
}

std::string at_most_percent(double fraction)
{
    return "≤ " + percent_text(fraction) + "%";
}

std::string at_least_percent(double fraction)
{
    return "≥ " + percent_text(fraction) + "%";
}

std::string number_text(const Doc& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? "True" : "False";
    if (value.is_number_integer())
        return dump_json(value);
    if (value.is_number_float())
        return shortest(value.get<double>());
    if (value.is_string())
        return value.get<std::string>();
    return dump_json(value, -1);
}

std::string date_text(const DateTime& value)
{
    return value.date().iso();
}

std::string first_chars(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;   // continuation bytes belong to the same character
    }
    return std::string(text.substr(0, end));
}

Doc merge_over(const Doc& defaults, const Doc& given, std::string_view what)
{
    Doc merged = defaults;
    if (given.is_null())
        return merged;
    if (!given.is_object())
        throw UserError(std::string(what) + " must be a JSON object, not " + dump_json(given, -1));
    for (const auto& [key, value] : given.items())
        merged[key] = value;
    return merged;
}

double threshold_number(const Doc& thresholds, std::string_view key)
{
    const auto it = thresholds.find(key);
    if (it != thresholds.end()) {
        if (it->is_boolean())
            return it->get<bool>() ? 1.0 : 0.0;
        if (it->is_number())
            return it->get<double>();
    }
    throw UserError("Threshold " + std::string(key) + " must be a number, not " +
                    (it == thresholds.end() ? std::string("missing") : dump_json(*it, -1)));
}

bool threshold_flag(const Doc& thresholds, std::string_view key)
{
    const auto it = thresholds.find(key);
    if (it == thresholds.end() || it->is_null())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0.0;
    return !it->empty();   // text, list or object: on unless empty
}

Doc make_check(std::string_view key, int number, CheckFields fields)
{
    Doc check = object_with_room(10);
    check[std::string(key)] = number;
    check["name"] = std::move(fields.name);
    check["metric"] = std::move(fields.metric);
    check["threshold"] = std::move(fields.threshold);
    check["unit"] = std::move(fields.unit);
    check["passed"] = fields.passed ? Doc(*fields.passed) : Doc();
    const std::size_t flagged_count = fields.flagged.size();
    check["flagged"] = std::move(fields.flagged);
    check["flagged_count"] = flagged_count;
    check["description"] = std::move(fields.description);
    check["guidance"] = std::move(fields.guidance);
    return check;
}

CheckFields at_most_share_check(std::string name, std::size_t total, double limit, Doc flagged,
                                std::string description, std::string guidance)
{
    const double share = ratio_share(flagged.size(), total);
    return CheckFields{std::move(name),        ratio_metric(share), at_most_percent(limit), "%", share <= limit,
                       std::move(flagged),     std::move(description), std::move(guidance)};
}

CheckFields zero_count_check(std::string name, Doc flagged, std::string description, std::string guidance)
{
    const std::size_t count = flagged.size();
    return CheckFields{std::move(name), count,    "0",  "count", count == 0, std::move(flagged),
                       std::move(description),     std::move(guidance)};
}

}  // namespace corvalith::engine
