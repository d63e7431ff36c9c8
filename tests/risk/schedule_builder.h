/*
 * Assembles small Schedule values in code for the risk tests. The constructor installs one
 * five-day calendar, C1, and makes it the project default. activity() appends activities that all
 * use C1, with durations given in days and mirrored as hours at 8 per day. trade() and
 * constraint() change only the most recently added activity, and link() appends relationships by
 * id. build() returns a copy, so the same builder can keep going after it.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "common/dates.h"
#include "risk/models.h"

// Small schedules for the CPM, simulation and statistics tests, built in code:
//     ScheduleBuilder().data_date(2024, 1, 1).activity("A", 5).activity("B", 3).link("A", "B").build()
namespace corvalith::risk::testing {

// A calendar with the default five-day week and no exceptions.
inline Calendar five_day()
{
    Calendar calendar;
    calendar.clndr_id = "C";
    return calendar;
}

inline DateTime day(int year, int month, int d)
{
    // Callers must pass a real calendar date, since the optional returned by from_ymd is
    // dereferenced directly.
    return DateTime::at_midnight(*Date::from_ymd(year, month, d));
}

class ScheduleBuilder
{
public:
    ScheduleBuilder()
    {
        Calendar calendar;
        calendar.clndr_id = "C1";
        calendar.name = "Standard 5x8";
        calendar.pattern = "5x8";
        // Registers C1 under its own id and makes it the project default.
        _schedule.calendars.set("C1", calendar);
        _schedule.project.default_clndr_id = "C1";
        _schedule.source_format = "xer";
    }

    ScheduleBuilder& data_date(int year, int month, int d)
    {
        _schedule.project.data_date = day(year, month, d);
        return *this;
    }
    ScheduleBuilder& no_dates()
    {
        _schedule.project.data_date.reset();
        _schedule.project.plan_start_date.reset();
        return *this;
    }
    ScheduleBuilder& scheduled_finish(int year, int month, int d)
    {
        _schedule.project.scheduled_finish_date = day(year, month, d);
        return *this;
    }

    ScheduleBuilder& activity(const std::string& id, double remaining_days, TaskStatus status = TaskStatus::NOT_STARTED,
                              TaskType type = TaskType::TASK)
    {
        Activity activity;
        activity.task_id = id;
        activity.task_code = "A-" + id;
        activity.name = "Activity " + id;
        activity.status = status;
        activity.task_type = type;
        activity.duration_days = remaining_days;
        // A completed activity keeps its duration but has no remaining days. Hours follow at 8 per
        // day, so 5 days become 40 hours.
        activity.remaining_days = status == TaskStatus::COMPLETED ? 0.0 : remaining_days;
        activity.target_drtn_hr = remaining_days * 8.0;
        activity.remain_drtn_hr = activity.remaining_days * 8.0;
        activity.clndr_id = "C1";
        _schedule.activities.push_back(std::move(activity));
        return *this;
    }
    // These give zero-day activities; for completed(), the status also forces remaining days to 0.
    ScheduleBuilder& completed(const std::string& id) { return activity(id, 0.0, TaskStatus::COMPLETED); }
    ScheduleBuilder& milestone(const std::string& id)
    {
        return activity(id, 0.0, TaskStatus::NOT_STARTED, TaskType::MILESTONE);
    }
    // Must follow an activity() call, because it edits back() of the activity list; constraint()
    // has the same requirement.
    ScheduleBuilder& trade(const std::string& trade)
    {
        _schedule.activities.back().trade = trade;
        return *this;
    }
    ScheduleBuilder& constraint(ConstraintType type, std::optional<DateTime> date)
    {
        _schedule.activities.back().constraint_type = type;
        _schedule.activities.back().constraint_date = date;
        return *this;
    }

    // Ids are not checked, so a link can name an activity that is never added, as the ghost case
    // in the health-flag test does. Lag hours use 8 per day.
    ScheduleBuilder& link(const std::string& pred, const std::string& succ, RelType type = RelType::FS,
                          double lag_days = 0.0)
    {
        Relationship relationship;
        relationship.pred_id = pred;
        relationship.succ_id = succ;
        relationship.rel_type = type;
        relationship.lag_days = lag_days;
        relationship.lag_hr = lag_days * 8.0;
        _schedule.relationships.push_back(relationship);
        return *this;
    }

    Schedule build() const { return _schedule; }

private:
    Schedule _schedule;
};

} // namespace corvalith::risk::testing
