// P6 XML and Microsoft Project XML read as XER tables: how the kind of file is told, the unit conversions of
// Microsoft Project's fields, and the tables small files and the real exports become.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../real_fixtures.h"
#include "common/errors.h"
#include "common/files.h"
#include "xer/mspdi.h"
#include "xer/tables.h"
#include "xer/xml_schedule.h"

using namespace corvalith;
using namespace corvalith::xer;

namespace {

// Root element in Microsoft Project's namespace; prefixing it to a body and closing with
// </Project> gives the smallest MSPDI document these tests use.
const std::string MSPDI_OPEN = "<Project xmlns=\"http://schemas.microsoft.com/project\">";

// The file name plan.xml is the one that appears in the error messages checked below.
XerTables tables_of(const std::string& xml)
{
    return read_xer_tables(convert_xml_schedule(xml, "plan.xml").text);
}

// Reads a real fixture's bytes and turns them into XER text with schedule_text before parsing,
// under the fixture's name.
XerTables tables_of_fixture(const std::string& name)
{
    return read_xer_tables(schedule_text(read_file_bytes(real_fixture(name)), name));
}

// The value of `column` in the row of `table` whose `key_column` is `key`; "(no row)" when there is none.
std::string cell(const XerTables& tables, std::string_view table, std::string_view key_column, std::string_view key,
                 std::string_view column)
{
    // The first row with the matching key wins. A missing table or key gives the marker, while a
    // missing column gives an empty string, as XerRow::value does.
    if (const XerTable* t = tables.find(table))
        for (const XerRow row : *t)
            if (row.value(key_column) == key)
                return std::string(row.value(column));
    return "(no row)";
}

std::size_t rows(const XerTables& tables, std::string_view table)
{
    const XerTable* t = tables.find(table);
    // A table that was never written counts as zero rows, so tests can assert that nothing was
    // produced.
    return t ? t->size() : 0;
}

} // namespace

TEST(ScheduleFormat, IsToldFromTheContent)
{
    struct Case {
        std::string data;
        std::optional<ScheduleFormat> expected;
    };
    // The cases show detection by content: ERMHDR marks XER. An APIBusinessObjects root marks P6
    // XML, with or without a prefix, and also after a BOM, declaration, comment or leading blanks.
    // A Project root counts as MSPDI only in Microsoft Project's namespace, declared as default or
    // with a prefix.
    const Case cases[] = {
        {"ERMHDR\t8.2\n%T\tPROJECT\n", ScheduleFormat::XER},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<APIBusinessObjects xmlns=\"http://xmlns.oracle.com/Primavera/P6/"
         "V8.4/API/BusinessObjects\">",
         ScheduleFormat::P6_XML},
        {"<?xml version=\"1.0\"?><!-- exported --><APIBusinessObjects>", ScheduleFormat::P6_XML},
        {"  <p6:APIBusinessObjects xmlns:p6=\"x\">", ScheduleFormat::P6_XML},
        {"<?xml version=\"1.0\"?>\n" + MSPDI_OPEN, ScheduleFormat::MSPDI},
        {"<ns0:Project xmlns:ns0=\"http://schemas.microsoft.com/project\">", ScheduleFormat::MSPDI},
        {"<Project xmlns=\"urn:other\">", std::nullopt}, // a Project element of another vocabulary
        {"<html><body/></html>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 60));
        EXPECT_EQ(detect_schedule_format(c.data), c.expected);
    }
}

