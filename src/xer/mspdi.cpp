/*
 * Converts an XML schedule document, read with pugixml, into XER text: one project, its calendars,
 * a WBS built from summary tasks, activities, links, resources and assignments. to_xer_text builds
 * a Converter whose run first reads the settings and every task into memory. It then writes the
 * PROJECT, CALENDAR, PROJWBS, TASK, TASKPRED, RSRC and TASKRSRC tables in that order through one
 * TableWriter. Field values are string_views into the XML document. Durations become working hours
 * using the project's hours per day, and links whose predecessor is not a kept activity are
 * dropped with counted warnings.
 */
#include "xer/mspdi.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "common/numbers.h"
#include "common/text.h"
#include "xer/mspdi_calendars.h"
#include "xer/table_writer.h"
#include "xer/xml_nodes.h"

namespace corvalith::xer::mspdi {
namespace {

// A date cell written without an allocation of its own.
void date_cell(TableWriter& out, std::string_view xml_text)
{
    std::array<char, 16> buffer;
    out.cell(xer_date(xml_text, buffer));
}

// The values of a record's direct children named in `names`, read in one pass over the children: a task of a large
// file has some eighty of them, and looking each field up alone would walk them once per field. The names sit in a
// small open-addressed table with a cheap hash, as most children are not among them and must miss fast.
template <std::size_t N> class Fields
{
public:
    // Linear probing: each name goes into the first empty slot from its hash onward. With at least
    // 4N slots the table is at most a quarter full, so probing always reaches an empty slot. A
    // duplicated name would take a second slot that find never reaches.
    explicit Fields(const std::array<std::string_view, N>& names)
    {
        for (std::size_t i = 0; i < N; ++i) {
            std::size_t slot = hash(names[i]);
            while (_slots[slot].index != N)
                slot = (slot + 1) % SLOTS;
            _slots[slot] = Slot{names[i], i};
        }
    }
    std::array<std::string_view, N> read(const pugi::xml_node& node) const
    {
        return read(node, [](std::string_view, const pugi::xml_node&) {});
    }
    // The same, calling other(name, child) for each child element not among the names.
    template <typename Other> std::array<std::string_view, N> read(const pugi::xml_node& node, Other other) const
    {
        // An empty view stands both for a field that is absent and for one that is blank, and
        // callers cannot tell the two apart.
        std::array<std::string_view, N> values{};
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            // Text, comment and other non-element children are skipped before any lookup.
            if (child.type() != pugi::node_element)
                continue;
            const std::string_view name = local_name(child);
            const std::size_t i = find(name);
            // Only the first non-empty occurrence of a field counts: a later child with the same
            // name fills it only while the value is still empty. For example, <Name/> followed by
            // <Name>A</Name> gives "A".
            if (i == N)
                other(name, child);
            else if (values[i].empty())
                values[i] = trim(child.child_value());
        }
        return values;
    }

private:
    // A power of two of at least 4N, for example 128 slots for the 26 task fields and 32 for five
    // names.
    static constexpr std::size_t SLOTS = std::bit_ceil(4 * N);
    struct Slot {
        std::string_view name;
        // Real indices run from 0 to N-1, so N can mark a free slot.
        std::size_t index = N; // N: empty
    };
    std::array<Slot, SLOTS> _slots{};

    // trim_blanks for a field's text, without a search of the set of blanks for each character.
    static std::string_view trim(std::string_view text)
    {
        const auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        };
        while (!text.empty() && blank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && blank(text.back()))
            text.remove_suffix(1);
        return text;
    }
    static std::size_t hash(std::string_view name)
    {
        // An empty name would make the byte reads below index past the end, so it goes to slot 0.
        if (name.empty())
            return 0;
        const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(name[i])); };
        // Mixes the length with the first, middle and last byte, so the cost is the same for any
        // name length. For example, "UID" with 128 slots gives 3·31 + 85·7 + 73·131 + 68 = 10319,
        // which is slot 79.
        return (name.size() * 31 + byte(0) * 7 + byte(name.size() / 2) * 131 + byte(name.size() - 1)) % SLOTS;
    }
    std::size_t find(std::string_view name) const
    {
        // Probes from the hash until it reaches the name or an empty slot; the quarter fill
        // guarantees empty slots, so every miss ends.
        for (std::size_t slot = hash(name);; slot = (slot + 1) % SLOTS) {
            if (_slots[slot].index == N)
                return N;
            if (_slots[slot].name == name)
                return _slots[slot].index;
        }
    }
};

