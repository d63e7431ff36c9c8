/*
 * Builds a P6Network from the tables of an XER export, or from an XML schedule rewritten to XER
 * text, so the network can be rescheduled. NetworkReader::read runs four passes in a fixed order:
 * calendars, projects, activities, then relationships. Each pass resolves identifiers through
 * index maps that earlier passes filled: clndr_id to calendar position, proj_id to project
 * position, task_id to activity position. Choosing a project by short name narrows the activities
 * through the set of kept proj_ids; a relationship with one end outside the activities read is
 * dropped, and the end that was read is flagged as external. Where a value is missing or
 * unreadable, the reader falls back to a default and records a note in the network instead of
 * failing.
 */
#include "forensics/p6_network.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "common/errors.h"
#include "common/files.h"
#include "common/string_map.h"
#include "risk/parsing.h"
#include "risk/xer_schedule.h"
#include "xer/cells.h"
#include "xer/decoding.h"
#include "xer/layout.h"
#include "xer/xml_schedule.h"

namespace corvalith::forensics {

using xer::XerColumns;
using xer::XerRow;
using xer::XerTable;

namespace {

std::optional<Minute> minute_cell(std::optional<std::string_view> text)
{
    // When xer::date_cell yields no date the result is empty rather than minute zero, so a blank
    // cell leaves the network's date unset.
    const auto value = xer::date_cell(text);
    return value ? std::optional<Minute>(minute_of(*value)) : std::nullopt;
}

ActivityKind kind_of(std::string_view code)
{
    // Any task_type other than these five codes, a blank one included, is read as an ordinary
    // task.
    if (code == "TT_Rsrc")
        return ActivityKind::RESOURCE_DEPENDENT;
    if (code == "TT_Mile")
        return ActivityKind::START_MILESTONE;
    if (code == "TT_FinMile")
        return ActivityKind::FINISH_MILESTONE;
    if (code == "TT_LOE")
        return ActivityKind::LEVEL_OF_EFFORT;
    if (code == "TT_WBS")
        return ActivityKind::WBS_SUMMARY;
    return ActivityKind::TASK;
}

// "Y"/"N" flags; anything else keeps the default.
bool flag(std::optional<std::string_view> text, bool fallback)
{
    if (text == "Y")
        return true;
    if (text == "N")
        return false;
    return fallback;
}

// Reads the options from the columns P6 writes them in: SCHEDOPTIONS rows, or older PROJECT rows with the same names.
SchedulingOptions options_of(const XerRow& row)
{
    SchedulingOptions o;
    // The options count as stated when the row yields a value for either of these two columns; a
    // row holding only other sched_ columns is still treated as stating none.
    o.stated = row.get("sched_retained_logic").has_value() || row.get("sched_calendar_on_relationship_lag").has_value();
    o.retained_logic = flag(row.get("sched_retained_logic"), o.retained_logic);
    o.lag_from_early_start = flag(row.get("sched_lag_early_start_flag"), o.lag_from_early_start);
    // Read after the retained-logic flag, so a "Y" progress override wins even when the file also
    // states retained logic.
    if (flag(row.get("sched_progress_override"), false))
        o.retained_logic = false;
    // Any other value, a blank included, keeps the predecessor-calendar default.
    const std::string_view lag = row.value("sched_calendar_on_relationship_lag");
    if (lag == "rcal_Successor")
        o.lag_calendar = LagCalendar::SUCCESSOR;
    else if (lag == "rcal_24Hour")
        o.lag_calendar = LagCalendar::TWENTY_FOUR_HOUR;
    else if (lag == "rcal_ProjDefault")
        o.lag_calendar = LagCalendar::PROJECT_DEFAULT;
    // Likewise any other float type keeps finish float.
    const std::string_view float_type = row.value("sched_float_type");
    if (float_type == "FT_SF")
        o.float_type = FloatType::START;
    else if (float_type == "FT_Smallest")
        o.float_type = FloatType::SMALLEST;
    o.use_expected_finish = flag(row.get("sched_use_expect_end_flag"), o.use_expected_finish);
    o.open_ends_critical = flag(row.get("sched_open_critical_flag"), o.open_ends_critical);
    o.project_end_for_float = flag(row.get("sched_use_project_end_date_for_float"), o.project_end_for_float);
    return o;
}

// main indexes rows and marks the project the file is read as. kept stays empty when no project
// was chosen, which the activity pass reads as keeping every project.
struct ProjectRows {
    std::vector<XerRow> rows;                               // the projects read, file order
    std::optional<std::set<std::string, std::less<>>> kept; // proj_ids read when one was chosen
    std::size_t main = 0;
};

// With a chosen short name, every PROJECT row carrying that name is kept: a repeated name keeps
// all of them, with the first as main. Their proj_ids then bound the activities read. Without a
// choice, every project is kept, and main is the first index xer::reading_order returns for the
// projects' TASK row counts.
ProjectRows choose_projects(const xer::XerTables& tables, const xer::ReadOptions& options)
{
    ProjectRows out;
    const XerTable* projects = tables.find("PROJECT");
    // A file without a PROJECT table can only be read whole: naming a project then fails with no
    // names to offer.
    if (projects == nullptr) {
        if (options.project)
            throw xer::unknown_project(*options.project, {});
        return out;
    }
    if (options.project) {
        std::vector<std::string> names;
        std::set<std::string, std::less<>> ids;
        for (const XerRow row : *projects) {
            names.emplace_back(row.value("proj_short_name"));
            if (row.value("proj_short_name") == *options.project) {
                out.rows.push_back(row);
                ids.emplace(row.value("proj_id"));
            }
        }
        // An unknown name throws with every short name the file holds, so the user can pick one.
        if (out.rows.empty())
            throw xer::unknown_project(*options.project, names);
        out.kept = std::move(ids);
        return out;
    }
    std::unordered_map<std::string_view, std::size_t> counts;
    if (const XerTable* tasks = tables.find("TASK")) {
        XerColumns c({"proj_id"});
        for (const XerRow row : *tasks)
            ++counts[c.value(row, 0)];
    }
    std::vector<std::size_t> per_project;
    for (const XerRow row : *projects) {
        out.rows.push_back(row);
        const auto it = counts.find(row.value("proj_id"));
        // A project with no TASK rows counts zero.
        per_project.push_back(it == counts.end() ? 0 : it->second);
    }
    out.main = xer::reading_order(per_project).front();
    return out;
}

class NetworkReader
{
public:
    NetworkReader(const xer::XerTables& tables, P6Network& net) : _tables(tables), _net(net) {}