TEST(ScheduleFormat, UnreadableXmlIsAClearError)
{
    struct Case {
        std::string data, message;
    };
    // Every failure is a UserError naming plan.xml. The cases are a parser error with its byte
    // offset, any entity declaration whether external or internal, and an unknown root element,
    // which the message names.
    const Case cases[] = {
        {"<APIBusinessObjects><Project>", "Could not read plan.xml: Start-end tags mismatch (at byte 28)"},
        {"<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><APIBusinessObjects>&x;"
         "</APIBusinessObjects>",
         "Could not read plan.xml: entity declarations are refused (external entities and entity expansion are not "
         "read)"},
        {"<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]>" + MSPDI_OPEN +
             "<Name>&b;</Name></Project>",
         "Could not read plan.xml: entity declarations are refused (external entities and entity expansion are not "
         "read)"},
        {"<Schedule><Task/></Schedule>",
         "Could not read plan.xml: the XML is neither a P6 export (root element APIBusinessObjects) nor a Microsoft "
         "Project export (root element Project in http://schemas.microsoft.com/project), but has root element "
         "<Schedule>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        try {
            convert_xml_schedule(c.data, "plan.xml");
            // Reaching this line means nothing was thrown. An exception of a type other than
            // UserError escapes the catch and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(MspdiUnits, DurationsAreIsoSpansInHours)
{
    struct Case {
        std::string_view text;
        std::optional<double> hours;
    };
    // ISO 8601 spans become hours. A day counts 24 hours, so P1DT2H is 26. Fractions and a leading
    // minus are accepted, and 36 seconds is 0.01 h. Empty or other text gives nullopt.
    const Case cases[] = {{"PT8H0M0S", 8.0},    {"PT0H30M0S", 0.5},    {"PT400H0M0S", 400.0}, {"-PT4H30M0S", -4.5},
                          {"PT7.5H", 7.5},      {"P1DT2H", 26.0},      {"PT0H0M36S", 0.01},   {"", std::nullopt},
                          {"8h", std::nullopt}, {"PT8X", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto hours = mspdi::duration_hours(c.text);
        ASSERT_EQ(hours.has_value(), c.hours.has_value());
        if (hours) {
            EXPECT_DOUBLE_EQ(*hours, *c.hours);
        }
    }
}

TEST(MspdiUnits, LagsAreTenthsOfMinutesInTheirFormat)
{
    struct Case {
        double link_lag;
        int format;
        double predecessor_hours, expected;
    };
    // LinkLag is in tenths of minutes: 4800 is 480 minutes, or 8 h. The elapsed format 8, and 40
    // as its estimated form, count calendar time scaled by 8 working hours out of 24, so 14400
    // tenths (24 h) give 8 h. Format 3 keeps minutes: 600 tenths is 60 minutes, or 1 h. Format 19
    // is tenths of a per cent of the predecessor's duration: 500 is 50 % of 16 h.
    const Case cases[] = {
        {4800, 7, 8, 8.0},   // one day, as mpxj-mspdirelations.xml writes it
        {-4800, 5, 8, -8.0}, // eight hours of lead, as mpxj-sample1.xml writes it
        {14400, 8, 8, 8.0},  // one elapsed day: 24 calendar hours are one 8-hour working day
        {14400, 40, 8, 8.0}, // the same, marked estimated
        {600, 3, 8, 1.0},    // minutes
        {500, 19, 16, 8.0},  // 50.0 % of a 16-hour predecessor
        {0, 7, 8, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.link_lag << " in format " << c.format);
        // Every case passes 8.0 as the third argument, the hours per day that turn 24 elapsed
        // hours into 8.
        EXPECT_DOUBLE_EQ(mspdi::lag_hours(c.link_lag, c.format, 8.0, c.predecessor_hours), c.expected);
    }
    // The same scaling for durations: in elapsed format 8, 48 calendar hours are 16 working hours
    // at 8 per day, while format 39 leaves 48 unchanged.
    EXPECT_DOUBLE_EQ(mspdi::working_hours(48.0, 8, 8.0), 16.0); // two elapsed days of duration
    EXPECT_DOUBLE_EQ(mspdi::working_hours(48.0, 39, 8.0), 48.0);
}

TEST(MspdiUnits, ConstraintAndLinkCodesBecomeP6Types)
{
    // Codes 1 to 7 map to P6 constraint types; 0, 8 and an empty code give no constraint.
    const std::pair<std::string_view, std::string_view> constraints[] = {
        {"0", ""},        {"1", "CS_ALAP"}, {"2", "CS_MSO"},  {"3", "CS_MEO"}, {"4", "CS_MSOA"},
        {"5", "CS_MSOB"}, {"6", "CS_MEOA"}, {"7", "CS_MEOB"}, {"8", ""},       {"", ""}};
    for (const auto& [code, type] : constraints)
        EXPECT_EQ(mspdi::constraint_type(code), type) << code;
    // Codes 0 to 3 are FF, FS, SF and SS in that order; any other code gives an empty type.
    const std::pair<std::string_view, std::string_view> links[] = {
        {"0", "PR_FF"}, {"1", "PR_FS"}, {"2", "PR_SF"}, {"3", "PR_SS"}, {"4", ""}};
    for (const auto& [code, type] : links)
        EXPECT_EQ(mspdi::link_type(code), type) << code;
}

//   summary S (level 1) ─┬─ A (level 2, 50 % done, 16 h, 2.5 elapsed days of slack... in tenths of minutes)
//                        └─ M (level 2, milestone after A, Must Finish On)
//   B (level 1, finished)  links: S ─► B (dropped: a summary has no logic), A ─► M FS +1 elapsed day
TEST(MspdiTables, SummariesBecomeWbsAndTasksCarryStatusFloatAndConstraints)
{
    // UID 0 at outline level 0 becomes the project's own WBS node with id 0, so S adds the only
    // other PROJWBS row. Tasks at level 1 get wbs_id 0. StatusDate becomes last_recalc_date, and
    // dates lose their seconds and take a space in place of T.
    const XerTables tables = tables_of(
        MSPDI_OPEN + "<Title>Plant</Title><StatusDate>2024-03-06T08:00:00</StatusDate><CalendarUID>1</CalendarUID>"
                     "<MinutesPerDay>480</MinutesPerDay><Tasks>"
                     "<Task><UID>0</UID><OutlineLevel>0</OutlineLevel><Name>Plant</Name><Summary>1</Summary></Task>"
                     "<Task><UID>1</UID><Name>S</Name><OutlineLevel>1</OutlineLevel><Summary>1</Summary></Task>"
                     "<Task><UID>2</UID><Name>A</Name><OutlineLevel>2</OutlineLevel><Duration>PT16H0M0S</Duration>"
                     "<DurationFormat>7</DurationFormat><RemainingDuration>PT8H0M0S</RemainingDuration>"
                     "<PercentComplete>50</PercentComplete><ActualStart>2024-03-04T08:00:00</ActualStart>"
                     "<TotalSlack>12000</TotalSlack><CalendarUID>-1</CalendarUID></Task>"
                     "<Task><UID>3</UID><Name>M</Name><OutlineLevel>2</OutlineLevel><Milestone>1</Milestone>"
                     "<Duration>PT0H0M0S</Duration><ConstraintType>3</ConstraintType>"
                     "<ConstraintDate>2024-03-08T17:00:00</ConstraintDate>"
                     "<PredecessorLink><PredecessorUID>2</PredecessorUID><Type>1</Type><LinkLag>14400</LinkLag>"
                     "<LagFormat>8</LagFormat></PredecessorLink></Task>"
                     "<Task><UID>4</UID><Name>B</Name><OutlineLevel>1</OutlineLevel><Duration>PT8H0M0S</Duration>"
                     "<PercentComplete>100</PercentComplete><ActualFinish>2024-03-05T17:00:00</ActualFinish>"
                     "<PredecessorLink><PredecessorUID>1</PredecessorUID></PredecessorLink></Task>"
                     "</Tasks></Project>");
    EXPECT_EQ(cell(tables, "PROJECT", "proj_id", "1", "proj_short_name"), "Plant");
    EXPECT_EQ(cell(tables, "PROJECT", "proj_id", "1", "last_recalc_date"), "2024-03-06 08:00");
    EXPECT_EQ(rows(tables, "PROJWBS"), 2u); // the project's node and S
    EXPECT_EQ(cell(tables, "PROJWBS", "wbs_id", "1", "parent_wbs_id"), "0");
    EXPECT_EQ(rows(tables, "TASK"), 3u);
    struct Expected {
        std::string_view uid, wbs, type, status, total_float, target, remain, constraint;
    };
    // Traced values: A's TotalSlack of 12000 tenths is 1200 minutes, or 20 h, and its 8 h
    // remaining comes from RemainingDuration. M has no actuals, so it is not started; its
    // ConstraintType 3 gives CS_MEO. B is 100 % done, so it is complete with remaining 0. A's
    // CalendarUID of -1 and the other tasks' missing CalendarUID both fall back to the project's
    // calendar 1.
    const Expected expected[] = {{"2", "1", "TT_Task", "TK_Active", "20.0", "16.0", "8.0", ""},
                                 {"3", "1", "TT_FinMile", "TK_NotStart", "", "0.0", "0.0", "CS_MEO"},
                                 {"4", "0", "TT_Task", "TK_Complete", "", "8.0", "0", ""}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.uid);
        EXPECT_EQ(cell(tables, "TASK", "task_id", e.uid, "wbs_id"), e.wbs);
        EXPECT_EQ(cell(tables, "TASK", "task_id", e.uid, "task_type"), e.type);
        EXPECT_EQ(cell(tables, "TASK", "task_id", e.uid, "status_code"), e.status);
        EXPECT_EQ(cell(tables, "TASK", "task_id", e.uid, "total_float_hr_cnt"), e.total_float);
        EXPECT_EQ(cell(tables, "TASK", "task_id", e.uid, "target_drtn_hr_cnt"), e.target);
        EXPECT_EQ(cell(tables, "TASK", "task_id", e.uid, "remain_drtn_hr_cnt"), e.remain);
        EXPECT_EQ(cell(tables, "TASK", "task_id", e.uid, "cstr_type"), e.constraint);
        EXPECT_EQ(cell(tables, "TASK", "task_id", e.uid, "clndr_id"), "1");
    }
    EXPECT_EQ(cell(tables, "TASK", "task_id", "2", "act_start_date"), "2024-03-04 08:00");
    EXPECT_EQ(cell(tables, "TASK", "task_id", "3", "cstr_date"), "2024-03-08 17:00");
    // Only the link from A to M remains, since B's predecessor is the summary S. Its 14400 tenths
    // in elapsed format 8 become 8.0 lag hours.
    ASSERT_EQ(rows(tables, "TASKPRED"), 1u);
    EXPECT_EQ(cell(tables, "TASKPRED", "task_id", "3", "pred_type"), "PR_FS");
    EXPECT_EQ(cell(tables, "TASKPRED", "task_id", "3", "lag_hr_cnt"), "8.0");
    // A separate small plan, with one link from a summary task, checks the warning that counts the
    // links left out.
    EXPECT_EQ(
        convert_xml_schedule(MSPDI_OPEN + "<Tasks><Task><UID>1</UID><OutlineLevel>1</OutlineLevel>"
                                          "<Summary>1</Summary></Task><Task><UID>2</UID><OutlineLevel>1"
                                          "</OutlineLevel><PredecessorLink><PredecessorUID>1</PredecessorUID>"
                                          "</PredecessorLink></Task></Tasks></Project>",
                             "plan.xml")
            .warnings,
        std::vector<std::string>{"1 links from summary tasks were left out (a WBS element has no relationships)"});
}

// Calendar 2 is based on calendar 1 and changes only Saturday; both hold exception days in the two ways Project
// writes them (2003: a day type 0 with a period; 2007 on: an Exceptions list).
TEST(MspdiTables, CalendarsInheritTheirBaseWeekAndKeepExceptions)
{
    // Day type 1 is off and day type 2 works 07:00 to 17:00, ten hours. The base week states no
    // other day.
    const std::string week = "<WeekDay><DayType>1</DayType><DayWorking>0</DayWorking></WeekDay>"
                             "<WeekDay><DayType>2</DayType><DayWorking>1</DayWorking><WorkingTimes><WorkingTime>"
                             "<FromTime>07:00:00</FromTime><ToTime>17:00:00</ToTime></WorkingTime></WorkingTimes>"
                             "</WeekDay>";
    // Ten writes its holiday as a two-day period under DayType 0, which becomes exception days
    // 45651 and 45652. Crew writes its exception in an Exceptions list with DayWorking 0.
    const XerTables tables = tables_of(
        MSPDI_OPEN +
        "<CalendarUID>1</CalendarUID><Calendars>"
        "<Calendar><UID>1</UID><Name>Ten</Name><IsBaseCalendar>1</IsBaseCalendar><WeekDays>" +
        week +
        "<WeekDay><DayType>0</DayType><DayWorking>0</DayWorking><TimePeriod><FromDate>2024-12-25T00:00:00"
        "</FromDate><ToDate>2024-12-26T23:59:00</ToDate></TimePeriod></WeekDay></WeekDays></Calendar>"
        "<Calendar><UID>2</UID><Name>Crew</Name><IsBaseCalendar>0</IsBaseCalendar><BaseCalendarUID>1"
        "</BaseCalendarUID><WeekDays><WeekDay><DayType>7</DayType><DayWorking>1</DayWorking><WorkingTimes>"
        "<WorkingTime><FromTime>08:00:00</FromTime><ToTime>12:00:00</ToTime></WorkingTime></WorkingTimes>"
        "</WeekDay></WeekDays><Exceptions><Exception><TimePeriod><FromDate>2024-07-04T00:00:00</FromDate>"
        "<ToDate>2024-07-04T23:59:00</ToDate></TimePeriod><Type>1</Type><DayWorking>0</DayWorking></Exception>"
        "</Exceptions></Calendar></Calendars></Project>");
    // Calendar 1 is the project's CalendarUID, so it is flagged as the default.
    EXPECT_EQ(cell(tables, "CALENDAR", "clndr_id", "1", "default_flag"), "Y");
    // Uneven days (Monday's 10 hours, the standard 8 on the other weekdays): the project's hours per day.
    EXPECT_EQ(cell(tables, "CALENDAR", "clndr_id", "1", "day_hr_cnt"), "8.0");
    EXPECT_EQ(cell(tables, "CALENDAR", "clndr_id", "2", "base_clndr_id"), "1");
    // Monday from the base; Tuesday to Friday default to Project's standard day; 2024-12-25 is day 45651.
    EXPECT_EQ(cell(tables, "CALENDAR", "clndr_id", "1", "clndr_data"),
              "(0||CalendarData()((0||DaysOfWeek()((0||1()())(0||2()((0||0(s|07:00|f|17:00)())))"
              "(0||3()((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())))"
              "(0||4()((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())))"
              "(0||5()((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())))"
              "(0||6()((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())))(0||7()())))"
              "(0||Exceptions()((0||0(d|45651)())(0||1(d|45652)())))))");
    // Crew takes day 2 from Ten through BaseCalendarUID and sets day 7 to 08:00 to 12:00. Its
    // exceptions include both its own day and the base's.
    const std::string crew = cell(tables, "CALENDAR", "clndr_id", "2", "clndr_data");
    EXPECT_NE(crew.find("(0||2()((0||0(s|07:00|f|17:00)())))"), std::string::npos) << crew;
    EXPECT_NE(crew.find("(0||7()((0||0(s|08:00|f|12:00)())))"), std::string::npos) << crew;
    EXPECT_NE(crew.find("(d|45477)"), std::string::npos) << crew; // 2024-07-04, its own
    EXPECT_NE(crew.find("(d|45651)"), std::string::npos) << crew; // the base's Christmas
}

TEST(MspdiTables, ACalendarOfEvenDaysGivesItsOwnHoursPerDay)
{
    struct Case {
        std::string from, to, hours;
    };
    // When every day of the week works the same span, that span is the day length: 07:00 to 17:00
    // gives 10 h, and 00:00 to 00:00 counts as a full 24 h.
    const Case cases[] = {{"07:00:00", "17:00:00", "10.0"}, {"00:00:00", "00:00:00", "24.0"}};
    for (const auto& c : cases) {
        std::string days;
        for (int day = 1; day <= 7; ++day)
            days += "<WeekDay><DayType>" + std::to_string(day) + "</DayType><DayWorking>1</DayWorking><WorkingTimes>" +
                    "<WorkingTime><FromTime>" + c.from + "</FromTime><ToTime>" + c.to + "</ToTime></WorkingTime>" +
                    "</WorkingTimes></WeekDay>";
        const XerTables tables = tables_of(MSPDI_OPEN + "<Calendars><Calendar><UID>3</UID><WeekDays>" + days +
                                           "</WeekDays></Calendar></Calendars></Project>");
        EXPECT_EQ(cell(tables, "CALENDAR", "clndr_id", "3", "day_hr_cnt"), c.hours) << c.from << "-" << c.to;
    }
}

TEST(P6XmlTables, ProjectListIsSkippedAndEveryProjectIsKept)
{
    // Only top-level Project elements become PROJECT rows, keyed by their ObjectId, so the
    // ProjectList entry adds none. Activities take the id of the Project holding them. The
    // Relationship inside SOUTH still links to N1 in NORTH, and a Calendar outside any Project is
    // read too.
    const XerTables tables = tables_of(
        "<APIBusinessObjects xmlns=\"http://xmlns.oracle.com/Primavera/P6Professional/V20.12/API/BusinessObjects\">"
        "<ProjectList><Project><ObjectId>1</ObjectId><Id>LIST</Id></Project></ProjectList>"
        "<Project><ObjectId>10</ObjectId><Id>NORTH</Id><DataDate>2024-03-04T08:00:00</DataDate>"
        "<Activity><ObjectId>100</ObjectId><Id>N1</Id><Type>Finish Milestone</Type><Status>Completed</Status>"
        "<PhysicalPercentComplete>1.0</PhysicalPercentComplete><PrimaryConstraintType>Start On or After"
        "</PrimaryConstraintType></Activity></Project>"
        "<Project><ObjectId>20</ObjectId><Id>SOUTH</Id><Activity><ObjectId>200</ObjectId><Id>S1</Id></Activity>"
        "<Relationship><ObjectId>7</ObjectId><PredecessorActivityObjectId>100</PredecessorActivityObjectId>"
        "<SuccessorActivityObjectId>200</SuccessorActivityObjectId><Type>Start to Finish</Type><Lag>16</Lag>"
        "</Relationship></Project>"
        "<Calendar><ObjectId>5</ObjectId><Name>Std</Name><StandardWorkWeek><StandardWorkHours><DayOfWeek>Monday"
        "</DayOfWeek><WorkTime><Start>08:00:00</Start><Finish>11:59:00</Finish></WorkTime></StandardWorkHours>"
        "</StandardWorkWeek></Calendar></APIBusinessObjects>");
    ASSERT_EQ(rows(tables, "PROJECT"), 2u);
    EXPECT_EQ(cell(tables, "PROJECT", "proj_id", "10", "proj_short_name"), "NORTH");
    EXPECT_EQ(cell(tables, "PROJECT", "proj_id", "10", "last_recalc_date"), "2024-03-04 08:00");
    EXPECT_EQ(cell(tables, "TASK", "task_id", "100", "proj_id"), "10");
    EXPECT_EQ(cell(tables, "TASK", "task_id", "200", "proj_id"), "20");
    EXPECT_EQ(cell(tables, "TASK", "task_id", "100", "task_type"), "TT_FinMile");
    // Status Completed gives TK_Complete, and PhysicalPercentComplete 1.0 is a fraction written
    // out as 100.0 per cent.
    EXPECT_EQ(cell(tables, "TASK", "task_id", "100", "status_code"), "TK_Complete");
    EXPECT_EQ(cell(tables, "TASK", "task_id", "100", "phys_complete_pct"), "100.0");
    EXPECT_EQ(cell(tables, "TASK", "task_id", "100", "cstr_type"), "CS_MSOA");
    EXPECT_EQ(cell(tables, "TASKPRED", "task_pred_id", "7", "pred_type"), "PR_SF");
    // Lag 16 comes out as 16, without the one-decimal form the MSPDI lags take.
    EXPECT_EQ(cell(tables, "TASKPRED", "task_pred_id", "7", "lag_hr_cnt"), "16");
    // P6 XML writes a period's last minute; the calendar text its end.
    EXPECT_NE(cell(tables, "CALENDAR", "clndr_id", "5", "clndr_data").find("(0||2()((0||0(s|08:00|f|12:00)())))"),
              std::string::npos);
}

// Each case gives a project's ScheduleOptions and what the SCHEDOPTIONS columns the network reader takes become.
TEST(P6XmlTables, ScheduleOptionsBecomeTheSchedOptionsColumns)
{
    struct Case {
        std::string options;
        std::vector<std::pair<std::string_view, std::string_view>> columns;
    };
    // Progress Override sets only sched_progress_override, Retained Logic only
    // sched_retained_logic, and Actual Dates neither. A lag-calendar name becomes its rcal_ code.
    // Flags are read from true/false or 1/0. For StartToStartLagCalculationType, Actual Start
    // gives N and 1 gives Y. An option left out leaves its column empty, as
    // sched_use_expect_end_flag shows in the second case.
    const Case cases[] = {
        {"<OutOfSequenceScheduleType>Progress Override</OutOfSequenceScheduleType>"
         "<RelationshipLagCalendar>Successor Activity Calendar</RelationshipLagCalendar>"
         "<ComputeTotalFloatType>Start Float = Late Start - Early Start</ComputeTotalFloatType>"
         "<StartToStartLagCalculationType>Actual Start</StartToStartLagCalculationType>"
         "<UseExpectedFinishDates>false</UseExpectedFinishDates>"
         "<MakeOpenEndedActivitiesCritical>1</MakeOpenEndedActivitiesCritical>"
         "<CalculateFloatBasedOnFinishDate>0</CalculateFloatBasedOnFinishDate>",
         {{"sched_retained_logic", "N"},
          {"sched_progress_override", "Y"},
          {"sched_calendar_on_relationship_lag", "rcal_Successor"},
          {"sched_float_type", "FT_SF"},
          {"sched_lag_early_start_flag", "N"},
          {"sched_use_expect_end_flag", "N"},
          {"sched_open_critical_flag", "Y"},
          {"sched_use_project_end_date_for_float", "N"}}},
        {"<OutOfSequenceScheduleType>Retained Logic</OutOfSequenceScheduleType>"
         "<RelationshipLagCalendar>24 Hour Calendar</RelationshipLagCalendar>"
         "<ComputeTotalFloatType>Smallest of Start Float and Finish Float</ComputeTotalFloatType>"
         "<StartToStartLagCalculationType>1</StartToStartLagCalculationType>",
         {{"sched_retained_logic", "Y"},
          {"sched_progress_override", "N"},
          {"sched_calendar_on_relationship_lag", "rcal_24Hour"},
          {"sched_float_type", "FT_Smallest"},
          {"sched_lag_early_start_flag", "Y"},
          {"sched_use_expect_end_flag", ""}}},
        {"<OutOfSequenceScheduleType>Actual Dates</OutOfSequenceScheduleType>"
         "<RelationshipLagCalendar>Project Default Calendar</RelationshipLagCalendar>",
         {{"sched_retained_logic", "N"},
          {"sched_progress_override", "N"},
          {"sched_calendar_on_relationship_lag", "rcal_ProjDefault"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const XerTables tables = tables_of("<APIBusinessObjects><Project><ObjectId>10</ObjectId><Id>NORTH</Id>"
                                           "<ScheduleOptions>" +
                                           c.options + "</ScheduleOptions></Project></APIBusinessObjects>");
        // One SCHEDOPTIONS row for the project that states ScheduleOptions, found by its proj_id.
        ASSERT_EQ(rows(tables, "SCHEDOPTIONS"), 1u);
        for (const auto& [column, value] : c.columns)
            EXPECT_EQ(cell(tables, "SCHEDOPTIONS", "proj_id", "10", column), value) << column;
    }
    const XerTables without = tables_of("<APIBusinessObjects><Project><ObjectId>10</ObjectId></Project>"
                                        "</APIBusinessObjects>");
    EXPECT_EQ(rows(without, "SCHEDOPTIONS"), 0u); // no options stated: the reader takes P6's defaults
}

// The real Microsoft Project files: what their fields become, as MANIFEST.md describes them.
TEST(MspdiTables, RealExportsGiveTheirLinksConstraintsAndCosts)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const XerTables relations = tables_of_fixture("mspdi/mpxj-mspdirelations.xml");
    EXPECT_EQ(rows(relations, "TASK"), 5u);
    EXPECT_EQ(rows(relations, "TASKPRED"), 4u);
    std::set<std::string> types;
    // Four links and a set of four types mean each link type appears exactly once in this file.
    for (const XerRow row : *relations.find("TASKPRED"))
        types.insert(std::string(row.value("pred_type")));
    EXPECT_EQ(types, (std::set<std::string>{"PR_FF", "PR_FS", "PR_SF", "PR_SS"}));
    EXPECT_EQ(cell(relations, "TASKPRED", "task_id", "3", "pred_type"), "PR_SS");
    EXPECT_EQ(cell(relations, "TASKPRED", "task_id", "3", "lag_hr_cnt"), "8.0");     // LinkLag 4800 in days
    EXPECT_EQ(cell(relations, "TASK", "task_id", "5", "total_float_hr_cnt"), "8.0"); // TotalSlack 4800

    const XerTables sample = tables_of_fixture("mspdi/mpxj-sample1.xml");
    EXPECT_EQ(cell(sample, "TASK", "task_id", "7", "cstr_type"), "CS_MSOA"); // ConstraintType 4
    EXPECT_EQ(cell(sample, "TASK", "task_id", "3", "task_type"), "TT_Mile");
    EXPECT_EQ(cell(sample, "TASK", "task_id", "2", "target_drtn_hr_cnt"), "800.0");
    EXPECT_EQ(cell(sample, "TASK", "task_id", "2", "wbs_id"), "1"); // under summary task 1
    EXPECT_EQ(cell(sample, "PROJWBS", "wbs_id", "1", "proj_node_flag"), "N");
    EXPECT_EQ(cell(sample, "TASKRSRC", "task_id", "2", "target_qty"), "200.0");
    EXPECT_EQ(cell(sample, "TASKRSRC", "task_id", "2", "target_cost"), "2015.0"); // Cost in hundredths
    EXPECT_EQ(cell(sample, "RSRC", "rsrc_id", "1", "rsrc_type"), "RT_Labor");

    const XerTables calendars = tables_of_fixture("mspdi/mpxj-calendar-calendars-project2019-mspdi.xml");
    // Five calendars come out, and calendar 5's generated text must equal calendar 1's character
    // for character.
    EXPECT_EQ(rows(calendars, "CALENDAR"), 5u);
    EXPECT_EQ(cell(calendars, "CALENDAR", "clndr_id", "1", "day_hr_cnt"), "8.0");
    EXPECT_EQ(cell(calendars, "CALENDAR", "clndr_id", "5", "clndr_data"),
              cell(calendars, "CALENDAR", "clndr_id", "1", "clndr_data")); // a resource calendar as its base
}
