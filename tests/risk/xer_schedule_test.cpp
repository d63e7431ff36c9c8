/*
 * Tests reading schedules from XER text. It covers format detection by file name and leading
 * bytes, the file-level parse entry points and their errors, and parsing of calendar data blobs.
 * It also covers how parse_xer turns the CALENDAR, PROJECT, TASK, TASKPRED, resource, code and WBS
 * tables into a Schedule with warnings. Inputs are mostly written in place with XerText, which
 * emits the header, the %T, %F and %R lines and the %E end in call order. Durations, remaining
 * work, float and lags are given in hours and checked as days, divided by the relevant calendar's
 * hours per day. Real exports are read only when their fixture directory is present.
 */
#include "risk/xer_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "../real_fixtures.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/numbers.h"
#include "risk/parsing.h"

using namespace corvalith;
using namespace corvalith::risk;

namespace {

// Writes XER text table by table: table("TASK", {"task_id", ...}).row({"1", ...}).
class XerText
{
public:
    // Every text starts with an ERMHDR header line, which the refusal message elsewhere names as
    // one of the marks of an XER export.
    XerText() { _text = "ERMHDR\t19.12\t2024-01-01\tProject\tadmin\n"; }
    XerText& table(const std::string& name, const std::vector<std::string>& fields)
    {
        // A table is a %T line with its name, then a %F line listing tab-separated field names;
        // the rows written after it are read against those fields.
        _text += "%T\t" + name + "\n%F";
        for (const auto& f : fields)
            _text += "\t" + f;
        _text += "\n";
        return *this;
    }
    XerText& row(const std::vector<std::string>& values)
    {
        _text += "%R";
        for (const auto& v : values)
            _text += "\t" + v;
        _text += "\n";
        return *this;
    }
    // Appends the %E end line on each call without storing it, so str() can be called more than
    // once.
    std::string str() const { return _text + "%E\n"; }

private:
    std::string _text;
};

// Returns a plain Date, unlike the builder's DateTime day(), so it can be compared with calendar
// date sets.
Date day(int y, int m, int d)
{
    return *Date::from_ymd(y, m, d);
}

// A full week in the calendar data syntax; the tests expect it to read as weekdays 0 to 4 with no
// exceptions.
const std::string STANDARD_WEEK =
    "(0||CalendarData()((0||DaysOfWeek()((0||1()())(0||2()((0||0(f|16:00|s|08:00)())))(0||3()((0||0(f|16:00|s|08:00)"
    "())))(0||4()((0||0(f|16:00|s|08:00)())))(0||5()((0||0(f|16:00|s|08:00)())))(0||6()((0||0(f|16:00|s|08:00)())))"
    "(0||7()())))";

// Field order for the twelve-value TASK rows of the activity test.
const std::vector<std::string> TASK_FIELDS{"task_id",
                                           "task_code",
                                           "task_name",
                                           "clndr_id",
                                           "task_type",
                                           "status_code",
                                           "target_drtn_hr_cnt",
                                           "remain_drtn_hr_cnt",
                                           "total_float_hr_cnt",
                                           "cstr_type",
                                           "cstr_date",
                                           "rsrc_id"};

} // namespace

TEST(DetectFormat, NameThenLeadingBytesThenTableLine)
{
    // Places the late %T beyond the scanned prefix: the 5-byte junk line plus 600 and 3600 filler
    // bytes puts it at byte 4205, past 4096.
    const std::string padding(600, 'x');
    struct Case {
        std::string data;
        std::string name;
        std::optional<ScheduleFormat> expected;
    };
    // A .xer or .xml name, in any letter case, decides before the content. Otherwise leading white
    // space and some leading bytes are skipped before ERMHDR or an XML start. Otherwise a %T line
    // followed by white space within the first 4096 bytes means XER, and "%Tab" or empty input
    // matches nothing.
    const Case cases[] = {
        {"\r\n\n  ERMHDR\t8.0", "plan.txt", ScheduleFormat::XER},
        {"<APIBusinessObjects/>", "export", ScheduleFormat::XML},
        {"\t<?xml version=\"1.0\"?>", "", ScheduleFormat::XML},
        {"\xEF\xBB\xBF"
         "ERMHDR\t8.0\n%T\tPROJECT\n",
         "", ScheduleFormat::XER},
        {"junk\n%T PROJECT\n", "", ScheduleFormat::XER},
        {"whatever", "PLAN.XER", ScheduleFormat::XER},
        {"ERMHDR", "plan.Xml", ScheduleFormat::XML},
        {"junk\n" + padding + std::string(3600, 'y') + "%T\tLATE", "", std::nullopt}, // past 4096 bytes
        {"%Tab", "", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 30) + " / " + c.name);
        EXPECT_EQ(detect_format(c.data, c.name), c.expected);
    }
}

TEST(ParseSchedule, UnrecognizedContentAndMissingFileFail)
{
    try {
        // Content that no rule recognizes fails with a UserError whose text is checked exactly.
        parse_schedule_data("just some text", "notes.txt");
        FAIL() << "expected a failure";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Unrecognized schedule format \u2014 expected a P6 XER or XML file.");
    }
    // A path that cannot be read also fails as a UserError.
    EXPECT_THROW(parse_schedule(std::filesystem::path("/nonexistent/plan.xer")), UserError);
}

