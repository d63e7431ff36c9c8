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
#include "risk/models.h"
#include "risk/network_passes.h"

// One file of a schedule as the update comparison reads it: activities and relationships found by activity code,
// and the network recomputed by the risk engine's forward pass from the file's own data date. Both files of a
// comparison are dated by the same rules, so a movement comes from what the files hold (durations, logic,
// constraints, calendars, progress), not from whether or how each was scheduled before it was exported.
//
// Offsets are working days from the data date (offset 0), as in the risk engine: durations in days of each
// activity's own calendar, lags in days of the predecessor's calendar, and the file's primary calendar (the one most
// activities use) turning offsets and constraint dates into dates. An activity working over offsets [0, 5) has its
// first working day on the data date's day and its last on the 4th working day after it. Levels of effort and WBS
// summaries, which P6 stretches over the work around them, take no time here and drive nothing. A remaining
// duration of 0 is what remains, even for started work with a planned duration.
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
    // A relationship's lag in working days of its predecessor's calendar (the default hours without one).
    double lag_days(std::size_t relationship) const { return _lag_days[relationship]; }
    const risk::Calendar& primary_calendar() const { return _primary; }
    // The calendar named `name` (else with that id), as the risk engine reads it; null when the file has none.
    const risk::Calendar* calendar_named(std::string_view name) const;
    // The name a calendar is known by across files: its name, else its id.
    std::string_view calendar_key(std::string_view clndr_id) const;
    const std::optional<DateTime>& data_date() const { return _data_date; }

    // Whether the recomputation placed the activity: in the network and not completed.
    bool scheduled(std::size_t index) const;
    double early_start(std::size_t index) const;
    double early_finish(std::size_t index) const;
    // The latest early finish (0 when nothing is left to do) and the activity that has it (the last in logic order
    // among ties, so a finish milestone wins over the work it closes); NONE when nothing is scheduled.
    double finish_offset() const { return _finish; }
    std::size_t finishing_activity() const { return _finishing; }

    // The day of an offset: start offsets on the day they begin, finish offsets on the last day worked before them.
    // Absent without a data date.
    std::optional<Date> start_day(double offset) const;
    std::optional<Date> finish_day(double offset) const;
    // Signed working days of the primary calendar from one day to the other (0 for the same day).
    std::int64_t workdays_between(Date from, Date to) const;

    // The driving path to the finishing activity, first activity first: from each activity back along the
    // relationship that sets its early start (ties: the first in file order), until the data date or a constraint
    // sets it, or the predecessor is completed work.
    std::vector<PathStep> driving_path() const;

    // The early start of a scheduled activity when one relationship (NONE: none) and, with `skip_constraint`, its
    // constraint are left out: the latest of the data date and what the rest impose.
    double start_without(std::size_t index, std::size_t skip_relationship, bool skip_constraint) const;
    // The early start a relationship of this kind and lag from a scheduled predecessor imposes on an activity.
    double start_by_link(std::size_t pred, std::size_t succ, risk::RelType type, double lag_days) const;
    // The early start a constraint imposes on an activity, for the kinds that act forward; absent for the others and
    // without a data date.
    std::optional<double> start_by_constraint(std::size_t index, risk::ConstraintType type, const DateTime& date) const;

private:
    // Two activity indexes as one key: hashing two texts per lookup costs more than the rest of the comparison.
    static std::uint64_t pair_key(std::size_t pred, std::size_t succ)
    {
        return (static_cast<std::uint64_t>(pred) << 32) | static_cast<std::uint64_t>(succ);
    }
    void _build_model();
    void _recompute();
    double _duration(std::size_t position) const { return _durations[position]; }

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

    risk::passes::PassNetwork _net;
    std::vector<std::size_t> _position;       // activity -> position in the pass network, NONE when left out
    std::vector<std::size_t> _activity_at;    // position -> activity
    std::vector<std::size_t> _link_at;        // pass network predecessor entry -> relationship
    std::vector<double> _durations, _es, _ef; // by position
    double _finish = 0.0;
    std::size_t _finishing = NONE;
};

} // namespace corvalith::forensics
