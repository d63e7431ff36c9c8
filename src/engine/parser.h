#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.h"
#include "xer/projects.h"
#include "xer/tables.h"

// The loaded schedule the engines query: projects, activities, relationships, calendars, WBS elements and the
// resource assignments of each activity, rows in file order. Text fields are views into the file's text, which the
// reader keeps alive; a reader and every filtered reader made from it can be copied cheaply and shared read-only.
namespace corvalith::engine {

struct Project {
    std::string_view proj_id, proj_short_name, clndr_id;
    // The file's date text; absent when the field is empty.
    std::optional<std::string_view> last_recalc_date, plan_start_date, plan_end_date, scd_end_date;
    xer::XerRow row; // any other column
};

// One project of a file and the number of the file's activities it owns (by proj_id; the only project of a file owns
// every activity).
struct ProjectListing {
    std::string proj_short_name;
    std::size_t activity_count = 0;
};

// Which part of a file is analysed: the whole file, or one project named by its proj_short_name.
using ReadOptions = xer::ReadOptions;

struct Activity {
    std::string_view task_id, task_code, task_name, clndr_id, wbs_id, proj_id;
    std::optional<std::string_view> task_type, status_code, cstr_type;                // absent when empty
    std::optional<double> total_float_hr_cnt, target_drtn_hr_cnt, remain_drtn_hr_cnt; // hours; absent when empty
    std::optional<double> phys_complete_pct;
    std::optional<DateTime> early_start_date, early_end_date, late_start_date, late_end_date;
    std::optional<DateTime> act_start_date, act_end_date, target_start_date, target_end_date, cstr_date;
    xer::XerRow row;
};

struct Relationship {
    std::string_view task_id;      // the successor
    std::string_view pred_task_id; // the predecessor
    std::string_view pred_type;    // as read ("PR_FS", ...; may be empty)
    std::optional<double> lag_hr_cnt;
    xer::XerRow row;
};

struct Calendar {
    std::string_view clndr_id, clndr_name, day_hr_cnt, default_flag;
    xer::XerRow row;
};

struct Assignment {
    std::string_view task_id, rsrc_id;
    std::optional<double> target_qty, target_cost, cost_per_qty; // absent when empty or unreadable
    std::string_view rsrc_type;                                  // TASKRSRC's, else the resource's
    std::string_view resource; // the resource's rsrc_name, else rsrc_short_name; empty without a resource
    // Dates as read, and their values. A non-empty text that is no date has no value.
    std::string_view target_start_text, target_end_text;
    std::optional<DateTime> target_start_date, target_end_date;
    xer::XerRow row;
};

struct WbsElement {
    std::string_view wbs_id, wbs_name, parent_wbs_id, proj_id, wbs_short_name;
    xer::XerRow row;
};

class ScheduleReader
{
public:
    // An empty schedule (no rows at all).
    ScheduleReader();

    // Builds the reader from decoded XER text.
    static ScheduleReader from_text(std::string text);
    // Builds the reader from tables already read (the collections read the tables they need, when present).
    static ScheduleReader from_tables(std::shared_ptr<const xer::XerTables> tables);

    // The projects in the order the rules read them: the project that owns the most activities first (ties: file
    // order), then the others in file order; so "the first project" names and dates the schedule. A file with one
    // project keeps it; a reader made for one project holds only that one.
    const std::vector<Project>& projects() const { return _data->projects; }
    // Every project of the file the reader was loaded from, in file order, whatever this reader was narrowed to.
    const std::vector<ProjectListing>& file_projects() const { return *_data->file_projects; }
    const std::vector<Activity>& activities() const { return _data->activities; }
    const std::vector<Relationship>& relationships() const { return _data->relationships; }
    const std::vector<Calendar>& calendars() const { return _data->calendars; }
    const std::vector<WbsElement>& wbs() const { return _data->wbs; }
    // The assignments of one activity in file order; empty when it has none.
    std::span<const Assignment> assignments(std::string_view task_id) const;
    std::size_t assignment_count() const { return _data->assignments->list.size(); }

    // A reader over the same file that keeps only the activities `keep` accepts (in order) and the relationships
    // whose both ends are kept. Projects, calendars, WBS and the assignment lookup stay those of the whole file.
    ScheduleReader filtered(const std::function<bool(const Activity&)>& keep) const;

    // A reader of one project of the file (by proj_short_name): its activities, the relationships between them, and
    // it as the only project; calendars, WBS and the assignment lookup stay those of the whole file. Throws UserError
    // listing the file's project names when no project has that name.
    ScheduleReader for_project(std::string_view proj_short_name) const;

    // The tables the reader was built from (for columns the collections do not carry).
    const xer::XerTables& tables() const { return *_data->tables; }

private:
    struct AssignmentIndex;
    struct Data {
        std::shared_ptr<const xer::XerTables> tables;
        std::shared_ptr<const std::vector<ProjectListing>> file_projects;
        std::vector<Project> projects;
        std::vector<Activity> activities;
        std::vector<Relationship> relationships;
        std::vector<Calendar> calendars;
        std::vector<WbsElement> wbs;
        std::shared_ptr<const AssignmentIndex> assignments;
    };
    struct AssignmentIndex {
        std::vector<Assignment> list; // grouped by task (each group in file order)
        std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> range;
    };
    explicit ScheduleReader(std::shared_ptr<const Data> data) : _data(std::move(data)) {}
    ScheduleReader with_activities(const std::function<bool(const Activity&)>& keep,
                                   std::vector<Project> projects) const;
    static std::shared_ptr<const AssignmentIndex> index_assignments(std::vector<Assignment> in_file_order);

    std::shared_ptr<const Data> _data;
};

class WarningSink;

// Loads one XER file, the whole of it or the project `options` names. Throws UserError "XER file not found: {path}"
// when the path does not exist, and "XER file {path} is a folder, not a file" (a device, a pipe) when it is no
// regular file. A file that cannot be read or is no XER export (neither an ERMHDR header
// line nor a TASK or PROJECT table) adds a "parser" warning to `warnings` and the failure reaches the caller; a
// project name the file does not hold throws UserError listing its projects. "parser" warnings also tell of tables
// given twice, a missing "%E" end line, a file of several projects ("File holds N projects; analysed as {name}")
// and calendars whose hours per day lie outside (0, 24] (their activities use the default hours).
ScheduleReader parse_xer(const std::filesystem::path& path, WarningSink& warnings, const ReadOptions& options = {});

// The projects of an XER file in file order, each with its number of activities, for offering a choice among them.
// Reads only what it needs; fails as parse_xer does for a missing or unreadable file.
std::vector<ProjectListing> list_projects(const std::filesystem::path& path);

} // namespace corvalith::engine
