/*
 * Builds the risk engine's Schedule from the text of a P6 XER file. parse_xer and parse_xer_export
 * decode the text, read the wanted tables and hand them to build_schedule. build_schedule first
 * settles which project is read, then builds calendars before activities so each activity can take
 * its hours per day from them. ActivityKeys then indexes the activities by task_id, and activity
 * codes, resources and relationships are attached through that index. finish_schedule converts
 * relationship lags to days and appends warnings about a thin or incomplete schedule. Calendar
 * data is read by scanning for fixed markers in its text.
 */
#include "risk/xer_schedule.h"

#include <cmath>
#include <memory>
#include <set>

#include "common/numbers.h"
#include "xer/cells.h"
#include "xer/decoding.h"
#include "xer/layout.h"
#include "xer/tables.h"

namespace corvalith::risk {

using xer::XerColumns;
using xer::XerRow;
using xer::XerTable;
using xer::XerTables;

namespace {

// These are the tables handed to read_xer_tables at both entry points; every table this file looks
// up by name is among them.
const std::set<std::string> WANTED_TABLES{"RSRC",     "TASK",     "PROJECT",  "PROJWBS",  "ACTVCODE",    "ACTVTYPE",
                                          "CALENDAR", "TASKACTV", "TASKPRED", "TASKRSRC", "SCHEDOPTIONS"};

// The last serial day a date can take (9999-12-31); P6 counts serial days from 1899-12-30.
constexpr std::int64_t MAX_SERIAL_DAY = 2958465;

// Case-insensitive search for "elapsed": OR-ing 0x20 turns an ASCII capital into its small letter
// before comparing, so "Elapsed" and "ELAPSED" match too.
bool contains_elapsed(std::string_view name)
{
    static constexpr std::string_view word = "elapsed";
    if (name.size() < word.size())
        return false;
    for (std::size_t i = 0; i + word.size() <= name.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && (name[i + k] | 0x20) == word[k])
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

// The text between the first `marker` and the earliest later occurrence of any of `ends`.
std::string_view section(std::string_view data, std::string_view marker, std::initializer_list<std::string_view> ends)
{
    // Returns empty when the marker is absent. End words are searched only after the marker, and
    // when none occurs the section runs to the end of the data.
    const std::size_t at = data.find(marker);
    if (at == std::string_view::npos)
        return {};
    const std::size_t begin = at + marker.size();
    std::size_t end = data.size();
    for (std::string_view word : ends) {
        const std::size_t found = data.find(word, begin);
        if (found != std::string_view::npos && found < end)
            end = found;
    }
    return data.substr(begin, end - begin);
}

// Day entries "(0||<1-7>()(<body>))", the body being the shortest run on one line before "))". P6 numbers the
// days Sunday = 1 to Saturday = 7.
std::set<int> working_weekdays(std::string_view days)
{
    std::set<int> result;
    static constexpr std::string_view opener = "(0||";
    std::size_t pos = days.find(opener);
    while (pos != std::string_view::npos) {
        const std::size_t digit = pos + opener.size();
        // A day entry needs a digit from 1 to 7 followed by "()("; anything else is passed over by
        // searching again from the next character.
        if (digit + 4 <= days.size() && days[digit] >= '1' && days[digit] <= '7' &&
            days.substr(digit + 1, 3) == "()(") {
            const std::size_t body = digit + 4;
            const std::size_t close = days.find("))", body);
            const std::size_t line_end = days.find('\n', body);
            // The closing "))" must come before the line ends, so an entry spanning lines is
            // skipped rather than read up to a later day's closer.
            if (close != std::string_view::npos && (line_end == std::string_view::npos || close < line_end)) {
                if (days.substr(body, close - body).find("s|") != std::string_view::npos)
                    result.insert((days[digit] - '0' + 5) % 7);
                // After an entry is read, the search resumes past its closer.
                pos = days.find(opener, close + 2);
                continue;
            }
        }
        pos = days.find(opener, pos + 1);
    }
    return result;
}

// Exception entries "(d|<serial day>)(<body up to the next ')'>"; a body with a work period marks a working day.
void read_exceptions(std::string_view exceptions, CalendarData& data)
{
    static constexpr std::string_view opener = "(d|";
    static const Date serial_zero = *Date::from_ymd(1899, 12, 30);
    std::size_t pos = exceptions.find(opener);
    while (pos != std::string_view::npos) {
        std::size_t i = pos + opener.size();
        std::int64_t serial = 0;
        bool overflow = false;
        const std::size_t digits = i;
        while (i < exceptions.size() && exceptions[i] >= '0' && exceptions[i] <= '9') {
            serial = serial * 10 + (exceptions[i] - '0');
            // Once the value passes MAX_SERIAL_DAY it is pinned just above it, so a long digit run
            // cannot overflow int64 while the remaining digits are still consumed.
            overflow = overflow || serial > MAX_SERIAL_DAY;
            if (overflow)
                serial = MAX_SERIAL_DAY + 1;
            ++i;
        }
        // An entry needs at least one digit followed by ")("; a body without a closing ')' runs to
        // the end of the section.
        if (i > digits && exceptions.substr(i, 2) == ")(") {
            const std::size_t body = i + 2;
            std::size_t close = exceptions.find(')', body);
            if (close == std::string_view::npos)
                close = exceptions.size();
            if (!overflow) { // a serial beyond the last representable day names no date
                const Date day = serial_zero.plus_days(serial);
                // As with day entries, a body containing "s|" is a working exception, and any
                // other body makes the date a holiday.
                if (exceptions.substr(body, close - body).find("s|") != std::string_view::npos)
                    data.workdays_exceptions.insert(day);
                else
                    data.holidays.insert(day);
            }
            // Resumes at the closer, so the next entry is found after this one's body.
            pos = exceptions.find(opener, close);
            continue;
        }
        pos = exceptions.find(opener, pos + 1);
    }
}

// A calendar's hours per day: 8 when missing, unreadable, not above 0 or above 24.
double calendar_hours(std::optional<std::string_view> text)
{
    return xer::day_hours_cell(text).value_or(8.0);
}

std::string whole_number_text(double x)
{
    // Rounds to a whole number, half to even, before printing: 7.5 and 8.5 both print as "8".
    return fixed(round_half_even(x, 0), 0);
}

Calendar build_calendar(const XerRow& row, XerColumns& c)
{
    Calendar calendar;
    // Column indices follow the caller's XerColumns: clndr_id, clndr_name, day_hr_cnt,
    // week_hr_cnt, clndr_data.
    calendar.clndr_id = std::string(c.value(row, 0));
    calendar.name = std::string(c.value(row, 1));
    calendar.hours_per_day = calendar_hours(c.get(row, 2));
    CalendarData data = parse_calendar_data(c.value(row, 4));
    calendar.work_weekdays = std::move(data.work_weekdays);
    calendar.holidays = std::move(data.holidays);
    calendar.workdays_exceptions = std::move(data.workdays_exceptions);

    const double week_hours = read_hours(c.get(row, 3));
    // hours_per_week is overwritten only by a nonzero weekly figure; otherwise it keeps the
    // Calendar default.
    if (week_hours != 0.0)
        calendar.hours_per_week = week_hours;

    // A day of 24 hours or more, or a name containing "elapsed", makes all seven weekdays work and
    // drops the holidays, but the working exceptions are kept.
    const bool elapsed = calendar.hours_per_day >= 24.0 || contains_elapsed(calendar.name);
    if (elapsed) {
        calendar.work_weekdays = {0, 1, 2, 3, 4, 5, 6};
        calendar.holidays.clear();
        calendar.pattern = "elapsed";
    } else {
        // The pattern is days per week by hours per day: 40 weekly hours at 8 per day give "5x8".
        // When the days round to 0, such as 3 weekly hours at 8 per day (0.375), the calendar's
        // name is used.
        const double days = round_half_even(week_hours / calendar.hours_per_day, 0);
        calendar.pattern =
            days == 0.0 ? calendar.name : whole_number_text(days) + "x" + whole_number_text(calendar.hours_per_day);
    }
    return calendar;
}

std::optional<std::string> text_or_absent(std::string_view value)
{
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

// The part of the file the schedule is built from: the PROJECT row that gives the header, and, when one project of
// several is chosen, the proj_ids whose activities are read.
struct ProjectScope {
    // Absent only when the file has no PROJECT rows, since a named project that matches none
    // throws.
    std::optional<XerRow> header;
    std::size_t project_count = 0; // PROJECT rows in the file
    // Set only when a project was named and the file has more than one PROJECT row. It then holds
    // the proj_id of every row with that short name.
    std::optional<std::set<std::string, std::less<>>> kept;
};

// Without a choice the header is the project that owns the most activities (ties: file order), so a file that
// carries a few activities of linked projects is still read as the project it is about.
ProjectScope project_scope(const XerTables& tables, const xer::ReadOptions& options)
{
    ProjectScope scope;
    const XerTable* projects = tables.find("PROJECT");
    scope.project_count = projects ? projects->size() : 0;
    XerColumns c({"proj_id", "proj_short_name"});
    // For a named project, every row with that short name is kept and the first gives the header.
    // The names of all rows go into the error when none matches.
    if (options.project) {
        std::vector<std::string> names;
        std::set<std::string, std::less<>> ids;
        for (std::size_t i = 0; i < scope.project_count; ++i) {
            const XerRow row = projects->row(i);
            names.emplace_back(c.value(row, 1));
            if (c.value(row, 1) != *options.project)
                continue;
            if (!scope.header)
                scope.header = row;
            ids.emplace(c.value(row, 0));
        }
        if (!scope.header)
            throw xer::unknown_project(*options.project, names);
        // With a single PROJECT row nothing needs filtering, so kept stays absent and all
        // activities are read.
        if (scope.project_count > 1)
            scope.kept = std::move(ids);
        return scope;
    }
    if (scope.project_count == 0)
        return scope;
    if (scope.project_count == 1) {
        scope.header = projects->row(0);
        return scope;
    }
    // Counts TASK rows per proj_id. Projects without activities count 0, and the counts line up
    // with PROJECT rows in file order for reading_order.
    std::unordered_map<std::string_view, std::size_t> by_project;
    if (const XerTable* tasks = tables.find("TASK")) {
        XerColumns t({"proj_id"});
        for (const XerRow row : *tasks)
            ++by_project[t.value(row, 0)];
    }
    std::vector<std::size_t> counts;
    for (const XerRow row : *projects) {
        const auto it = by_project.find(c.value(row, 0));
        counts.push_back(it == by_project.end() ? 0 : it->second);
    }
    scope.header = projects->row(xer::reading_order(counts).front());
    return scope;
}

ProjectInfo build_project(const ProjectScope& scope)
{
    ProjectInfo project;
    if (!scope.header)
        return project;
    XerColumns c({"proj_id", "proj_short_name", "plan_start_date", "plan_end_date", "scd_end_date", "last_recalc_date",
                  "last_schedule_date", "clndr_id"});
    const XerRow row = *scope.header;
    project.proj_id = std::string(c.value(row, 0));
    project.name = std::string(c.value(row, 1));
    project.plan_start_date = xer::date_cell(c.get(row, 2));
    project.plan_end_date = xer::date_cell(c.get(row, 3));
    project.scheduled_finish_date = xer::date_cell(c.get(row, 4));
    project.data_date = xer::date_cell(c.get(row, 5));
    // The data date is last_recalc_date, falling back to last_schedule_date when that cell gives
    // no date.
    if (!project.data_date)
        project.data_date = xer::date_cell(c.get(row, 6));
    project.default_clndr_id = text_or_absent(c.value(row, 7));
    return project;
}

void build_activities(const XerTable* table, Schedule& schedule, double default_hours, const ProjectScope& scope)
{
    if (table == nullptr)
        return;
    XerColumns c({"task_id",
                  "task_code",
                  "task_name",
                  "clndr_id",
                  "task_type",
                  "status_code",
                  "target_drtn_hr_cnt",
                  "remain_drtn_hr_cnt",
                  "target_work_qty",
                  "total_float_hr_cnt",
                  "free_float_hr_cnt",
                  "act_start_date",
                  "act_end_date",
                  "early_start_date",
                  "early_end_date",
                  "late_start_date",
                  "late_end_date",
                  "target_start_date",
                  "target_end_date",
                  "cstr_type",
                  "cstr_date",
                  "wbs_id",
                  "proj_id"});
    schedule.activities.reserve(table->size());
    for (const XerRow row : *table) {
        // Rows of other projects are dropped only when a project was chosen from several.
        if (scope.kept && !scope.kept->contains(c.value(row, 22)))
            continue;
        Activity& a = schedule.activities.emplace_back();
        a.task_id = std::string(c.value(row, 0));
        a.task_code = std::string(c.value(row, 1));
        a.name = std::string(c.value(row, 2));
        a.clndr_id = text_or_absent(c.value(row, 3));
        // Calendars are built before this runs, so an activity takes its own calendar's hours per
        // day; an unknown or absent calendar id uses the project default.
        const Calendar* calendar = a.clndr_id ? schedule.calendars.find(*a.clndr_id) : nullptr;
        a.hours_per_day = calendar != nullptr ? calendar->hours_per_day : default_hours;
        // Unknown task type and status codes fall back to TASK and NOT_STARTED.
        a.task_type = p6_lookup(P6_TASK_TYPE, c.value(row, 4)).value_or(TaskType::TASK);
        a.status = p6_lookup(P6_STATUS, c.value(row, 5)).value_or(TaskStatus::NOT_STARTED);
        a.target_drtn_hr = read_hours(c.get(row, 6));
        a.remain_drtn_hr = read_hours(c.get(row, 7));
        a.target_work_qty = read_hours(c.get(row, 8));
        a.total_float_hr = read_hours_opt(c.get(row, 9));
        a.free_float_hr = read_hours_opt(c.get(row, 10));
        // Must follow the hour fields and hours_per_day, because the day values are derived from
        // them.
        convert_activity_hours(a);
        a.act_start_date = xer::date_cell(c.get(row, 11));
        a.act_end_date = xer::date_cell(c.get(row, 12));
        a.early_start_date = xer::date_cell(c.get(row, 13));
        a.early_end_date = xer::date_cell(c.get(row, 14));
        a.late_start_date = xer::date_cell(c.get(row, 15));
        a.late_end_date = xer::date_cell(c.get(row, 16));
        a.target_start_date = xer::date_cell(c.get(row, 17));
        a.target_end_date = xer::date_cell(c.get(row, 18));
        a.constraint_type = p6_lookup(P6_CONSTRAINT, c.value(row, 19));
        a.constraint_date = xer::date_cell(c.get(row, 20));
        a.wbs_id = text_or_absent(c.value(row, 21));
    }
}

// Activity code type name -> value per activity key, in assignment order.
void attach_codes(const XerTables& tables, Schedule& schedule, const ActivityKeys& keys)
{
    const XerTable* assignments = tables.find("TASKACTV");
    if (assignments == nullptr || assignments->empty())
        return;
    StringMap<std::string> type_names;
    if (const XerTable* types = tables.find("ACTVTYPE")) {
        XerColumns c({"actv_code_type_id", "actv_code_type"});
        for (const XerRow row : *types)
            type_names[std::string(c.value(row, 0))] = std::string(c.value(row, 1));
    }
    struct Code {
        std::string type;
        std::string value;
    };
    StringMap<Code> codes;
    if (const XerTable* values = tables.find("ACTVCODE")) {
        XerColumns c({"actv_code_id", "actv_code_type_id", "actv_code_name"});
        for (const XerRow row : *values) {
            const std::string_view type_id = c.value(row, 1);
            const auto type = type_names.find(type_id);
            // A code whose type id has no ACTVTYPE row uses the id itself as its type name. A code
            // id seen twice keeps its last row.
            codes[std::string(c.value(row, 0))] =
                Code{type == type_names.end() ? std::string(type_id) : type->second, std::string(c.value(row, 2))};
        }
    }
    XerColumns c({"task_id", "actv_code_id"});
    for (const XerRow row : *assignments) {
        const auto code = codes.find(c.value(row, 1));
        // Assignments to code ids missing from ACTVCODE are skipped.
        if (code == codes.end())
            continue;
        // Every activity sharing the task_id gets the code, since ActivityKeys chains duplicate
        // task_ids.
        keys.each(c.value(row, 0), [&](std::size_t i) {
            schedule.activities[i].activity_codes.set(code->second.type, code->second.value);
        });
    }
}

void add_resource(Activity& activity, const std::string& name)
{
    auto& names = activity.resource_names;
    // A linear duplicate check, which keeps names in first-seen order.
    for (const std::string& existing : names)
        if (existing == name)
            return;
    names.push_back(name);
}

// Resource names per activity: the assignments first, then each activity's primary resource.
void attach_resources(const XerTables& tables, Schedule& schedule, const ActivityKeys& keys)
{
    const XerTable* resources = tables.find("RSRC");
    if (resources == nullptr || resources->empty())
        return;
    StringMap<std::string> names;
    XerColumns rc({"rsrc_id", "rsrc_name", "rsrc_short_name"});
    for (const XerRow row : *resources) {
        const std::string_view name = rc.value(row, 1);
        // A resource with an empty rsrc_name is named by its short name.
        names[std::string(rc.value(row, 0))] = std::string(name.empty() ? rc.value(row, 2) : name);
    }
    auto add = [&](std::string_view task_id, std::string_view rsrc_id) {
        if (task_id.empty())
            return;
        const auto name = names.find(rsrc_id);
        // Unknown resource ids, and resources with no name at all, add nothing.
        if (name == names.end() || name->second.empty())
            return;
        keys.each(task_id, [&](std::size_t i) { add_resource(schedule.activities[i], name->second); });
    };
    if (const XerTable* assignments = tables.find("TASKRSRC")) {
        XerColumns c({"task_id", "rsrc_id"});
        for (const XerRow row : *assignments)
            add(c.value(row, 0), c.value(row, 1));
    }
    // The TASK table's own rsrc_id comes after the TASKRSRC assignments, so it lands last unless
    // an assignment already named it.
    if (const XerTable* tasks = tables.find("TASK")) {
        XerColumns c({"task_id", "rsrc_id"});
        for (const XerRow row : *tasks)
            add(c.value(row, 0), c.value(row, 1));
    }
}

// `between`, when given, keeps only the relationships whose both ends are among its activities (one project chosen
// of several: links to the other projects' activities are not part of it).
void build_relationships(const XerTable* table, Schedule& schedule, const ActivityKeys* between)
{
    if (table == nullptr)
        return;
    XerColumns c({"task_id", "pred_task_id", "pred_type", "lag_hr_cnt"});
    schedule.relationships.reserve(table->size());
    for (const XerRow row : *table) {
        const auto type = p6_lookup(P6_REL_TYPE, c.value(row, 2));
        // Rows with an unrecognised pred_type are dropped before the scope check.
        if (!type)
            continue;
        // Both ends must be in between. Without it, links to activities outside the file are kept
        // and later counted as dangling by finish_schedule.
        if (between && (!between->contains(c.value(row, 0)) || !between->contains(c.value(row, 1))))
            continue;
        Relationship& r = schedule.relationships.emplace_back();
        r.succ_id = std::string(c.value(row, 0));
        r.pred_id = std::string(c.value(row, 1));
        r.rel_type = *type;
        r.lag_hr = read_hours(c.get(row, 3));
    }
}

} // namespace

CalendarData parse_calendar_data(std::string_view clndr_data)
{
    CalendarData data;
    if (!clndr_data.empty()) {
        // Each section stops at the next "VIEW" or at the other section's marker, whichever comes
        // first.
        data.work_weekdays = working_weekdays(section(clndr_data, "DaysOfWeek", {"VIEW", "Exceptions"}));
        read_exceptions(section(clndr_data, "Exceptions", {"VIEW", "DaysOfWeek"}), data);
    }
    // Empty day data, unreadable entries or days none of which work all give Monday to Friday.
    if (data.work_weekdays.empty())
        data.work_weekdays = {0, 1, 2, 3, 4};
    return data;
}

double read_hours(std::optional<std::string_view> text, double fallback)
{
    const double value = xer::number_cell(text, fallback);
    // Non-finite values read as the fallback.
    return std::isfinite(value) ? value : fallback;
}

std::optional<double> read_hours_opt(std::optional<std::string_view> text)
{
    const auto value = xer::optional_number_cell(text);
    // Non-finite values read as absent, the same as a missing cell.
    return value && std::isfinite(*value) ? value : std::nullopt;
}

double hours_to_days(double hours, double hours_per_day)
{
    // Rounding through decimal text costs more than the whole row; a value whose ten-thousandths lie clearly away
    // from a half rounds to the nearest whole number of them, and dividing that by 10^4 gives the same double as
    // reading the rounded text back. Values near a half, or too large for that bound, take the text route.
    const double days = hours / hours_per_day;
    const double scaled = days * 1e4;
    if (std::fabs(scaled) < 1e12) {
        const double whole = std::nearbyint(scaled);
        // Example: 20 hours at 8 per day is 2.5 days, which scales to exactly 25000 and is
        // returned as 2.5. A scaled value ending in .4995 is too close to a half and goes through
        // round_half_even.
        if (std::fabs(scaled - whole) < 0.499)
            return whole / 1e4;
    }
    return round_half_even(days, 4);
}

void convert_activity_hours(Activity& a)
{
    a.duration_days = hours_to_days(a.target_drtn_hr, a.hours_per_day);
    // Completed activities have no remaining time. For the others, a remaining duration of 0 means
    // not given, and the full duration stands in: 40 target hours at 8 per day give 5 remaining
    // days.
    if (a.is_complete())
        a.remaining_days = 0.0;
    else if (a.remain_drtn_hr != 0.0)
        a.remaining_days = hours_to_days(a.remain_drtn_hr, a.hours_per_day);
    else
        a.remaining_days = a.duration_days;
    a.total_float_days =
        a.total_float_hr ? std::optional<double>(hours_to_days(*a.total_float_hr, a.hours_per_day)) : std::nullopt;
}

// Indexes activities by task_id as chains. _first maps a key to its first index, _next links each
// index to the next activity with the same key, and _last, kept at the first index, is the chain's
// tail. For task_ids A, B, A: _first = {A: 0, B: 1}, _next[0] = 2, _last[0] = 2.
ActivityKeys::ActivityKeys(const std::vector<Activity>& activities)
    : _next(activities.size(), NONE), _last(activities.size(), NONE)
{
    _first.reserve(activities.size());
    for (std::uint32_t i = 0; i < activities.size(); ++i) {
        const auto [it, added] = _first.emplace(activities[i].task_id, i);
        if (added) {
            _last[i] = i;
        } else {
            _next[_last[it->second]] = i;
            _last[it->second] = i;
        }
    }
}

std::optional<std::size_t> ActivityKeys::last(std::string_view key) const
{
    const auto it = _first.find(key);
    // Reaches the tail through the first index, the only slot where _last is kept up to date.
    return it == _first.end() ? std::nullopt : std::optional<std::size_t>(_last[it->second]);
}

void finish_schedule(Schedule& schedule, const ActivityKeys& keys, double default_hours_per_day,
                     std::string_view missing_finish_warning)
{
    std::size_t dangling = 0;
    for (Relationship& r : schedule.relationships) {
        const auto succ = keys.last(r.succ_id);
        // The lag is converted with the hours per day of the last activity holding the successor
        // id, or with the default when the successor is missing.
        const double hours = succ ? schedule.activities[*succ].hours_per_day : default_hours_per_day;
        r.lag_days = hours_to_days(r.lag_hr, hours);
        // A relationship counts as dangling when either end names no activity; it stays in the
        // list.
        if (!succ || !keys.contains(r.pred_id))
            ++dangling;
    }

    auto& warnings = schedule.warnings;
    // Fewer than 10 activities, no relationships or no data date each add a warning, and the
    // missing-finish text comes from the caller.
    if (schedule.activities.size() < 10)
        warnings.push_back("Only " + std::to_string(schedule.activities.size()) +
                           " activities parsed -- possible parse error.");
    if (schedule.relationships.empty())
        warnings.emplace_back("No relationships parsed -- schedule has no logic to analyze.");
    if (dangling > 0)
        warnings.push_back(std::to_string(dangling) + " relationship(s) reference activities not in the file.");
    if (!schedule.project.data_date)
        warnings.emplace_back("No data date found -- simulation will run from project start.");
    if (!schedule.project.scheduled_finish_date)
        warnings.emplace_back(missing_finish_warning);
}

namespace {

Schedule build_schedule(const XerTables& tables, const xer::ReadOptions& options)
{
    Schedule schedule;
    schedule.source_format = "xer";
    const ProjectScope scope = project_scope(tables, options);
    schedule.project = build_project(scope);
    // Layout and date warnings come first, in that order, ahead of the calendar warnings.
    schedule.warnings = xer::layout_warnings(tables);
    for (std::string& warning : xer::date_warnings(tables))
        schedule.warnings.push_back(std::move(warning));
    if (scope.project_count > 1)
        schedule.warnings.push_back(xer::several_projects_warning(scope.project_count, schedule.project.name));

    // Calendars must be read before activities, which look up their hours per day here.
    if (const XerTable* calendars = tables.find("CALENDAR")) {
        XerColumns c({"clndr_id", "clndr_name", "day_hr_cnt", "week_hr_cnt", "clndr_data"});
        for (const XerRow row : *calendars) {
            Calendar calendar = build_calendar(row, c);
            // The warning uses the calendar's name, or its id when it is unnamed; the calendar
            // itself has already fallen back to 8 hours.
            if (xer::unusable_day_hours(c.get(row, 2)))
                schedule.warnings.push_back(
                    calendar_hours_warning(calendar.name.empty() ? calendar.clndr_id : calendar.name, c.value(row, 2)));
            std::string key = calendar.clndr_id;
            schedule.calendars.set(std::move(key), std::move(calendar));
        }
    }
    // These hours serve activities without a known calendar and lags whose successor is missing:
    // the project default calendar's hours, else 8.
    double default_hours = 8.0;
    if (schedule.project.default_clndr_id)
        if (const Calendar* calendar = schedule.calendars.find(*schedule.project.default_clndr_id))
            default_hours = calendar->hours_per_day;

    if (const XerTable* wbs = tables.find("PROJWBS")) {
        XerColumns c({"wbs_id", "wbs_name", "parent_wbs_id"});
        for (const XerRow row : *wbs) {
            const std::string_view id = c.value(row, 0);
            // WBS rows without an id are skipped, and an empty parent id is stored as absent.
            if (!id.empty())
                schedule.wbs.set(std::string(id),
                                 WbsNode{std::string(c.value(row, 1)), text_or_absent(c.value(row, 2))});
        }
    }

    build_activities(tables.find("TASK"), schedule, default_hours, scope);
    // Built only after every activity is added, since it stores indexes into schedule.activities.
    const ActivityKeys keys(schedule.activities);
    attach_codes(tables, schedule, keys);
    attach_resources(tables, schedule, keys);
    // The keys filter relationships only when a project was chosen from several.
    build_relationships(tables.find("TASKPRED"), schedule, scope.kept ? &keys : nullptr);
    finish_schedule(schedule, keys, default_hours, "No baseline (scheduled) finish date found in PROJECT table.");
    return schedule;
}

} // namespace

std::string calendar_hours_warning(std::string_view calendar, std::string_view value)
{
    return "Calendar \"" + std::string(calendar) + "\" has " + std::string(value) +
           " hours per day, outside (0, 24] -- 8 hours per day used.";
}

Schedule parse_xer(std::string data, std::string_view /*filename*/, const xer::ReadOptions& options)
{
    return build_schedule(xer::read_xer_tables(xer::decode(std::move(data)), &WANTED_TABLES), options);
}

Schedule parse_xer_export(std::string data, std::string_view filename, const xer::ReadOptions& options)
{
    const XerTables tables = xer::read_xer_tables(xer::decode(std::move(data)), &WANTED_TABLES);
    // An empty filename is passed to the export check as "The file". The check runs before any
    // schedule is built.
    xer::require_xer_export(tables, filename.empty() ? std::string_view("The file") : filename);
    return build_schedule(tables, options);
}

} // namespace corvalith::risk
