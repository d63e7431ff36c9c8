/*
 * Turns the bytes of a schedule file into XER table text. The XER format is told apart from XML by
 * the first bytes alone. looks_like_xml and detect_schedule_format skip a UTF-8 byte-order mark
 * and blanks, then scan the first start tag without parsing. convert_xml_schedule parses the whole
 * document and picks a path by its root: APIBusinessObjects goes through gather_p6 and the
 * write_p6_* functions, a Project root in the MSPDI namespace goes to mspdi::to_xer_text, and any
 * other root throws UserError. On the P6 path one walk collects the element lists, then each table
 * is written in a fixed order into a single TableWriter. P6 enumeration texts become XER codes
 * through lookup, and an unknown text gives an empty cell.
 */
#include "xer/xml_schedule.h"

#include <algorithm>
#include <unordered_map>

#include "common/errors.h"
#include "common/numbers.h"
#include "xer/calendar_text.h"
#include "xer/decoding.h"
#include "xer/mspdi.h"
#include "xer/table_writer.h"
#include "xer/xml_nodes.h"

namespace corvalith::xer {
namespace {

// A date cell written without an allocation of its own.
void date_cell(TableWriter& out, std::string_view xml_text)
{
    // Sixteen bytes hold exactly "YYYY-MM-DD HH:MM". The view that xer_date returns points into
    // this buffer, so it must be handed to out.cell here, before the buffer goes out of scope.
    std::array<char, 16> buffer;
    out.cell(xer_date(xml_text, buffer));
}

// Compared exactly against the root's parsed xmlns values, but only searched for as a substring in
// the raw start tag when sniffing.
constexpr std::string_view MSPDI_NAMESPACE = "http://schemas.microsoft.com/project";

// Only the UTF-8 mark is removed here, followed by ASCII blanks, so "\xEF\xBB\xBF \r\n<Project"
// becomes "<Project". UTF-16 marks are left for is_utf16.
std::string_view after_bom_and_blanks(std::string_view data)
{
    if (data.starts_with("\xEF\xBB\xBF"))
        data.remove_prefix(3);
    while (!data.empty() &&
           (data.front() == ' ' || data.front() == '\t' || data.front() == '\r' || data.front() == '\n'))
        data.remove_prefix(1);
    return data;
}

// Only the root's own attributes are checked, so the URI may be the default namespace (xmlns) or
// bound to a prefix (xmlns:x).
bool declares_mspdi_namespace(const pugi::xml_node& root)
{
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute())
        if (std::string_view(a.name()).starts_with("xmlns") && std::string_view(a.value()) == MSPDI_NAMESPACE)
            return true;
    return false;
}

// Either UTF-16 byte order, little-endian FF FE or big-endian FE FF; UTF-16 text without a mark is
// not recognised.
bool is_utf16(std::string_view data)
{
    return data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF");
}

// The root element's local name and namespace, from the first bytes: enough to tell the kinds apart without
// parsing a large file twice.
std::optional<ScheduleFormat> format_of_root(std::string_view data)
{
    // Only the first real start tag decides the result; any other root returns absent without
    // looking further.
    std::size_t at = 0;
    while ((at = data.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = data.substr(at + 1);
        // "<?xml ...?>", comments and "<!DOCTYPE" are not elements. Moving one byte past their '<'
        // lets the next find go on to the following '<'.
        if (rest.starts_with("?") || rest.starts_with("!")) {
            at += 1;
            continue;
        }
        // The name runs up to the first blank, '>' or '/', so "<Project>", "<Project/>" and
        // "<Project xmlns=...>" all give "Project".
        std::size_t end = 0;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '>' && rest[end] != '/' && rest[end] != '\t' &&
               rest[end] != '\r' && rest[end] != '\n')
            ++end;
        std::string_view name = rest.substr(0, end);
        // A prefix is dropped after its last colon: "<p6:APIBusinessObjects" gives
        // "APIBusinessObjects".
        if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
            name = name.substr(colon + 1);
        if (name == "APIBusinessObjects")
            return ScheduleFormat::P6_XML;
        // When no '>' lies within the scanned bytes, find gives npos and the tag runs to the end
        // of the text.
        const std::size_t tag_end = rest.find('>');
        const std::string_view tag = rest.substr(0, tag_end);
        if (name == "Project" && tag.find(MSPDI_NAMESPACE) != std::string_view::npos)
            return ScheduleFormat::MSPDI;
        return std::nullopt;
    }
    return std::nullopt;
}

// Linear search in which the first matching pair wins. Its results view string literals, so they
// outlive any document. A key not listed, or an empty key, returns an empty view, which becomes an
// empty cell.
std::string_view lookup(std::initializer_list<std::pair<std::string_view, std::string_view>> table,
                        std::string_view key)
{
    for (const auto& [from, to] : table)
        if (from == key)
            return to;
    return {};
}

// P6 XML writes the last working minute of a period ("11:59:00"); XER writes the end ("12:00").
std::string period_end(std::string_view finish)
{
    // Text that is not "HH:MM..." is passed through cut to five characters.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (finish.size() < 5 || !digit(finish[0]) || !digit(finish[1]) || finish[2] != ':' || !digit(finish[3]) ||
        !digit(finish[4]))
        return std::string(finish.substr(0, 5));
    // Worked case: "11:59:00" gives hour 11 and minute 59+1=60, which rolls over to "12:00".
    // "23:59" wraps to "00:00". Every valid time gains one minute, so "17:30" becomes "17:31".
    int hour = ((finish[0] - '0') * 10 + (finish[1] - '0')) % 24;
    // The minute is capped at 59 before the added minute, so "10:75" also rolls over to "11:00".
    // The hour is taken modulo 24, so "25:00" becomes "01:01".
    int minute = std::min((finish[3] - '0') * 10 + (finish[4] - '0'), 59) + 1;
    if (minute == 60) {
        minute = 0;
        hour = (hour + 1) % 24;
    }
    const char text[] = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10), ':',
                         static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)};
    return std::string(text, 5);
}