double number_or(std::string_view text, double fallback)
{
    double value = 0.0;
    // Empty text, unreadable text and a NaN or infinite result all give fallback.
    return !text.empty() && parse_number(text, value) && std::isfinite(value) ? value : fallback;
}

int code_of(std::string_view text)
{
    // The cast truncates toward zero, so "7.9" gives 7. Unreadable text gives -1, which matches
    // none of the codes the format and type checks below accept.
    return static_cast<int>(number_or(text, -1.0));
}

std::string number_text(double value)
{
    // -0.0 compares equal to 0.0, so a negative zero is swapped for a positive one before
    // formatting.
    return shortest(value == 0.0 ? 0.0 : value); // no "-0.0"
}

std::string hours_text(std::string_view span, int format, double day_hours)
{
    const auto hours = duration_hours(span);
    // An absent or unreadable duration gives an empty cell rather than "0".
    return hours ? number_text(working_hours(*hours, format, day_hours)) : std::string();
}

// ---- tasks -----------------------------------------------------------------------------------------------------

constexpr std::array<std::string_view, 26> TASK_FIELDS = {"UID",
                                                          "Name",
                                                          "IsNull",
                                                          "OutlineLevel",
                                                          "Summary",
                                                          "Milestone",
                                                          "Duration",
                                                          "DurationFormat",
                                                          "RemainingDuration",
                                                          "Work",
                                                          "PercentComplete",
                                                          "ActualStart",
                                                          "ActualFinish",
                                                          "Start",
                                                          "Finish",
                                                          "EarlyStart",
                                                          "EarlyFinish",
                                                          "LateStart",
                                                          "LateFinish",
                                                          "TotalSlack",
                                                          "FreeSlack",
                                                          "ConstraintType",
                                                          "ConstraintDate",
                                                          "CalendarUID",
                                                          "Deadline",
                                                          "ExternalTask"};
// Must list the same fields in the same order as TASK_FIELDS, from T_UID at index 0 to T_EXTERNAL
// at 25, because Task::f is indexed with these names.
enum TaskField {
    T_UID,
    T_NAME,
    T_IS_NULL,
    T_OUTLINE_LEVEL,
    T_SUMMARY,
    T_MILESTONE,
    T_DURATION,
    T_DURATION_FORMAT,
    T_REMAINING,
    T_WORK,
    T_PERCENT,
    T_ACTUAL_START,
    T_ACTUAL_FINISH,
    T_START,
    T_FINISH,
    T_EARLY_START,
    T_EARLY_FINISH,
    T_LATE_START,
    T_LATE_FINISH,
    T_TOTAL_SLACK,
    T_FREE_SLACK,
    T_CONSTRAINT_TYPE,
    T_CONSTRAINT_DATE,
    T_CALENDAR,
    T_DEADLINE,
    T_EXTERNAL
};

struct Link {
    std::string_view predecessor, type, lag, format, cross_project;
};

struct Task {
    // Indexed by TaskField; each entry is the trimmed text of the first non-empty child of that
    // name.
    std::array<std::string_view, TASK_FIELDS.size()> f;
    std::vector<Link> links;
    std::string wbs_id; // the summary task above it, or the project's node
    double hours = 0.0; // working hours of its duration
};

Link read_link(const pugi::xml_node& link)
{
    // Static, so the probe table for these five names is built once and then shared by every call;
    // the order of the names fixes f[0] to f[4].
    static const Fields<5> fields({"PredecessorUID", "Type", "LinkLag", "LagFormat", "CrossProject"});
    const auto f = fields.read(link);
    return Link{f[0], f[1], f[2], f[3], f[4]};
}