    void read(const xer::ReadOptions& options)
    {
        // The passes must run in this order. Projects look up their calendar in the calendar
        // index; activities look up their project, the kept set and the project calendar; links
        // look up activities by task_id.
        const ProjectRows projects = choose_projects(_tables, options);
        _read_calendars();
        _read_projects(projects);
        _read_activities();
        _read_links();
        // Only projects owning at least one read activity get a note about unstated options.
        std::vector<std::uint8_t> used(_net.projects.size(), 0);
        for (const NetworkActivity& a : _net.activities)
            used[a.project] = 1;
        for (std::size_t i = 0; i < _net.projects.size(); ++i)
            if (used[i] && !_net.projects[i].options.stated)
                _net.notes.push_back("Project " + _net.projects[i].short_name +
                                     " states no scheduling options; P6's defaults are assumed.");
    }

private:
    void _read_calendars()
    {
        const XerTable* table = _tables.find("CALENDAR");
        if (table == nullptr)
            return;
        struct Row {
            std::string id, name, base;
            WorkPattern pattern;
            double hours;
        };
        // All rows are gathered before any is resolved, so a calendar can borrow the week of a
        // base calendar listed after it. Day hours default to 8.0 when the cell gives none.
        std::vector<Row> rows;
        XerColumns c({"clndr_id", "clndr_name", "day_hr_cnt", "clndr_data", "base_clndr_id"});
        for (const XerRow row : *table)
            rows.push_back({std::string(c.value(row, 0)), std::string(c.value(row, 1)), std::string(c.value(row, 4)),
                            parse_work_pattern(c.value(row, 3)), xer::day_hours_cell(c.get(row, 2)).value_or(8.0)});
        for (Row& row : rows) {
            // A week counts as readable only when it was parsed and at least one day holds work
            // periods; a parsed week with no working time at all is treated as unreadable.
            bool readable = row.pattern.has_week && std::any_of(row.pattern.week.begin(), row.pattern.week.end(),
                                                                [](const DayPeriods& d) { return !d.empty(); });
            if (!readable) {
                // A calendar whose week cannot be read works like its base calendar, else like P6's standard one.
                const auto base = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
                    return !row.base.empty() && r.id == row.base && r.pattern.has_week;
                });
                WorkPattern stand_in = base != rows.end() ? base->pattern : standard_work_pattern();
                // The calendar's own exceptions override the borrowed week's exceptions, day by
                // day.
                for (auto& [day, periods] : row.pattern.exceptions)
                    stand_in.exceptions[day] = periods;
                row.pattern = std::move(stand_in);
                _net.notes.push_back("Calendar \"" + row.name + "\" holds no readable work week; " +
                                     (base != rows.end() ? "its base calendar's" : "a Monday-to-Friday 8-hour") +
                                     " week stands in.");
            }
            // Positions follow table order; a repeated clndr_id points at its last row.
            _calendar_index[row.id] = static_cast<std::uint32_t>(_net.calendars.size());
            _net.calendars.push_back({row.id, row.name, readable, WorkCalendar(std::move(row.pattern), row.hours)});
        }
    }

