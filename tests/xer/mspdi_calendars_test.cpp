// Microsoft Project calendars read as P6 calendar text: work weeks for date ranges and recurring exceptions become
// exception days, within bounds around the project's dates.
#include <gtest/gtest.h>

#include <map>

#include "common/dates.h"
#include "xer/tables.h"
#include "xer/xml_schedule.h"

using namespace corvalith;
using namespace corvalith::xer;

namespace {

// The opening root element, with its namespace, that calendars_of puts around every test document.
const std::string MSPDI_OPEN = "<Project xmlns=\"http://schemas.microsoft.com/project\">";

// Turns a calendar serial day into an ISO date by adding the day count of 1899-12-30. Serial 0 is
// that day, and serial 2 is 1900-01-01.
std::string iso(std::int64_t serial_day)
{
    return Date{serial_day + Date::from_ymd(1899, 12, 30)->days}.iso();
}

// The exception days of a calendar's text by date: "()" for a day off, else its periods as P6 writes them.
std::map<std::string, std::string> exceptions_of(const std::string& clndr_data)
{
    std::map<std::string, std::string> days;
    // Each exception starts with "(d|", then its serial day and a closing parenthesis; a later
    // exception for the same date overwrites the earlier one.
    for (std::size_t at = clndr_data.find("(d|"); at != std::string::npos; at = clndr_data.find("(d|", at + 1)) {
        const std::size_t number_end = clndr_data.find(')', at);
        const std::size_t start = number_end + 1;
        std::size_t end = start;
        // Depth counts open minus closed parentheses from the first character after the day
        // number, and the scan stops where it returns to zero. Nested period groups stay whole,
        // and "()" stops at its own closing parenthesis.
        for (int depth = 0; end < clndr_data.size(); ++end) {
            depth += clndr_data[end] == '(' ? 1 : clndr_data[end] == ')' ? -1 : 0;
            if (depth == 0)
                break;
        }
        // The key is the digits between "(d|" and their closing parenthesis. The value runs from
        // start to end inclusive, so it keeps both outer parentheses.
        days[iso(std::stoll(clndr_data.substr(at + 3, number_end - at - 3)))] =
            clndr_data.substr(start, end - start + 1);
    }
    return days;
}

struct Calendars {
    std::map<std::string, std::string> data; // clndr_data by clndr_id
    std::vector<std::string> warnings;
};

// Wraps the project fields and calendar elements in a document, converts it to XER text and reads
// back each CALENDAR row's data by id, along with the conversion's warnings.
Calendars calendars_of(const std::string& project_fields, const std::string& calendars)
{
    ConvertedSchedule converted = convert_xml_schedule(
        MSPDI_OPEN + project_fields + "<Calendars>" + calendars + "</Calendars></Project>", "plan.xml");
    Calendars out;
    out.warnings = converted.warnings;
    const XerTables tables = read_xer_tables(converted.text);
    // The CALENDAR table is taken as present, so each call relies on the converted text holding
    // one.
    for (const XerRow row : *tables.find("CALENDAR"))
        out.data[std::string(row.value("clndr_id"))] = std::string(row.value("clndr_data"));
    return out;
}

// One WeekDay element whose DayType numbers the day, 1 for Sunday to 7 for Saturday as these tests
// use them. The day works only when times are given, so an empty string makes it a day off.
std::string day(int type, const std::string& times)
{
    return "<WeekDay><DayType>" + std::to_string(type) + "</DayType><DayWorking>" + (times.empty() ? "0" : "1") +
           "</DayWorking>" + times + "</WeekDay>";
}

// A single working period; the HH:MM arguments gain ":00" seconds.
std::string times(const std::string& from, const std::string& to)
{
    return "<WorkingTimes><WorkingTime><FromTime>" + from + ":00</FromTime><ToTime>" + to +
           ":00</ToTime></WorkingTime></WorkingTimes>";
}

// Project dates in 2024, which set the bounds that long date ranges are read within.
const std::string PROJECT_2024 = "<StartDate>2024-01-08T08:00:00</StartDate><FinishDate>2024-12-20T17:00:00"
                                 "</FinishDate>";
const std::string WORK = "((0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)()))"; // Project's standard day
// The calendar text of a day off, which exceptions_of maps each non-working exception day to.
const std::string OFF = "()";

} // namespace