std::string_view status_of(const Task& t)
{
    // Percent is checked before dates. For example, 100% completes a task even without an actual
    // finish, and an actual finish completes it at 0%; unreadable percent counts as 0.
    const double percent = number_or(t.f[T_PERCENT], 0.0);
    if (percent >= 100.0 || !t.f[T_ACTUAL_FINISH].empty())
        return "TK_Complete";
    if (percent > 0.0 || !t.f[T_ACTUAL_START].empty())
        return "TK_Active";
    return "TK_NotStart";
}

// Holds the state shared between the reading and writing passes. read_tasks fills tasks, wbs,
// summaries and hours_by_uid, and the write methods only read them. warnings refers to the
// caller's vector.
struct Converter {
    const pugi::xml_node root;
    std::vector<std::string>& warnings;
    TableWriter out;
    // Replaced by read_settings only when the document gives usable minute counts.
    double day_hours = 8.0, week_hours = 40.0;
    std::string project_calendar;
    std::vector<Task> tasks;                     // activities, in file order
    std::vector<std::array<std::string, 4>> wbs; // wbs_id, parent_wbs_id, name, sequence
    // Keys are views into the XML document, so these sets are only valid while it lives; summaries
    // also holds the project-level task.
    std::unordered_set<std::string_view> summaries;
    // Maps each kept activity's UID to its working hours, and also serves as the set of tasks that
    // links and assignments may point to.
    std::unordered_map<std::string_view, double> hours_by_uid;

    void run()
    {
        // child("Tasks") matches the exact element name; find_child falls back to comparing
        // local_name when that finds nothing.
        const pugi::xml_node tasks_node = root.child("Tasks") ? root.child("Tasks") : find_child(root, "Tasks");
        // Must come first: write_project needs project_calendar from read_settings, and the later
        // writers need the task lists.
        read_tasks(tasks_node);
        // For example, 1000 tasks reserve 512·1000 + 65536 = 577536 bytes.
        out.reserve(512 * tasks.size() + 65536); // a task, its links and assignments: some 400 bytes of XER
        write_project();
        write_calendars();
        write_wbs();
        write_tasks();
        write_links();
        write_resources();
    }

    static pugi::xml_node find_child(const pugi::xml_node& node, std::string_view name)
    {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (local_name(child) == name)
                return child;
        // A null node when nothing matches; iterating a null pugixml node finds no children, so a
        // missing section yields a table with no rows.
        return {};
    }

    void write_project()
    {
        const Fields<9> fields({"Title", "Name", "StartDate", "FinishDate", "StatusDate", "CurrentDate", "CalendarUID",
                                "MinutesPerDay", "MinutesPerWeek"});
        const auto p = fields.read(root);
        out.table("PROJECT", {"proj_id", "proj_short_name", "clndr_id", "last_recalc_date", "plan_start_date",
                              "plan_end_date", "scd_end_date", "export_flag"});
        out.row();
        out.cell("1");
        // The short name comes from Title, else Name, else the literal "Project".
        out.cell(!p[0].empty() ? p[0] : !p[1].empty() ? p[1] : "Project");
        out.cell(project_calendar);
        // last_recalc_date comes from StatusDate, else CurrentDate.
        date_cell(out, !p[4].empty() ? p[4] : p[5]);
        date_cell(out, p[2]);
        // plan_end_date stays empty; the document's finish goes to scd_end_date.
        out.cell("");
        date_cell(out, p[3]);
        out.cell("Y");
        out.end_row();
    }