// Only direct WorkTime children are read, in document order and unsorted. Start falls back to
// StartTime and Finish to FinishTime. A period with either end missing is dropped. The start is
// cut to HH:MM with no adjustment.
std::vector<WorkPeriod> p6_periods(const pugi::xml_node& node)
{
    std::vector<WorkPeriod> periods;
    for (pugi::xml_node time = node.first_child(); time; time = time.next_sibling()) {
        if (local_name(time) != "WorkTime")
            continue;
        const std::string_view start = child_text_or(time, "Start", "StartTime");
        const std::string_view finish = child_text_or(time, "Finish", "FinishTime");
        if (!start.empty() && !finish.empty())
            periods.push_back(WorkPeriod{std::string(start.substr(0, 5)), period_end(finish)});
    }
    return periods;
}

std::string p6_calendar_text(const pugi::xml_node& calendar)
{
    // Index 0 is Sunday, so each match puts a day at week.days[i] in Sunday-first order. A
    // DayOfWeek text not in this list is ignored.
    static constexpr std::string_view days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
    CalendarWeek week;
    // The search covers the whole calendar subtree. A later StandardWorkHours element for the same
    // day overwrites the periods of an earlier one.
    each_element(calendar, "StandardWorkHours", [&](const pugi::xml_node& day) {
        const std::string_view name = child_text(day, "DayOfWeek");
        for (std::size_t i = 0; i < 7; ++i)
            if (days[i] == name)
                week.days[i] = p6_periods(day);
    });
    // Built once for all calls. Exception keys are day counts from this origin, so 1900-01-01 has
    // the key 2.
    static const Date serial_zero = *Date::from_ymd(1899, 12, 30);
    // The time part of the date is dropped. An entry with no WorkTime stores an empty period list,
    // which marks a day without work. An entry whose date cannot be read is skipped.
    each_element(calendar, "HolidayOrException", [&](const pugi::xml_node& entry) {
        if (const auto date = xml_date(child_text(entry, "Date")))
            week.exceptions[date->date().days - serial_zero.days] = p6_periods(entry);
    });
    return calendar_text(week);
}