TEST(ParseSchedule, ReadsFileAndUsesItsNameForDetection)
{
    const auto path = std::filesystem::temp_directory_path() / "riskA_parse_schedule.txt";
    // The .txt name gives no hint, so detection falls to the content, whose blank lines precede
    // ERMHDR.
    write_file_atomic(path, "\n\nERMHDR\t8.0\n%T\tPROJECT\n%F\tproj_id\tproj_short_name\n%R\t1\tAlpha\n%E\n");
    const Schedule schedule = parse_schedule(path);
    // The file is removed before the checks, so a failed expectation does not leave it behind.
    std::filesystem::remove(path);
    EXPECT_EQ(schedule.source_format, "xer");
    EXPECT_EQ(schedule.project.name, "Alpha");
}

TEST(CalendarData, WeekPatternsAndExceptions)
{
    struct Case {
        std::string data;
        std::set<int> weekdays;
        std::set<Date> holidays;
        std::set<Date> working;
    };
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4}, {}, {}},
        {STANDARD_WEEK, {0, 1, 2, 3, 4}, {}, {}},
        // Friday (P6 day 6) off, Sunday (P6 day 1) working: a Middle-East week.
        {"(0||DaysOfWeek()((0||1()((0||0(s|08:00|f|16:00)())))(0||2()((0||0(s|08:00)())))(0||6()())"
         "(0||7()((0||0(s|08:00)())))))",
         {6, 0, 5},
         {},
         {}},
        // No day carries a work period: the default week.
        {"(0||DaysOfWeek()((0||1()())(0||2()())(0||3()())))", {0, 1, 2, 3, 4}, {}, {}},
        {"(0||Exceptions()((0||0(d|45292)())))", {0, 1, 2, 3, 4}, {day(2024, 1, 1)}, {}},
        {"(0||Exceptions()((0||0(d|45292)())(0||1(d|45293)((0||0(s|08:00|f|12:00)())))))",
         {0, 1, 2, 3, 4},
         {day(2024, 1, 1)},
         {day(2024, 1, 2)}},
        // A day entry broken over two lines is not a day entry.
        {"(0||DaysOfWeek()((0||7()(\n(0||0(s|08:00)())))", {0, 1, 2, 3, 4}, {}, {}},
        // Sections end at the next marker: the VIEW block's "(d|...)" is no exception.
        {"(0||Exceptions()((0||0(d|45292)()))(0||VIEW()((0||0(d|45300)())))", {0, 1, 2, 3, 4}, {day(2024, 1, 1)}, {}},
        // A serial day beyond any calendar is ignored.
        {"(0||Exceptions()((0||0(d|99999999999999999999)())(0||1(d|0)())))", {0, 1, 2, 3, 4}, {day(1899, 12, 30)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        // Day numbers start at Sunday 1, so day n maps to (n + 5) % 7: 1 to 6, 2 to 0 and 7 to 5.
        // Only days with an (s|...) work period count; with none, the default week 0 to 4 applies.
        // Exception days without a period become holidays, and those with one become working
        // exceptions. Consecutive serials give consecutive days, and a serial too large for a date
        // is dropped.
        const CalendarData data = parse_calendar_data(c.data);
        EXPECT_EQ(data.work_weekdays, c.weekdays);
        EXPECT_EQ(data.holidays, c.holidays);
        EXPECT_EQ(data.workdays_exceptions, c.working);
    }
}

