#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/string_map.h"
#include "engine/parser.h"

// Hours-per-day by calendar, so that hour counts P6 stores (durations, floats, lags) turn into days of the
// activity's own calendar. No conversion rounds; callers round.
namespace corvalith::engine {

inline constexpr double DEFAULT_HOURS_PER_DAY = 8.0;

// What a conversion needs of a task: its calendar id and its id (either may be empty).
struct TaskRef {
    std::string_view clndr_id, task_id;
    TaskRef(std::string_view clndr, std::string_view id) : clndr_id(clndr), task_id(id) {}
    TaskRef(const Activity& a) : clndr_id(a.clndr_id), task_id(a.task_id) {} // NOLINT: converts on purpose
};

class WarningSink;

// Adds a "parser" warning for every calendar whose day_hr_cnt is given but not above 0 and at most 24 hours; such a
// calendar counts as unknown, so its activities convert with the default hours per day. Item: the calendar's name,
// else its id.
void warn_unusable_calendars(const ScheduleReader& reader, WarningSink& warnings);

class CalendarMap
{
public:
    explicit CalendarMap(const ScheduleReader& reader);

    double default_hpd() const { return _default_hpd; }
    const std::optional<std::string>& default_calendar_id() const { return _default_calendar_id; }

    // Hours per day of the calendar most activities use (ties: the one met first); the default without any.
    double modal_hpd() const;
    double hours_per_day(std::optional<TaskRef> task) const;
    double to_days(std::optional<double> hours, std::optional<TaskRef> task = std::nullopt) const;
    double to_default_days(std::optional<double> hours) const;
    double days_to_hours(std::optional<double> days, std::optional<TaskRef> task = std::nullopt) const;

private:
    StringMap<double> _hours_by_calendar;
    double _default_hpd = DEFAULT_HOURS_PER_DAY;
    std::optional<std::string> _default_calendar_id;
    StringMap<std::string> _calendar_by_activity;
    std::vector<std::string> _activity_calendars_in_order; // for modal_hpd, one entry per activity
};

} // namespace corvalith::engine