// A fraction scaled to a percentage: "0.25" becomes 25, written by shortest. Empty or unparsable
// text gives an empty cell rather than 0.
std::string percent(std::string_view fraction)
{
    double value = 0.0;
    if (fraction.empty() || !parse_number(fraction, value))
        return {};
    return shortest(value * 100.0);
}

// The records of a P6 XML export, gathered in one walk of the document.
struct P6Records {
    // Each list holds nodes of the parsed document in document order, so the document must outlive
    // these records.
    std::vector<pugi::xml_node> projects, calendars, wbs, activities, relationships, resources, assignments,
        schedule_options;
};

P6Records gather_p6(const pugi::xml_node& root)
{
    P6Records r;
    std::vector<pugi::xml_node> project_elements;
    // A single walk routes each element, by its local name, to the list it belongs to. Elements
    // are collected at any depth, for example Activity elements nested inside a Project.
    const std::unordered_map<std::string_view, std::vector<pugi::xml_node>*> lists = {
        {"Project", &project_elements},
        {"Calendar", &r.calendars},
        {"WBS", &r.wbs},
        {"Activity", &r.activities},
        {"Relationship", &r.relationships},
        {"Resource", &r.resources},
        {"ResourceAssignment", &r.assignments},
        {"ScheduleOptions", &r.schedule_options}};
    walk_elements(root, [&](const pugi::xml_node& node) {
        if (const auto it = lists.find(local_name(node)); it != lists.end())
            it->second->push_back(node);
    });
    // Every Project element found is filtered here, so summary entries only count when there are
    // no full project records.
    r.projects = p6_projects(project_elements);
    return r;
}

// The ObjectId of the project an element belongs to: its own ProjectObjectId, else the project it sits in.
std::string_view owning_project(const pugi::xml_node& node)
{
    // An explicit ProjectObjectId child is used first. Otherwise the nearest enclosing Project
    // gives its ObjectId. With neither, the result is empty.
    const std::string_view own = child_text(node, "ProjectObjectId");
    if (!own.empty())
        return own;
    for (pugi::xml_node parent = node.parent(); parent; parent = parent.parent())
        if (local_name(parent) == "Project")
            return child_text(parent, "ObjectId");
    return {};
}

void write_p6_projects(TableWriter& out, const P6Records& r)
{
    // export_flag is always "Y". Dates go through date_cell, so an unreadable date leaves an empty
    // cell.
    out.table("PROJECT", {"proj_id", "proj_short_name", "clndr_id", "last_recalc_date", "plan_start_date",
                          "plan_end_date", "scd_end_date", "export_flag", "critical_path_type"});
    for (const pugi::xml_node& p : r.projects) {
        out.row();
        out.cell(child_text(p, "ObjectId"));
        out.cell(child_text_or(p, "Id", "Name"));
        out.cell(child_text(p, "ActivityDefaultCalendarObjectId"));
        date_cell(out, child_text_or(p, "DataDate", "CurrentDataDate"));
        date_cell(out, child_text(p, "PlannedStartDate"));
        date_cell(out, child_text(p, "MustFinishByDate"));
        date_cell(out, child_text_or(p, "ScheduledFinishDate", "FinishDate"));
        out.cell("Y");
        // The path type is taken from the project itself first, then from its first direct
        // ScheduleOptions child that has one. "Critical Float" and "Total Float" both map to
        // CT_TotFloat.
        std::string_view path_type = child_text(p, "CriticalActivityPathType");
        for (pugi::xml_node child = p.first_child(); child && path_type.empty(); child = child.next_sibling())
            if (local_name(child) == "ScheduleOptions")
                path_type = child_text(child, "CriticalActivityPathType");
        out.cell(
            lookup({{"Longest Path", "CT_DrivPath"}, {"Critical Float", "CT_TotFloat"}, {"Total Float", "CT_TotFloat"}},
                   path_type));
        out.end_row();
    }
}

// P6 XML writes a flag as "1" or "true"; XER as "Y".
std::string_view yes_no(std::string_view flag)
{
    // Any other text, including an empty one, gives an empty cell rather than "N".
    return lookup({{"1", "Y"}, {"true", "Y"}, {"0", "N"}, {"false", "N"}}, flag);
}