    void read_settings()
    {
        const Fields<3> fields({"CalendarUID", "MinutesPerDay", "MinutesPerWeek"});
        const auto p = fields.read(root);
        // May be empty when the document names no calendar, in which case no calendar is flagged
        // as default.
        project_calendar = std::string(p[0]);
        const double minutes_per_day = number_or(p[1], 480.0), minutes_per_week = number_or(p[2], 2400.0);
        // For example, 450 minutes a day give 7.5 hours. A value of 0, a negative value, more than
        // 1440 or unreadable text keeps 8, while the week only needs a positive value.
        if (minutes_per_day > 0.0 && minutes_per_day <= 1440.0)
            day_hours = minutes_per_day / 60.0;
        if (minutes_per_week > 0.0)
            week_hours = minutes_per_week / 60.0;
    }

    void write_calendars()
    {
        const Fields<2> fields({"StartDate", "FinishDate"});
        const auto dates = fields.read(root);
        // Keeps only the calendar day of the project's start and finish; either may be absent.
        const auto date_of = [](std::string_view text) {
            const auto value = xml_date(text);
            return value ? std::optional<Date>(value->date()) : std::nullopt;
        };
        const std::vector<ResolvedCalendar> calendars = read_calendars(
            find_child(root, "Calendars"), expansion_window(date_of(dates[0]), date_of(dates[1])), warnings);
        out.table("CALENDAR", {"clndr_id", "default_flag", "clndr_name", "proj_id", "base_clndr_id", "clndr_type",
                               "day_hr_cnt", "week_hr_cnt", "clndr_data"});
        for (const ResolvedCalendar& calendar : calendars) {
            out.row();
            out.cell(calendar.uid);
            out.cell(calendar.uid == project_calendar ? "Y" : "N");
            out.cell(calendar.name);
            out.cell("1");
            out.cell(calendar.base_uid);
            out.cell(calendar.is_base ? "CA_Base" : "CA_Rsrc");
            // Day hours come from the calendar's own week when calendar_day_hours gives a value,
            // else from the project. Week hours always come from the project.
            out.cell(number_text(calendar_day_hours(calendar.week).value_or(day_hours)));
            out.cell(number_text(week_hours));
            out.cell(calendar_text(calendar.week));
            out.end_row();
        }
    }

    // Summary tasks become the WBS and the others activities; each activity's WBS element is the nearest summary
    // above it in the outline, or the project's node (the project summary task, outline level 0).
    void read_tasks(const pugi::xml_node& tasks_node)
    {
        read_settings();
        const Fields<TASK_FIELDS.size()> fields(TASK_FIELDS);
        // parents[L-1] is the WBS id for tasks at outline level L. A summary at level L pushes its
        // UID so that level L+1 sees it.
        std::vector<std::string> parents{"0"}; // the summary at each outline level, the project node at level 0
        // The project node is listed first in wbs, with id "0", no parent and sequence "0". Its
        // name comes from the level-0 task or defaults further down.
        wbs.push_back({"0", "", "", "0"});
        std::size_t sequence = 0, count = 0;
        // Counts every child, Task or not, so the reserve can exceed the number of kept tasks.
        for (pugi::xml_node node = tasks_node.first_child(); node; node = node.next_sibling())
            ++count;
        tasks.reserve(count);
        hours_by_uid.reserve(count);
        for (pugi::xml_node node = tasks_node.first_child(); node; node = node.next_sibling()) {
            if (local_name(node) != "Task")
                continue;
            Task t{{}, {}, {}, 0.0};
            // PredecessorLink is not in TASK_FIELDS, so these children reach the callback, and
            // each one becomes a Link in document order.
            t.f = fields.read(node, [&](std::string_view name, const pugi::xml_node& child) {
                if (name == "PredecessorLink")
                    t.links.push_back(read_link(child));
            });
            // Tasks without a UID, null tasks and external tasks are dropped entirely, so links to
            // them are counted as outside the file later.
            if (t.f[T_UID].empty() || t.f[T_IS_NULL] == "1" || t.f[T_EXTERNAL] == "1")
                continue;
            // A missing outline level counts as 1. Unreadable text gives code_of's -1, which max
            // raises to 0, making the task the project node.
            const int level = t.f[T_OUTLINE_LEVEL].empty() ? 1 : std::max(0, code_of(t.f[T_OUTLINE_LEVEL]));
            // The project-level task only names the project node and joins summaries, so links
            // from it are dropped. A later task of this kind overwrites the name.
            if (level == 0 || t.f[T_UID] == "0") {
                wbs.front()[2] = std::string(t.f[T_NAME]);
                summaries.insert(t.f[T_UID]);
                continue;
            }
            while (parents.size() < static_cast<std::size_t>(level)) // an outline that skips a level
                parents.push_back(parents.back());
            // For example, after {"0", "S"} from summary S at level 1, a task at level 3 grows the
            // stack to {"0", "S", "S"} and gets S. A following task at level 1 cuts it back to
            // {"0"}.
            parents.resize(static_cast<std::size_t>(level));
            // A copy, because the push_back below can reallocate parents.
            const std::string parent = parents.back();
            if (t.f[T_SUMMARY] == "1") {
                // Summaries get sequence numbers 1, 2, and so on in file order.
                wbs.push_back({std::string(t.f[T_UID]), parent, std::string(t.f[T_NAME]), std::to_string(++sequence)});
                summaries.insert(t.f[T_UID]);
                parents.push_back(std::string(t.f[T_UID]));
                continue;
            }
            t.wbs_id = parent;
            const auto hours = duration_hours(t.f[T_DURATION]);
            // For example, PT16H0M0S gives 16 hours in a non-elapsed format. In an elapsed format
            // with 8-hour days it gives 16 × 8 / 24 ≈ 5.33.
            t.hours = hours ? working_hours(*hours, code_of(t.f[T_DURATION_FORMAT]), day_hours) : 0.0;
            // A repeated UID overwrites the earlier entry's hours, while both tasks stay in tasks.
            hours_by_uid[t.f[T_UID]] = t.hours;
            tasks.push_back(std::move(t));
        }
        // Covers both a missing project-level task and one with an empty name.
        if (wbs.front()[2].empty())
            wbs.front()[2] = "Project";
    }

