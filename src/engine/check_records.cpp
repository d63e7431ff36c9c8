/*
 * Builds the JSON records that the check engines hand out: activity and relationship entries for
 * flagged lists, percentage and number texts, and check records laid out in a fixed key order.
 * Hour fields become days of the relevant calendar through CalendarMap and are then rounded half
 * to even to one decimal. at_most_share_check and zero_count_check work out the metric, threshold
 * and pass state, and make_check then places these, together with the check number, into the
 * record.
 */
#include "engine/check_records.h"

#include <cmath>

#include "common/numbers.h"

namespace corvalith::engine {

Doc object_with_room(std::size_t keys)
{
    Doc object = Doc::object();
    object.get_ref<Doc::object_t&>().reserve(keys);
    return object;
}

Doc rounded_days(std::optional<double> hours, std::optional<TaskRef> task, const CalendarMap& calendars)
{
    // Returns the integer 0 rather than 0.0, so absent or zero hours show as a whole number.
    // Otherwise 36 hours on an 8-hour calendar gives 4.5, and 10 hours gives 1.25, which rounds
    // half to even to 1.2.
    if (!hours || *hours == 0.0)
        return 0;
    return round_half_even(calendars.to_days(hours, task), 1);
}

Doc activity_entry(const Activity& activity, const CalendarMap& calendars, std::size_t extra_keys)
{
    // The four keys set here plus the caller's extra keys. The Activity converts to a TaskRef, so
    // duration and float use the activity's own calendar.
    Doc entry = object_with_room(4 + extra_keys);
    entry["id"] = std::string(activity.task_code);
    entry["name"] = std::string(activity.task_name);
    entry["duration"] = rounded_days(activity.target_drtn_hr_cnt, activity, calendars);
    entry["tf_days"] = rounded_days(activity.total_float_hr_cnt, activity, calendars);
    return entry;
}

namespace {

// `pred` is handed back so that the caller can convert the lag with the predecessor's calendar
// without a second lookup. Room is made for 4 keys: these three plus the lag or lead key that the
// caller appends.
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
    // A null activity gives no TaskRef, so CalendarMap converts with its default hours per day.
    if (!activity)
        return std::nullopt;
    return TaskRef(*activity);
}

} // namespace

Doc relationship_entry(const Relationship& relationship, const ActivityIndex& activities, const CalendarMap& calendars)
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
    // The absolute value is taken of every lag, whatever its sign; an absent lag stays absent and
    // reads 0. For example, a lag of -16 hours on an 8-hour predecessor calendar gives lead_days
    // 2.0.
    const std::optional<double> lead_hours =
        relationship.lag_hr_cnt ? std::optional<double>(std::fabs(*relationship.lag_hr_cnt)) : std::nullopt;
    entry["lead_days"] = rounded_days(lead_hours, task_ref(pred), calendars);
    return entry;
}

double ratio_share(std::size_t count, std::size_t total)
{
    // With a total of 0 the share is 0.0, so a check over nothing passes any at-most limit. For
    // example, 3 of 59 is 0.050847..., stored as 0.0508.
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
    // Booleans read "True" and "False". Integers and floats stay apart, so 44.0 does not become
    // "44". Text comes back without quotes, and anything else as its JSON text.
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
    // Each pass takes one lead byte and then skips the continuation bytes (10xxxxxx) that follow
    // it. For "né" with a count of 2, 'n' ends at 1 and the two-byte 'é' ends at 3. A text shorter
    // than `count` comes back whole.
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end; // continuation bytes belong to the same character
    }
    return std::string(text.substr(0, end));
}

Doc make_check(std::string_view key, int number, CheckFields fields)
{
    // Ten keys: `key`, name, metric, threshold, unit, passed, flagged, flagged_count, description
    // and guidance, in that order.
    Doc check = object_with_room(10);
    check[std::string(key)] = number;
    check["name"] = std::move(fields.name);
    check["metric"] = std::move(fields.metric);
    check["threshold"] = std::move(fields.threshold);
    check["unit"] = std::move(fields.unit);
    check["passed"] = fields.passed ? Doc(*fields.passed) : Doc();
    // The count is taken before `flagged` is moved out, since a moved-from Doc cannot be relied on
    // for its size.
    const std::size_t flagged_count = fields.flagged.size();
    check["flagged"] = std::move(fields.flagged);
    check["flagged_count"] = flagged_count;
    check["description"] = std::move(fields.description);
    check["guidance"] = std::move(fields.guidance);
    return check;
}

CheckFields at_most_share_check(std::string name, std::size_t total, double limit, Doc flagged, std::string description,
                                std::string guidance)
{
    // The pass test compares the share rounded to 4 decimals with the limit. For example, 3
    // flagged of 59 with a limit of 0.05 gives 0.0508, which fails, with the metric "5.1%" and the
    // threshold "≤ 5%".
    const double share = ratio_share(flagged.size(), total);
    return CheckFields{std::move(name), ratio_metric(share), at_most_percent(limit), "%",
                       share <= limit,  std::move(flagged),  std::move(description), std::move(guidance)};
}

CheckFields zero_count_check(std::string name, Doc flagged, std::string description, std::string guidance)
{
    // The metric is the count as a number, not as text.
    const std::size_t count = flagged.size();
    return CheckFields{std::move(name),    count, "0", "count", count == 0, std::move(flagged), std::move(description),
                       std::move(guidance)};
}

} // namespace corvalith::engine
