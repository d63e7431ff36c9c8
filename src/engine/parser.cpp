/*
 * Reads a schedule file's tables (XER as it is, or an XML export rewritten as XER) into the typed
 * records that ScheduleReader holds. from_tables builds the projects, activities, relationships,
 * calendars, WBS and assignments from one shared table set. Assignments are regrouped by task into
 * an index, so assignments(task_id) returns one contiguous span. filtered and for_project build
 * new readers that share the tables, calendars, WBS and assignment index with the original, and
 * copy only the kept activities and the relationships between them. parse_xer adds the parser
 * warnings and can narrow the result to one named project.
 */
#include "engine/parser.h"

#include <unordered_set>

#include "common/errors.h"
#include "common/files.h"
#include "engine/calendars.h"
#include "engine/diagnostics.h"
#include "xer/cells.h"
#include "xer/layout.h"
#include "xer/xml_schedule.h"

namespace corvalith::engine {
namespace {

using xer::XerColumns;
using xer::XerRow;
using xer::XerTable;

// Only these tables are parsed when read through this list.
const std::set<std::string> READER_TABLES = {"PROJECT", "CALENDAR", "TASK", "TASKPRED", "TASKRSRC", "RSRC", "PROJWBS"};

// An empty cell counts as absent, so the optional fields stay unset.
std::optional<std::string_view> non_empty(std::optional<std::string_view> value)
{
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

// A missing table yields no rows rather than an error.
template <typename Fn> void for_rows(const xer::XerTables& tables, std::string_view name, Fn&& fn)
{
    if (const XerTable* table = tables.find(name))
        for (const XerRow row : *table)
            fn(row);
}

std::vector<Project> read_projects(const xer::XerTables& tables)
{
    std::vector<Project> out;
    // The numbers passed to c.value and c.get are positions in this name list, so any change to
    // the list must be matched in the constructor calls below.
    XerColumns c({"proj_id", "proj_short_name", "clndr_id", "last_recalc_date", "plan_start_date", "plan_end_date",
                  "scd_end_date"});
    for_rows(tables, "PROJECT", [&](const XerRow& row) {
        // Positional aggregate initialisation, so the order here must follow Project's field
        // order; the raw row is kept last.
        out.push_back(Project{c.value(row, 0), c.value(row, 1), c.value(row, 2), non_empty(c.get(row, 3)),
                              non_empty(c.get(row, 4)), non_empty(c.get(row, 5)), non_empty(c.get(row, 6)), row});
    });
    return out;
}

std::vector<Activity> read_activities(const xer::XerTables& tables)
{
    std::vector<Activity> out;
    if (const XerTable* table = tables.find("TASK"))
        out.reserve(table->size());
    XerColumns c({"task_id",
                  "task_code",
                  "task_name",
                  "clndr_id",
                  "wbs_id",
                  "proj_id",
                  "task_type",
                  "status_code",
                  "cstr_type",
                  "total_float_hr_cnt",
                  "target_drtn_hr_cnt",
                  "remain_drtn_hr_cnt",
                  "phys_complete_pct",
                  "early_start_date",
                  "early_end_date",
                  "late_start_date",
                  "late_end_date",
                  "act_start_date",
                  "act_end_date",
                  "target_start_date",
                  "target_end_date",
                  "cstr_date"});
    for_rows(tables, "TASK", [&](const XerRow& row) {
        // Like Project, this is built positionally against Activity's field order. Numeric and
        // date cells are parsed by the xer helpers into optionals.
        out.push_back(Activity{c.value(row, 0),
                               c.value(row, 1),
                               c.value(row, 2),
                               c.value(row, 3),
                               c.value(row, 4),
                               c.value(row, 5),
                               non_empty(c.get(row, 6)),
                               non_empty(c.get(row, 7)),
                               non_empty(c.get(row, 8)),
                               xer::optional_number_cell(c.get(row, 9)),
                               xer::optional_number_cell(c.get(row, 10)),
                               xer::optional_number_cell(c.get(row, 11)),
                               xer::optional_number_cell(c.get(row, 12)),
                               xer::date_cell(c.get(row, 13)),
                               xer::date_cell(c.get(row, 14)),
                               xer::date_cell(c.get(row, 15)),
                               xer::date_cell(c.get(row, 16)),
                               xer::date_cell(c.get(row, 17)),
                               xer::date_cell(c.get(row, 18)),
                               xer::date_cell(c.get(row, 19)),
                               xer::date_cell(c.get(row, 20)),
                               xer::date_cell(c.get(row, 21)),
                               row});
    });
    return out;
}

std::vector<Relationship> read_relationships(const xer::XerTables& tables)
{
    std::vector<Relationship> out;
    if (const XerTable* table = tables.find("TASKPRED"))
        out.reserve(table->size());
    XerColumns c({"task_id", "pred_task_id", "pred_type", "lag_hr_cnt"});
    for_rows(tables, "TASKPRED", [&](const XerRow& row) {
        out.push_back(Relationship{c.value(row, 0), c.value(row, 1), c.value(row, 2),
                                   xer::optional_number_cell(c.get(row, 3)), row});
    });
    return out;
}

std::vector<Calendar> read_calendars(const xer::XerTables& tables)
{
    std::vector<Calendar> out;
    XerColumns c({"clndr_id", "clndr_name", "day_hr_cnt", "default_flag"});
    for_rows(tables, "CALENDAR", [&](const XerRow& row) {
        out.push_back(Calendar{c.value(row, 0), c.value(row, 1), c.value(row, 2), c.value(row, 3), row});
    });
    return out;
}

std::vector<WbsElement> read_wbs(const xer::XerTables& tables)
{
    std::vector<WbsElement> out;
    XerColumns c({"wbs_id", "wbs_name", "parent_wbs_id", "proj_id", "wbs_short_name"});
    for_rows(tables, "PROJWBS", [&](const XerRow& row) {
        out.push_back(
            WbsElement{c.value(row, 0), c.value(row, 1), c.value(row, 2), c.value(row, 3), c.value(row, 4), row});
    });
    return out;
}

struct ResourceInfo {
    std::string_view type, name;
};

std::unordered_map<std::string_view, ResourceInfo> read_resources(const xer::XerTables& tables)
{
    std::unordered_map<std::string_view, ResourceInfo> out;
    XerColumns c({"rsrc_id", "rsrc_type", "rsrc_name", "rsrc_short_name"});
    for_rows(tables, "RSRC", [&](const XerRow& row) {
        // An empty rsrc_name falls back to the short name. A repeated rsrc_id keeps its last row.
        const std::string_view name = c.value(row, 2).empty() ? c.value(row, 3) : c.value(row, 2);
        out[c.value(row, 0)] = ResourceInfo{c.value(row, 1), name};
    });
    return out;
}

std::vector<Assignment> read_assignments(const xer::XerTables& tables)
{
    // Its string_views point into the tables, which the finished reader keeps alive through
    // Data::tables.
    const auto resources = read_resources(tables);
    std::vector<Assignment> out;
    if (const XerTable* table = tables.find("TASKRSRC"))
        out.reserve(table->size());
    XerColumns c({"task_id", "rsrc_id", "target_qty", "target_cost", "cost_per_qty", "rsrc_type", "target_start_date",
                  "target_end_date"});
    for_rows(tables, "TASKRSRC", [&](const XerRow& row) {
        const std::string_view rsrc_id = c.value(row, 1);
        const auto resource = resources.find(rsrc_id);
        std::string_view type = c.value(row, 5);
        // The assignment's own rsrc_type comes first, then the resource's. An rsrc_id with no RSRC
        // row leaves both type and name empty.
        if (type.empty() && resource != resources.end())
            type = resource->second.type;
        const std::string_view start = c.value(row, 6), end = c.value(row, 7);
        out.push_back(Assignment{c.value(row, 0), rsrc_id, xer::optional_number_cell(c.get(row, 2)),
                                 xer::optional_number_cell(c.get(row, 3)), xer::optional_number_cell(c.get(row, 4)),
                                 type, resource != resources.end() ? resource->second.name : std::string_view{}, start,
                                 end, xer::date_cell(start), xer::date_cell(end), row});
    });
    return out;
}

// Each project's activities, in file order. The only project of a file owns every activity, whatever its proj_id.
std::vector<std::size_t> activity_counts(const std::vector<Project>& projects, const std::vector<Activity>& activities)
{
    // With one project, every activity is counted for it, whatever its proj_id.
    if (projects.size() == 1)
        return {activities.size()};
    std::unordered_map<std::string_view, std::size_t> by_project;
    for (const Activity& activity : activities)
        ++by_project[activity.proj_id];
    std::vector<std::size_t> counts;
    counts.reserve(projects.size());
    for (const Project& project : projects) {
        const auto it = by_project.find(project.proj_id);
        counts.push_back(it == by_project.end() ? 0 : it->second);
    }
    return counts;
}

// The file's projects in reading order, and the listing of them in file order.
void order_projects(std::vector<Project> in_file_order, const std::vector<Activity>& activities,
                    std::vector<Project>& ordered, std::vector<ProjectListing>& listing)
{
    const std::vector<std::size_t> counts = activity_counts(in_file_order, activities);
    // The listing stays in file order, each project with its activity count.
    listing.reserve(in_file_order.size());
    for (std::size_t i = 0; i < in_file_order.size(); ++i)
        listing.push_back(ProjectListing{std::string(in_file_order[i].proj_short_name), counts[i]});
    ordered.reserve(in_file_order.size());
    // The reading order comes from xer::reading_order over the same counts.
    for (const std::size_t i : xer::reading_order(counts))
        ordered.push_back(in_file_order[i]);
}

// The file's tables: XER text as it is, a P6 XML or Microsoft Project XML export rewritten as XER tables (what the
// rewrite could not carry over is added to `notes`).
std::shared_ptr<const xer::XerTables> read_tables(const std::filesystem::path& path,
                                                  const std::set<std::string>& wanted,
                                                  std::vector<std::string>* notes = nullptr)
{
    std::error_code ec;
    // Room for the few bytes that grow when a Windows-1252 export is re-encoded as UTF-8.
    const auto size = std::filesystem::file_size(path, ec);
    std::string text = xer::schedule_text(read_file_bytes(path, ec ? 0 : size / 32 + 4096), path.string(), notes);
    auto tables = std::make_shared<const xer::XerTables>(xer::read_xer_tables(std::move(text), &wanted));
    xer::require_xer_export(*tables, path.string());
    return tables;
}

// "XER file not found: {path}", or what else keeps the path from being read (a folder, a device, a pipe).
void require_existing_file(const std::filesystem::path& path)
{
    require_regular_file(path, "XER file");
}

} // namespace

// A default reader holds empty tables, an empty listing and an empty assignment index, so every
// accessor works on it. parse_xer starts from one before the real read.
ScheduleReader::ScheduleReader()
    : _data(std::make_shared<const Data>(Data{std::make_shared<const xer::XerTables>(),
                                              std::make_shared<const std::vector<ProjectListing>>(),
                                              {},
                                              {},
                                              {},
                                              {},
                                              {},
                                              index_assignments({})}))
{
}

std::shared_ptr<const ScheduleReader::AssignmentIndex>
ScheduleReader::index_assignments(std::vector<Assignment> in_file_order)
{
    auto index = std::make_shared<AssignmentIndex>();
    // Stable grouping by task: each task's assignments stay in file order and sit next to each other. The first pass
    // counts every task's assignments in its range (tasks in order of first appearance), the second turns the counts
    // into ranges.
    using Range = std::pair<std::size_t, std::size_t>;
    std::vector<Range*> range_of(in_file_order.size()); // map values keep their address when the map grows
    std::vector<Range*> first_seen;
    for (std::size_t i = 0; i < in_file_order.size(); ++i) {
        const auto [it, added] = index->range.try_emplace(in_file_order[i].task_id, 0, 0);
        if (added)
            first_seen.push_back(&it->second);
        // In the first pass, second counts the task's assignments.
        ++it->second.second;
        range_of[i] = &it->second;
    }
    std::size_t next = 0;
    for (Range* range : first_seen) {
        const std::size_t count = range->second;
        *range = {next, next};
        next += count;
    }
    // Each assignment's place in the grouped list, then the moves done in place cycle by cycle: a second copy of
    // every assignment would be the largest allocation of a big schedule's whole load.
    std::vector<std::size_t> place(in_file_order.size());
    for (std::size_t i = 0; i < in_file_order.size(); ++i)
        place[i] = range_of[i]->second++;
    for (std::size_t i = 0; i < place.size(); ++i)
        while (place[i] != i) {
            const std::size_t j = place[i];
            std::swap(in_file_order[i], in_file_order[j]);
            std::swap(place[i], place[j]);
        }
    index->list = std::move(in_file_order);
    return index;
}

ScheduleReader ScheduleReader::from_text(std::string text)
{
    return from_tables(std::make_shared<const xer::XerTables>(xer::read_xer_tables(std::move(text), &READER_TABLES)));
}

ScheduleReader ScheduleReader::from_tables(std::shared_ptr<const xer::XerTables> tables)
{
    auto data = std::make_shared<Data>();
    data->tables = tables;
    // Activities are read first because ordering the projects needs each project's activity count.
    data->activities = read_activities(*tables);
    auto listing = std::make_shared<std::vector<ProjectListing>>();
    order_projects(read_projects(*tables), data->activities, data->projects, *listing);
    data->file_projects = std::move(listing);
    data->relationships = read_relationships(*tables);
    data->calendars = read_calendars(*tables);
    data->wbs = read_wbs(*tables);
    data->assignments = index_assignments(read_assignments(*tables));
    return ScheduleReader(std::move(data));
}

std::span<const Assignment> ScheduleReader::assignments(std::string_view task_id) const
{
    // A task without assignments gets an empty span.
    const auto it = _data->assignments->range.find(task_id);
    if (it == _data->assignments->range.end())
        return {};
    // The span points into the index list, which every reader derived from this one shares.
    return std::span<const Assignment>(_data->assignments->list)
        .subspan(it->second.first, it->second.second - it->second.first);
}

ScheduleReader ScheduleReader::filtered(const std::function<bool(const Activity&)>& keep) const
{
    // The project list is kept as it stands; only activities and relationships are narrowed.
    return with_activities(keep, _data->projects);
}

ScheduleReader ScheduleReader::for_project(std::string_view proj_short_name) const
{
    std::vector<Project> chosen;
    std::unordered_set<std::string_view> ids;
    for (const Project& project : _data->projects)
        if (project.proj_short_name == proj_short_name) {
            chosen.push_back(project);
            ids.insert(project.proj_id);
        }
    // The error lists every project name in the file.
    if (chosen.empty()) {
        std::vector<std::string> names;
        for (const ProjectListing& project : *_data->file_projects)
            names.push_back(project.proj_short_name);
        throw xer::unknown_project(proj_short_name, names);
    }
    // This matches activity_counts: a file's only project owns every activity.
    if (_data->file_projects->size() == 1) // the only project owns every activity
        return with_activities([](const Activity&) { return true; }, std::move(chosen));
    return with_activities([&](const Activity& activity) { return ids.count(activity.proj_id) > 0; },
                           std::move(chosen));
}

ScheduleReader ScheduleReader::with_activities(const std::function<bool(const Activity&)>& keep,
                                               std::vector<Project> projects) const
{
    auto data = std::make_shared<Data>();
    data->tables = _data->tables;
    data->file_projects = _data->file_projects;
    data->projects = std::move(projects);
    // Calendars, WBS and tables are shared, not filtered.
    data->calendars = _data->calendars;
    data->wbs = _data->wbs;
    std::unordered_set<std::string_view> kept;
    for (const auto& activity : _data->activities)
        if (keep(activity)) {
            data->activities.push_back(activity);
            kept.insert(activity.task_id);
        }
    for (const auto& relationship : _data->relationships)
        if (kept.count(relationship.task_id) && kept.count(relationship.pred_task_id))
            data->relationships.push_back(relationship);
    // The assignment index is not filtered, so it still holds entries for activities the filter
    // dropped.
    data->assignments = _data->assignments;
    return ScheduleReader(std::move(data));
}

ScheduleReader parse_xer(const std::filesystem::path& path, WarningSink& warnings, const ReadOptions& options)
{
    // Checked before reading, so a bad path gets the file error instead of a read failure.
    require_existing_file(path);
    std::shared_ptr<const xer::XerTables> tables;
    ScheduleReader reader;
    std::vector<std::string> notes;
    try {
        tables = read_tables(path, READER_TABLES, &notes);
        reader = ScheduleReader::from_tables(tables);
    } catch (const std::exception& e) {
        warnings.add("parser", "Reader raised " + failure_kind(e) + ": " + e.what(), path.filename().string());
        throw;
    }
    // Notes from an XML rewrite come first, then layout and date warnings from the tables.
    for (const std::string& note : notes)
        warnings.add("parser", note);
    for (const std::string& warning : xer::layout_warnings(*tables))
        warnings.add("parser", warning);
    for (const std::string& warning : xer::date_warnings(*tables))
        warnings.add("parser", warning);
    // An unknown project name throws here, after the table warnings have been recorded.
    if (options.project)
        reader = reader.for_project(*options.project);
    if (reader.file_projects().size() > 1)
        warnings.add("parser", xer::several_projects_warning(reader.file_projects().size(),
                                                             reader.projects().front().proj_short_name));
    // Run on the final reader, so it reflects the chosen project's view.
    warn_unusable_calendars(reader, warnings);
    return reader;
}

std::vector<ProjectListing> list_projects(const std::filesystem::path& path)
{
    require_existing_file(path);
    // PROJECT and TASK are enough for the names and activity counts; this path gathers no
    // warnings.
    static const std::set<std::string> wanted = {"PROJECT", "TASK"};
    return ScheduleReader::from_tables(read_tables(path, wanted)).file_projects();
}

} // namespace corvalith::engine
