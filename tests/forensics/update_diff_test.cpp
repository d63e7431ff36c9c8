/*
 * Tests diff_schedules, which takes a base and a current schedule reader and returns one Doc: each
 * kind of change listed under its own key, non-zero and zero counts under "summary", and a
 * "finish" section giving the finish movement, its driving path and the driving-path changes
 * credited with the days they add. Small schedules are drawn as a Network, edited field by field
 * and turned into readers through XerBuilder. Real exports are edited as text through XerText and
 * read again with parse_xer or ScheduleReader::from_text. Each table case edits the base, copies
 * it, edits the copy, and diffs the two in that order.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../engine/xer_builder.h"
#include "../real_fixtures.h"
#include "common/doc.h"
#include "common/files.h"
#include "engine/diagnostics.h"
#include "forensics/update_diff.h"

using namespace corvalith;
using namespace corvalith::testing_xer;
using corvalith::forensics::diff_schedules;

namespace {

// A P6 week of five 8-hour days (P6 numbers the days Sunday = 1) with the given exception entries, on one line as
// newer exports write it.
std::string five_day_week(const std::string& exceptions = "", bool saturday = false)
{
    // Days run 1 to 7 from Sunday, so days 2 to 6 are Monday to Friday; Saturday (7) works only
    // when asked. A working day gets one 08:00–16:00 interval, and a non-working day gets an empty
    // body.
    std::string days;
    for (int day = 1; day <= 7; ++day) {
        const bool works = (day >= 2 && day <= 6) || (saturday && day == 7);
        days += "(0||" + std::to_string(day) + "()(" + (works ? "(0||0(s|08:00|f|16:00)())" : "") + "))";
    }
    // The exception entries go inside "Exceptions()(", the same spot the real-export test finds by
    // searching for that text.
    return "(0||CalendarData()((0||DaysOfWeek()(" + days + "))(0||VIEW(ShowTotal|Y)())(0||Exceptions()(" + exceptions +
           "))))";
}

// A holiday on P6's serial day (days after 1899-12-30): 45301 is Wednesday 2024-01-10.
std::string holiday(int serial)
{
    // An exception entry on the serial day with no work intervals, which the calendar case expects
    // to be reported as a holiday.
    return "(0||0(d|" + std::to_string(serial) + ")())";
}

// Days to hours on the 8-hour day, truncated to a whole number: hours(12.5) is "100", hours(0) is
// "0".
std::string hours(double days)
{
    return std::to_string(static_cast<int>(days * 8));
}

// Ends are task_id values ("1"), not task codes ("A1"); an empty lag_hours is passed to the
// builder as it stands.
struct Link {
    std::string pred, succ, type = "PR_FS", lag_hours{};
};

// A small schedule drawn in the test, edited field by field into the next update.
//
//   A1 (5d) ──► A2 (10d) ──► A4 (finish milestone)        data date Monday 2024-01-08 08:00
//     └───────► A3 (3d) ─────┘                            A3 has 7 days of float
struct Network {
    // last_recalc_date serves as the data date; activities without their own calendar fall back to
    // calendar 1.
    ProjectFields project{.proj_short_name = "TOWER", .last_recalc_date = "2024-01-08 08:00", .clndr_id = "1"};
    // Both calendars have 8-hour days, and calendar 2 also works Saturday, so moving an activity
    // to it changes its dates but not its days.
    std::vector<CalendarFields> calendars{
        {.clndr_id = "1", .clndr_name = "Standard", .day_hr_cnt = "8", .clndr_data = five_day_week()},
        {.clndr_id = "2", .clndr_name = "Six-day", .day_hr_cnt = "8", .clndr_data = five_day_week("", true)}};
    std::vector<WbsFields> wbs{{.wbs_id = "10", .wbs_short_name = "FRAME", .wbs_name = "Frame"}};
    // A3's 56 hours are 7 days: A1 then A2 takes 15 days, A1 then A3 only 8, so A3 can slip 7 days
    // before it drives A4.
    std::vector<TaskFields> tasks{task("1", "Excavate", 5, "0"), task("2", "Frame", 10, "0"),
                                  task("3", "Services", 3, "56"), milestone("4", "Handover")};
    // A4 has two predecessors, so removing either link still leaves it tied to the network.
    std::vector<Link> links{{"1", "2"}, {"1", "3"}, {"2", "4"}, {"3", "4"}};

    // Original and remaining durations start equal, so an unprogressed activity reports the same
    // days for both.
    static TaskFields task(const std::string& id, const std::string& name, double days, const std::string& float_hr)
    {
        return {.task_id = id,
                .task_code = "A" + id,
                .task_name = name,
                .clndr_id = "1",
                .total_float_hr_cnt = float_hr,
                .target_drtn_hr_cnt = hours(days),
                .wbs_id = "10",
                .remain_drtn_hr_cnt = hours(days)};
    }
    // A zero-duration finish milestone; its date is the finish the tests compare.
    static TaskFields milestone(const std::string& id, const std::string& name)
    {
        TaskFields fields = task(id, name, 0, "0");
        fields.task_type = "TT_FinMile";
        return fields;
    }
    // The code must exist in tasks, because the find_if result is dereferenced without a check.
    TaskFields& at(const std::string& code)
    {
        return *std::find_if(tasks.begin(), tasks.end(), [&](const TaskFields& t) { return t.task_code == code; });
    }
    // Looks a link up by its task_id ends; like at, the link must exist.
    Link& link(const std::string& pred, const std::string& succ)
    {
        return *std::find_if(links.begin(), links.end(),
                             [&](const Link& l) { return l.pred == pred && l.succ == succ; });
    }
    // A fresh XER is built on every call, with project, calendars, WBS, tasks and links added in
    // that order, so one Network can supply both sides of a diff.
    engine::ScheduleReader reader() const
    {
        XerBuilder builder;
        builder.project(project);
        for (const auto& c : calendars)
            builder.calendar(c);
        for (const auto& w : wbs)
            builder.wbs(w);
        for (const auto& t : tasks)
            builder.task(t);
        for (const auto& l : links)
            builder.link(l.pred, l.succ, l.type, l.lag_hours);
        return builder.reader();
    }
};

// Base first: swapping the arguments would turn additions into deletions and negate every change.
Doc diff(const Network& base, const Network& current)
{
    return diff_schedules(base.reader(), current.reader());
}

// An XER export edited field by field, bytes and line ends kept as they are everywhere else.
class XerText
{
public:
    // Each line keeps its own terminator, with the last line kept even when it has none, so text()
    // gives back the input byte for byte until something is edited.
    explicit XerText(const std::string& text)
    {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            _lines.push_back(text.substr(start, end - start));
            start = end;
        }
    }
    std::string text() const
    {
        std::string out;
        for (const auto& line : _lines)
            out += line;
        return out;
    }
    // The value of `column` in the row of `table` whose `key_column` is `key`; "" when there is none.
    std::string get(const std::string& table, const std::string& key_column, const std::string& key,
                    const std::string& column)
    {
        // Returns "" both when no row matches and when the field is empty; the callers tell these
        // apart with ASSERT_EQ against a known value.
        std::string value;
        visit(table, key_column, key, column, [&](std::string& field) { value = field; });
        return value;
    }
    void set(const std::string& table, const std::string& key_column, const std::string& key, const std::string& column,
             const std::string& value)
    {
        // A missing row fails the test but lets it go on; only the first matching row is changed.
        EXPECT_TRUE(visit(table, key_column, key, column, [&](std::string& field) { field = value; }))
            << table << " " << key;
    }
    void remove(const std::string& table, const std::string& key_column, const std::string& key)
    {
        // at starts past the end as a "not found" mark. The no-op edit on the key column only
        // locates the row, and ASSERT_LT returns from remove before erase can use a bad index.
        std::size_t at = _lines.size();
        visit(
            table, key_column, key, key_column, [&](std::string&) {}, &at);
        ASSERT_LT(at, _lines.size()) << table << " " << key;
        _lines.erase(_lines.begin() + static_cast<std::ptrdiff_t>(at));
    }

private:
    // Strips CR and LF, then splits on tabs. getline yields no field after a trailing tab, so one
    // empty field is added back: "%R\t5\t" gives "%R", "5", "".
    static std::vector<std::string> fields(std::string line)
    {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        std::vector<std::string> out;
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, '\t');)
            out.push_back(field);
        if (!line.empty() && line.back() == '\t')
            out.emplace_back();
        return out;
    }
    // Walks lines in order, remembering the latest %T table name and %F column list, and edits
    // only %R rows of the named table. It stops at the first row whose key matches.
    bool visit(const std::string& table, const std::string& key_column, const std::string& key,
               const std::string& column, const std::function<void(std::string&)>& edit, std::size_t* line_at = nullptr)
    {
        std::string current;
        std::vector<std::string> columns;
        for (std::size_t i = 0; i < _lines.size(); ++i) {
            std::vector<std::string> row = fields(_lines[i]);
            if (row.empty())
                continue;
            // A %T line resets the table, and the following %F line sets the columns for that
            // table's rows.
            if (row[0] == "%T")
                current = row.size() > 1 ? row[1] : "";
            else if (row[0] == "%F")
                columns.assign(row.begin() + 1, row.end());
            if (row[0] != "%R" || current != table)
                continue;
            // row[0] is the "%R" marker, so a column's field sits one past its place in %F: with
            // columns task_id, task_code, task_code is row[2]. An unknown name yields
            // columns.size() + 1, which the size check below skips.
            const auto index = [&](const std::string& name) {
                return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) - columns.begin()) + 1;
            };
            // Rows shorter than the key or the edited column, and rows with another key, are
            // passed over rather than read out of range.
            if (index(key_column) >= row.size() || row[index(key_column)] != key || index(column) >= row.size())
                continue;
            edit(row[index(column)]);
            // The row's own CR/LF ending is kept, so an edited file keeps its line-end style.
            const std::string ending = _lines[i].substr(_lines[i].find_last_not_of("\r\n") + 1);
            // Fields are joined with tabs again; the empty field restored by fields keeps a
            // trailing tab in place.
            std::string line = row[0];
            for (std::size_t j = 1; j < row.size(); ++j)
                line += "\t" + row[j];
            _lines[i] = line + ending;
            if (line_at)
                *line_at = i;
            return true;
        }
        return false;
    }

    std::vector<std::string> _lines;
};

// The summary counts that are not zero.
std::map<std::string, std::size_t> counted(const Doc& summary)
{
    // Every summary value is read as a count. Zeros are dropped, so an expected map names every
    // count that must change, and an empty map means no change at all.
    std::map<std::string, std::size_t> counts;
    for (const auto& [key, value] : summary.items())
        if (value.get<std::size_t>() != 0)
            counts[key] = value.get<std::size_t>();
    return counts;
}

} // namespace

TEST(DiffSchedules, ListsEachKindOfChangeAndNothingElse)
{
    // pointer is a JSON pointer into the diff, and the comparison takes everything there, so a
    // case also fails when anything extra is listed.
    struct Case {
        const char* name;
        std::function<void(Network&)> before, after;
        const char* pointer;  // where the change is listed
        const char* expected; // the whole list there
        std::map<std::string, std::size_t> counts;
    };
    const auto none = [](Network&) {};
    const Case cases[] = {
        {"renamed",
         none,
         [](Network& n) { n.at("A2").task_name = "Frame and brace"; },
         "/activities/renamed",
         R"([{"task_code":"A2","base_name":"Frame","current_name":"Frame and brace"}])",
         {{"renamed_activities", 1}}},
        {"added with its link",
         none,
         [](Network& n) {
             // A5 is linked after A3, so the new activity also brings a new relationship.
             n.tasks.push_back(Network::task("5", "Landscape", 2, "0"));
             n.links.push_back({"3", "5"});
         },
         "/activities/added",
         R"([{"task_code":"A5","task_name":"Landscape"}])",
         {{"added_activities", 1}, {"relationships_added", 1}}},
        {"deleted with its links",
         none,
         [](Network& n) {
             // Erasing index 2 removes A3, together with both of its links, A1→A3 and A3→A4.
             n.tasks.erase(n.tasks.begin() + 2);
             n.links = {{"1", "2"}, {"2", "4"}};
         },
         "/activities/deleted",
         R"([{"task_code":"A3","task_name":"Services"}])",
         {{"deleted_activities", 1}, {"relationships_removed", 2}}},
        {"original and remaining duration grow",
         none,
         [](Network& n) { n.at("A2").target_drtn_hr_cnt = n.at("A2").remain_drtn_hr_cnt = hours(12.5); },
         "/durations",
         R"([{"task_code":"A2","task_name":"Frame","base_original_days":10.0,"current_original_days":12.5,
              "original_change_days":2.5,"base_remaining_days":10.0,"current_remaining_days":12.5,
              "remaining_change_days":2.5}])",
         {{"duration_changes", 1}}},
        {"a day is a day of the activity's calendar",
         [](Network& n) { n.calendars[1].day_hr_cnt = "10"; },
         [](Network& n) {
             n.at("A3").clndr_id = "2";
             n.at("A3").remain_drtn_hr_cnt = "20";
         },
         "/durations",
         R"([{"task_code":"A3","task_name":"Services","base_original_days":3.0,"current_original_days":2.4,
              "original_change_days":-0.6,"base_remaining_days":3.0,"current_remaining_days":2.0,
              "remaining_change_days":-1.0}])",
         {{"duration_changes", 1}, {"calendar_reassignments", 1}}},
        {"relationship added",
         none,
         [](Network& n) {
             // 8 hours of lag on the 8-hour day is the 1.0 lag day expected.
             n.links.push_back({"3", "2", "PR_SS", "8"});
         },
         "/logic/added",
         R"([{"predecessor":"A3","successor":"A2","type":"PR_SS","lag_days":1.0}])",
         {{"relationships_added", 1}}},
        {"relationship removed",
         none,
         [](Network& n) { n.links.pop_back(); },
         "/logic/removed",
         R"([{"predecessor":"A3","successor":"A4","type":"PR_FS","lag_days":0.0}])",
         {{"relationships_removed", 1}}},
        {"type and lag changed",
         none,
         [](Network& n) {
             // Only the type of A2→A4 changes, and only the lag of A1→A3 changes (12 hours = 1.5
             // days); each is listed with both sides of both fields.
             n.link("2", "4").type = "PR_FF";
             n.link("1", "3").lag_hours = "12";
         },
         "/logic/changed",
         R"([{"predecessor":"A1","successor":"A3","base_type":"PR_FS","current_type":"PR_FS","base_lag_days":0.0,
              "current_lag_days":1.5},
             {"predecessor":"A2","successor":"A4","base_type":"PR_FS","current_type":"PR_FF","base_lag_days":0.0,
              "current_lag_days":0.0}])",
         {{"relationships_changed", 2}}},
        {"constraint added",
         none,
         [](Network& n) {
             // The date is written in XER form and expected back in ISO form with a "T".
             n.at("A3").cstr_type = "CS_MSOA";
             n.at("A3").cstr_date = "2024-01-17 08:00";
         },
         "/constraints/added",
         R"([{"task_code":"A3","task_name":"Services","type":"CS_MSOA","date":"2024-01-17T08:00:00"}])",
         {{"constraints_added", 1}}},
        {"constraint moved",
         [](Network& n) {
             n.at("A3").cstr_type = "CS_MSOA";
             n.at("A3").cstr_date = "2024-01-17 08:00";
         },
         [](Network& n) {
             n.at("A3").cstr_type = "CS_MEOB";
             n.at("A3").cstr_date = "2024-01-24 16:00";
         },
         "/constraints/moved",
         R"([{"task_code":"A3","task_name":"Services","base_type":"CS_MSOA","base_date":"2024-01-17T08:00:00",
              "current_type":"CS_MEOB","current_date":"2024-01-24T16:00:00"}])",
         {{"constraints_moved", 1}}},
        {"constraint removed",
         [](Network& n) { n.at("A3").cstr_type = "CS_ALAP"; },
         [](Network& n) { n.at("A3").cstr_type = ""; },
         "/constraints/removed",
         R"([{"task_code":"A3","task_name":"Services","type":"CS_ALAP","date":null}])",
         {{"constraints_removed", 1}}},
        {"calendar definition",
         [](Network& n) { n.calendars[0].clndr_data = five_day_week(holiday(45310)); },
         [](Network& n) {
             n.calendars[0].clndr_data = five_day_week(holiday(45301), true);
             n.calendars[0].day_hr_cnt = "9";
         },
         "/calendars/changed",
         R"([{"calendar":"Standard","base_hours_per_day":8.0,"current_hours_per_day":9.0,"work_days_added":["Sat"],
              "work_days_removed":[],"holidays_added":["2024-01-10"],"holidays_removed":["2024-01-19"],
              "work_exceptions_added":[],"work_exceptions_removed":[]}])",
         {{"calendars_changed", 1}, {"duration_changes", 3}}},
        {"moved to another calendar",
         none,
         [](Network& n) { n.at("A2").clndr_id = "2"; },
         "/calendars/reassigned",
         R"([{"task_code":"A2","task_name":"Frame","base_calendar":"Standard","current_calendar":"Six-day"}])",
         {{"calendar_reassignments", 1}}},
        {"actual dates changed after they were reported",
         [](Network& n) {
             // Both sides are complete with the same finish, so only the changed start is listed.
             n.at("A1").status_code = "TK_Complete";
             n.at("A1").act_start_date = "2024-01-02 08:00";
             n.at("A1").act_end_date = "2024-01-05 16:00";
         },
         [](Network& n) {
             n.at("A1").status_code = "TK_Complete";
             n.at("A1").act_start_date = "2023-12-28 08:00";
             n.at("A1").act_end_date = "2024-01-05 16:00";
         },
         "/actual_dates_changed",
         R"([{"task_code":"A1","task_name":"Excavate","field":"act_start_date","base":"2024-01-02T08:00:00",
              "current":"2023-12-28T08:00:00"}])",
         {{"actual_dates_changed", 1}}},
        {"percent complete backwards",
         [](Network& n) {
             n.at("A2").status_code = "TK_Active";
             n.at("A2").phys_complete_pct = "60";
         },
         [](Network& n) {
             n.at("A2").status_code = "TK_Active";
             n.at("A2").phys_complete_pct = "45";
         },
         "/progress_reversed",
         R"([{"task_code":"A2","task_name":"Frame","base_percent":60.0,"current_percent":45.0,
              "base_status":"TK_Active","current_status":"TK_Active"}])",
         {{"progress_reversed", 1}}},
        {"float eroded, worst first",
         none,
         [](Network& n) {
             // A3 drops from 56 to 8 hours (7 to 1 day, erosion 6), and A2 from 0 to -12 hours
             // (-1.5 days, erosion 1.5). A3 comes first as the worse, and FRAME totals 7.5.
             n.at("A3").total_float_hr_cnt = "8";
             n.at("A2").total_float_hr_cnt = "-12";
         },
         "/float",
         R"({"activities":[
               {"task_code":"A3","task_name":"Services","wbs":"FRAME","base_float_days":7.0,"current_float_days":1.0,
                "erosion_days":6.0},
               {"task_code":"A2","task_name":"Frame","wbs":"FRAME","base_float_days":0.0,"current_float_days":-1.5,
                "erosion_days":1.5}],
             "by_wbs":[{"wbs":"FRAME","wbs_name":"Frame","activity_count":2,"total_erosion_days":7.5,
                        "worst_erosion_days":6.0,"worst_task_code":"A3"}]})",
         {{"float_eroded", 2}}},
    };
    // Each case starts from a fresh Network, so no case's edits leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Network base;
        c.before(base);
        Network current = base;
        c.after(current);
        const Doc doc = diff(base, current);
        // Both sides go through dump so the spacing in the raw strings does not matter.
        EXPECT_EQ(doc.at(Doc::json_pointer(c.pointer)).dump(), Doc::parse(c.expected).dump());
        EXPECT_EQ(counted(doc["summary"]), c.counts);
    }
}

TEST(DiffSchedules, TheSameFileHasNoChangesAndAFinishThatStays)
{
    // From the Monday 2024-01-08 data date, A1 takes 5 days to Friday the 12th and A2 10 more days
    // to Friday the 26th, where A4 finishes.
    const Network network;
    const Doc doc = diff(network, network);
    EXPECT_TRUE(counted(doc["summary"]).empty());
    EXPECT_EQ(doc["finish"]["base_date"], "2024-01-26");
    EXPECT_EQ(doc["finish"]["current_date"], "2024-01-26");
    EXPECT_EQ(doc["finish"]["moved_days"], 0.0);
    EXPECT_EQ(doc["finish"]["driving_path"].dump(), R"(["A1","A2","A4"])");
    EXPECT_EQ(doc["explanation"], "The finish did not move from 2024-01-26.");
    EXPECT_EQ(doc["milestones"].dump(),
              R"([{"task_code":"A4","task_name":"Handover","base_date":"2024-01-26","current_date":"2024-01-26",)"
              R"("moved_days":0.0}])");
}

// P6 stretches a level of effort over the work around it: a long one between A1 and the handover moves nothing.
TEST(DiffSchedules, ALevelOfEffortDrivesNothing)
{
    // Without the level-of-effort type, 40 days after A1 would push A4 well past the 26th.
    const Network base;
    Network current;
    TaskFields management = Network::task("9", "Site management", 40, "0");
    management.task_type = "TT_LOE";
    current.tasks.push_back(management);
    current.links.push_back({"1", "9"});
    current.links.push_back({"9", "4"});
    const Doc finish = diff(base, current)["finish"];
    EXPECT_EQ(finish["current_date"], "2024-01-26");
    EXPECT_EQ(finish["driving_path"].dump(), R"(["A1","A2","A4"])");
}

TEST(DiffSchedules, CreditsTheChangesOnTheDrivingPathWithTheDaysTheyAdd)
{
    // Each credited change is compared as task, kind and days together.
    struct Change {
        std::string task_code, kind;
        double days_added;
        bool operator==(const Change&) const = default;
    };
    struct Case {
        const char* name;
        std::function<void(Network&)> edit;
        double moved_days;
        std::vector<Change> changes;
    };
    // Changes original and remaining duration alike, as an unprogressed activity would show.
    const auto grow = [](Network& n, const std::string& code, double days) {
        n.at(code).target_drtn_hr_cnt = n.at(code).remain_drtn_hr_cnt = hours(days);
    };
    const Case cases[] = {
        {"a critical activity grows; one with float grows within it",
         [&](Network& n) {
             // A2 +4 days pushes the finish by 4. A3 +2 stays within its 7 days of float and earns
             // no credit.
             grow(n, "A2", 14);
             grow(n, "A3", 5);
         },
         4.0,
         {{"A2", "duration", 4.0}}},
        {"a non-critical activity grows past its float",
         [&](Network& n) { grow(n, "A3", 12); },
         2.0,
         {{"A3", "duration", 9.0}}},
        {"the lag on the driving link grows",
         [](Network& n) { n.link("2", "4").lag_hours = "16"; },
         2.0,
         {{"A4", "logic_changed", 2.0}}},
        {"a constraint holds the first activity back",
         [](Network& n) {
             // 2024-01-10 is the Wednesday two working days after the data date, so A1 and all
             // after it start 2 days late.
             n.at("A1").cstr_type = "CS_MSOA";
             n.at("A1").cstr_date = "2024-01-10 08:00";
         },
         2.0,
         {{"A1", "constraint", 2.0}}},
        {"the data date moves a week and nothing progresses",
         [](Network& n) { n.project.last_recalc_date = "2024-01-15 08:00"; },
         5.0,
         {{"A1", "data_date", 5.0}}},
        {"an activity is inserted before the finish",
         [](Network& n) {
             n.tasks.push_back(Network::task("5", "Inspect", 3, "0"));
             // A5 (3 days) now sits between A2 and A4, credited to A4 as the successor of the new
             // logic.
             n.links = {{"1", "2"}, {"1", "3"}, {"3", "4"}, {"2", "5"}, {"5", "4"}};
         },
         3.0,
         {{"A4", "logic_added", 3.0}}},
        {"a holiday before the finish",
         [](Network& n) { n.calendars[0].clndr_data = five_day_week(holiday(45301)); },
         1.0,
         {{"", "calendar", 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Network base;
        Network current;
        c.edit(current);
        const Doc finish = diff(base, current)["finish"];
        EXPECT_EQ(finish["moved_days"], c.moved_days);
        std::vector<Change> changes;
        double sum = 0.0;
        // A null task_code is turned into "" so the calendar case can be compared.
        for (const Doc& item : finish["driving_changes"]) {
            changes.push_back({item["task_code"].is_null() ? "" : item["task_code"].get<std::string>(),
                               item["kind"].get<std::string>(), item["days_added"].get<double>()});
            sum += item["days_added"].get<double>();
        }
        EXPECT_EQ(changes, c.changes);
        // explained_days must equal the credited days summed in list order.
        EXPECT_EQ(finish["explained_days"], sum);
    }
}

TEST(DiffSchedules, ExplainsTheFinishMovementInPlainWords)
{
    const Network base;
    Network current;
    // Four extra days on A2 move the finish from Friday 2024-01-26 to Thursday 2024-02-01.
    current.at("A2").target_drtn_hr_cnt = current.at("A2").remain_drtn_hr_cnt = hours(14);
    current.at("A3").target_drtn_hr_cnt = current.at("A3").remain_drtn_hr_cnt = hours(5);
    const Doc doc = diff(base, current);
    EXPECT_EQ(doc["explanation"], "The finish moved 4 days later, from 2024-01-26 to 2024-02-01. On the driving path: "
                                  "A2 grew 4 days (remaining 10 days to 14 days). Together these account for the "
                                  "whole movement.");
    // The other change is listed, but off the path it moves nothing.
    EXPECT_EQ(doc["durations"].size(), 2u);
    EXPECT_EQ(doc["finish"]["driving_path"].dump(), R"(["A1","A2","A4"])");
    EXPECT_EQ(doc["milestones"][0]["moved_days"], 4.0);

    // A3 at 12 days drives by 2 days but is credited with 9, so the explanation turns to the
    // mismatch wording instead of "the whole movement".
    Network slower;
    slower.at("A3").target_drtn_hr_cnt = slower.at("A3").remain_drtn_hr_cnt = hours(12);
    EXPECT_EQ(diff(base, slower)["explanation"],
              "The finish moved 2 days later, from 2024-01-26 to 2024-01-30. On the driving path: A3 grew 9 days "
              "(remaining 3 days to 12 days). Together these come to 9 days against a movement of 2 days; float, "
              "progress and changes off the path make the difference.");
}

// An update made by hand from a real export: one activity on the driving path longer, one relationship off the path
// removed, one holiday added to the calendar most activities use, and one reported actual finish moved.
TEST(DiffSchedulesOnARealExport, FindsExactlyTheEditsAndPutsTheFinishMovementOnTheCriticalOne)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const std::filesystem::path original = real_fixture("jaggelas-xerparser-test.xer");
    // read_file_bytes keeps the export's bytes, which XerText edits in place.
    XerText text(read_file_bytes(original));
    // A9570 (Review and Submit Board Papers) lies on the driving path to the FID milestone.
    ASSERT_EQ(text.get("TASK", "task_code", "A9570", "remain_drtn_hr_cnt"), "40");
    // 40 hours become 80; the 40 extra hours are the 5 remaining days expected below.
    text.set("TASK", "task_code", "A9570", "target_drtn_hr_cnt", "80");
    text.set("TASK", "task_code", "A9570", "remain_drtn_hr_cnt", "80");
    // A2650 -> A2680: its successor keeps three other predecessors and 87 days of float.
    text.remove("TASKPRED", "task_pred_id", "73945");
    // Wednesday 2025-10-15, between the data date and the finish.
    std::string calendar = text.get("CALENDAR", "clndr_id", "6660", "clndr_data");
    // 13 is the length of "Exceptions()(", so the holiday goes in as the first exception entry.
    const std::size_t exceptions = calendar.find("Exceptions()(");
    ASSERT_NE(exceptions, std::string::npos);
    calendar.insert(exceptions + 13, holiday(45945));
    text.set("CALENDAR", "clndr_id", "6660", "clndr_data", calendar);
    ASSERT_EQ(text.get("TASK", "task_code", "A7850", "act_end_date"), "2025-01-24 17:00");
    text.set("TASK", "task_code", "A7850", "act_end_date", "2025-01-27 17:00");

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("corvalith-update-diff-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path edited = folder / "next-update.xer";
    // Binary mode writes the text exactly as edited, line ends included.
    std::ofstream(edited, std::ios::binary) << text.text();
    engine::WarningSink warnings;
    const Doc doc = diff_schedules(engine::parse_xer(original, warnings), engine::parse_xer(edited, warnings));
    std::filesystem::remove_all(folder);

    EXPECT_EQ(counted(doc["summary"]), (std::map<std::string, std::size_t>{{"duration_changes", 1},
                                                                           {"relationships_removed", 1},
                                                                           {"calendars_changed", 1},
                                                                           {"actual_dates_changed", 1}}));
    EXPECT_EQ(doc["durations"][0]["task_code"], "A9570");
    EXPECT_EQ(doc["durations"][0]["remaining_change_days"], 5.0);
    EXPECT_EQ(doc["logic"]["removed"].dump(),
              R"([{"predecessor":"A2650","successor":"A2680","type":"PR_FS","lag_days":0.0}])");
    EXPECT_EQ(doc["calendars"]["changed"][0]["calendar"], "B11-Standard 5 day Workweek");
    EXPECT_EQ(doc["calendars"]["changed"][0]["holidays_added"].dump(), R"(["2025-10-15"])");
    EXPECT_EQ(doc["actual_dates_changed"][0]["task_code"], "A7850");
    EXPECT_EQ(doc["actual_dates_changed"][0]["current"], "2025-01-27T17:00:00");

    // The finish moves by the five days on the path and the lost working day; the removed link changes nothing.
    const Doc& finish = doc["finish"];
    // 5 days from A9570 plus one working day lost to the holiday; the removed link and the moved
    // actual add nothing.
    EXPECT_EQ(finish["moved_days"], 6.0);
    EXPECT_EQ(finish["finishing_activity"], "M1320");
    const auto& path = finish["driving_path"];
    EXPECT_NE(std::find(path.begin(), path.end(), Doc("A9570")), path.end());
    ASSERT_EQ(finish["driving_changes"].size(), 2u);
    EXPECT_EQ(finish["driving_changes"][0]["task_code"], "A9570");
    EXPECT_EQ(finish["driving_changes"][0]["kind"], "duration");
    EXPECT_EQ(finish["driving_changes"][0]["days_added"], 5.0);
    EXPECT_EQ(finish["driving_changes"][1]["kind"], "calendar");
    EXPECT_EQ(finish["driving_changes"][1]["days_added"], 1.0);
    EXPECT_NE(doc["explanation"].get<std::string>().find("The finish moved 6 days later"), std::string::npos);
    EXPECT_NE(doc["explanation"].get<std::string>().find("A9570 grew 5 days"), std::string::npos);
}

// Both files are dated as P6 schedules them: a file P6 scheduled, compared with itself, finishes when it says it does,
// whatever its calendars, lags and progress.
TEST(DiffSchedulesOnRealExports, DateTheFinishAsTheFileReportsIt)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    // Each file is diffed with itself, so the computed finish must match the finish the file
    // reports.
    const char* const files[] = {"ashspace-xereditor-sample.xer",
                                 "chatp6-wk2-project.xer",
                                 "exupery-MDL4D.xer",
                                 "exupery-MDL4RA.xer",
                                 "xerviewer-hotel-project.xer",
                                 "xerviewer-terminal-building-airport.xer"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        engine::WarningSink warnings;
        const engine::ScheduleReader reader = engine::parse_xer(real_fixture(name), warnings);
        const Doc finish = diff_schedules(reader, reader)["finish"];
        ASSERT_TRUE(finish["reported_current_date"].is_string());
        // Only the date part of the reported value is compared.
        EXPECT_EQ(finish["current_date"], finish["reported_current_date"].get<std::string>().substr(0, 10));
        EXPECT_EQ(finish["moved_days"], 0.0);
        EXPECT_TRUE(finish["driving_changes"].empty());
    }
}

// The bundled sample works on several calendars. One relationship on its driving path removed: the milestone it
// held back comes 14 days earlier, the finish only as far as the next longest path allows.
TEST(DiffSchedulesOnTheSample, CreditsALinkRemovedFromTheBasePathWithWhatItTookOffItsSuccessor)
{
    const std::string original =
        read_file_bytes(std::filesystem::path(CORVALITH_SOURCE_DIR) / "examples" / "sample-project.xer");
    XerText text(original);
    ASSERT_EQ(text.get("TASKPRED", "task_pred_id", "65200", "pred_type"), "PR_FS");
    text.remove("TASKPRED", "task_pred_id", "65200");
    // The base diffed with itself must give the reported finish first, so any later move comes
    // from the removed link.
    const engine::ScheduleReader base = engine::ScheduleReader::from_text(original);
    const Doc same = diff_schedules(base, base)["finish"];
    EXPECT_EQ(same["current_date"], "2026-11-06");
    EXPECT_EQ(same["reported_current_date"], "2026-11-06");

    const Doc doc = diff_schedules(base, engine::ScheduleReader::from_text(text.text()));
    EXPECT_EQ(doc["logic"]["removed"].dump(),
              R"([{"predecessor":"A3160","successor":"M1020","type":"PR_FS","lag_days":0.0}])");
    const Doc& finish = doc["finish"];
    EXPECT_EQ(finish["base_date"], "2026-11-06");
    EXPECT_LT(finish["current_date"].get<std::string>(), "2026-11-06");
    ASSERT_EQ(finish["driving_changes"].size(), 1u);
    const Doc& change = finish["driving_changes"][0];
    EXPECT_EQ(change["task_code"], "M1020");
    EXPECT_EQ(change["kind"], "logic_removed");
    const auto milestone = std::find_if(doc["milestones"].begin(), doc["milestones"].end(),
                                        [](const Doc& m) { return m["task_code"] == "M1020"; });
    ASSERT_NE(milestone, doc["milestones"].end());
    // The link is credited with exactly what its removal took off M1020.
    EXPECT_EQ(change["days_added"], (*milestone)["moved_days"]);
    EXPECT_LT(finish["moved_days"].get<double>(), 0.0);
    // Both values are negative: the finish comes earlier, but by less than M1020 does, because
    // another path now holds it.
    EXPECT_GT(finish["moved_days"].get<double>(), change["days_added"].get<double>());
    EXPECT_NE(doc["explanation"].get<std::string>().find(
                  "the link from A3160 to M1020 (FS), which drove the base file's finish, was removed, taking off"),
              std::string::npos);
    EXPECT_NE(doc["explanation"].get<std::string>().find("The files themselves report 2026-11-06 and 2026-11-06."),
              std::string::npos);
}