TEST(ParseXer, CalendarHoursAndPatterns)
{
    // Two exception days: the first has no work period, the second has one.
    const std::string holiday = "(0||Exceptions()((0||0(d|45292)())(0||1(d|45293)((0||0(s|08:00)())))))";
    const std::string text =
        XerText()
            .table("CALENDAR", {"clndr_id", "clndr_name", "day_hr_cnt", "week_hr_cnt", "clndr_data"})
            .row({"1", "Ten hour", "10", "50", STANDARD_WEEK})
            .row({"2", "Round the clock", "24", "168", holiday})
            .row({"3", "Site Elapsed Days", "8", "40", holiday})
            .row({"4", "No weekly hours", "7.5", "", ""})
            .row({"5", "Zero day", "0", "40", ""})
            .row({"6", "Half days", "4", "22", ""})
            .row({"1", "Ten hour (again)", "10", "50", ""})
            .str();
    const Schedule schedule = parse_xer(text);
    // Seven rows give six calendars, because the repeated id 1 replaces its earlier row.
    ASSERT_EQ(schedule.calendars.size(), 6u);
    const std::set<int> all_week{0, 1, 2, 3, 4, 5, 6};

    const Calendar& ten = schedule.calendars.at("1");
    EXPECT_EQ(ten.name, "Ten hour (again)"); // a later row replaces the earlier one, in its place
    EXPECT_EQ(schedule.calendars.entries()[0].first, "1");
    // The pattern is days x hours: 50 / 10 gives 5 days of 10 hours.
    EXPECT_EQ(ten.pattern, "5x10");
    EXPECT_EQ(ten.hours_per_week, 50.0);

    const Calendar& clock = schedule.calendars.at("2");
    // A 24-hour day reads as elapsed time: every weekday works, holidays are dropped and working
    // exceptions are kept.
    EXPECT_EQ(clock.pattern, "elapsed");
    EXPECT_EQ(clock.work_weekdays, all_week);
    EXPECT_TRUE(clock.holidays.empty());
    EXPECT_EQ(clock.workdays_exceptions, std::set<Date>{day(2024, 1, 2)});

    // Calendar 3 has 8 hours a day and 40 a week, yet it is elapsed too, with holidays dropped;
    // its name is what sets it apart.
    EXPECT_EQ(schedule.calendars.at("3").pattern, "elapsed");
    EXPECT_TRUE(schedule.calendars.at("3").holidays.empty());

    const Calendar& no_week = schedule.calendars.at("4");
    // Without weekly hours no pattern can be derived, so the calendar's name is used as the
    // pattern and hours_per_week stays empty.
    EXPECT_EQ(no_week.pattern, "No weekly hours");
    EXPECT_FALSE(no_week.hours_per_week.has_value());
    EXPECT_DOUBLE_EQ(no_week.hours_per_day, 7.5);

    // Zero hours per day falls back to 8, so 40 / 8 gives 5x8.
    EXPECT_DOUBLE_EQ(schedule.calendars.at("5").hours_per_day, 8.0);
    EXPECT_EQ(schedule.calendars.at("5").pattern, "5x8");
    EXPECT_EQ(schedule.calendars.at("6").pattern, "6x4"); // 22 / 4 = 5.5 rounds to the even 6
}

TEST(ParseXer, ActivityDaysFollowTheirCalendar)
{
    const std::string text =
        XerText()
            .table("PROJECT", {"proj_id", "proj_short_name", "clndr_id", "last_recalc_date", "last_schedule_date",
                               "scd_end_date", "plan_start_date"})
            .row({"P1", "Unit 4", "2", "", "2024-01-01 08:00", "2024-06-28 17:00", "2023-12-01"})
            .table("CALENDAR", {"clndr_id", "clndr_name", "day_hr_cnt", "week_hr_cnt"})
            .row({"1", "Eight", "8", "40"})
            .row({"2", "Ten", "10", "50"})
            .table("TASK", TASK_FIELDS)
            .row({"A", "A100", "In progress, empty remaining", "1", "TT_Task", "TK_Active", "80", "0", "-16", "", "",
                  ""})
            .row({"B", "A110", "Completed", "1", "TT_Task", "TK_Complete", "80", "40", "", "CS_MSOA",
                  "2024-02-01 08:00", ""})
            .row({"C", "A120", "Ten hour", "2", "TT_Mile", "TK_NotStart", "0", "", "", "CS_ALAP", "", ""})
            .row({"D", "A130", "Remaining on ten hours", "2", "TT_LOE", "TK_NotStart", "100", "36", "5", "", "", ""})
            .row({"E", "A140", "Unknown calendar", "99", "TT_Odd", "TK_Odd", "50", "", "x", "CS_Bogus", "", ""})
            .row({"F", "A150", "No calendar", "", "TT_FinMile", "", "", "", "", "", "", ""})
            .str();
    const Schedule schedule = parse_xer(text);
    EXPECT_EQ(schedule.project.proj_id, "P1");
    EXPECT_EQ(schedule.project.name, "Unit 4");
    EXPECT_EQ(schedule.project.data_date->iso(), "2024-01-01T08:00:00"); // from the last schedule date
    // The project's clndr_id becomes the default, whose 10 hours apply below to activities with an
    // unknown or missing calendar.
    EXPECT_EQ(schedule.project.default_clndr_id, "2");
    ASSERT_EQ(schedule.activities.size(), 6u);

    struct Expect {
        double hours_per_day, duration, remaining;
        std::optional<double> float_days;
        TaskType type;
        TaskStatus status;
    };
    const Expect expected[] = {
        {8.0, 10.0, 10.0, -2.0, TaskType::TASK, TaskStatus::IN_PROGRESS},
        {8.0, 10.0, 0.0, std::nullopt, TaskType::TASK, TaskStatus::COMPLETED},
        {10.0, 0.0, 0.0, std::nullopt, TaskType::MILESTONE, TaskStatus::NOT_STARTED},
        {10.0, 10.0, 3.6, 0.5, TaskType::LOE, TaskStatus::NOT_STARTED},
        {10.0, 5.0, 5.0, std::nullopt, TaskType::TASK, TaskStatus::NOT_STARTED}, // the default calendar's hours
        {10.0, 0.0, 0.0, std::nullopt, TaskType::MILESTONE, TaskStatus::NOT_STARTED},
    };
    // A's 80 h over 8 is 10 days; its 0 remaining on an active task reads as the full 10, and -16
    // h of float as -2. B is complete, so remaining is 0 whatever its hours. D's 100, 36 and 5 h
    // over 10 give 10, 3.6 and 0.5. E and F use the default's 10 h, E's empty remaining takes its
    // 5-day duration, and its float "x" is absent. Unknown type and status codes fall to TASK and
    // NOT_STARTED.
    for (std::size_t i = 0; i < 6; ++i) {
        const Activity& a = schedule.activities[i];
        SCOPED_TRACE(a.name);
        EXPECT_DOUBLE_EQ(a.hours_per_day, expected[i].hours_per_day);
        EXPECT_DOUBLE_EQ(a.duration_days, expected[i].duration);
        EXPECT_DOUBLE_EQ(a.remaining_days, expected[i].remaining);
        EXPECT_EQ(a.total_float_days, expected[i].float_days);
        EXPECT_EQ(a.task_type, expected[i].type);
        EXPECT_EQ(a.status, expected[i].status);
    }
    // CS_MSOA maps to start on or after, and its date is read; an unknown constraint code leaves
    // no constraint.
    EXPECT_EQ(schedule.activities[1].constraint_type, ConstraintType::START_ON_OR_AFTER);
    EXPECT_EQ(schedule.activities[1].constraint_date->iso(), "2024-02-01T08:00:00");
    EXPECT_EQ(schedule.activities[2].constraint_type, ConstraintType::AS_LATE_AS_POSSIBLE);
    EXPECT_FALSE(schedule.activities[4].constraint_type.has_value());
    // The unknown calendar id is kept as given, even though the hours came from the default.
    EXPECT_EQ(schedule.activities[4].clndr_id, "99");
    EXPECT_FALSE(schedule.activities[5].clndr_id.has_value());
}