    void write_wbs()
    {
        out.table("PROJWBS",
                  {"wbs_id", "proj_id", "seq_num", "proj_node_flag", "wbs_short_name", "wbs_name", "parent_wbs_id"});
        for (const auto& [id, parent, name, sequence] : wbs) {
            out.row();
            out.cell(id);
            out.cell("1");
            out.cell(sequence);
            // Only the project node, whose id is "0", gets the flag; wbs_short_name below repeats
            // the id.
            out.cell(id == "0" ? "Y" : "N");
            out.cell(id);
            out.cell(name);
            out.cell(parent);
            out.end_row();
        }
    }

    void write_tasks()
    {
        out.table("TASK", {"task_id",
                           "proj_id",
                           "wbs_id",
                           "clndr_id",
                           "phys_complete_pct",
                           "complete_pct_type",
                           "task_type",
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
                           "early_start_date",
                           "early_end_date",
                           "target_start_date",
                           "target_end_date",
                           "cstr_type",
                           "cstr_date2",
                           "cstr_type2"});
        for (const Task& t : tasks) {
            const int format = code_of(t.f[T_DURATION_FORMAT]);
            const std::string_view status = status_of(t);
            out.row();
            out.cell(t.f[T_UID]);
            out.cell("1");
            out.cell(t.wbs_id);
            // A task with no calendar, or with -1, gets the project calendar, which may itself be
            // empty.
            out.cell(t.f[T_CALENDAR].empty() || t.f[T_CALENDAR] == "-1" ? std::string_view(project_calendar)
                                                                        : t.f[T_CALENDAR]);
            // Clamped, so 150 writes 100, -5 writes 0 and unreadable text writes 0.
            out.cell(number_text(std::clamp(number_or(t.f[T_PERCENT], 0.0), 0.0, 100.0)));
            out.cell("CP_Drtn");
            // Project has no start or finish milestone: one that nothing drives is read as where work starts.
            out.cell(t.f[T_MILESTONE] == "1" ? (t.links.empty() ? "TT_Mile" : "TT_FinMile") : "TT_Task");
            out.cell(status);
            out.cell(t.f[T_UID]);
            out.cell(t.f[T_NAME]);
            out.cell(slack_text(t.f[T_TOTAL_SLACK]));
            out.cell(slack_text(t.f[T_FREE_SLACK]));
            // A complete task always gets 0 remaining, whatever the document says.
            out.cell(status == "TK_Complete" ? "0" : remaining_text(t, format));
            out.cell(number_text(t.hours));
            // Format 0 is not an elapsed format, so work hours pass through unscaled.
            out.cell(hours_text(t.f[T_WORK], 0, day_hours));
            date_cell(out, t.f[T_CONSTRAINT_DATE]);
            date_cell(out, t.f[T_ACTUAL_START]);
            date_cell(out, t.f[T_ACTUAL_FINISH]);
            date_cell(out, t.f[T_LATE_START]);
            date_cell(out, t.f[T_LATE_FINISH]);
            // Early dates fall back to Start and Finish when absent, and the target dates always
            // take Start and Finish.
            date_cell(out, !t.f[T_EARLY_START].empty() ? t.f[T_EARLY_START] : t.f[T_START]);
            date_cell(out, !t.f[T_EARLY_FINISH].empty() ? t.f[T_EARLY_FINISH] : t.f[T_FINISH]);
            date_cell(out, t.f[T_START]);
            date_cell(out, t.f[T_FINISH]);
            out.cell(constraint_type(t.f[T_CONSTRAINT_TYPE]));
            // A deadline is a finish-on-or-before date that does not move the task.
            date_cell(out, t.f[T_DEADLINE]);
            out.cell(t.f[T_DEADLINE].empty() ? "" : "CS_MEOB");
            out.end_row();
        }
    }