// The options of the projects' ScheduleOptions elements, in the SCHEDOPTIONS columns the network reader takes.
void write_p6_schedule_options(TableWriter& out, const P6Records& r)
{
    out.table("SCHEDOPTIONS",
              {"proj_id", "sched_retained_logic", "sched_progress_override", "sched_lag_early_start_flag",
               "sched_calendar_on_relationship_lag", "sched_float_type", "sched_use_expect_end_flag",
               "sched_open_critical_flag", "sched_use_project_end_date_for_float"});
    for (const pugi::xml_node& o : r.schedule_options) {
        // One P6 setting fills two XER flags: Retained Logic gives Y,N, Progress Override gives
        // N,Y, and Actual Dates gives N,N.
        const std::string_view out_of_sequence = child_text(o, "OutOfSequenceScheduleType");
        out.row();
        // A ScheduleOptions element nested inside a Project gets that project's ObjectId when it
        // has no ProjectObjectId of its own.
        out.cell(owning_project(o));
        out.cell(lookup({{"Retained Logic", "Y"}, {"Progress Override", "N"}, {"Actual Dates", "N"}}, out_of_sequence));
        out.cell(lookup({{"Retained Logic", "N"}, {"Progress Override", "Y"}, {"Actual Dates", "N"}}, out_of_sequence));
        const std::string_view start_to_start = child_text(o, "StartToStartLagCalculationType");
        // This setting is named after an event, not written as a flag. "Early Start" gives Y and
        // "Actual Start" gives N; the flag spellings are still accepted.
        out.cell(start_to_start == "Early Start"    ? "Y"
                 : start_to_start == "Actual Start" ? "N"
                                                    : yes_no(start_to_start));
        out.cell(lookup({{"Predecessor Activity Calendar", "rcal_Predecessor"},
                         {"Successor Activity Calendar", "rcal_Successor"},
                         {"24 Hour Calendar", "rcal_24Hour"},
                         {"24-Hour Calendar", "rcal_24Hour"},
                         {"Project Default Calendar", "rcal_ProjDefault"}},
                        child_text(o, "RelationshipLagCalendar")));
        out.cell(lookup({{"Start Float = Late Start - Early Start", "FT_SF"},
                         {"Finish Float = Late Finish - Early Finish", "FT_FF"},
                         {"Smallest of Start Float and Finish Float", "FT_Smallest"}},
                        child_text(o, "ComputeTotalFloatType")));
        out.cell(yes_no(child_text(o, "UseExpectedFinishDates")));
        out.cell(yes_no(child_text(o, "MakeOpenEndedActivitiesCritical")));
        out.cell(yes_no(child_text(o, "CalculateFloatBasedOnFinishDate")));
        out.end_row();
    }
}

void write_p6_calendars(TableWriter& out, const P6Records& r)
{
    out.table("CALENDAR", {"clndr_id", "default_flag", "clndr_name", "proj_id", "base_clndr_id", "clndr_type",
                           "day_hr_cnt", "week_hr_cnt", "clndr_data"});
    for (const pugi::xml_node& c : r.calendars) {
        out.row();
        out.cell(child_text(c, "ObjectId"));
        // Unlike yes_no, anything other than "1" or "true", including a missing IsDefault, gives
        // "N".
        out.cell(child_text(c, "IsDefault") == "1" || child_text(c, "IsDefault") == "true" ? "Y" : "N");
        out.cell(child_text(c, "Name"));
        out.cell(child_text(c, "ProjectObjectId"));
        out.cell(child_text(c, "BaseCalendarObjectId"));
        out.cell(
            lookup({{"Global", "CA_Base"}, {"Project", "CA_Project"}, {"Resource", "CA_Rsrc"}}, child_text(c, "Type")));
        out.cell(child_text(c, "HoursPerDay"));
        out.cell(child_text(c, "HoursPerWeek"));
        // The work week and the exceptions are encoded into one clndr_data cell.
        out.cell(p6_calendar_text(c));
        out.end_row();
    }
}