// Calendar 1 works Monday to Friday; its work week for 1-14 July 2024 takes Fridays off and works Saturday mornings,
// leaving the other days to the default week. Calendar 2, based on 1, sets its own Friday: the work week's Friday
// is not its day, but the Saturday it leaves to its base is.
TEST(MspdiCalendars, WorkWeeksBecomeTheDaysThatDifferFromTheStandardWeek)
{
    // Calendar 1 takes Sunday and Saturday off, leaving Monday to Friday on the standard day. Its
    // work week then makes Fridays days off and Saturdays mornings of work for two weeks.
    const Calendars calendars = calendars_of(
        PROJECT_2024, "<Calendar><UID>1</UID><IsBaseCalendar>1</IsBaseCalendar><WeekDays>" + day(1, "") + day(7, "") +
                          "</WeekDays><WorkWeeks><WorkWeek><TimePeriod><FromDate>2024-07-01T00:00:00</FromDate>"
                          "<ToDate>2024-07-14T23:59:00</ToDate></TimePeriod><Name>Summer</Name><WeekDays>" +
                          day(6, "") + day(7, times("08:00", "12:00")) +
                          "</WeekDays></WorkWeek></WorkWeeks></Calendar>"
                          "<Calendar><UID>2</UID><BaseCalendarUID>1</BaseCalendarUID><WeekDays>" +
                          day(6, times("07:00", "15:00")) + "</WeekDays></Calendar>");
    // Only days where the work week differs from the calendar's own week become exceptions:
    // Fridays 5 and 12 July and Saturdays 6 and 13 July. The weekdays the work week leaves to the
    // default week add nothing.
    const std::map<std::string, std::string> base = {{"2024-07-05", OFF},
                                                     {"2024-07-06", "((0||0(s|08:00|f|12:00)()))"},
                                                     {"2024-07-12", OFF},
                                                     {"2024-07-13", "((0||0(s|08:00|f|12:00)()))"}};
    EXPECT_EQ(exceptions_of(calendars.data.at("1")), base);
    // Calendar 2 keeps its own Friday hours, so of the inherited work week only the Saturdays show
    // up as exceptions.
    const std::map<std::string, std::string> derived = {{"2024-07-06", "((0||0(s|08:00|f|12:00)()))"},
                                                        {"2024-07-13", "((0||0(s|08:00|f|12:00)()))"}};
    EXPECT_EQ(exceptions_of(calendars.data.at("2")), derived);
    EXPECT_TRUE(calendars.warnings.empty());
}