    std::string remaining_text(const Task& t, int format) const
    {
        // Without RemainingDuration, remaining is the duration times the share not yet done. For
        // example, 40 hours at 25% gives 40 × 0.75 = 30.
        if (t.f[T_REMAINING].empty())
            return number_text(t.hours * (1.0 - std::clamp(number_or(t.f[T_PERCENT], 0.0), 0.0, 100.0) / 100.0));
        return hours_text(t.f[T_REMAINING], format, day_hours);
    }

    static std::string slack_text(std::string_view tenths_of_minutes)
    {
        if (tenths_of_minutes.empty())
            return {};
        // Six hundred tenths of a minute make one hour, so 4800 gives 8. Empty text stays empty
        // rather than 0, and unreadable text becomes 0.
        return number_text(number_or(tenths_of_minutes, 0.0) / 600.0);
    }

    void write_links()
    {
        out.table("TASKPRED",
                  {"task_pred_id", "task_id", "pred_task_id", "proj_id", "pred_proj_id", "pred_type", "lag_hr_cnt"});
        std::size_t next = 0, summary_links = 0, outside_links = 0;
        for (const Task& t : tasks)
            for (const Link& link : t.links) {
                // The summary check comes first, so a summary predecessor is counted as a summary
                // link, never as an outside one, even though it is also missing from hours_by_uid.
                if (summaries.count(link.predecessor)) {
                    ++summary_links;
                    continue;
                }
                const auto predecessor = hours_by_uid.find(link.predecessor);
                // A link marked cross-project, or one whose predecessor is not a kept activity, is
                // only counted, never written.
                if (link.cross_project == "1" || predecessor == hours_by_uid.end()) {
                    ++outside_links;
                    continue;
                }
                out.row();
                // Link ids are numbered 1, 2, and so on over the written links only.
                out.cell(std::to_string(++next));
                out.cell(t.f[T_UID]);
                out.cell(link.predecessor);
                out.cell("1");
                out.cell("1");
                // A missing type counts as code 1. Codes 0 to 3 map to FF, FS, SF and SS, and any
                // other code leaves the cell empty.
                out.cell(link_type(link.type.empty() ? "1" : link.type));
                // The predecessor's hours matter only for percent lags.
                out.cell(number_text(
                    lag_hours(number_or(link.lag, 0.0), code_of(link.format), day_hours, predecessor->second)));
                out.end_row();
            }
        if (summary_links > 0)
            warnings.push_back(std::to_string(summary_links) +
                               " links from summary tasks were left out (a WBS element has no relationships)");
        if (outside_links > 0)
            warnings.push_back(std::to_string(outside_links) + " links to tasks outside the file were left out");
    }