    std::uint32_t _standard_calendar()
    {
        // Created at most once, and only when an activity's own calendar and its project's
        // calendar are both missing. It has an empty id and is marked unreadable.
        if (!_standard) {
            _standard = static_cast<std::uint32_t>(_net.calendars.size());
            _net.calendars.push_back({"", "standard", false, WorkCalendar(standard_work_pattern(), 8.0)});
        }
        return *_standard;
    }

    void _read_projects(const ProjectRows& projects)
    {
        // The rows are copied into a vector first, and the map is filled in a second loop. The map
        // keeps pointers into the vector, so the vector must have stopped growing, or a
        // reallocation would leave the pointers dangling. A repeated proj_id keeps its last
        // SCHEDOPTIONS row.
        StringMap<const XerRow*> options_rows;
        std::vector<XerRow> option_rows;
        if (const XerTable* table = _tables.find("SCHEDOPTIONS"))
            for (const XerRow row : *table)
                option_rows.push_back(row);
        for (const XerRow& row : option_rows)
            options_rows[std::string(row.value("proj_id"))] = &row;

        for (std::size_t i = 0; i < projects.rows.size(); ++i) {
            const XerRow& row = projects.rows[i];
            NetworkProject project;
            project.proj_id = std::string(row.value("proj_id"));
            project.short_name = std::string(row.value("proj_short_name"));
            project.planned_start = minute_cell(row.get("plan_start_date"));
            project.data_date = minute_cell(row.get("last_recalc_date"));
            // A project never recalculated schedules from its planned start. With neither date,
            // the data date stays unset, and the scheduler uses the main project's date or the
            // earliest stored early start.
            if (!project.data_date)
                project.data_date = project.planned_start;
            project.must_finish_by = minute_cell(row.get("plan_end_date"));
            if (const auto it = _calendar_index.find(row.value("clndr_id")); it != _calendar_index.end())
                project.calendar = it->second;
            const auto options = options_rows.find(project.proj_id);
            // Without a SCHEDOPTIONS row, the options are read from the PROJECT row itself.
            project.options = options_of(options != options_rows.end() ? *options->second : row);
            // Set after options_of, which leaves it false, and always taken from the PROJECT row.
            project.options.longest_path_critical = row.value("critical_path_type") == "CT_DrivPath";
            // P6 writes the projects a file was exported for with "Y"; others only come along with relationships.
            project.exported = !row.get("export_flag") || row.value("export_flag") == "Y";
            _project_index[project.proj_id] = static_cast<std::uint32_t>(_net.projects.size());
            // projects.main indexes projects.rows, which lines up with _net.projects here, so the
            // position carries over directly.
            if (i == projects.main)
                _net.main_project = static_cast<std::uint32_t>(_net.projects.size());
            _net.projects.push_back(std::move(project));
        }
        // A default project keeps every activity's project index, zero, valid, and matches the
        // default main_project.
        if (_net.projects.empty()) {
            _net.projects.emplace_back();
            _net.notes.emplace_back("The file holds no project row: no data date, P6's default options assumed.");
        }
        _kept = projects.kept;
    }