TEST(MspdiCalendars, RecurringExceptionsBecomeEachOfTheirDays)
{
    struct Case {
        std::string name, fields;
        std::map<std::string, std::string> days;
    };
    // A date range from the start of its first day to 23:59 on its last, as the exceptions below
    // are written.
    const auto range = [](const std::string& from, const std::string& to) {
        return "<TimePeriod><FromDate>" + from + "T00:00:00</FromDate><ToDate>" + to +
               "T23:59:00</ToDate></TimePeriod>";
    };
    // Each case gives the recurrence fields of one exception and the days it should expand to
    // within its range. Every third day from 1 May gives 1, 4, 7 and 10 May. Day 31 of a shorter
    // month falls on its last day, 29 February and 30 April. An occurrence count ends the series
    // after three Novembers though the range runs to 2040. A working exception keeps its hours
    // instead of becoming a day off.
    const Case cases[] = {
        {"every third day",
         range("2024-05-01", "2024-05-10") + "<Type>1</Type><Period>3</Period>",
         {{"2024-05-01", OFF}, {"2024-05-04", OFF}, {"2024-05-07", OFF}, {"2024-05-10", OFF}}},
        {"Tuesdays and Thursdays every other week",
         range("2024-03-04", "2024-03-31") + "<Type>6</Type><Period>2</Period><DaysOfWeek>20</DaysOfWeek>",
         {{"2024-03-05", OFF}, {"2024-03-07", OFF}, {"2024-03-19", OFF}, {"2024-03-21", OFF}}},
        {"day 31 of each month, the last day in a shorter one",
         range("2024-01-01", "2024-04-30") + "<Type>4</Type><Period>1</Period><MonthDay>31</MonthDay>",
         {{"2024-01-31", OFF}, {"2024-02-29", OFF}, {"2024-03-31", OFF}, {"2024-04-30", OFF}}},
        {"last Friday of each month",
         range("2024-01-01", "2024-03-31") +
             "<Type>5</Type><Period>1</Period><MonthItem>8</MonthItem><MonthPosition>4</MonthPosition>",
         {{"2024-01-26", OFF}, {"2024-02-23", OFF}, {"2024-03-29", OFF}}},
        {"second weekday of every other month",
         range("2024-06-01", "2024-10-31") +
             "<Type>5</Type><Period>2</Period><MonthItem>1</MonthItem><MonthPosition>1</MonthPosition>",
         {{"2024-06-04", OFF}, {"2024-08-02", OFF}, {"2024-10-02", OFF}}},
        {"New Year's Day",
         range("2024-01-01", "2026-01-01") + "<Type>2</Type><Month>0</Month><MonthDay>1</MonthDay>",
         {{"2024-01-01", OFF}, {"2025-01-01", OFF}, {"2026-01-01", OFF}}},
        {"fourth Thursday of November, three occurrences",
         "<EnteredByOccurrences>1</EnteredByOccurrences>" + range("2024-11-01", "2040-11-30") +
             "<Occurrences>3</Occurrences><Type>3</Type><Month>10</Month><MonthItem>7</MonthItem>"
             "<MonthPosition>3</MonthPosition>",
         {{"2024-11-28", OFF}, {"2025-11-27", OFF}, {"2026-11-26", OFF}}},
        {"a working Saturday each week",
         range("2024-09-01", "2024-09-16") + "<Type>6</Type><DaysOfWeek>64</DaysOfWeek><DayWorking>1</DayWorking>" +
             times("08:00", "12:00"),
         {{"2024-09-07", "((0||0(s|08:00|f|12:00)()))"}, {"2024-09-14", "((0||0(s|08:00|f|12:00)()))"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Calendars calendars = calendars_of(PROJECT_2024, "<Calendar><UID>1</UID><Exceptions><Exception>" +
                                                                   c.fields + "</Exception></Exceptions></Calendar>");
        EXPECT_EQ(exceptions_of(calendars.data.at("1")), c.days);
        // The streamed message is evaluated only when the expectation fails, so front() is read
        // only when the list holds a warning.
        EXPECT_TRUE(calendars.warnings.empty()) << calendars.warnings.front();
    }
}

TEST(MspdiCalendars, AnExceptionCountedInWeekdaysKeepsItsFirstDayWithAWarning)
{
    // Type 8 with Period 2 counts in weekdays, which the conversion does not expand. Only the
    // range's first day, 1 April, becomes a day off, and one warning counts such exceptions.
    const Calendars calendars = calendars_of(
        PROJECT_2024, "<Calendar><UID>1</UID><Exceptions><Exception><TimePeriod><FromDate>2024-04-01T00:00:00"
                      "</FromDate><ToDate>2024-04-12T23:59:00</ToDate></TimePeriod><Type>8</Type><Period>2</Period>"
                      "<DayWorking>0</DayWorking></Exception></Exceptions></Calendar>");
    EXPECT_EQ(exceptions_of(calendars.data.at("1")), (std::map<std::string, std::string>{{"2024-04-01", OFF}}));
    EXPECT_EQ(calendars.warnings, std::vector<std::string>{"1 recurring calendar exceptions counted in weekdays or of "
                                                           "an unknown type were read as their first day only"});
}

// A work week from 1900 to 2100 would make ten thousand Sundays of exception days: they are read from a year before
// the project's start to ten years after its finish, or without project dates for ten years from the range's start.
TEST(MspdiCalendars, LongRangesAreReadWithinBoundsAroundTheProject)
{
    struct Case {
        std::string project_fields, first, last, warning;
    };
    // The work week gives Sundays morning work, so every Sunday in the window becomes an
    // exception. With project dates the window runs from 2023-01-07 to 2034-12-21, whose first and
    // last Sundays are 2023-01-08 and 2034-12-17. Without them it runs ten years from 1 January
    // 1900, whose first Sunday is the 7th.
    const Case cases[] = {
        {PROJECT_2024, "2023-01-08", "2034-12-17",
         "1 calendar date ranges (work weeks and exceptions) reach beyond 2023-01-07 to 2034-12-21, a year before the "
         "project's start to ten years after its finish, and were read within it"},
        {"", "1900-01-07", "1910-01-02",
         "1 calendar date ranges (work weeks and exceptions) were read for ten years from their first day only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const Calendars calendars = calendars_of(
            c.project_fields, "<Calendar><UID>1</UID><WorkWeeks><WorkWeek><TimePeriod><FromDate>1900-01-01T00:00:00"
                              "</FromDate><ToDate>2100-12-31T23:59:00</ToDate></TimePeriod><WeekDays>" +
                                  day(1, times("08:00", "12:00")) + "</WeekDays></WorkWeek></WorkWeeks></Calendar>");
        const std::map<std::string, std::string> days = exceptions_of(calendars.data.at("1"));
        ASSERT_FALSE(days.empty());
        EXPECT_EQ(days.begin()->first, c.first);
        EXPECT_EQ(days.rbegin()->first, c.last);
        // Fewer than 700 days shows the range was cut to about a decade of Sundays rather than two
        // centuries.
        EXPECT_LT(days.size(), 700u);
        EXPECT_EQ(calendars.warnings, std::vector<std::string>{c.warning});
    }
}

TEST(MspdiCalendars, AShortRangeFarFromTheProjectIsKeptWhole)
{
    // The three days in 2040 lie past the ten years after the 2024 finish, yet a range this short
    // is kept whole with no warning. Type 1 without a Period gives each day of the range.
    const Calendars calendars = calendars_of(
        PROJECT_2024, "<Calendar><UID>1</UID><Exceptions><Exception><TimePeriod><FromDate>2040-12-24T00:00:00"
                      "</FromDate><ToDate>2040-12-26T23:59:00</ToDate></TimePeriod><Type>1</Type></Exception>"
                      "</Exceptions></Calendar>");
    EXPECT_EQ(exceptions_of(calendars.data.at("1")),
              (std::map<std::string, std::string>{{"2040-12-24", OFF}, {"2040-12-25", OFF}, {"2040-12-26", OFF}}));
    EXPECT_TRUE(calendars.warnings.empty());
}