TEST(ParseXer, RemainingDaysWithoutDefaultCalendarUseEightHours)
{
    const std::string text = XerText()
                                 .table("TASK", {"task_id", "status_code", "target_drtn_hr_cnt", "remain_drtn_hr_cnt"})
                                 .row({"A", "TK_Active", "80", ""})
                                 .row({"B", "TK_Active", "80", "12"})
                                 .row({"C", "TK_NotStart", "10", "3.33333"})
                                 .str();
    const Schedule schedule = parse_xer(text);
    // No CALENDAR table, so 8 hours a day. A's empty remaining on an active task gives 80 / 8 =
    // 10. B gets 12 / 8 = 1.5, and C gets 3.33333 / 8 = 0.41666..., which is 0.4167 at four
    // decimals. C's duration is 10 / 8 = 1.25.
    EXPECT_DOUBLE_EQ(schedule.activities[0].remaining_days, 10.0);
    EXPECT_DOUBLE_EQ(schedule.activities[1].remaining_days, 1.5);
    EXPECT_DOUBLE_EQ(schedule.activities[2].remaining_days, 0.4167); // rounded to 4 decimals
    EXPECT_DOUBLE_EQ(schedule.activities[2].duration_days, 1.25);
}

TEST(ParseXer, NonFiniteNumbersCountAsMissing)
{
    const std::string text =
        XerText()
            .table("CALENDAR", {"clndr_id", "clndr_name", "day_hr_cnt", "week_hr_cnt"})
            .row({"1", "Odd", "nan", "inf"})
            .table("TASK", {"task_id", "clndr_id", "target_drtn_hr_cnt", "remain_drtn_hr_cnt", "total_float_hr_cnt"})
            .row({"A", "1", "NaN", "inf", "-inf"})
            .row({"B", "1", "16", "", ""})
            .table("TASKPRED", {"task_id", "pred_task_id", "pred_type", "lag_hr_cnt"})
            .row({"B", "A", "PR_FS", "nan"})
            .str();
    const Schedule schedule = parse_xer(text);
    const Calendar& calendar = schedule.calendars.at("1");
    // NaN and infinity count as missing. Day hours fall back to 8, the weekly hours are absent so
    // the name is the pattern, A's duration and remaining become 0 and its float is absent, and a
    // NaN lag is 0.
    EXPECT_DOUBLE_EQ(calendar.hours_per_day, 8.0);
    EXPECT_FALSE(calendar.hours_per_week.has_value());
    EXPECT_EQ(calendar.pattern, "Odd");
    EXPECT_DOUBLE_EQ(schedule.activities[0].duration_days, 0.0);
    EXPECT_DOUBLE_EQ(schedule.activities[0].remaining_days, 0.0);
    EXPECT_FALSE(schedule.activities[0].total_float_hr.has_value());
    EXPECT_DOUBLE_EQ(schedule.activities[1].remaining_days, 2.0);
    EXPECT_DOUBLE_EQ(schedule.relationships[0].lag_days, 0.0);
}