    void _read_activities()
    {
        const XerTable* table = _tables.find("TASK");
        if (table == nullptr)
            return;
        XerColumns c({"task_id",
                      "task_code",
                      "task_name",
                      "proj_id",
                      "clndr_id",
                      "task_type",
                      "status_code",
                      "remain_drtn_hr_cnt",
                      "act_start_date",
                      "act_end_date",
                      "expect_end_date",
                      "suspend_date",
                      "resume_date",
                      "cstr_type",
                      "cstr_date",
                      "cstr_type2",
                      "cstr_date2",
                      "external_early_start_date",
                      "external_late_end_date",
                      "early_start_date",
                      "early_end_date",
                      "late_start_date",
                      "late_end_date",
                      "total_float_hr_cnt",
                      "restart_date",
                      "reend_date"});
        _net.activities.reserve(table->size());
        std::size_t unknown_calendars = 0;
        for (const XerRow row : *table) {
            // With a chosen project, rows of any other proj_id are skipped; relationships to those
            // rows later mark the end that was read as external.
            if (_kept && !_kept->contains(c.value(row, 3)))
                continue;
            NetworkActivity& a = _net.activities.emplace_back();
            a.task_id = std::string(c.value(row, 0));
            a.task_code = std::string(c.value(row, 1));
            a.name = std::string(c.value(row, 2));
            const auto project = _project_index.find(c.value(row, 3));
            // An activity naming an unknown proj_id is counted under the main project.
            a.project = project != _project_index.end() ? project->second : _net.main_project;
            if (const auto calendar = _calendar_index.find(c.value(row, 4)); calendar != _calendar_index.end()) {
                a.calendar = calendar->second;
            } else {
                ++unknown_calendars;
                // The fallback is the project's calendar, else the shared standard calendar,
                // created on first need.
                const auto& fallback = _net.projects[a.project].calendar;
                a.calendar = fallback ? *fallback : _standard_calendar();
            }
            a.kind = kind_of(c.value(row, 5));
            // An unknown status code counts as not started, which also keeps the activity's
            // constraints in force when rescheduling.
            a.status = risk::p6_lookup(risk::P6_STATUS, c.value(row, 6)).value_or(risk::TaskStatus::NOT_STARTED);
            // Negative remaining hours are clamped to zero.
            a.remaining_hours = std::max(0.0, risk::read_hours(c.get(row, 7)));
            a.actual_start = minute_cell(c.get(row, 8));
            a.actual_finish = minute_cell(c.get(row, 9));
            a.expected_finish = minute_cell(c.get(row, 10));
            a.suspended = minute_cell(c.get(row, 11));
            a.resumed = minute_cell(c.get(row, 12));
            a.constraint = risk::p6_lookup(risk::P6_CONSTRAINT, c.value(row, 13));
            a.constraint_date = minute_cell(c.get(row, 14));
            a.second_constraint = risk::p6_lookup(risk::P6_CONSTRAINT, c.value(row, 15));
            a.second_constraint_date = minute_cell(c.get(row, 16));
            a.external_early_start = minute_cell(c.get(row, 17));
            a.external_late_finish = minute_cell(c.get(row, 18));
            a.stored.early_start = minute_cell(c.get(row, 19));
            a.stored.early_finish = minute_cell(c.get(row, 20));
            a.stored.late_start = minute_cell(c.get(row, 21));
            a.stored.late_finish = minute_cell(c.get(row, 22));
            a.stored.total_float_hours = risk::read_hours_opt(c.get(row, 23));
            if (a.is_started() && !a.is_complete()) {
                // The remaining dates of started work; some writers put the actual start in early_start_date.
                if (const auto start = minute_cell(c.get(row, 24)))
                    a.stored.early_start = start;
                if (const auto finish = minute_cell(c.get(row, 25)))
                    a.stored.early_finish = finish;
            }
            // A repeated task_id resolves to its last row for relationships.
            _activity_index[a.task_id] = static_cast<std::uint32_t>(_net.activities.size() - 1);
        }
        if (unknown_calendars > 0)
            _net.notes.push_back(std::to_string(unknown_calendars) +
                                 " activities name a calendar the file does not hold; the project calendar stands in.");
    }