void write_p6_wbs(TableWriter& out, const P6Records& r)
{
    out.table("PROJWBS",
              {"wbs_id", "proj_id", "seq_num", "proj_node_flag", "wbs_short_name", "wbs_name", "parent_wbs_id"});
    for (const pugi::xml_node& w : r.wbs) {
        const std::string_view project = owning_project(w);
        // In P6 XML a top-level WBS node names its project as its parent. Clearing a parent equal
        // to the project id makes it a root in PROJWBS.
        std::string_view parent = child_text(w, "ParentObjectId");
        if (parent == project)
            parent = {};
        out.row();
        out.cell(child_text(w, "ObjectId"));
        out.cell(project);
        out.cell(child_text(w, "SequenceNumber"));
        // proj_node_flag is always "N", so no row is marked as the project node.
        out.cell("N");
        out.cell(child_text(w, "Code"));
        // When Name is empty, wbs_name falls back to the code.
        out.cell(child_text_or(w, "Name", "Code"));
        out.cell(parent);
        out.end_row();
    }
}

void write_p6_activities(TableWriter& out, const P6Records& r)
{
    out.table("TASK", {"task_id",
                       "proj_id",
                       "wbs_id",
                       "clndr_id",
                       "phys_complete_pct",
                       "complete_pct_type",
                       "task_type",
                       "duration_type",
                       "status_code",
                       "task_code",
                       "task_name",
                       "total_float_hr_cnt",
                       "free_float_hr_cnt",
                       "remain_drtn_hr_cnt",
                       "target_drtn_hr_cnt",
                       "target_work_qty",
                       "cstr_date",
                       "act_start_date",
                       "act_end_date",
                       "late_start_date",
                       "late_end_date",
                       "expect_end_date",
                       "early_start_date",
                       "early_end_date",
                       "target_start_date",
                       "target_end_date",
                       "cstr_type",
                       "suspend_date",
                       "resume_date",
                       "cstr_date2",
                       "cstr_type2",
                       "restart_date",
                       "reend_date"});
    // Shared by the primary and the secondary constraint columns.
    const auto constraint = [](std::string_view name) {
        return lookup({{"Start On", "CS_MSO"},
                       {"Start On or After", "CS_MSOA"},
                       {"Start On or Before", "CS_MSOB"},
                       {"Finish On", "CS_MEO"},
                       {"Finish On or After", "CS_MEOA"},
                       {"Finish On or Before", "CS_MEOB"},
                       {"Mandatory Start", "CS_MANDSTART"},
                       {"Mandatory Finish", "CS_MANDFIN"},
                       {"As Late As Possible", "CS_ALAP"}},
                      name);
    };
    for (const pugi::xml_node& a : r.activities) {
        out.row();
        out.cell(child_text(a, "ObjectId"));
        out.cell(owning_project(a));
        out.cell(child_text(a, "WBSObjectId"));
        out.cell(child_text(a, "CalendarObjectId"));
        out.cell(percent(child_text(a, "PhysicalPercentComplete")));
        out.cell(lookup({{"Physical", "CP_Phys"}, {"Duration", "CP_Drtn"}, {"Units", "CP_Units"}},
                        child_text(a, "PercentCompleteType")));
        out.cell(lookup({{"Task Dependent", "TT_Task"},
                         {"Resource Dependent", "TT_Rsrc"},
                         {"Level of Effort", "TT_LOE"},
                         {"Start Milestone", "TT_Mile"},
                         {"Finish Milestone", "TT_FinMile"},
                         {"WBS Summary", "TT_WBS"}},
                        child_text(a, "Type")));
        out.cell(lookup({{"Fixed Units", "DT_FixedQty"},
                         {"Fixed Duration and Units/Time", "DT_FixedDrtn"},
                         {"Fixed Units/Time", "DT_FixedRate"},
                         {"Fixed Duration and Units", "DT_FixedDUR2"}},
                        child_text(a, "DurationType")));
        out.cell(lookup({{"Not Started", "TK_NotStart"}, {"In Progress", "TK_Active"}, {"Completed", "TK_Complete"}},
                        child_text(a, "Status")));
        out.cell(child_text(a, "Id"));
        out.cell(child_text(a, "Name"));
        // Floats, durations and units are copied as the export writes them; no unit conversion is
        // done here.
        out.cell(child_text(a, "TotalFloat"));
        out.cell(child_text(a, "FreeFloat"));
        out.cell(child_text(a, "RemainingDuration"));
        out.cell(child_text_or(a, "PlannedDuration", "OriginalDuration"));
        out.cell(child_text(a, "PlannedLaborUnits"));
        date_cell(out, child_text(a, "PrimaryConstraintDate"));
        date_cell(out, child_text(a, "ActualStartDate"));
        date_cell(out, child_text(a, "ActualFinishDate"));
        // When an early or late date is empty, the matching Remaining* date is used in its place.
        date_cell(out, child_text_or(a, "LateStartDate", "RemainingLateStartDate"));
        date_cell(out, child_text_or(a, "LateFinishDate", "RemainingLateFinishDate"));
        date_cell(out, child_text(a, "ExpectedFinishDate"));
        date_cell(out, child_text_or(a, "EarlyStartDate", "RemainingEarlyStartDate"));
        date_cell(out, child_text_or(a, "EarlyFinishDate", "RemainingEarlyFinishDate"));
        date_cell(out, child_text(a, "PlannedStartDate"));
        date_cell(out, child_text(a, "PlannedFinishDate"));
        out.cell(constraint(child_text(a, "PrimaryConstraintType")));
        date_cell(out, child_text(a, "SuspendDate"));
        date_cell(out, child_text(a, "ResumeDate"));
        date_cell(out, child_text(a, "SecondaryConstraintDate"));
        out.cell(constraint(child_text(a, "SecondaryConstraintType")));
        // restart_date and reend_date take the remaining early dates.
        date_cell(out, child_text(a, "RemainingEarlyStartDate"));
        date_cell(out, child_text(a, "RemainingEarlyFinishDate"));
        out.end_row();
    }
}

