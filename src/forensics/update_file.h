#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/dates.h"
#include "engine/calendars.h"
#include "engine/parser.h"
#include "forensics/p6_network.h"
#include "forensics/reschedule.h"
#include "forensics/work_calendar.h"
#include "risk/models.h"

// One file of a schedule as the update comparison reads it: activities and relationships found by activity code,
// and the network dated as P6 schedules it (forensics/reschedule.h) from the file's own data date, logic, lags,
// calendars, constraints, progress and scheduling options. Both files of a comparison are dated by the same rules, so
// a movement comes from what the files hold, not from whether each was rescheduled before it was exported; on a file
// P6 scheduled, the dates are those P6 stored.
//
// Instants are minutes (work_calendar.h), each activity on its own calendar and each lag on the calendar the options
// name. Days for people are working days of the file's primary calendar (the one most activities use): movements
// between dates count its working days, and spans of time its hours of work in days of its hours per day.
namespace corvalith::forensics {

inline constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// What sets an activity's early start in the recomputed network.
enum class DrivenBy { DATA_DATE, CONSTRAINT, RELATIONSHIP };

// One activity of a driving path and what drives it; `relationship` indexes the reader's relationships.
struct PathStep {
    std::size_t activity = NONE;
    DrivenBy driven_by = DrivenBy::DATA_DATE;
    std::size_t relationship = NONE;
};

// A relationship into an activity as some file states it, its predecessor an activity of the file it is applied to.
struct LinkRule {
    std::size_t pred = NONE;
    risk::RelType type = risk::RelType::FS;
    double lag_hours = 0.0;
};

// What may set an activity's early start: its relationships in and its constraints.
struct StartRules {
    std::vector<LinkRule> links;
    std::optional<risk::ConstraintType> constraint, second_constraint;
    std::optional<Minute> constraint_date, second_constraint_date;
};

class UpdateFile
{
public:
    explicit UpdateFile(const engine::ScheduleReader& reader);

    const engine::ScheduleReader& reader() const { return _reader; }
    const engine::CalendarMap& calendars() const { return _calendars; }
    const engine::Activity& activity(std::size_t index) const { return _reader.activities()[index]; }
    std::size_t activity_count() const { return _reader.activities().size(); }

    // Index of the activity with this code (the first in file order when a code is given twice); NONE when absent.
    std::size_t find(std::string_view task_code) const;
    // Whether the activity is the first of its code in the file (the one a code stands for).
    bool first_of_code(std::size_t index) const { return _first_of_code[index] == index; }
    // Index of the relationship from one code to the other (the last in file order); NONE when absent.
    std::size_t find_relationship(std::string_view pred_code, std::string_view succ_code) const;
    // The same between the codes of two activities of this file.
    std::size_t find_relationship(std::size_t pred, std::size_t succ) const;
    // Indexes of a relationship's predecessor and successor activities; NONE for an end the file does not hold.
    std::size_t predecessor_of(std::size_t relationship) const;
    std::size_t successor_of(std::size_t relationship) const;
    // The relationships into an activity, in file order.
    std::span<const std::size_t> relationships_into(std::size_t index) const
    {
        return {_into.data() + _into_begin[index], _into.data() + _into_begin[index + 1]};
    }
    // Codes of activities given more than once, each once, in file order.
    const std::vector<std::string_view>& duplicate_codes() const { return _duplicate_codes; }

    // The risk engine's record of an activity: its remaining and planned days, type, status and constraint.
    const risk::Activity& model(std::size_t index) const { return _schedule.activities[index]; }
    // The activity as the scheduler reads it; null when the network does not hold it.
    const NetworkActivity* node(std::size_t index) const
    {
        return _node[index] == NONE ? nullptr : &_net.activities[_node[index]];
    }
    // A relationship's lag in working days of its predecessor's calendar (the default hours without one).
    double lag_days(std::size_t relationship) const { return _lag_days[relationship]; }
    const risk::Calendar& primary_calendar() const { return _primary; }
    // The calendar named `name` (else with that id), as the risk engine reads it; null when the file has none.
    const risk::Calendar* calendar_named(std::string_view name) const;
    // The name a calendar is known by across files: its name, else its id.
    std::string_view calendar_key(std::string_view clndr_id) const;
    const std::optional<DateTime>& data_date() const { return _data_date; }

