/*
 * Builds the risk model's Schedule from a P6 XML document. ElementIndex walks the document once
 * and files the record elements by local name. parse_xml then reads them in a fixed order: project
 * header, calendars, WBS nodes, activities, and then codes, resources and relationships. Calendars
 * must come before activities, because each activity takes its hours per day from its own
 * calendar, else from the project's default calendar, else 8. The ActivityKeys built from the
 * complete activity list let codes and resources find their activities by ObjectId, and
 * finish_schedule receives the same keys.
 */
#include "risk/parser_xml.h"

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>
#include <set>
#include <unordered_map>
#include <vector>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"
#include "risk/xer_schedule.h"
#include "xer/cells.h"
#include "xer/xml_nodes.h"

namespace corvalith::risk {

namespace {

using xer::attribute_text;
using xer::each_element;
using xer::local_name;
using xer::walk_elements;

std::string_view field(const pugi::xml_node& node, std::string_view name)
{
    return xer::child_text(node, name);
}

std::string_view field_or(const pugi::xml_node& node, std::string_view name, std::string_view fallback)
{
    return xer::child_text_or(node, name, fallback);
}

std::string_view attribute(const pugi::xml_node& node, std::string_view name)
{
    return attribute_text(node, name);
}

// The top-level record elements of a document, gathered in one walk (a large export is walked once, not once
// per record kind).
class ElementIndex
{
public:
    // Every listed name gets an entry before the walk, so count and each return an empty list
    // instead of throwing for a name that never occurs; elements with other names are not kept.
    explicit ElementIndex(const pugi::xml_node& root)
    {
        for (std::string_view name : {"Project", "Calendar", "WBS", "Activity", "ActivityCodeType", "ActivityCode",
                                      "ActivityCodeAssignment", "Resource", "ResourceAssignment", "Relationship"})
            _nodes[name];
        walk_elements(root, [&](const pugi::xml_node& node) {
            const auto it = _nodes.find(local_name(node));
            if (it != _nodes.end())
                it->second.push_back(node);
        });
    }
    // Only the ten names listed in the constructor may be asked for; any other name makes at throw
    // std::out_of_range.
    std::size_t count(std::string_view name) const { return _nodes.at(name).size(); }
    // Every element named `name` (one of the names above), in document order.
    template <typename Visit> void each(std::string_view name, Visit visit) const
    {
        for (const pugi::xml_node& node : _nodes.at(name))
            visit(node);
    }

private:
    // The keys view the string literals in the constructor, which have static storage, so they
    // never dangle.
    std::unordered_map<std::string_view, std::vector<pugi::xml_node>> _nodes;
};

// Empty text means absent, so a missing calendar, WBS or parent reference stays unset.
std::optional<std::string> text_or_absent(std::string_view value)
{
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

double number(std::string_view text, double fallback = 0.0)
{
    return read_hours(text, fallback);
}

// Both milestone kinds fold into MILESTONE, and any unlisted or empty type reads as an ordinary
// TASK.
TaskType xml_task_type(std::string_view text)
{
    if (text == "Start Milestone" || text == "Finish Milestone")
        return TaskType::MILESTONE;
    if (text == "Level of Effort")
        return TaskType::LOE;
    if (text == "WBS Summary")
        return TaskType::WBS_SUMMARY;
    return TaskType::TASK;
}

TaskStatus xml_status(std::string_view text)
{
    if (text == "In Progress")
        return TaskStatus::IN_PROGRESS;
    if (text == "Completed")
        return TaskStatus::COMPLETED;
    return TaskStatus::NOT_STARTED;
}

// Both the spelled-out and the two-letter forms are accepted; anything else is absent, and
// parse_xml then drops the relationship.
std::optional<RelType> xml_rel_type(std::string_view text)
{
    if (text == "Finish to Start" || text == "FS")
        return RelType::FS;
    if (text == "Start to Start" || text == "SS")
        return RelType::SS;
    if (text == "Finish to Finish" || text == "FF")
        return RelType::FF;
    if (text == "Start to Finish" || text == "SF")
        return RelType::SF;
    return std::nullopt;
}

// Exact, case-sensitive match on the spelled-out names; an unknown or empty value gives no
// constraint.
std::optional<ConstraintType> xml_constraint(std::string_view text)
{
    static constexpr std::pair<std::string_view, ConstraintType> names[] = {
        {"Start On", ConstraintType::START_ON},
        {"Start On or After", ConstraintType::START_ON_OR_AFTER},
        {"Start On or Before", ConstraintType::START_ON_OR_BEFORE},
        {"Finish On", ConstraintType::FINISH_ON},
        {"Finish On or After", ConstraintType::FINISH_ON_OR_AFTER},
        {"Finish On or Before", ConstraintType::FINISH_ON_OR_BEFORE},
        {"Mandatory Start", ConstraintType::MANDATORY_START},
        {"Mandatory Finish", ConstraintType::MANDATORY_FINISH},
        {"As Late As Possible", ConstraintType::AS_LATE_AS_POSSIBLE}};
    for (const auto& [name, type] : names)
        if (name == text)
            return type;
    return std::nullopt;
}

// Monday is 0 and Sunday is 6, the numbering work_weekdays uses. An unknown name is absent, and
// that day's entry is ignored.
std::optional<int> xml_weekday(std::string_view text)
{
    static constexpr std::string_view days[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i)
        if (days[i] == text)
            return i;
    return std::nullopt;
}

bool contains_elapsed(std::string_view name)
{
    std::string lower(name);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + 32);
    return lower.find("elapsed") != std::string::npos;
}

// Calendars keep "HoursPerDay"; a missing or unreadable value, or one not above 0 or above 24, means 8.
Calendar build_calendar(const pugi::xml_node& node, std::string_view key)
{
    Calendar calendar;
    calendar.clndr_id = std::string(key);
    calendar.name = std::string(field(node, "Name"));
    calendar.hours_per_day = xer::day_hours_cell(field(node, "HoursPerDay")).value_or(8.0);

    std::set<int> weekdays;
    // A listed weekday counts as working when any of its WorkTime entries has a start or a finish,
    // as a child element or as an attribute; a day listed without times stays off.
    each_element(node, "StandardWorkHours", [&](const pugi::xml_node& day) {
        const auto weekday = xml_weekday(field(day, "DayOfWeek"));
        if (!weekday)
            return;
        bool works = false;
        each_element(day, "WorkTime", [&](const pugi::xml_node& time) {
            works = works || !field(time, "Start").empty() || !field(time, "Finish").empty() ||
                    !attribute(time, "Start").empty() || !attribute(time, "Finish").empty();
        });
        if (works)
            weekdays.insert(*weekday);
    });
    // A calendar that names no working day is given Monday to Friday.
    calendar.work_weekdays = weekdays.empty() ? std::set<int>{0, 1, 2, 3, 4} : weekdays;

    // Every holiday-or-exception date is a holiday, whatever work times it lists.
    each_element(node, "HolidayOrException", [&](const pugi::xml_node& entry) {
        // The date may be a child element or an attribute. An unparseable date is skipped, and
        // only the day part is kept.
        std::string_view text = field(entry, "Date");
        if (text.empty())
            text = attribute(entry, "Date");
        if (const auto date = parse_xml_date(text))
            calendar.holidays.insert(date->date());
    });

    // A day of 24 hours or more, or a name containing elapsed in any ASCII case, makes the
    // calendar run every day with no holidays, overriding the weekdays and holidays read above.
    if (calendar.hours_per_day >= 24.0 || contains_elapsed(calendar.name)) {
        calendar.work_weekdays = {0, 1, 2, 3, 4, 5, 6};
        calendar.holidays.clear();
        calendar.pattern = "elapsed";
    } else {
        // The pattern is the working-day count, an x and the hours rounded to a whole number, so
        // five weekdays of 8 hours give 5x8.
        calendar.pattern =
            std::to_string(calendar.work_weekdays.size()) + "x" + fixed(round_half_even(calendar.hours_per_day, 0), 0);
    }
    return calendar;
}

ProjectInfo build_project(const ElementIndex& elements)
{
    ProjectInfo project;
    // The header comes from the first full project, or from the first summary when there is nothing else.
    std::vector<pugi::xml_node> found;
    elements.each("Project", [&](const pugi::xml_node& node) { found.push_back(node); });
    const std::vector<pugi::xml_node> projects = xer::p6_projects(found);
    if (projects.empty())
        return project;
    // Only this one project's header is read; with no usable project element, every header field
    // keeps its default.
    const pugi::xml_node node = projects.front();
    project.proj_id = std::string(field(node, "ObjectId"));
    project.name = std::string(field_or(node, "Name", "Id"));
    project.plan_start_date = parse_xml_date(field(node, "PlannedStartDate"));
    project.scheduled_finish_date = parse_xml_date(field_or(node, "ScheduledFinishDate", "FinishDate"));
    project.data_date = parse_xml_date(field_or(node, "DataDate", "CurrentDataDate"));
    project.default_clndr_id = text_or_absent(field(node, "ActivityDefaultCalendarObjectId"));
    return project;
}

std::optional<DateTime> date_or(const pugi::xml_node& node, std::string_view name, std::string_view fallback)
{
    return parse_xml_date(field_or(node, name, fallback));
}

// hours_per_day must be set before convert_activity_hours runs, since that call turns the
// durations and float read as hours into days of that calendar. An unknown calendar id falls back
// to default_hours.
void build_activity(Activity& a, const pugi::xml_node& node, const Schedule& schedule, double default_hours)
{
    a.task_id = std::string(field(node, "ObjectId"));
    a.task_code = std::string(field(node, "Id"));
    a.name = std::string(field(node, "Name"));
    a.clndr_id = text_or_absent(field(node, "CalendarObjectId"));
    const Calendar* calendar = a.clndr_id ? schedule.calendars.find(*a.clndr_id) : nullptr;
    a.hours_per_day = calendar != nullptr ? calendar->hours_per_day : default_hours;
    a.task_type = xml_task_type(field(node, "Type"));
    a.status = xml_status(field(node, "Status"));
    a.target_drtn_hr = number(field_or(node, "PlannedDuration", "OriginalDuration"));
    a.remain_drtn_hr = number(field(node, "RemainingDuration"));
    a.total_float_hr = read_hours_opt(field(node, "TotalFloat"));
    convert_activity_hours(a);
    a.act_start_date = parse_xml_date(field(node, "ActualStartDate"));
    a.act_end_date = parse_xml_date(field(node, "ActualFinishDate"));
    // Each date reads the first element and, when that is empty, the remaining-date element.
    a.early_start_date = date_or(node, "StartDate", "RemainingEarlyStartDate");
    a.early_end_date = date_or(node, "FinishDate", "RemainingEarlyFinishDate");
    a.late_start_date = date_or(node, "LateStartDate", "RemainingLateStartDate");
    a.late_end_date = date_or(node, "LateFinishDate", "RemainingLateFinishDate");
    a.constraint_type = xml_constraint(field(node, "PrimaryConstraintType"));
    a.constraint_date = parse_xml_date(field(node, "PrimaryConstraintDate"));
    a.wbs_id = text_or_absent(field(node, "WBSObjectId"));
}

// Makes three passes: code type names by ObjectId, then codes with their type's name (or the raw
// type id when the type is unknown) and value, then assignments. Each assignment applies to every
// activity keys.each finds for its ActivityObjectId, and one naming an unknown code is skipped.
void attach_codes(const ElementIndex& elements, Schedule& schedule, const ActivityKeys& keys)
{
    StringMap<std::string> type_names;
    elements.each("ActivityCodeType", [&](const pugi::xml_node& node) {
        type_names[std::string(field(node, "ObjectId"))] = std::string(field(node, "Name"));
    });
    struct Code {
        std::string type;
        std::string value;
    };
    StringMap<Code> codes;
    elements.each("ActivityCode", [&](const pugi::xml_node& node) {
        const std::string_view type_id = field(node, "CodeTypeObjectId");
        const auto type = type_names.find(type_id);
        codes[std::string(field(node, "ObjectId"))] =
            Code{type == type_names.end() ? std::string(type_id) : type->second,
                 std::string(field_or(node, "Description", "CodeValue"))};
    });
    elements.each("ActivityCodeAssignment", [&](const pugi::xml_node& node) {
        const auto code = codes.find(field(node, "ActivityCodeObjectId"));
        if (code == codes.end())
            return;
        keys.each(field(node, "ActivityObjectId"), [&](std::size_t i) {
            schedule.activities[i].activity_codes.set(code->second.type, code->second.value);
        });
    });
}

// Resource names come from Name, or else Id. Assignments to an unknown or nameless resource are
// skipped, and each activity lists a name once, in the order first assigned.
void attach_resources(const ElementIndex& elements, Schedule& schedule, const ActivityKeys& keys)
{
    StringMap<std::string> names;
    elements.each("Resource", [&](const pugi::xml_node& node) {
        names[std::string(field(node, "ObjectId"))] = std::string(field_or(node, "Name", "Id"));
    });
    elements.each("ResourceAssignment", [&](const pugi::xml_node& node) {
        const auto name = names.find(field(node, "ResourceObjectId"));
        if (name == names.end() || name->second.empty())
            return;
        keys.each(field(node, "ActivityObjectId"), [&](std::size_t i) {
            auto& list = schedule.activities[i].resource_names;
            if (std::find(list.begin(), list.end(), name->second) == list.end())
                list.push_back(name->second);
        });
    });
}

} // namespace

std::optional<DateTime> parse_xml_date(std::string_view text)
{
    return xer::xml_date(text);
}

Schedule parse_xml(std::string data, std::string_view /*filename*/)
{
    pugi::xml_document document;
    // Text that is not well-formed XML makes load_xml throw, with this message, before anything is
    // built.
    xer::load_xml(document, data, "Could not parse P6 XML");
    const ElementIndex elements(document.document_element());

    Schedule schedule;
    schedule.source_format = "xml";
    schedule.project = build_project(elements);

    // Calendars without an ObjectId are skipped. An unusable raw HoursPerDay adds a warning naming
    // the calendar, or its id when it has no name, and the calendar is still stored with its
    // fallback hours.
    elements.each("Calendar", [&](const pugi::xml_node& node) {
        const std::string_view key = field(node, "ObjectId");
        if (key.empty())
            return;
        Calendar calendar = build_calendar(node, key);
        const std::string_view hours = field(node, "HoursPerDay");
        if (xer::unusable_day_hours(hours))
            schedule.warnings.push_back(calendar_hours_warning(calendar.name.empty() ? key : calendar.name, hours));
        schedule.calendars.set(std::string(key), std::move(calendar));
    });
    // Activities without a usable calendar of their own take these hours, which stay 8 when the
    // project names no default calendar or names one that was not stored.
    double default_hours = 8.0;
    if (schedule.project.default_clndr_id)
        if (const Calendar* calendar = schedule.calendars.find(*schedule.project.default_clndr_id))
            default_hours = calendar->hours_per_day;

    // WBS nodes without an ObjectId are dropped; the parent is kept as an id and is not checked
    // here.
    elements.each("WBS", [&](const pugi::xml_node& node) {
        const std::string_view key = field(node, "ObjectId");
        if (!key.empty())
            schedule.wbs.set(std::string(key), WbsNode{std::string(field_or(node, "Name", "Code")),
                                                       text_or_absent(field(node, "ParentObjectId"))});
    });

    // The reserve is an upper bound, since activities without an ObjectId are skipped.
    schedule.activities.reserve(elements.count("Activity"));
    elements.each("Activity", [&](const pugi::xml_node& node) {
        if (!field(node, "ObjectId").empty())
            build_activity(schedule.activities.emplace_back(), node, schedule, default_hours);
    });
    // keys is built from the complete activity list, and no activity is added after this point.
    const ActivityKeys keys(schedule.activities);
    attach_codes(elements, schedule, keys);
    attach_resources(elements, schedule, keys);

    schedule.relationships.reserve(elements.count("Relationship"));
    // A relationship is kept only with a known type and both ends; the ends are not matched
    // against the activities here.
    elements.each("Relationship", [&](const pugi::xml_node& node) {
        const auto type = xml_rel_type(field(node, "Type"));
        const std::string_view pred = field(node, "PredecessorActivityObjectId");
        const std::string_view succ = field(node, "SuccessorActivityObjectId");
        if (!type || pred.empty() || succ.empty())
            return;
        Relationship& r = schedule.relationships.emplace_back();
        r.pred_id = std::string(pred);
        r.succ_id = std::string(succ);
        r.rel_type = *type;
        r.lag_hr = number(field(node, "Lag"));
    });
    finish_schedule(schedule, keys, default_hours, "No baseline (scheduled) finish date found.");
    return schedule;
}

} // namespace corvalith::risk
