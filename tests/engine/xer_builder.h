/*
 * Builds small XER texts for engine tests. The field structs hold each value as the exact text
 * written to the file, and each XerBuilder method stores one record and returns the builder, so
 * calls can be chained. text() writes the ERMHDR header, then the PROJECT, SCHEDOPTIONS, CALENDAR,
 * PROJWBS, TASK, TASKPRED and TASKRSRC tables in that order, each only when it has rows, and ends
 * with %E. reader() parses that same text, so what a test builds and what the engine reads stay
 * identical.
 */
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/parser.h"

// Writes small XER texts for engine tests. Every field is the text as it stands in the file; empty means empty.
namespace corvalith::testing_xer {

// No proj_id field: text() numbers projects 1, 2, ... in the order project() was called.
struct ProjectFields {
    std::string proj_short_name = "DEMO";
    std::string last_recalc_date{};
    std::string clndr_id{};
    std::string plan_start_date{}, plan_end_date{}, scd_end_date{};
};

struct CalendarFields {
    std::string clndr_id{}, clndr_name{}, day_hr_cnt{};
    std::string default_flag = "N";
    std::string clndr_data{}; // the column is written only when some calendar has data
};

struct TaskFields {
    std::string task_id{};
    std::string task_code{}; // "A{task_id}" when empty
    std::string task_name{}; // "Task {task_id}" when empty
    std::string task_type = "TT_Task";
    std::string status_code = "TK_NotStart";
    std::string clndr_id{};
    std::string cstr_type{};
    std::string total_float_hr_cnt{};
    std::string target_drtn_hr_cnt{};
    std::string early_start_date{}, early_end_date{};
    std::string act_start_date{}, act_end_date{};
    std::string target_end_date{};
    // Written only when some task sets them, so the texts of tests that do not use them stay as they were.
    std::string wbs_id{}, remain_drtn_hr_cnt{}, cstr_date{}, phys_complete_pct{};
    std::string late_start_date{}, late_end_date{};
};

// P6's scheduling options of the first project, written as a SCHEDOPTIONS table only when a test sets them.
struct ScheduleOptionFields {
    std::string sched_retained_logic = "Y";
    std::string sched_progress_override = "N";
    std::string sched_calendar_on_relationship_lag = "rcal_Predecessor";
    std::string sched_float_type = "FT_FF";
    std::string sched_lag_early_start_flag = "Y";
};

struct WbsFields {
    std::string wbs_id{}, wbs_short_name{}, wbs_name{}, parent_wbs_id{};
};

// One "%R" line of tab-separated field texts.
inline std::string xer_row(const std::vector<std::string>& values)
{
    // Each value gets its own leading tab, so an empty value still takes a column: {"1", "", "x"}
    // gives "%R\t1\t\tx\n".
    std::string line = "%R";
    for (const auto& value : values)
        line += "\t" + value;
    return line + "\n";
}

// The CALENDAR table of `calendars`; nothing when there are none.
inline std::string calendar_table(const std::vector<CalendarFields>& calendars)
{
    if (calendars.empty())
        return {};
    // The choice is made for the whole table, so the header and every row have the same column
    // count; a calendar with empty data then writes an empty field.
    const bool with_data =
        std::any_of(calendars.begin(), calendars.end(), [](const CalendarFields& c) { return !c.clndr_data.empty(); });
    std::string out = "%T\tCALENDAR\n%F\tclndr_id\tclndr_name\tday_hr_cnt\tdefault_flag";
    out += with_data ? "\tclndr_data\n" : "\n";
    for (const auto& c : calendars) {
        std::vector<std::string> values{c.clndr_id, c.clndr_name, c.day_hr_cnt, c.default_flag};
        if (with_data)
            values.push_back(c.clndr_data);
        out += xer_row(values);
    }
    return out;
}

class XerBuilder
{
public:
    XerBuilder& project(ProjectFields fields)
    {
        _projects.push_back(std::move(fields));
        return *this;
    }
    XerBuilder& calendar(CalendarFields fields)
    {
        _calendars.push_back(std::move(fields));
        return *this;
    }
    XerBuilder& task(TaskFields fields)
    {
        // Defaults are filled only when the text is empty. For example, task_id "7" gives code
        // "A7" and name "Task 7", while an empty task_id gives code "A".
        if (fields.task_code.empty())
            fields.task_code = "A" + fields.task_id;
        if (fields.task_name.empty())
            fields.task_name = "Task " + fields.task_id;
        _tasks.push_back(std::move(fields));
        return *this;
    }
    // `count` plain tasks with ids first, first + 1, ...
    XerBuilder& tasks(int first, int count, TaskFields pattern = {})
    {
        // Adds ids first to first + count - 1, so tasks(10, 3) adds 10, 11 and 12, and a count of
        // zero or less adds nothing. A code or name set in the pattern is kept for every copy,
        // because task() only fills empty ones.
        for (int id = first; id < first + count; ++id) {
            TaskFields fields = pattern;
            fields.task_id = std::to_string(id);
            task(std::move(fields));
        }
        return *this;
    }
    XerBuilder& link(std::string pred_task_id, std::string task_id, std::string pred_type = "PR_FS",
                     std::string lag_hr_cnt = "")
    {
        // Stored successor first, in the TASKPRED column order task_id, pred_task_id, even though
        // the caller names the predecessor first.
        _links.push_back({std::move(task_id), std::move(pred_task_id), std::move(pred_type), std::move(lag_hr_cnt)});
        return *this;
    }
    XerBuilder& wbs(WbsFields fields)
    {
        _wbs.push_back(std::move(fields));
        return *this;
    }
    XerBuilder& schedule_options(ScheduleOptionFields fields)
    {
        // A later call replaces the earlier options, so there is never more than one SCHEDOPTIONS
        // row.
        _options = std::move(fields);
        return *this;
    }
    XerBuilder& assignment(std::string task_id, std::string target_qty)
    {
        // Stored in the TASKRSRC column order; text() adds the row id and the resource id.
        _assignments.push_back({std::move(task_id), std::move(target_qty)});
        return *this;
    }

