#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "risk/models.h"
#include "xer/projects.h"

// Builds the risk engine's `Schedule` from a P6 XER export: calendars with their week patterns and exception
// dates, activities with every duration and float converted from hours to working days of the activity's own
// calendar, activity codes, resource names, relationships (lags in working days of the successor) and warnings.
namespace corvalith::risk {

// Reads XER bytes (UTF-8, Windows-1252 or ISO-8859-1; a byte-order mark is dropped) into a schedule with
// `source_format` "xer". Never fails on content: missing tables, columns and values fall back to defaults and
// warnings. `filename` is not used. The project header comes from the project that owns the most activities (ties:
// file order), or from the project `options` choose, whose activities and the relationships between them are then
// the only ones read; a chosen name the file does not hold throws UserError listing its projects. Warnings tell of
// tables given twice, a missing "%E" line, several projects and calendar hours per day outside (0, 24] (8 is used).
Schedule parse_xer(std::string data, std::string_view filename = {}, const xer::ReadOptions& options = {});

// The same for a file handed to the risk engine as an XER export: throws UserError "{filename} is not an XER export
// (...)" when the bytes hold neither an ERMHDR header line nor a TASK or PROJECT table.
Schedule parse_xer_export(std::string data, std::string_view filename, const xer::ReadOptions& options = {});

// The parts of a P6 "clndr_data" text: working weekdays (Monday = 0), holidays and working exception dates.
// An empty text, or a week in which no day has a work period, gives Monday to Friday.
struct CalendarData {
    std::set<int> work_weekdays;
    std::set<Date> holidays;
    std::set<Date> workdays_exceptions;
};
CalendarData parse_calendar_data(std::string_view clndr_data);

// ---- Shared by the XER and the P6 XML builders. ----

// The warning for a calendar whose hours per day (`value` as written) lie outside (0, 24] and are replaced by 8.
std::string calendar_hours_warning(std::string_view calendar, std::string_view value);

// Sets `duration_days`, `remaining_days` (0 when completed; the planned duration when no remaining hours are
// given) and `total_float_days` from the hour fields and `hours_per_day`, rounded to 4 decimals.
void convert_activity_hours(Activity& activity);

// An hour count (duration, float, lag, labour units) as written in the file: `fallback` when missing, empty,
// unreadable or not finite ("nan" and "inf" read as numbers but mean nothing in a schedule).
double read_hours(std::optional<std::string_view> text, double fallback = 0.0);
// The same, absent where `read_hours` falls back.
std::optional<double> read_hours_opt(std::optional<std::string_view> text);

// Hours to working days, rounded to 4 decimals (lags, floats, durations).
double hours_to_days(double hours, double hours_per_day);

// Activity key -> every activity with that key, in file order. Holds views of the activities' keys: valid while the
// activities are neither moved nor changed.
class ActivityKeys
{
public:
    explicit ActivityKeys(const std::vector<Activity>& activities);

    bool contains(std::string_view key) const { return _first.find(key) != _first.end(); }
    // Index of the last activity with the key (the one whose record a key map keeps), absent for an unknown key.
    std::optional<std::size_t> last(std::string_view key) const;
    // Calls visit(index) for every activity with the key.
    template <typename Visit> void each(std::string_view key, Visit visit) const
    {
        const auto it = _first.find(key);
        if (it == _first.end())
            return;
        for (std::uint32_t i = it->second; i != NONE; i = _next[i])
            visit(static_cast<std::size_t>(i));
    }

private:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
    std::unordered_map<std::string_view, std::uint32_t> _first;
    std::vector<std::uint32_t> _next;
    std::vector<std::uint32_t> _last; // per first index: the last index of its key
};

// Sets the relationships' `lag_days` on the successor's calendar (`default_hours_per_day` when the successor is
// not an activity) and appends the schedule warnings; `missing_finish_warning` is the text for a project without a
// scheduled finish.
void finish_schedule(Schedule& schedule, const ActivityKeys& keys, double default_hours_per_day,
                     std::string_view missing_finish_warning);

} // namespace corvalith::risk