    void write_resources()
    {
        // Without a Resources section, the RSRC table gets no rows and no assignment can match a
        // resource.
        const pugi::xml_node resources = find_child(root, "Resources");
        const Fields<5> fields({"UID", "Name", "Initials", "Type", "StandardRate"});
        struct Resource {
            std::string_view type, rate;
        };
        std::unordered_map<std::string_view, Resource> by_uid;
        out.table("RSRC", {"rsrc_id", "rsrc_name", "rsrc_short_name", "rsrc_type"});
        for (pugi::xml_node node = resources.first_child(); node; node = node.next_sibling()) {
            const auto r = fields.read(node);
            if (r[0].empty() || r[1].empty()) // Project's unnamed resource 0 stands for "none"
                continue;
            // Work resources are labour; material is material; a cost resource carries money only.
            const std::string_view type = r[3] == "0" ? "RT_Mat" : r[3] == "2" ? "RT_Equip" : "RT_Labor";
            // A later resource with the same UID replaces the earlier type and rate here, while
            // rows for both are written.
            by_uid[r[0]] = Resource{type, r[4]};
            out.row();
            out.cell(r[0]);
            out.cell(r[1]);
            // The short name falls back to the full name.
            out.cell(r[2].empty() ? r[1] : r[2]);
            out.cell(type);
            out.end_row();
        }
        out.table("TASKRSRC", {"taskrsrc_id", "task_id", "proj_id", "rsrc_id", "rsrc_type", "target_qty", "remain_qty",
                               "act_reg_qty", "target_cost", "remain_cost", "act_reg_cost", "cost_per_qty",
                               "target_start_date", "target_end_date"});
        const Fields<10> a_fields({"UID", "TaskUID", "ResourceUID", "Work", "RemainingWork", "ActualWork", "Cost",
                                   "RemainingCost", "ActualCost", "Start"});
        // Finish gets its own one-name table and is read in a second pass over the assignment's
        // children.
        const Fields<1> finish_field({"Finish"});
        for (pugi::xml_node node = find_child(root, "Assignments").first_child(); node; node = node.next_sibling()) {
            const auto a = a_fields.read(node);
            const auto resource = by_uid.find(a[2]);
            // An assignment is written only when its resource row was written and its task is a
            // kept activity; all others are dropped without a warning.
            if (resource == by_uid.end() || !hours_by_uid.count(a[1]))
                continue;
            out.row();
            out.cell(a[0]);
            out.cell(a[1]);
            out.cell("1");
            out.cell(a[2]);
            out.cell(resource->second.type);
            out.cell(hours_text(a[3], 0, day_hours));
            out.cell(hours_text(a[4], 0, day_hours));
            out.cell(hours_text(a[5], 0, day_hours));
            // For example, "12345" writes 123.45; empty text stays empty.
            out.cell(cost_text(a[6]));
            out.cell(cost_text(a[7]));
            out.cell(cost_text(a[8]));
            // The rate text is copied as it stands in the document.
            out.cell(resource->second.rate);
            date_cell(out, a[9]);
            date_cell(out, finish_field.read(node)[0]);
            out.end_row();
        }
    }

    // Costs are written in hundredths of the currency unit.
    static std::string cost_text(std::string_view hundredths)
    {
        return hundredths.empty() ? std::string() : number_text(number_or(hundredths, 0.0) / 100.0);
    }
};

} // namespace