    void _read_links()
    {
        const XerTable* table = _tables.find("TASKPRED");
        if (table == nullptr)
            return;
        XerColumns c({"task_id", "pred_task_id", "pred_type", "lag_hr_cnt"});
        _net.links.reserve(table->size());
        for (const XerRow row : *table) {
            // A row whose relationship type the lookup does not know is dropped, with no flag and
            // no note.
            const auto type = risk::p6_lookup(risk::P6_REL_TYPE, c.value(row, 2));
            if (!type)
                continue;
            const auto succ = _activity_index.find(c.value(row, 0));
            const auto pred = _activity_index.find(c.value(row, 1));
            // A relationship with an end outside the activities read is dropped: that end may
            // belong to a filtered project or be absent from TASK. The end that was read is
            // flagged, so the scheduler can honour its external early start or late finish. When
            // neither end was read, nothing is flagged.
            if (succ == _activity_index.end() || pred == _activity_index.end()) {
                if (succ != _activity_index.end())
                    _net.activities[succ->second].external_predecessor = true;
                if (pred != _activity_index.end())
                    _net.activities[pred->second].external_successor = true;
                continue;
            }
            // Indices refer to positions in _net.activities, so every stored link has both ends in
            // the network.
            _net.links.push_back({pred->second, succ->second, *type, risk::read_hours(c.get(row, 3))});
        }
    }

    const xer::XerTables& _tables;
    P6Network& _net;
    StringMap<std::uint32_t> _calendar_index;
    StringMap<std::uint32_t> _project_index;
    StringMap<std::uint32_t> _activity_index;
    std::optional<std::set<std::string, std::less<>>> _kept;
    std::optional<std::uint32_t> _standard;
};

} // namespace

P6Network read_p6_network(const xer::XerTables& tables, const xer::ReadOptions& options)
{
    P6Network net;
    // Set here; the file reader overwrites it for XML input.
    net.source_format = "xer";
    NetworkReader(tables, net).read(options);
    return net;
}

P6Network read_p6_network_file(const std::filesystem::path& path, const xer::ReadOptions& options)
{
    require_regular_file(path, "Schedule file");
    std::string data = read_file_bytes(path);
    const std::string name = path.filename().string();
    const auto format = risk::detect_format(data, name);
    if (!format)
        throw UserError("Unrecognized schedule format \u2014 expected a P6 XER or XML file: " + path.string());
    // Only these tables are requested from the table reader; they are all the network passes look
    // up.
    static const std::set<std::string> wanted{"PROJECT", "SCHEDOPTIONS", "CALENDAR", "TASK", "TASKPRED"};
    if (format == risk::ScheduleFormat::XML) {
        // Read as the XER tables the file is rewritten to: its calendars' work periods and its scheduling options
        // count as an XER's do.
        std::vector<std::string> notes;
        // The rewrite's notes are appended after the reader's own.
        const xer::XerTables tables = xer::read_xer_tables(xer::schedule_text(std::move(data), name, &notes), &wanted);
        P6Network net = read_p6_network(tables, options);
        net.source_format = "xml";
        net.notes.insert(net.notes.end(), notes.begin(), notes.end());
        return net;
    }
    // XER input is decoded to text and must pass xer::require_xer_export before the network is
    // read.
    const xer::XerTables tables = xer::read_xer_tables(xer::decode(std::move(data)), &wanted);
    xer::require_xer_export(tables, name);
    return read_p6_network(tables, options);
}

} // namespace corvalith::forensics
