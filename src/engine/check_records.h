#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.h"
#include "common/doc.h"
#include "engine/calendars.h"
#include "engine/parser.h"
#include "engine/schedule_facts.h"

// The records every assessment engine hands out (check results and the activity and relationship entries of their
// flagged lists) and the ratio rule they share.
namespace corvalith::engine {

// An empty object with room for `keys` keys. An object keeps its keys in a vector whose pairs are copied, values and
// all, whenever it grows; making room first keeps a long flagged list from being copied key after key.
Doc object_with_room(std::size_t keys);

// Hours as days of the task's calendar, rounded to 1 decimal: a float, or the whole number 0 when the hours are
// absent or 0.
Doc rounded_days(std::optional<double> hours, std::optional<TaskRef> task, const CalendarMap& calendars);

// {id, name, duration, tf_days} of one activity; checks append their own keys after these (`extra_keys` of them).
Doc activity_entry(const Activity& activity, const CalendarMap& calendars, std::size_t extra_keys = 0);

// {pred_id, succ_id, type, lag_days}. An end that no activity of the schedule has shows its raw id; the lag is in
// days of the predecessor's calendar (the default calendar for an unknown predecessor).
Doc relationship_entry(const Relationship& relationship, const ActivityIndex& activities, const CalendarMap& calendars);
// The same with `lead_days` last: the size of a negative lag, a positive number of days.
Doc lead_entry(const Relationship& relationship, const ActivityIndex& activities, const CalendarMap& calendars);

// count / total rounded to 4 decimals, half to even; 0.0 for a total of 0. Pass tests compare this value.
double ratio_share(std::size_t count, std::size_t total);
// The share as a percentage with one decimal: 0.0508 -> "5.1%".
std::string ratio_metric(double share);
// A fraction as a whole percentage without the sign: 0.05 -> "5".
std::string percent_text(double fraction);
// "≤ 5%" and "≥ 90%".
std::string at_most_percent(double fraction);
std::string at_least_percent(double fraction);

// A number of a thresholds document in its shortest text form: 44 -> "44", 44.0 -> "44.0", 0.95 -> "0.95".
std::string number_text(const Doc& value);

// The date part of a date-time as "YYYY-MM-DD".
std::string date_text(const DateTime& value);
// The first `count` characters of a text (whole UTF-8 characters).
std::string first_chars(std::string_view text, std::size_t count);

// One check record in its fixed key order. `key` is "check" or "sq_check"; `passed` absent means N/A.
struct CheckFields {
    std::string name;
    Doc metric;
    std::string threshold;
    std::string unit;
    std::optional<bool> passed;
    Doc flagged = Doc::array();
    std::string description;
    std::string guidance;
};
Doc make_check(std::string_view key, int number, CheckFields fields);

// A check over a share of `total`: ratio metric, "≤ x%" threshold, unit "%"; passes when the share <= `limit`.
CheckFields at_most_share_check(std::string name, std::size_t total, double limit, Doc flagged, std::string description,
                                std::string guidance);

// A check that passes only when nothing is flagged: the count as metric, threshold "0", unit "count".
CheckFields zero_count_check(std::string name, Doc flagged, std::string description, std::string guidance);

} // namespace corvalith::engine