    // Whether the scheduler dated the activity: in the network and not completed.
    bool scheduled(std::size_t index) const;
    // Early dates of a scheduled activity; for started work the start of what remains, as P6 writes it.
    Minute early_start(std::size_t index) const { return *_rec.activities[_node[index]].early_start; }
    Minute early_finish(std::size_t index) const { return *_rec.activities[_node[index]].early_finish; }
    // The latest early finish and the activity that has it (levels of effort and WBS summaries only when nothing else
    // is scheduled; ties: the last in logic order, so a finish milestone wins over the work it closes); absent and
    // NONE when nothing is scheduled.
    const std::optional<Minute>& finish() const { return _finish; }
    std::size_t finishing_activity() const { return _finishing; }

    // The day of an instant, as P6 writes dates.
    static Date day_of(Minute instant) { return date_time_of(instant).date(); }
    // Signed working days of the primary calendar from one day to the other (0 for the same day).
    std::int64_t workdays_between(Date from, Date to) const;
    // Signed hours of work of the primary calendar between two instants, in days of its hours per day.
    double primary_days(Minute from, Minute to) const;

    // The driving path to the finishing activity, first activity first: from each activity back along the
    // relationship that set its early start, until the data date, a constraint or something else (a level of effort's
    // span, an external date, free float taken up) sets it, or the predecessor is completed work.
    std::vector<PathStep> driving_path() const;

    // The rules that may start an activity as `from` states them for its activity `index`, with the predecessors
    // found by code among this file's activities (those it lacks are left out).
    StartRules rules_of(const UpdateFile& from, std::size_t index) const;
    // The early start a scheduled activity would have under other rules, with its predecessors where they are now:
    // the scheduler's own arithmetic on the activity's calendar and the lag calendar of the options. Completed
    // predecessors and levels of effort drive nothing here; the same rules give the same start.
    Minute start_under(std::size_t index, const StartRules& rules) const;

private:
    // Two activity indexes as one key: hashing two texts per lookup costs more than the rest of the comparison.
    static std::uint64_t pair_key(std::size_t pred, std::size_t succ)
    {
        return (static_cast<std::uint64_t>(pred) << 32) | static_cast<std::uint64_t>(succ);
    }
    void _build_model();
    void _schedule_network();
    Minute _data_date_of(const NetworkActivity& a) const;
    Minute _handed(std::size_t pred, std::size_t succ, risk::RelType type, double lag_hours) const;

    engine::ScheduleReader _reader;
    engine::CalendarMap _calendars;
    std::unordered_map<std::string_view, std::size_t> _by_code;
    std::unordered_map<std::string_view, std::size_t> _by_task_id;
    std::vector<std::size_t> _first_of_code;                  // by activity: the first activity with its code
    std::unordered_map<std::uint64_t, std::size_t> _by_codes; // first activities of the two codes -> relationship
    std::vector<std::string_view> _duplicate_codes;
    std::vector<std::size_t> _pred_of, _succ_of; // by relationship
    std::vector<double> _lag_days;               // by relationship
    std::vector<std::size_t> _into_begin, _into; // relationships by successor, as offsets into `_into`

    risk::Schedule _schedule; // activities aligned with the reader's
    risk::Calendar _primary;
    std::optional<DateTime> _data_date;

    P6Network _net;
    Recomputation _rec;
    std::vector<std::size_t> _node;     // by activity: its index in the network, NONE when absent
    std::vector<std::size_t> _link_rel; // by network link: the relationship it was read from, NONE when unknown
    std::optional<WorkCalendar> _primary_work;
    WorkCalendar _day24;
    Minute _fallback_data_date = 0;
    std::optional<Minute> _finish;
    std::size_t _finishing = NONE;
};

} // namespace corvalith::forensics