TEST(ParseXer, LagsUseTheSuccessorsCalendar)
{
    const std::string text = XerText()
                                 .table("CALENDAR", {"clndr_id", "clndr_name", "day_hr_cnt"})
                                 .row({"8h", "Eight", "8"})
                                 .row({"10h", "Ten", "10"})
                                 .table("TASK", {"task_id", "clndr_id"})
                                 .row({"A", "8h"})
                                 .row({"B", "10h"})
                                 .table("TASKPRED", {"task_id", "pred_task_id", "pred_type", "lag_hr_cnt"})
                                 .row({"B", "A", "PR_FS", "16"})
                                 .row({"A", "B", "PR_SS", "16"})
                                 .row({"Z", "A", "PR_FF", "12"}) // unknown successor: default hours
                                 .row({"B", "A", "PR_XX", "8"})  // unknown type: skipped
                                 .row({"B", "Y", "PR_SF", ""})
                                 .str();
    const Schedule schedule = parse_xer(text);
    // The PR_XX row is dropped, but the links naming Z and Y are kept, and they are counted in the
    // warning about activities not in the file.
    ASSERT_EQ(schedule.relationships.size(), 4u);
    EXPECT_EQ(schedule.relationships[0].pred_id, "A");
    EXPECT_EQ(schedule.relationships[0].succ_id, "B");
    // Each lag is divided by its successor's calendar hours: 16 / 10 = 1.6 into B, 16 / 8 = 2.0
    // into A, and 12 / 8 = 1.5 for the unknown successor Z at 8 hours.
    EXPECT_DOUBLE_EQ(schedule.relationships[0].lag_days, 1.6);
    EXPECT_DOUBLE_EQ(schedule.relationships[1].lag_days, 2.0);
    EXPECT_EQ(schedule.relationships[1].rel_type, RelType::SS);
    EXPECT_DOUBLE_EQ(schedule.relationships[2].lag_days, 1.5);
    EXPECT_EQ(schedule.relationships[3].rel_type, RelType::SF);
    // Warnings come in this order: activity count, dangling relationships, no data date, no
    // scheduled finish.
    EXPECT_EQ(schedule.warnings,
              (std::vector<std::string>{"Only 2 activities parsed -- possible parse error.",
                                        "2 relationship(s) reference activities not in the file.",
                                        "No data date found -- simulation will run from project start.",
                                        "No baseline (scheduled) finish date found in PROJECT table."}));
}

TEST(ParseXer, EmptyInputGivesEmptyScheduleWithWarnings)
{
    // Empty input still gives an XER schedule, and the warning about having no relationships takes
    // the place of the dangling-link one.
    const Schedule schedule = parse_xer("");
    EXPECT_EQ(schedule.source_format, "xer");
    EXPECT_TRUE(schedule.activities.empty());
    EXPECT_EQ(schedule.warnings,
              (std::vector<std::string>{"Only 0 activities parsed -- possible parse error.",
                                        "No relationships parsed -- schedule has no logic to analyze.",
                                        "No data date found -- simulation will run from project start.",
                                        "No baseline (scheduled) finish date found in PROJECT table."}));
}

TEST(ParseSchedule, BadXerInputsFailOrWarn)
{
    // Builds an export with one "Ten" calendar of the given day hours, the TASK table once or
    // twice, and one A to B link; A's early start is the given text.
    const auto export_of = [](const std::string& day_hours, bool task_twice,
                              const std::string& start = "2024-03-04 08:00") {
        XerText text;
        text.table("CALENDAR", {"clndr_id", "clndr_name", "day_hr_cnt", "week_hr_cnt"})
            .row({"1", "Ten", day_hours, "50"});
        for (int copy = 0; copy < (task_twice ? 2 : 1); ++copy)
            text.table("TASK", {"task_id", "clndr_id", "target_drtn_hr_cnt", "early_start_date"})
                .row({"A", "1", "80", start})
                .row({"B", "1", "40", ""});
        text.table("TASKPRED", {"task_id", "pred_task_id", "pred_type"}).row({"B", "A", "PR_FS"});
        return text.str();
    };
    const std::string whole = export_of("10", false);
    std::string cr_only = whole;
    // Every line end becomes a lone carriage return.
    std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
    const auto calendar_warning = [](const std::string& hours) {
        return "Calendar \"Ten\" has " + hours + " hours per day, outside (0, 24] -- 8 hours per day used.";
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
        std::vector<std::string> first_warnings; // before the schedule's own (fewer than 10 activities, ...)
        std::size_t activities;
        double first_duration_days;
    };
    // Refused inputs have neither an ERMHDR line nor a TASK or PROJECT table; the noise bytes take
    // an explicit length of 14 because they begin with a NUL, which would end a plain C string.
    // Accepted inputs parse two activities, or four when TASK repeats. Day hours outside (0, 24]
    // fall back to 8, so A's 80 h are 10 days instead of 8.
    const Case cases[] = {
        {"a stray %T", "x%Ty", true, {}, 0, 0.0},
        {"noise with a table line", std::string("\x00\x9f\n%T\tX\n%R\t1\n\xff", 14), true, {}, 0, 0.0},
        {"CR-only line ends", cr_only, false, {}, 2, 8.0},
        {"TASK table twice",
         export_of("10", true),
         false,
         {"Table TASK appears 2 times in the file; the rows of every copy are read"},
         4,
         8.0},
        {"cut short before %E",
         whole.substr(0, whole.size() - 3),
         false,
         {"The file has no \"%E\" end line; it may be cut short"},
         2,
         8.0},
        {"1e20 hours a day", export_of("1e20", false), false, {calendar_warning("1e20")}, 2, 10.0},
        {"0 hours a day", export_of("0", false), false, {calendar_warning("0")}, 2, 10.0},
        {"24.5 hours a day", export_of("24.5", false), false, {calendar_warning("24.5")}, 2, 10.0},
        {"no such day",
         export_of("10", false, "2023-02-30 08:00"),
         false,
         {"TASK.early_start_date holds an unreadable date \"2023-02-30 08:00\"; it is read as empty"},
         2,
         8.0},
        {"a placeholder year",
         export_of("10", false, "0001-01-01 00:00"),
         false,
         {"TASK.early_start_date holds an unreadable date \"0001-01-01 00:00\"; it is read as empty"},
         2,
         8.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refused) {
            try {
                parse_schedule_data(c.bytes, "plan.xer");
                ADD_FAILURE() << "expected a refusal";
            } catch (const UserError& e) {
                EXPECT_STREQ(e.what(),
                             "plan.xer is not an XER export (no ERMHDR header line and no TASK or PROJECT table)");
            }
            continue;
        }
        const Schedule schedule = parse_schedule_data(c.bytes, "plan.xer");
        ASSERT_EQ(schedule.activities.size(), c.activities);
        EXPECT_DOUBLE_EQ(schedule.activities[0].duration_days, c.first_duration_days);
        // An unreadable start is empty, a readable one is kept.
        EXPECT_EQ(schedule.activities[0].early_start_date.has_value(),
                  c.bytes.find("2024-03-04 08:00") != std::string::npos);
        // Only the leading warnings are compared; the three after them are the schedule's own.
        const std::vector<std::string> first(schedule.warnings.begin(),
                                             schedule.warnings.begin() + static_cast<long>(c.first_warnings.size()));
        EXPECT_EQ(first, c.first_warnings);
        EXPECT_EQ(schedule.warnings.size(), c.first_warnings.size() + 3); // few activities, no data date, no finish
    }
}

