/*
 * Builds the key-figures record of one schedule from the parsed reader in a single call to
 * compute_statistics. One pass over the activities finds the earliest early start, the latest
 * early finish, the span of the critical activities and the least float among critical activities
 * that have no successor. The record is then filled from those values, from the first project row,
 * from the counts by type, status and relationship type, from the near-critical list and from the
 * default calendar's name. A single CalendarMap turns float hours into working days for each
 * activity, using that activity's own calendar. Missing dates become the dash text, and figures
 * that cannot be worked out become null.
 */
#include "engine/statistics.h"

#include <algorithm>
#include <cstdint>

#include "common/numbers.h"
#include "common/text.h"
#include "engine/calendars.h"
#include "engine/check_records.h"

namespace corvalith::engine {
namespace {

// Stands in for every missing or empty date, both in the top-level record and in the near-critical
// rows.
const char* const MISSING_DATE = "—";

std::string date_or_dash(const std::optional<DateTime>& value)
{
    return value ? date_text(*value) : MISSING_DATE;
}

// Project dates stay the file's text: their first 10 characters are the date.
std::string date_or_dash(const std::optional<std::string_view>& text)
{
    return text && !text->empty() ? first_chars(*text, 10) : MISSING_DATE;
}

// An absent candidate never replaces the running value, so activities without the date are
// ignored. The first present date seeds the minimum.
void keep_earliest(std::optional<DateTime>& current, const std::optional<DateTime>& candidate)
{
    if (candidate && (!current || *candidate < *current))
        current = candidate;
}

// Mirror of keep_earliest: absent candidates are skipped, and the first present date seeds the
// maximum.
void keep_latest(std::optional<DateTime>& current, const std::optional<DateTime>& candidate)
{
    if (candidate && (!current || *candidate > *current))
        current = candidate;
}

// Null when either end is missing, so an unknown span is not reported as 0. The length is elapsed
// calendar time, not working days; for example, 47 hours between the dates gives 1.
Doc whole_days_between(const std::optional<DateTime>& start, const std::optional<DateTime>& finish)
{
    if (!start || !finish)
        return Doc();
    return (*finish - *start).days(); // elapsed, rounded down
}

// Ids are compared as whole numbers, so "0010" and "10" name the same calendar.
Doc default_calendar_name(const ScheduleReader& reader)
{
    // Only the first project row is read. The name is null when there is no project, when the
    // project's calendar id is empty or not an integer, or when no calendar matches.
    if (reader.projects().empty())
        return Doc();
    std::int64_t wanted = 0;
    const std::string_view project_calendar = reader.projects().front().clndr_id;
    if (project_calendar.empty() || !parse_integer(project_calendar, wanted))
        return Doc();
    // The first calendar whose id parses to the same number wins. Calendars whose ids do not parse
    // are skipped.
    for (const auto& calendar : reader.calendars()) {
        std::int64_t id = 0;
        if (parse_integer(calendar.clndr_id, id) && id == wanted)
            return std::string(calendar.clndr_name);
    }
    return Doc();
}

// Each comparison below adds a bool, so each field grows by 0 or 1 per row.
struct Counts {
    int tasks = 0, milestones = 0, loe = 0;
    int not_started = 0, in_progress = 0, complete = 0;
    int fs = 0, ss = 0, ff = 0, sf = 0;
};

Counts count_types(const ScheduleReader& reader)
{
    Counts counts;
    for (const auto& activity : reader.activities()) {
        // Codes are trimmed so that padded values still match. A missing or unlisted type falls in
        // no group, so tasks plus milestones plus loe can be less than activities_total. Both
        // TT_Mile and TT_FinMile count as milestones.
        const std::string_view type = activity.task_type ? trim_blanks(*activity.task_type) : std::string_view{};
        counts.tasks += type == "TT_Task";
        counts.milestones += type == "TT_Mile" || type == "TT_FinMile";
        counts.loe += type == "TT_LOE";
        const std::string_view status = activity.status_code ? trim_blanks(*activity.status_code) : std::string_view{};
        counts.not_started += status == "TK_NotStart";
        counts.in_progress += status == "TK_Active";
        counts.complete += status == "TK_Complete";
    }
    // Relationships of any other type count in relationships_total but in none of the four type
    // counts.
    for (const auto& relationship : reader.relationships()) {
        const std::string_view type = trim_blanks(relationship.pred_type);
        counts.fs += type == "PR_FS";
        counts.ss += type == "PR_SS";
        counts.ff += type == "PR_FF";
        counts.sf += type == "PR_SF";
    }
    return counts;
}

// The day threshold is turned into hours with each activity's own hours per day. For example, 10
// days at 8 hours per day admits float up to 80 hours. Float of zero or below is excluded, and the
// negated comparisons also drop a NaN float.
Doc near_critical_list(const ScheduleReader& reader, const CalendarMap& calendars, double near_critical_days)
{
    struct Entry {
        double tf_days;
        Doc record;
    };
    std::vector<Entry> entries;
    for (const auto& activity : reader.activities()) {
        const auto& float_hours = activity.total_float_hr_cnt;
        if (!float_hours || !(*float_hours > 0.0) ||
            !(*float_hours <= near_critical_days * calendars.hours_per_day(activity)))
            continue;
        if (activity.status_code == "TK_Complete")
            continue;
        // The rounded value is both shown and used as the sort key, so two floats that round alike
        // keep their schedule order.
        const double tf_days = round_half_even(calendars.to_days(float_hours, activity), 1);
        Doc record = object_with_room(7);
        record["id"] = std::string(activity.task_code);
        record["name"] = std::string(activity.task_name);
        record["duration"] = rounded_days(activity.target_drtn_hr_cnt, activity, calendars);
        record["tf_days"] = tf_days;
        record["early_start"] = date_or_dash(activity.early_start_date);
        record["early_finish"] = date_or_dash(activity.early_end_date);
        record["status"] = std::string(activity.status_code.value_or(std::string_view{}));
        entries.push_back(Entry{tf_days, std::move(record)});
    }
    // stable_sort keeps the reader's activity order among equal floats.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.tf_days < b.tf_days; });
    Doc list = Doc::array();
    for (auto& entry : entries)
        list.push_back(std::move(entry.record));
    return list;
}

} // namespace

Doc compute_statistics(const ScheduleReader& reader, double near_critical_days)
{
    // Built once here and shared with the near-critical list.
    const CalendarMap calendars(reader);
    const LogicLinks links(reader.relationships());
    const auto& activities = reader.activities();

    std::optional<DateTime> first_start, last_finish, critical_start, critical_finish;
    bool any_critical = false;
    std::optional<double> finish_float_days;
    for (const auto& activity : activities) {
        keep_earliest(first_start, activity.early_start_date);
        keep_latest(last_finish, activity.early_end_date);
        if (!is_critical(activity))
            continue;
        any_critical = true;
        keep_earliest(critical_start, activity.early_start_date);
        keep_latest(critical_finish, activity.early_end_date);
        // Finish float is the smallest float, in days, among critical activities without a
        // successor. For example, open ends with 0 and -3 days give -3.
        if (!links.has_successor(activity.task_id)) {
            const double days = calendars.to_days(activity.total_float_hr_cnt, activity);
            if (!finish_float_days || days < *finish_float_days)
                finish_float_days = days;
        }
    }
    if (!critical_start)
        critical_start = first_start; // critical activities without early starts: measure from the project start

    Doc stats = object_with_room(26);
    // Only the first project row is used. Without one, the name is "Unknown" and the project dates
    // are the dash.
    const Project* project = reader.projects().empty() ? nullptr : &reader.projects().front();
    stats["project_name"] = project ? std::string(project->proj_short_name) : std::string("Unknown");
    stats["data_date"] = project ? date_or_dash(project->last_recalc_date) : MISSING_DATE;
    stats["plan_start"] = project ? date_or_dash(project->plan_start_date) : MISSING_DATE;
    // The scheduled end wins over the planned end whenever it is present and not empty.
    if (project && project->scd_end_date && !project->scd_end_date->empty())
        stats["plan_finish"] = date_or_dash(project->scd_end_date);
    else
        stats["plan_finish"] = project ? date_or_dash(project->plan_end_date) : MISSING_DATE;
    stats["proj_start_actual"] = date_or_dash(first_start);
    stats["proj_finish_forecast"] = date_or_dash(last_finish);
    stats["duration_days"] = whole_days_between(first_start, last_finish);
    // Null when no activity is critical, even though critical_start may have fallen back to the
    // project start.
    stats["cp_length_days"] = any_critical ? whole_days_between(critical_start, critical_finish) : Doc();
    stats["cp_finish"] = any_critical ? Doc(date_or_dash(critical_finish)) : Doc();
    stats["total_float_finish"] =
        any_critical && finish_float_days ? Doc(round_half_even(*finish_float_days, 1)) : Doc();

    const Counts counts = count_types(reader);
    stats["activities_total"] = activities.size();
    stats["tasks"] = counts.tasks;
    stats["milestones"] = counts.milestones;
    stats["loe"] = counts.loe;
    stats["not_started"] = counts.not_started;
    stats["in_progress"] = counts.in_progress;
    stats["complete"] = counts.complete;
    // The share is taken over all activities, including those without a status. For example, 3
    // complete out of 8 gives 37.5. An empty schedule gives 0.0 rather than dividing by zero.
    stats["pct_complete"] =
        activities.empty() ? 0.0 : round_half_even(static_cast<double>(counts.complete) / activities.size() * 100.0, 1);
    stats["relationships_total"] = reader.relationships().size();
    stats["fs_count"] = counts.fs;
    stats["ss_count"] = counts.ss;
    stats["ff_count"] = counts.ff;
    stats["sf_count"] = counts.sf;
    stats["near_critical"] = near_critical_list(reader, calendars, near_critical_days);
    stats["near_critical_threshold_days"] = near_critical_days;
    stats["calendar_name"] = default_calendar_name(reader);
    return stats;
}

} // namespace corvalith::engine