void write_p6_relationships(TableWriter& out, const P6Records& r)
{
    out.table("TASKPRED",
              {"task_pred_id", "task_id", "pred_task_id", "proj_id", "pred_proj_id", "pred_type", "lag_hr_cnt"});
    for (const pugi::xml_node& link : r.relationships) {
        out.row();
        out.cell(child_text(link, "ObjectId"));
        out.cell(child_text(link, "SuccessorActivityObjectId"));
        out.cell(child_text(link, "PredecessorActivityObjectId"));
        out.cell(child_text(link, "SuccessorProjectObjectId"));
        out.cell(child_text(link, "PredecessorProjectObjectId"));
        out.cell(lookup({{"Finish to Start", "PR_FS"},
                         {"Start to Start", "PR_SS"},
                         {"Finish to Finish", "PR_FF"},
                         {"Start to Finish", "PR_SF"}},
                        child_text(link, "Type")));
        // The lag is copied as written.
        out.cell(child_text(link, "Lag"));
        out.end_row();
    }
}

void write_p6_resources(TableWriter& out, const P6Records& r)
{
    // RSRC is written first and then TASKRSRC, and both use the same resource-type mapping.
    // Nonlabor maps to RT_Equip.
    out.table("RSRC", {"rsrc_id", "rsrc_name", "rsrc_short_name", "rsrc_type"});
    const auto type = [](std::string_view name) {
        return lookup({{"Labor", "RT_Labor"}, {"Nonlabor", "RT_Equip"}, {"Material", "RT_Mat"}}, name);
    };
    for (const pugi::xml_node& resource : r.resources) {
        out.row();
        out.cell(child_text(resource, "ObjectId"));
        out.cell(child_text(resource, "Name"));
        out.cell(child_text(resource, "Id"));
        out.cell(type(child_text(resource, "ResourceType")));
        out.end_row();
    }
    out.table("TASKRSRC",
              {"taskrsrc_id", "task_id", "proj_id", "rsrc_id", "rsrc_type", "target_qty", "remain_qty", "act_reg_qty",
               "target_cost", "remain_cost", "act_reg_cost", "cost_per_qty", "target_start_date", "target_end_date"});
    for (const pugi::xml_node& a : r.assignments) {
        out.row();
        out.cell(child_text(a, "ObjectId"));
        out.cell(child_text(a, "ActivityObjectId"));
        // The project comes from the assignment itself or from its enclosing Project, the same way
        // as for activities.
        out.cell(owning_project(a));
        out.cell(child_text(a, "ResourceObjectId"));
        out.cell(type(child_text(a, "ResourceType")));
        out.cell(child_text(a, "PlannedUnits"));
        out.cell(child_text(a, "RemainingUnits"));
        out.cell(child_text(a, "ActualRegularUnits"));
        out.cell(child_text(a, "PlannedCost"));
        out.cell(child_text(a, "RemainingCost"));
        out.cell(child_text(a, "ActualRegularCost"));
        out.cell(child_text(a, "PricePerUnit"));
        date_cell(out, child_text(a, "PlannedStartDate"));
        date_cell(out, child_text(a, "PlannedFinishDate"));
        out.end_row();
    }
}