TEST(ParseXer, SeveralProjectsReadAsTheLargestOrTheChosenOne)
{
    const std::string text = XerText()
                                 .table("PROJECT", {"proj_id", "proj_short_name", "last_recalc_date", "scd_end_date"})
                                 .row({"P1", "STUB", "2024-01-01 08:00", "2024-02-01 17:00"})
                                 .row({"P2", "MAIN", "2024-03-04 08:00", "2024-09-30 17:00"})
                                 .table("TASK", {"task_id", "proj_id", "task_code"})
                                 .row({"10", "P1", "S10"})
                                 .row({"20", "P2", "M20"})
                                 .row({"21", "P2", "M21"})
                                 .table("TASKPRED", {"task_id", "pred_task_id", "pred_type"})
                                 .row({"20", "10", "PR_FS"})
                                 .row({"21", "20", "PR_FS"})
                                 .str();
    const auto few = [](std::size_t count) {
        return "Only " + std::to_string(count) + " activities parsed -- possible parse error.";
    };

    // With no project chosen, MAIN, which has more activities, supplies the name and dates, yet
    // every activity and link in the file is still read.
    const Schedule whole = parse_xer(text);
    EXPECT_EQ(whole.project.name, "MAIN");
    EXPECT_EQ(whole.project.data_date->iso(), "2024-03-04T08:00:00");
    EXPECT_EQ(whole.n_activities(), 3u); // every activity is still read
    EXPECT_EQ(whole.n_relationships(), 2u);
    EXPECT_EQ(whole.warnings, (std::vector<std::string>{"File holds 2 projects; analysed as MAIN", few(3)}));

    // Choosing MAIN keeps only its activities and drops the link from STUB's activity 10.
    const Schedule main = parse_xer(text, "", xer::ReadOptions{"MAIN"});
    EXPECT_EQ(main.n_activities(), 2u);
    ASSERT_EQ(main.n_relationships(), 1u); // the link from STUB's activity is not part of MAIN
    EXPECT_EQ(main.relationships[0].pred_id, "20");
    EXPECT_EQ(main.warnings, (std::vector<std::string>{"File holds 2 projects; analysed as MAIN", few(2)}));

    // STUB alone has one activity and no links, which adds the no-relationships warning.
    const Schedule stub = parse_xer(text, "", xer::ReadOptions{"STUB"});
    EXPECT_EQ(stub.project.name, "STUB");
    EXPECT_EQ(stub.project.scheduled_finish_date->iso(), "2024-02-01T17:00:00");
    EXPECT_EQ(stub.n_activities(), 1u);
    EXPECT_EQ(stub.warnings,
              (std::vector<std::string>{"File holds 2 projects; analysed as STUB", few(1),
                                        "No relationships parsed -- schedule has no logic to analyze."}));

    // An unknown project name fails, listing the file's projects in table order.
    try {
        parse_xer(text, "", xer::ReadOptions{"OTHER"});
        FAIL() << "expected an unknown project";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Project \"OTHER\" is not in the file; its projects are STUB, MAIN");
    }
    // Choosing a project is refused for XML input.
    EXPECT_THROW(parse_schedule_data("<APIBusinessObjects/>", "plan.xml", xer::ReadOptions{"MAIN"}), UserError);
}

