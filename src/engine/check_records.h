#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/dates.h"
#include "common/doc.h"
#include "engine/calendars.h"
#include "engine/parser.h"

// The records every assessment engine hands out (check results and the activity and relationship entries of their
// flagged lists), the ratio rule they share, and the schedule facts several checks ask for.
namespace corvalith::engine {

// Primary constraint codes that override the network logic: mandatory start and mandatory finish.
inline constexpr std::string_view HARD_CONSTRAINTS[] = {"CS_MANDFIN", "CS_MANDSTART"};

// Activities by task_id; when two activities share an id the later one wins.
class ActivityIndex {
public:
    explicit ActivityIndex(const std::vector<Activity>& activities);
    const Activity* find(std::string_view task_id) const;   // null when no activity has the id

private:
    std::unordered_map<std::string_view, const Activity*> _by_id;
};

// Who has links, from the relationships alone: relationships to activities outside the schedule count too.
class LogicLinks {
public:
    explicit LogicLinks(const std::vector<Relationship>& relationships);
    bool has_predecessor(std::string_view task_id) const { return _predecessor_count.count(task_id) != 0; }
    bool has_successor(std::string_view task_id) const { return _predecessors.count(task_id) != 0; }
    // Relationships whose successor is `task_id`, each one counted.
    std::size_t predecessor_count(std::string_view task_id) const;

private:
    std::unordered_map<std::string_view, std::size_t> _predecessor_count;   // by successor id
    std::unordered_set<std::string_view> _predecessors;                     // every pred_task_id
};

// An empty object with room for `keys` keys. An object keeps its keys in a vector whose pairs are copied, values and
// all, whenever it grows; making room first keeps a long flagged list from being copied key after key.
Doc object_with_room(std::size_t keys);

// Text with surrounding blanks removed.
std::string_view trimmed(std::string_view text);

// task_type, blanks trimmed, is "TT_Mile" or "TT_FinMile".
bool is_milestone(const Activity& activity);
// cstr_type is exactly one of HARD_CONSTRAINTS.
bool is_hard_constraint(const Activity& activity);
// Total float present and at most 0 hours.
bool is_critical(const Activity& activity);
// A critical activity that is nobody's predecessor: where a zero-float chain ends.
bool is_finish_activity(const Activity& activity, const LogicLinks& links);
// Lacks a predecessor or a successor; a milestone with exactly one open end (project start or finish) is exempt.
bool lacks_logic(const Activity& activity, const LogicLinks& links);

// Hours as days of the task's calendar, rounded to 1 decimal: a float, or the whole number 0 when the hours are
// absent or 0.
Doc rounded_days(std::optional<double> hours, std::optional<TaskRef> task, const CalendarMap& calendars);

// {id, name, duration, tf_days} of one activity; checks append their own keys after these (`extra_keys` of them).
Doc activity_entry(const Activity& activity, const CalendarMap& calendars, std::size_t extra_keys = 0);

// {pred_id, succ_id, type, lag_days}. An end that no activity of the schedule has shows its raw id; the lag is in
// days of the predecessor's calendar (the default calendar for an unknown predecessor).
Doc relationship_entry(const Relationship& relationship, const ActivityIndex& activities,
                       const CalendarMap& calendars);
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

// `given` laid over `defaults`: given keys win, keys the defaults lack are carried at the end. A null `given` means
// none; anything else that is not a JSON object throws UserError naming `what`.
Doc merge_over(const Doc& defaults, const Doc& given, std::string_view what);

// A threshold as a number (booleans count as 1 and 0). Throws UserError when the value is not a number.
double threshold_number(const Doc& thresholds, std::string_view key);
// A threshold switch: false, 0, null, empty text and empty containers are off, anything else on.
bool threshold_flag(const Doc& thresholds, std::string_view key);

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
CheckFields at_most_share_check(std::string name, std::size_t total, double limit, Doc flagged,
                                std::string description, std::string guidance);

// A check that passes only when nothing is flagged: the count as metric, threshold "0", unit "count".
CheckFields zero_count_check(std::string name, Doc flagged, std::string description, std::string guidance);

}  // namespace corvalith::engine
