/*
 * Turns the hour counts of a schedule into days of each activity's own calendar, and back. The
 * constructor reads the reader's calendars and activities once into three members: usable hours by
 * calendar id, the calendar id of each activity, and the activity calendars in their order. The
 * conversions only read these members. A calendar whose hours per day are unusable is never
 * stored, so every lookup of it falls back to the default hours per day, and
 * warn_unusable_calendars reports those calendars. The default comes from the first calendar
 * flagged as default, else the first calendar, else 8 hours.
 */
#include "engine/calendars.h"

#include <algorithm>
#include <cctype>

#include "engine/diagnostics.h"
#include "xer/cells.h"

namespace corvalith::engine {
namespace {

// Only a single "Y" or "y" counts as the default flag; "YES" or " Y" do not.
bool is_default_flag(std::string_view flag)
{
    return flag.size() == 1 && std::toupper(static_cast<unsigned char>(flag[0])) == 'Y';
}

// 0 for a calendar whose hours per day cannot be used: missing, unreadable, not above 0 or above 24 (1e20 hours a day
// would make every duration vanish).
double calendar_hours(const Calendar& calendar)
{
    // A return of 0 stands for unusable hours, which is why every caller tests for hours > 0
    // before storing a value.
    return xer::day_hours_cell(calendar.day_hr_cnt).value_or(0.0);
}

} // namespace

void warn_unusable_calendars(const ScheduleReader& reader, WarningSink& warnings)
{
    for (const auto& calendar : reader.calendars())
        if (xer::unusable_day_hours(calendar.day_hr_cnt))
            warnings.add("parser",
                         "Calendar hours per day \"" + std::string(calendar.day_hr_cnt) +
                             "\" lie outside (0, 24]; its activities use the default hours per day",
                         calendar.clndr_name.empty() ? calendar.clndr_id : calendar.clndr_name);
}

CalendarMap::CalendarMap(const ScheduleReader& reader)
{
    const auto& calendars = reader.calendars();
    for (const auto& calendar : calendars) {
        const double hours = calendar_hours(calendar);
        // A calendar with an empty id or unusable hours is left out of the map. Two calendars with
        // the same id keep the later one's hours.
        if (!calendar.clndr_id.empty() && hours > 0.0)
            _hours_by_calendar[std::string(calendar.clndr_id)] = hours;
    }
    // The chosen calendar's id is kept even when its hours are unusable; in that case the default
    // stays at DEFAULT_HOURS_PER_DAY.
    const Calendar* chosen = nullptr;
    for (const auto& calendar : calendars)
        if (is_default_flag(calendar.default_flag)) {
            chosen = &calendar;
            break;
        }
    if (!chosen && !calendars.empty())
        chosen = &calendars.front();
    if (chosen) {
        if (!chosen->clndr_id.empty())
            _default_calendar_id = std::string(chosen->clndr_id);
        const double hours = calendar_hours(*chosen);
        if (hours > 0.0)
            _default_hpd = hours;
    }
    // Activities without a task id or a calendar id are skipped. A repeated task id keeps the
    // later calendar in the map, but both entries are counted by modal_hpd.
    for (const auto& activity : reader.activities()) {
        if (activity.task_id.empty() || activity.clndr_id.empty())
            continue;
        _calendar_by_activity[std::string(activity.task_id)] = std::string(activity.clndr_id);
        _activity_calendars_in_order.emplace_back(activity.clndr_id);
    }
}

double CalendarMap::modal_hpd() const
{
    if (_activity_calendars_in_order.empty())
        return _default_hpd;
    // The string_view keys point into _activity_calendars_in_order, which lives as long as this
    // object.
    std::unordered_map<std::string_view, std::size_t> counts;
    std::vector<std::string_view> first_seen;
    for (const auto& id : _activity_calendars_in_order)
        if (counts[id]++ == 0)
            first_seen.push_back(id);
    // Sorting by count in descending order, with a stable sort, keeps ties in first-seen order.
    // For activity calendars A, B, A, C, B the counts are A 2, B 2 and C 1, so A is tried first,
    // then B, then C. A calendar without usable hours is passed over for the next one.
    std::stable_sort(first_seen.begin(), first_seen.end(),
                     [&](std::string_view a, std::string_view b) { return counts[a] > counts[b]; });
    for (const auto& id : first_seen) {
        const auto it = _hours_by_calendar.find(id);
        if (it != _hours_by_calendar.end())
            return it->second;
    }
    return _default_hpd;
}

double CalendarMap::hours_per_day(std::optional<TaskRef> task) const
{
    if (!task)
        return _default_hpd;
    // The task's own calendar id wins. Only an empty id falls back to the calendar recorded for
    // its task id. A non-empty but unknown id goes straight to the default and does not consult
    // the activity map.
    std::string_view id = task->clndr_id;
    if (id.empty()) {
        const auto recorded = _calendar_by_activity.find(task->task_id);
        if (recorded == _calendar_by_activity.end())
            return _default_hpd;
        id = recorded->second;
    }
    const auto it = _hours_by_calendar.find(id);
    return it == _hours_by_calendar.end() ? _default_hpd : it->second;
}

double CalendarMap::to_days(std::optional<double> hours, std::optional<TaskRef> task) const
{
    // Absent or zero hours give 0 without any lookup. The divisor is never 0, because stored hours
    // and the default are above 0. For example, 40 hours on a 10-hour calendar gives 4.0 days, and
    // negative hours (such as lags) stay negative.
    if (!hours || *hours == 0.0)
        return 0.0;
    return *hours / hours_per_day(task);
}

double CalendarMap::to_default_days(std::optional<double> hours) const
{
    // Ignores every calendar: with the default of 8, 12 hours gives 1.5 days.
    if (!hours || *hours == 0.0)
        return 0.0;
    return *hours / _default_hpd;
}

double CalendarMap::days_to_hours(std::optional<double> days, std::optional<TaskRef> task) const
{
    // The inverse of to_days: 2.5 days on an 8-hour calendar gives 20 hours.
    if (!days || *days == 0.0)
        return 0.0;
    return *days * hours_per_day(task);
}

} // namespace corvalith::engine