    std::string text() const
    {
        std::string out = "ERMHDR\t19.12\t2024-01-01\n";
        if (!_projects.empty()) {
            out += "%T\tPROJECT\n%F\tproj_id\tproj_short_name\tlast_recalc_date\tclndr_id\tplan_start_date\t"
                   "plan_end_date\tscd_end_date\n";
            // Ids run from 1 in call order. The SCHEDOPTIONS and PROJWBS rows always name proj_id
            // "1", so they belong to the first project.
            int id = 1;
            for (const auto& p : _projects)
                out += xer_row({std::to_string(id++), p.proj_short_name, p.last_recalc_date, p.clndr_id,
                                p.plan_start_date, p.plan_end_date, p.scd_end_date});
        }
        // Written only after schedule_options() was called; the row always has schedoptions_id 1
        // and proj_id 1.
        if (const auto& o = _options)
            out += "%T\tSCHEDOPTIONS\n%F\tschedoptions_id\tproj_id\tsched_retained_logic\tsched_progress_override\t"
                   "sched_calendar_on_relationship_lag\tsched_float_type\tsched_lag_early_start_flag\n" +
                   xer_row({"1", "1", o->sched_retained_logic, o->sched_progress_override,
                            o->sched_calendar_on_relationship_lag, o->sched_float_type, o->sched_lag_early_start_flag});
        out += calendar_table(_calendars);
        if (!_wbs.empty()) {
            out += "%T\tPROJWBS\n%F\twbs_id\tproj_id\twbs_short_name\twbs_name\tparent_wbs_id\n";
            for (const auto& w : _wbs)
                out += xer_row({w.wbs_id, "1", w.wbs_short_name, w.wbs_name, w.parent_wbs_id});
        }
        if (!_tasks.empty()) {
            out += "%T\tTASK\n%F\ttask_id\ttask_code\ttask_name\ttask_type\tstatus_code\tclndr_id\tcstr_type\t"
                   "total_float_hr_cnt\ttarget_drtn_hr_cnt\tearly_start_date\tearly_end_date\tact_start_date\t"
                   "act_end_date\ttarget_end_date";
            // Computed once, so the header and every row use the same extra columns in the same
            // order.
            const auto extras = extra_task_columns();
            for (const auto& [name, field] : extras)
                out += "\t" + std::string(name);
            out += "\n";
            for (const auto& t : _tasks) {
                std::vector<std::string> values{
                    t.task_id,        t.task_code,      t.task_name,          t.task_type,          t.status_code,
                    t.clndr_id,       t.cstr_type,      t.total_float_hr_cnt, t.target_drtn_hr_cnt, t.early_start_date,
                    t.early_end_date, t.act_start_date, t.act_end_date,       t.target_end_date};
                for (const auto& [name, field] : extras)
                    values.push_back(t.*field);
                out += xer_row(values);
            }
        }
        if (!_links.empty()) {
            out += "%T\tTASKPRED\n%F\ttask_pred_id\ttask_id\tpred_task_id\tpred_type\tlag_hr_cnt\n";
            int id = 1;
            for (const auto& l : _links)
                out += xer_row({std::to_string(id++), l[0], l[1], l[2], l[3]});
        }
        if (!_assignments.empty()) {
            out += "%T\tTASKRSRC\n%F\ttaskrsrc_id\ttask_id\trsrc_id\ttarget_qty\n";
            int id = 1;
            for (const auto& a : _assignments)
                out += xer_row({std::to_string(id++), a[0], "1", a[1]});
        }
        return out + "%E\n";
    }

    // Parses a fresh text() on every call, so builder changes made after an earlier reader()
    // appear in the next one.
    engine::ScheduleReader reader() const { return engine::ScheduleReader::from_text(text()); }

private:
    using TaskColumn = std::pair<const char*, std::string TaskFields::*>;
    // The optional TASK columns some task sets, in a fixed order.
    std::vector<TaskColumn> extra_task_columns() const
    {
        // The header order comes from this array, not from the order in which tasks set the
        // fields.
        const TaskColumn all[] = {{"wbs_id", &TaskFields::wbs_id},
                                  {"remain_drtn_hr_cnt", &TaskFields::remain_drtn_hr_cnt},
                                  {"cstr_date", &TaskFields::cstr_date},
                                  {"phys_complete_pct", &TaskFields::phys_complete_pct},
                                  {"late_start_date", &TaskFields::late_start_date},
                                  {"late_end_date", &TaskFields::late_end_date}};
        std::vector<TaskColumn> used;
        // A column is written when at least one task has non-empty text in it.
        for (const auto& column : all)
            if (std::any_of(_tasks.begin(), _tasks.end(),
                            [&](const TaskFields& t) { return !(t.*column.second).empty(); }))
                used.push_back(column);
        return used;
    }

    std::vector<ProjectFields> _projects;
    std::vector<CalendarFields> _calendars;
    std::vector<WbsFields> _wbs;
    // Absent until schedule_options() is called; while absent, no SCHEDOPTIONS table is written.
    std::optional<ScheduleOptionFields> _options;
    std::vector<TaskFields> _tasks;
    // Each entry has four strings, filled only by link().
    std::vector<std::vector<std::string>> _links;       // task_id, pred_task_id, pred_type, lag_hr_cnt
    // Each entry has two strings, filled only by assignment().
    std::vector<std::vector<std::string>> _assignments; // task_id, target_qty
};

} // namespace corvalith::testing_xer
