#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "forensics/work_calendar.h"
#include "risk/models.h"
#include "xer/projects.h"
#include "xer/tables.h"

// A schedule as P6 computes it: every activity with its own work calendar, remaining hours, progress and
// constraints, the relationships with their lags in hours, each project's data date, "must finish by" date and
// scheduling options, and the dates and float P6 stored when it last scheduled the file.
namespace corvalith::forensics {

// P6's activity types; resource-dependent activities are kept apart from tasks, start milestones from finish ones.
enum class ActivityKind { TASK, RESOURCE_DEPENDENT, START_MILESTONE, FINISH_MILESTONE, LEVEL_OF_EFFORT, WBS_SUMMARY };

enum class LagCalendar { PREDECESSOR, SUCCESSOR, TWENTY_FOUR_HOUR, PROJECT_DEFAULT };
enum class FloatType { FINISH, START, SMALLEST };

// The scheduling options of one project, P6's defaults where the file states none.
struct SchedulingOptions {
    bool stated = false;              // whether the file holds the project's options
    bool retained_logic = true;       // false: progress override (started work ignores its predecessors)
    bool lag_from_early_start = true; // start-to-start lags of started work run from its remaining early start
    LagCalendar lag_calendar = LagCalendar::PREDECESSOR;
    FloatType float_type = FloatType::FINISH;
    bool use_expected_finish = true;    // expected finish dates set the remaining duration
    bool open_ends_critical = false;    // activities without successors get no float
    bool longest_path_critical = false; // the critical activities are the longest path, not those without float
    bool project_end_for_float = true;  // open ends run to the "must finish by" date when the project has one
};

struct NetworkProject {
    std::string proj_id;
    std::string short_name;
    std::optional<Minute> data_date;      // last_recalc_date, else the planned start
    std::optional<Minute> planned_start;  // plan_start_date: no work of an unstarted project starts before it
    std::optional<Minute> must_finish_by; // plan_end_date
    std::optional<std::uint32_t> calendar;
    SchedulingOptions options;
    bool exported = true; // false for a project present only through relationships to the exported one
};

// What P6 stored for an activity when it last scheduled it. For started work the early start is the start of the
// remaining work, as P6 writes it.
struct StoredDates {
    std::optional<Minute> early_start, early_finish, late_start, late_finish;
    std::optional<double> total_float_hours;
};

struct NetworkActivity {
    std::string task_id;
    std::string task_code;
    std::string name;
    std::uint32_t project = 0;
    std::uint32_t calendar = 0;
    ActivityKind kind = ActivityKind::TASK;
    risk::TaskStatus status = risk::TaskStatus::NOT_STARTED;
    double remaining_hours = 0.0;
    std::optional<Minute> actual_start, actual_finish, expected_finish, suspended, resumed;
    std::optional<risk::ConstraintType> constraint, second_constraint;
    std::optional<Minute> constraint_date, second_constraint_date;
    std::optional<Minute> external_early_start, external_late_finish;
    bool external_predecessor = false; // a relationship names a predecessor the network does not hold
    bool external_successor = false;
    StoredDates stored;

    bool is_milestone() const
    {
        return kind == ActivityKind::START_MILESTONE || kind == ActivityKind::FINISH_MILESTONE;
    }
    bool is_complete() const { return status == risk::TaskStatus::COMPLETED; }
    bool is_started() const { return status != risk::TaskStatus::NOT_STARTED; }
};

struct NetworkLink {
    std::uint32_t pred = 0;
    std::uint32_t succ = 0;
    risk::RelType type = risk::RelType::FS;
    double lag_hours = 0.0;
};

struct NetworkCalendar {
    std::string clndr_id;
    std::string name;
    bool readable = true; // false when its text held no week and a stand-in was used
    WorkCalendar calendar;
};

struct P6Network {
    std::vector<NetworkProject> projects;
    std::uint32_t main_project = 0; // the project the file is read as (the chosen one, else the largest)
    std::vector<NetworkCalendar> calendars;
    std::vector<NetworkActivity> activities; // file order
    std::vector<NetworkLink> links;          // file order; both ends in the network
    std::vector<std::string> notes;          // what was read with a stand-in, for the reader of the results
    std::string source_format;               // "xer" or "xml"
};

// The network of an XER export's tables. `options` may narrow it to one project (throws UserError for a name the
// file does not hold); without a choice every project's activities are read. Never fails on content: missing
// values fall back to P6's defaults, with a note where it matters.
P6Network read_p6_network(const xer::XerTables& tables, const xer::ReadOptions& options = {});

// The network of a schedule file: an XER export read as above, or P6 XML or Microsoft Project XML read as the XER
// tables it is rewritten to (their rewrite's warnings become notes). Throws UserError when the file is missing or
// unreadable as a schedule.
P6Network read_p6_network_file(const std::filesystem::path& path, const xer::ReadOptions& options = {});

} // namespace corvalith::forensics