std::string p6_xml_text(const pugi::xml_node& root)
{
    const P6Records records = gather_p6(root);
    TableWriter out;
    // Worked case: 10,000 activities and 20,000 relationships give 6,400,000 + 3,200,000 + 65,536
    // = 9,665,536 bytes sized up front.
    out.reserve(640 * records.activities.size() + 160 * records.relationships.size() + 65536);
    // The tables are written in this fixed order into the one writer, and finish() returns the
    // combined text.
    write_p6_projects(out, records);
    write_p6_schedule_options(out, records);
    write_p6_calendars(out, records);
    write_p6_wbs(out, records);
    write_p6_activities(out, records);
    write_p6_relationships(out, records);
    write_p6_resources(out, records);
    return out.finish();
}

} // namespace

bool looks_like_xml(std::string_view data)
{
    // A UTF-16 byte-order mark alone counts as XML, since its bytes cannot be checked for '<'.
    return is_utf16(data) || after_bom_and_blanks(data).starts_with("<");
}

std::optional<ScheduleFormat> detect_schedule_format(std::string_view data)
{
    if (!looks_like_xml(data))
        return ScheduleFormat::XER;
    // UTF-16 bytes cannot be scanned as ASCII here.
    if (is_utf16(data))
        return std::nullopt; // told after parsing, which converts the text
    // Only the first 64 KiB are scanned. A root tag that starts after that, for example behind a
    // long comment, gives absent.
    return format_of_root(after_bom_and_blanks(data).substr(0, 64 * 1024));
}

ConvertedSchedule convert_xml_schedule(std::string data, std::string_view file)
{
    // data is this function's own copy because load_xml parses it in place, and it stays alive
    // while the document is read below.
    const std::string what = "Could not read " + std::string(file);
    pugi::xml_document document;
    load_xml(document, data, what);
    const pugi::xml_node root = document.document_element();
    ConvertedSchedule out;
    // The root is judged on the parsed tree, so UTF-16 files that detect_schedule_format leaves
    // undecided are told apart here.
    if (local_name(root) == "APIBusinessObjects") {
        out.text = p6_xml_text(root);
    } else if (local_name(root) == "Project" && declares_mspdi_namespace(root)) {
        out.text = mspdi::to_xer_text(root, out.warnings);
    } else {
        throw UserError(what +
                        ": the XML is neither a P6 export (root element APIBusinessObjects) nor a Microsoft "
                        "Project export (root element Project in " +
                        std::string(MSPDI_NAMESPACE) + "), but has root element <" + std::string(root.name()) + ">");
    }
    return out;
}

std::string schedule_text(std::string data, std::string_view file, std::vector<std::string>* warnings)
{
    // Content that does not start like XML is taken as XER and decoded without parsing.
    if (!looks_like_xml(data))
        return decode(std::move(data));
    ConvertedSchedule converted = convert_xml_schedule(std::move(data), file);
    // Without a warnings list, the rewrite's warnings are discarded.
    if (warnings)
        warnings->insert(warnings->end(), converted.warnings.begin(), converted.warnings.end());
    return std::move(converted.text);
}

} // namespace corvalith::xer
