#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/string_map.h"
#include "risk/models.h"
#include "risk/network_passes.h"

// The CPM engine: working-day calendar arithmetic, the logic graph with its loops broken, and the forward and
// backward passes. Offsets are working days counted from the data date (offset 0); durations and lags are already
// working days, so the passes know no calendar. One calendar, the schedule's primary calendar, turns constraint
// dates into offsets and offsets back into dates.
namespace corvalith::risk {

// Key "_default", name "default", 8 hours per day, Monday to Friday, no holidays or exceptions.
Calendar fallback_calendar();

// The calendar used for every conversion between offsets and dates: the existing calendar used by most activities
// (ties go to the one met first), else the project's default calendar, else the fallback calendar.
Calendar primary_calendar(const Schedule& schedule);

// A working exception date works; otherwise a day works when its weekday works and it is not a holiday.
bool is_workday(Date day, const Calendar& calendar);

// Midnight of the day `n` working days after the date of `start` (before it for negative `n`); `n` is first
// rounded half to even to a whole number, and 0 gives the start's own date, working day or not.
// Throws std::invalid_argument when `n` is not finite or the calendar never reaches that many working days.
DateTime add_workdays(const DateTime& start, double n, const Calendar& calendar);

// Signed number of working days after the earlier date up to and including the later one (dates only; the time
// of day plays no part); 0 for the same day, negative when `d2` is before `d1`.
std::int64_t workdays_between(const DateTime& d1, const DateTime& d2, const Calendar& calendar);

// The data date of a schedule: the project's data date, else its planned start; absent when it has neither.
std::optional<DateTime> data_date_of(const Schedule& schedule);

struct LogicEdge {
    std::uint32_t pred = 0;
    std::uint32_t succ = 0;
    RelType type = RelType::FS;
    double lag_days = 0.0;
};

// The acyclic logic graph: nodes are the activity keys in schedule order (a key given twice once, at its first
// position), at most one edge per ordered pair (the last relationship between them), edges in the order their pair
// was first tied. `cycles` lists the loops found and broken, each as the keys along it.
struct LogicGraph {
    std::vector<std::string> nodes;
    std::vector<std::size_t> activity;                  // node -> index into Schedule::activities
    std::vector<LogicEdge> edges;
    std::vector<std::vector<std::string>> cycles;
    std::vector<std::uint32_t> topo_order;              // node indices; predecessors before successors
};

// Most elementary cycles listed, and most activities listed over all of them; loops past these bounds are still
// found and broken one at a time, and recorded as they are found.
inline constexpr std::size_t MAX_LISTED_CYCLES = 1000;
inline constexpr std::size_t MAX_LISTED_CYCLE_NODES = 200000;
// A strongly connected part larger than this is not enumerated (the search recurses along each path).
inline constexpr std::size_t MAX_ENUMERATED_COMPONENT = 1000;

// Builds the graph: relationships with an unknown end are left out; when there are loops, every elementary cycle
// is listed (within the bounds above) and the edge from each cycle's last activity back to its first is removed,
// then any loop left is broken by removing its first edge.
LogicGraph build_logic_graph(const Schedule& schedule);

// Solves the schedule. `durations` (working days by activity key) replaces remaining durations where given;
// completed activities always have duration 0. An activity is critical when its total float is at or below
// `float_threshold_days`. With `convert_dates` and a data date, `finish_date` is the finish offset on the primary
// calendar. `graph` is a graph built before by build_logic_graph (its cycles are then not repeated in the result).
CPMResult compute_cpm(const Schedule& schedule, const StringMap<double>* durations = nullptr,
                      double float_threshold_days = 0.0, bool convert_dates = true, const LogicGraph* graph = nullptr);

// The network of the passes in topological order, with the constraint rules that act (those with a date, when a
// data date exists, as offsets on `calendar`). `durations` receives each activity's deterministic duration by
// topological position: 0 when completed, else its remaining days (0 when negative).
passes::PassNetwork build_pass_network(const Schedule& schedule, const LogicGraph& graph,
                                       const std::optional<DateTime>& data_date, const Calendar& calendar,
                                       std::vector<double>* durations = nullptr);

}  // namespace corvalith::risk
