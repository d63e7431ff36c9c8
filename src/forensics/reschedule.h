#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "forensics/p6_network.h"

// Schedules a network the way P6 does, to the minute: every activity on its own work calendar, lags on the
// calendar the project's options name, started work from the data date (after its unfinished predecessors when
// logic is retained), completed work at its actual dates, P6's constraint kinds, levels of effort spanning their
// neighbours, as-late-as-possible work pushed into its free float, and total float as the project measures it.
namespace corvalith::forensics {

// What set an early start, or a late finish.
enum class Driver {
    DATA_DATE,      // early start: nothing later than the data date (or the resume date)
    LINK,           // a relationship (the link index is given)
    CONSTRAINT,     // one of the activity's constraints
    EXTERNAL,       // the external date of a predecessor or successor outside the file
    PROJECT_FINISH, // late finish of an open end: the latest early finish of its project
    MUST_FINISH_BY, // late finish of an open end: the project's "must finish by" date
    OPEN_END,       // late finish of an open end made critical by the project's options
    SPAN,           // a level of effort spanning its neighbours
    FREE_FLOAT,     // an as-late-as-possible activity pushed to its successors
};

// The recomputed values of one activity; all absent for completed work. Instants are minutes (work_calendar.h).
struct Recomputed {
    std::optional<Minute> early_start, early_finish, late_start, late_finish;
    std::optional<double> total_float_hours;
    Driver early_driver = Driver::DATA_DATE;
    Driver late_driver = Driver::PROJECT_FINISH;
    std::optional<std::uint32_t> early_link; // the driving relationship, when a relationship drove
    std::optional<std::uint32_t> late_link;
};

struct Recomputation {
    std::vector<Recomputed> activities;      // aligned with the network's activities
    std::vector<std::uint32_t> order;        // activity indexes, predecessors first
    std::vector<std::uint32_t> broken_links; // links left out to break loops, which P6 would refuse to schedule
};

// Total float in hours of recomputed dates on the activity's calendar, measured as `type` says: late finish minus
// early finish, late start minus early start, or the smaller of the two. Absent for completed work.
std::optional<double> total_float_hours(const Recomputed& dates, const WorkCalendar& calendar, FloatType type);

// Recomputes every activity's dates and float from the network's own logic, durations, calendars, constraints,
// progress and options (`options`, when given, stand for every project's own). Never fails; loops are broken (and
// their links listed) so the rest still schedules. Reads the network only: several may run at once on one network.
Recomputation reschedule(const P6Network& network, const SchedulingOptions* options = nullptr);

// The calendar a link's lag is counted on under the lag calendar option `rule`, as an index into the network's
// calendars; absent for the 24-hour calendar.
std::optional<std::uint32_t> lag_calendar_index(const P6Network& network, const NetworkLink& link, LagCalendar rule);

// The same calendar itself; `twenty_four_hour` stands for the 24-hour calendar.
const WorkCalendar& lag_calendar(const P6Network& network, const NetworkLink& link, LagCalendar rule,
                                 const WorkCalendar& twenty_four_hour);

// Seven days of 24 hours: the calendar of elapsed time.
WorkCalendar twenty_four_hour_calendar();

} // namespace corvalith::forensics