TEST(ParseXer, CodesAndResourcesAttachInFileOrder)
{
    const std::string text = XerText()
                                 .table("TASK", {"task_id", "task_name", "rsrc_id"})
                                 .row({"A", "Set pump", "R1"})
                                 .row({"B", "Pipe", ""})
                                 .table("RSRC", {"rsrc_id", "rsrc_name", "rsrc_short_name"})
                                 .row({"R1", "Millwrights", "MW"})
                                 .row({"R2", "", "PF"})
                                 .row({"R3", "", ""})
                                 .table("TASKRSRC", {"task_id", "rsrc_id"})
                                 .row({"A", "R2"})
                                 .row({"A", "R1"})
                                 .row({"A", "R3"})
                                 .row({"", "R1"})
                                 .row({"B", "R9"})
                                 .table("ACTVTYPE", {"actv_code_type_id", "actv_code_type"})
                                 .row({"T1", "Discipline"})
                                 .row({"T2", "Area"})
                                 .table("ACTVCODE", {"actv_code_id", "actv_code_type_id", "actv_code_name"})
                                 .row({"C1", "T1", "Civil"})
                                 .row({"C2", "T2", "North"})
                                 .row({"C3", "T1", "Piping"})
                                 .row({"C4", "T7", "Orphan"})
                                 .table("TASKACTV", {"task_id", "actv_code_id"})
                                 .row({"A", "C1"})
                                 .row({"A", "C2"})
                                 .row({"A", "C3"})
                                 .row({"A", "C4"})
                                 .row({"A", "C99"})
                                 .row({"B", "C2"})
                                 .str();
    const Schedule schedule = parse_xer(text);
    const Activity& a = schedule.activities[0];
    // Resource names come from TASKRSRC in row order. R2 has only a short name, PF. R1's full name
    // wins over MW and appears once. R3 has neither name and is skipped.
    EXPECT_EQ(a.resource_names, (std::vector<std::string>{"PF", "Millwrights"}));
    ASSERT_EQ(a.activity_codes.size(), 3u);
    // There is one entry per code type, in first-seen order: Discipline keeps its first slot but
    // takes the later value, Piping. A code of unknown type T7 is keyed by the raw type id, and
    // the unknown code C99 is skipped.
    EXPECT_EQ(a.activity_codes.entries()[0], (std::pair<std::string, std::string>{"Discipline", "Piping"}));
    EXPECT_EQ(a.activity_codes.entries()[1], (std::pair<std::string, std::string>{"Area", "North"}));
    EXPECT_EQ(a.activity_codes.entries()[2], (std::pair<std::string, std::string>{"T7", "Orphan"}));
    // The TASKRSRC row with an empty task id attaches nowhere, and R9 is no known resource, so B
    // has none.
    EXPECT_TRUE(schedule.activities[1].resource_names.empty());
    EXPECT_EQ(schedule.activities[1].activity_codes.size(), 1u);
}

TEST(ParseXer, WbsNodesAndProjectDates)
{
    const std::string text =
        XerText()
            .table("PROJECT", {"proj_id", "last_recalc_date", "last_schedule_date", "plan_start_date", "plan_end_date",
                               "scd_end_date"})
            .row({"P1", "2024-01-08 00:00", "2024-01-01", "2023-12-01 08:00", "garbage", "2024-06-28 17:00"})
            .row({"P2", "2030-01-01", "", "", "", ""})
            .table("PROJWBS", {"wbs_id", "wbs_name", "parent_wbs_id"})
            .row({"W1", "Root", ""})
            .row({"", "Nameless", "W1"})
            .row({"W2", "Area 1", "W1"})
            .str();
    const Schedule schedule = parse_xer(text);
    // P1 is the project read. Its last_recalc_date wins over last_schedule_date for the data date,
    // and the unreadable plan_end_date is empty.
    EXPECT_EQ(schedule.project.proj_id, "P1");
    EXPECT_EQ(schedule.project.data_date->iso(), "2024-01-08T00:00:00");
    EXPECT_EQ(schedule.project.plan_start_date->iso(), "2023-12-01T08:00:00");
    EXPECT_FALSE(schedule.project.plan_end_date.has_value());
    EXPECT_EQ(schedule.project.scheduled_finish_date->iso(), "2024-06-28T17:00:00");
    // The WBS row with an empty id is skipped, and an empty parent reads as none.
    ASSERT_EQ(schedule.wbs.size(), 2u);
    EXPECT_FALSE(schedule.wbs.at("W1").parent_id.has_value());
    EXPECT_EQ(schedule.wbs.at("W2").parent_id, "W1");
    EXPECT_EQ(schedule.wbs.at("W2").name, "Area 1");
}

