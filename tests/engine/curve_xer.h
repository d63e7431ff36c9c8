/*
 * Collects calendars, tasks, resources and assignments through chained calls, writes them as XER
 * text in a fixed table order, and parses that text into a ScheduleReader for the daily-curve
 * tests. Each adding call only appends to its list and returns the builder, and text() can be
 * called any number of times on the same builder.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/parser.h"
#include "xer_builder.h"

// Writes small XER texts with resources and resource assignments for the daily-curve tests. Every field is the text
// as it stands in the file; empty means empty.
namespace corvalith::testing_xer {

struct CurveTask {
    std::string task_id;
    std::string task_code{}; // may stay empty
    std::string early_start_date{}, early_end_date{};
    std::string clndr_id{};
};

struct CurveResource {
    std::string rsrc_id, rsrc_name{}, rsrc_short_name{}, rsrc_type{};
};

// Tests fill this positionally in braces, so the member order is part of its use: reordering the
// members would shift every test's values into other columns.
struct CurveAssignment {
    std::string task_id;
    std::string rsrc_id{};
    std::string rsrc_type{};
    std::string target_qty{}, target_cost{}, cost_per_qty{};
    std::string target_start_date{}, target_end_date{};
};

class CurveXer
{
public:
    CurveXer& calendar(std::string clndr_id, std::string day_hr_cnt)
    {
        // The name is built before clndr_id is moved from, so it still reads the id.
        const std::string name = "Cal " + clndr_id;
        _calendars.push_back({std::move(clndr_id), name, std::move(day_hr_cnt)});
        return *this;
    }
    CurveXer& task(CurveTask fields)
    {
        _tasks.push_back(std::move(fields));
        return *this;
    }
    CurveXer& resource(CurveResource fields)
    {
        _resources.push_back(std::move(fields));
        return *this;
    }
    CurveXer& assign(CurveAssignment fields)
    {
        _assignments.push_back(std::move(fields));
        return *this;
    }

    std::string text() const
    {
        std::string out = "ERMHDR\t8.1\t2024-01-01\n";
        out += calendar_table(_calendars);
        out += "%T\tTASK\n%F\ttask_id\ttask_code\ttask_name\tclndr_id\tearly_start_date\tearly_end_date\n";
        for (const auto& t : _tasks)
            out += xer_row(
                {t.task_id, t.task_code, "Task " + t.task_id, t.clndr_id, t.early_start_date, t.early_end_date});
        // The RSRC table is written only when resources exist, while the TASK and TASKRSRC tables
        // are always written, even with no rows.
        if (!_resources.empty()) {
            out += "%T\tRSRC\n%F\trsrc_id\trsrc_name\trsrc_short_name\trsrc_type\n";
            for (const auto& r : _resources)
                out += xer_row({r.rsrc_id, r.rsrc_name, r.rsrc_short_name, r.rsrc_type});
        }
        out += "%T\tTASKRSRC\n%F\ttaskrsrc_id\ttask_id\trsrc_id\trsrc_type\ttarget_qty\ttarget_cost\tcost_per_qty\t"
               "target_start_date\ttarget_end_date\n";
        // Assignment ids restart at 1 on each call and follow the order of the assign calls, so
        // repeated calls give identical text.
        int id = 1;
        for (const auto& a : _assignments)
            out += xer_row({std::to_string(id++), a.task_id, a.rsrc_id, a.rsrc_type, a.target_qty, a.target_cost,
                            a.cost_per_qty, a.target_start_date, a.target_end_date});
        return out + "%E\n";
    }

    engine::ScheduleReader reader() const { return engine::ScheduleReader::from_text(text()); }

private:
    std::vector<CalendarFields> _calendars;
    std::vector<CurveTask> _tasks;
    std::vector<CurveResource> _resources;
    std::vector<CurveAssignment> _assignments;
};

} // namespace corvalith::testing_xer
