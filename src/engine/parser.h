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

    const std::vector<Project>& projects() const { return _data->projects; }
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

    // The tables the reader was built from (for columns the collections do not carry).
    const xer::XerTables& tables() const { return *_data->tables; }

private:
    struct AssignmentIndex;
    struct Data {
        std::shared_ptr<const xer::XerTables> tables;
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
    static std::shared_ptr<const AssignmentIndex> index_assignments(std::vector<Assignment> in_file_order);

    std::shared_ptr<const Data> _data;
};

class WarningSink;

// Loads one XER file. Throws UserError "XER file not found: {path}" when the path is not an existing file; a file
// that cannot be read adds a "parser" warning to `warnings` and the failure reaches the caller.
ScheduleReader parse_xer(const std::filesystem::path& path, WarningSink& warnings);

} // namespace corvalith::engine