// Reads an ISO-8601 style duration: an optional leading minus, P, then D and W units before T and
// H, M and S units after it. For example, "PT7H30M0S" gives 7 + 0.5 + 0 = 7.5 and "P1DT2H" gives
// 24 + 2 = 26. "P", "PT" and any year or month unit give nullopt.
std::optional<double> duration_hours(std::string_view text)
{
    bool negative = false;
    if (text.starts_with("-")) {
        negative = true;
        text.remove_prefix(1);
    }
    if (!text.starts_with("P"))
        return std::nullopt;
    text.remove_prefix(1);
    double hours = 0.0;
    bool in_time = false, any = false;
    while (!text.empty()) {
        if (text.front() == 'T') {
            in_time = true;
            text.remove_prefix(1);
            continue;
        }
        std::size_t n = 0;
        // Only digits and dots belong to a number, so a sign or exponent inside the text ends it.
        // A number with no unit after it fails the check below.
        while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.'))
            ++n;
        if (n == 0 || n == text.size())
            return std::nullopt;
        double value = 0.0;
        if (!parse_number(text.substr(0, n), value))
            return std::nullopt;
        const char unit = text[n];
        if (in_time && unit == 'H')
            hours += value;
        else if (in_time && unit == 'M')
            hours += value / 60.0;
        else if (in_time && unit == 'S')
            hours += value / 3600.0;
        else if (!in_time && unit == 'D')
            hours += value * 24.0;
        else if (!in_time && unit == 'W')
            hours += value * 168.0;
        else
            return std::nullopt;
        any = true;
        text.remove_prefix(n + 1);
    }
    if (!any)
        return std::nullopt;
    return negative ? -hours : hours;
}

bool is_elapsed_format(int format)
{
    // For example, 44 is checked as 12, which is elapsed, and 39 as 7, which is not.
    const int base = format >= 35 ? format - 32 : format; // 35 on: the same units, marked estimated
    return base == 4 || base == 6 || base == 8 || base == 10 || base == 12 || base == 20;
}

bool is_percent_format(int format)
{
    const int base = format >= 35 ? format - 32 : format;
    return base == 19 || base == 20;
}

double lag_hours(double link_lag, int lag_format, double day_hours, double predecessor_hours)
{
    // Percent lags scale the predecessor's duration, for example 500 on a 40-hour predecessor
    // gives 500 / 10 / 100 × 40 = 20 hours. Other lags divide by 600, so 4800 gives 8 hours before
    // any elapsed scaling.
    if (is_percent_format(lag_format))
        return link_lag / 10.0 / 100.0 * predecessor_hours;
    return working_hours(link_lag / 600.0, lag_format, day_hours);
}

double working_hours(double hours, int duration_format, double day_hours)
{
    // For example, 48 elapsed hours with 8-hour days give 48 × 8 / 24 = 16 working hours.
    return is_elapsed_format(duration_format) ? hours * day_hours / 24.0 : hours;
}

std::string_view constraint_type(std::string_view code)
{
    static constexpr std::string_view types[] = {"",        "CS_ALAP", "CS_MSO",  "CS_MEO",
                                                 "CS_MSOA", "CS_MSOB", "CS_MEOA", "CS_MEOB"};
    const int value = code_of(code);
    // Code 0, unreadable text and codes outside 0 to 7 all give an empty cell.
    return value >= 0 && value < 8 ? types[value] : std::string_view();
}

std::string_view link_type(std::string_view code)
{
    static constexpr std::string_view types[] = {"PR_FF", "PR_FS", "PR_SF", "PR_SS"};
    const int value = code_of(code);
    return value >= 0 && value < 4 ? types[value] : std::string_view();
}

std::string to_xer_text(const pugi::xml_node& root, std::vector<std::string>& warnings)
{
    // Aggregate order follows the member list: root, warnings, writer, 8 and 40 hours, then the
    // empty calendar name and containers.
    Converter converter{root, warnings, {}, 8.0, 40.0, {}, {}, {}, {}, {}};
    converter.run();
    // finish is called only after run has written every table.
    return converter.out.finish();
}

} // namespace corvalith::xer::mspdi