TEST(ParseXer, EveryRealExportBuilds)
{
    // Skips the test unless the directory of real exports is present.
    SKIP_WITHOUT_REAL_FIXTURES();
    // Activity and relationship counts of the real files (all "%R" rows of TASK and TASKPRED).
    const std::map<std::string, std::pair<std::size_t, std::size_t>> counts{
        {"xerviewer-hotel-project.xer", {4236, 7586}},
        {"jaggelas-xerparser-test.xer", {695, 1595}},
        {"chatp6-wk2-project.xer", {198, 301}},
        {"exupery-MDL4D.xer", {62, 87}},
        {"exupery-MDL4RA.xer", {62, 87}},
        {"xerviewer-terminal-building-airport.xer", {66, 84}},
        {"ashspace-xereditor-sample.xer", {52, 61}},
        {"mpxj-invalid-calendar-8.4.xer", {12, 0}},
        {"mpxj-percent-complete-8.4.xer", {12, 0}},
        {"mpxj-resource-rates-test.xer", {1, 0}},
        {"mpxj-TwentyFourHourCalendar.xer", {1, 0}},
        {"pyp6xer-sp10-cost-loaded.xer", {3994, 5966}},
    };
    // Every .xer in the directory must be listed and every listed file seen, so adding a fixture
    // needs a new entry in the map.
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(real_fixtures_dir())) {
        if (entry.path().extension() != ".xer")
            continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const Schedule schedule = parse_schedule(entry.path());
        EXPECT_EQ(schedule.source_format, "xer");
        ASSERT_TRUE(counts.contains(name));
        EXPECT_EQ(schedule.n_activities(), counts.at(name).first);
        // Relationships may be fewer than the TASKPRED rows, since rows can be dropped on reading.
        EXPECT_LE(schedule.n_relationships(), counts.at(name).second);
        EXPECT_FALSE(schedule.calendars.empty());
        for (const Activity& a : schedule.activities) {
            EXPECT_GT(a.hours_per_day, 0.0);
            // Completed activities carry no remaining work.
            if (a.is_complete()) {
                EXPECT_EQ(a.remaining_days, 0.0);
            }
        }
        EXPECT_EQ(schedule.parse_summary()["activities"], schedule.n_activities());
        ++seen;
    }
    EXPECT_EQ(seen, counts.size());
}

TEST(ParseXer, RealCalendarsReadTheirWeeks)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    // The hotel export's calendars work six- and seven-day weeks.
    const Schedule hotel = parse_schedule(real_fixtures_dir() / "xerviewer-hotel-project.xer");
    // Collects the distinct week lengths over all the hotel calendars.
    std::set<std::size_t> week_lengths;
    for (const auto& [key, calendar] : hotel.calendars)
        week_lengths.insert(calendar.work_weekdays.size());
    EXPECT_TRUE(week_lengths.contains(6));
    EXPECT_TRUE(week_lengths.contains(7));
    EXPECT_EQ(hotel.n_relationships(), 7586u);

    // Despite its file name, this export's calendar is a plain five-day week with holidays (2019-07-04 first).
    const Schedule plain = parse_schedule(real_fixtures_dir() / "mpxj-TwentyFourHourCalendar.xer");
    ASSERT_EQ(plain.calendars.size(), 1u);
    const Calendar& calendar = plain.calendars.entries()[0].second;
    EXPECT_EQ(calendar.work_weekdays, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(calendar.pattern, "5x8");
    EXPECT_TRUE(calendar.holidays.contains(day(2019, 7, 4)));
}

TEST(HoursToDays, MatchesHalfEvenRoundingOfTheQuotient)
{
    // Exact ties (0.00005 steps), values just off them, and a spread of ordinary ones.
    std::vector<std::pair<double, double>> cases{{0.0005, 1.0}, {0.00015, 1.0}, {-0.00025, 1.0}, {1.00005, 1.0},
                                                 {80.0, 8.0},   {16.0, 10.0},   {3.33333, 8.0},  {-0.0001, 3.0},
                                                 {1e13, 7.0},   {2.675, 1.0},   {0.125, 1.0}};
    // Seeded so the random cases repeat. Each step advances the 64-bit state and keeps its top 53
    // bits, scaled into [0, 1).
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    // Hours from -1500 to 3500, with whole hours per day from 1 to 24.
    for (int i = 0; i < 20000; ++i)
        cases.emplace_back((next() - 0.3) * 5000.0, 1.0 + std::floor(next() * 24.0));
    // Hours on the 0.00005 grid up to about 100, at 1 hour a day, so every other value is, in
    // decimal, an exact tie at four places.
    for (int i = 0; i < 5000; ++i)
        cases.emplace_back(std::floor(next() * 2e6) / 2e4 + 0.00005, 1.0);
    for (const auto& [hours, per_day] : cases) {
        SCOPED_TRACE(testing::Message() << hours << " / " << per_day);
        // hours_to_days must give exactly the same double as rounding the plain quotient half to
        // even at four places.
        const double expected = round_half_even(hours / per_day, 4);
        EXPECT_EQ(hours_to_days(hours, per_day), expected);
    }
}
