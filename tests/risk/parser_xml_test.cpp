/*
 * Checks that parse_xml turns an XML schedule export into the same Schedule model that the .xer
 * path builds. The tests use one small BODY wrapped three ways: with a default namespace, without
 * one, and with every element prefixed. describe flattens the parts of a Schedule the engine reads
 * into text, so the three wrappings can be compared as strings. Further tests pin the converted
 * values field by field, the warnings and their order, failures on malformed input, and the date
 * forms parse_xml_date accepts. When real fixtures are present, they also check parsing of real
 * exports and agreement with the .xer export of the same project.
 */
#include "risk/parser_xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "../real_fixtures.h"
#include "common/errors.h"
#include "risk/parsing.h"

using namespace corvalith;
using namespace corvalith::risk;

namespace {

// Dereferences the optional from Date::from_ymd, so it may only be given valid dates, as these
// tests do.
Date day(int y, int m, int d)
{
    return *Date::from_ymd(y, m, d);
}

// A small export: two calendars (8 h Monday to Friday with a holiday that lists work times, and 10 h with work
// times given as attributes on Monday to Saturday), three activities, codes, resources and relationships.
const std::string BODY = R"(
  <Project>
    <ObjectId>P1</ObjectId><Id>PRJ-1</Id><Name>Unit 4</Name>
    <PlannedStartDate>2024-01-01T08:00:00</PlannedStartDate>
    <FinishDate>2024-06-28T17:00:00</FinishDate>
    <CurrentDataDate>2024-01-08T08:00:00</CurrentDataDate>
    <ActivityDefaultCalendarObjectId>C8</ActivityDefaultCalendarObjectId>
    <WBS><ObjectId>W1</ObjectId><Code>AREA-1</Code><ParentObjectId></ParentObjectId></WBS>
    <Activity>
      <ObjectId>A1</ObjectId><Id>A100</Id><Name>Pour slab</Name><CalendarObjectId>C8</CalendarObjectId>
      <Type>Task Dependent</Type><Status>In Progress</Status>
      <PlannedDuration>80</PlannedDuration><RemainingDuration>0</RemainingDuration><TotalFloat>-16</TotalFloat>
      <ActualStartDate>2024-01-02T08:00:00</ActualStartDate>
      <RemainingEarlyStartDate>2024-01-08T08:00:00</RemainingEarlyStartDate>
      <PrimaryConstraintType>Mandatory Finish</PrimaryConstraintType>
      <PrimaryConstraintDate>2024-03-04T07:00:00-05:00</PrimaryConstraintDate>
      <WBSObjectId>W1</WBSObjectId>
    </Activity>
    <Activity>
      <ObjectId>A2</ObjectId><Id>A110</Id><Name>Pipe spool</Name><CalendarObjectId>C10</CalendarObjectId>
      <Type>Finish Milestone</Type><Status>Completed</Status><OriginalDuration>20</OriginalDuration>
      <PrimaryConstraintType>Start On or Something</PrimaryConstraintType>
    </Activity>
    <Activity>
      <ObjectId>A3</ObjectId><Id>A120</Id><Name>Lay cable</Name><CalendarObjectId>C10</CalendarObjectId>
      <Type>Level of Effort</Type><PlannedDuration>100</PlannedDuration><RemainingDuration>36</RemainingDuration>
    </Activity>
    <Activity><ObjectId></ObjectId><Name>No key</Name></Activity>
    <Relationship><PredecessorActivityObjectId>A1</PredecessorActivityObjectId>
      <SuccessorActivityObjectId>A3</SuccessorActivityObjectId><Type>Finish to Start</Type><Lag>16</Lag></Relationship>
    <Relationship><PredecessorActivityObjectId>A1</PredecessorActivityObjectId>
      <SuccessorActivityObjectId>A2</SuccessorActivityObjectId><Type>SS</Type><Lag>8</Lag></Relationship>
    <Relationship><PredecessorActivityObjectId>A2</PredecessorActivityObjectId>
      <SuccessorActivityObjectId>A3</SuccessorActivityObjectId><Type>Finish-Start</Type></Relationship>
    <Relationship><PredecessorActivityObjectId>A3</PredecessorActivityObjectId>
      <SuccessorActivityObjectId>ZZ</SuccessorActivityObjectId><Type>Start to Finish</Type><Lag>12</Lag></Relationship>
    <Relationship><PredecessorActivityObjectId></PredecessorActivityObjectId>
      <SuccessorActivityObjectId>A1</SuccessorActivityObjectId><Type>FF</Type></Relationship>
  </Project>
  <Calendar>
    <ObjectId>C8</ObjectId><Name>Standard</Name><HoursPerDay>8</HoursPerDay>
    <StandardWorkWeek>
      <StandardWorkHours><DayOfWeek>Sunday</DayOfWeek><WorkTime/></StandardWorkHours>
      <StandardWorkHours><DayOfWeek>Monday</DayOfWeek><WorkTime><Start>08:00:00</Start><Finish>16:00:00</Finish></WorkTime></StandardWorkHours>
      <StandardWorkHours><DayOfWeek>Tuesday</DayOfWeek><WorkTime><Start>08:00:00</Start></WorkTime></StandardWorkHours>
      <StandardWorkHours><DayOfWeek>Wednesday</DayOfWeek><WorkTime><Finish>16:00:00</Finish></WorkTime></StandardWorkHours>
      <StandardWorkHours><DayOfWeek>Thursday</DayOfWeek><WorkTime><Start>08:00</Start></WorkTime></StandardWorkHours>
      <StandardWorkHours><DayOfWeek>Friday</DayOfWeek><WorkTime><Start>08:00</Start></WorkTime></StandardWorkHours>
    </StandardWorkWeek>
    <HolidayOrExceptions>
      <HolidayOrException><Date>2024-01-01T00:00:00</Date></HolidayOrException>
      <HolidayOrException><Date>2024-01-06T00:00:00</Date>
        <WorkTime><Start>08:00:00</Start><Finish>12:00:00</Finish></WorkTime></HolidayOrException>
    </HolidayOrExceptions>
  </Calendar>
  <Calendar>
    <ObjectId>C10</ObjectId><Name>Ten hour</Name><HoursPerDay>10</HoursPerDay>
    <StandardWorkHours><DayOfWeek>Monday</DayOfWeek><WorkTime Start="07:00" Finish="17:00"/></StandardWorkHours>
    <StandardWorkHours><DayOfWeek>Tuesday</DayOfWeek><WorkTime Start="07:00"/></StandardWorkHours>
    <StandardWorkHours><DayOfWeek>Wednesday</DayOfWeek><WorkTime Finish="17:00"/></StandardWorkHours>
    <StandardWorkHours><DayOfWeek>Thursday</DayOfWeek><WorkTime Start="07:00"/></StandardWorkHours>
    <StandardWorkHours><DayOfWeek>Friday</DayOfWeek><WorkTime Start="07:00"/></StandardWorkHours>
    <StandardWorkHours><DayOfWeek>Saturday</DayOfWeek><WorkTime Start="07:00"/></StandardWorkHours>
    <HolidayOrException Date="2024-12-25T00:00:00"/>
  </Calendar>
  <Calendar><ObjectId>CE</ObjectId><Name>Elapsed time</Name><HoursPerDay>0</HoursPerDay>
    <HolidayOrException><Date>2024-12-25</Date></HolidayOrException></Calendar>
  <Calendar><Name>No key</Name></Calendar>
  <ActivityCodeType><ObjectId>T1</ObjectId><Name>Discipline</Name></ActivityCodeType>
  <ActivityCode><ObjectId>K1</ObjectId><CodeTypeObjectId>T1</CodeTypeObjectId><CodeValue>CIV</CodeValue>
    <Description>Civil</Description></ActivityCode>
  <ActivityCode><ObjectId>K2</ObjectId><CodeTypeObjectId>T9</CodeTypeObjectId><CodeValue>N</CodeValue></ActivityCode>
  <ActivityCodeAssignment><ActivityObjectId>A1</ActivityObjectId><ActivityCodeObjectId>K1</ActivityCodeObjectId></ActivityCodeAssignment>
  <ActivityCodeAssignment><ActivityObjectId>A1</ActivityObjectId><ActivityCodeObjectId>K2</ActivityCodeObjectId></ActivityCodeAssignment>
  <ActivityCodeAssignment><ActivityObjectId>A9</ActivityObjectId><ActivityCodeObjectId>K1</ActivityCodeObjectId></ActivityCodeAssignment>
  <Resource><ObjectId>R1</ObjectId><Name>Pipefitters</Name></Resource>
  <Resource><ObjectId>R2</ObjectId><Id>ELEC</Id></Resource>
  <ResourceAssignment><ActivityObjectId>A3</ActivityObjectId><ResourceObjectId>R2</ResourceObjectId></ResourceAssignment>
  <ResourceAssignment><ActivityObjectId>A3</ActivityObjectId><ResourceObjectId>R1</ResourceObjectId></ResourceAssignment>
  <ResourceAssignment><ActivityObjectId>A3</ActivityObjectId><ResourceObjectId>R2</ResourceObjectId></ResourceAssignment>
)";

std::string with_namespace()
{
    // The default namespace on the root must not change how elements are found; this form is
    // compared against the plain one.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<APIBusinessObjects "
           "xmlns=\"http://xmlns.oracle.com/Primavera/P6/V18.1/API/BusinessObjects\">" +
           BODY + "</APIBusinessObjects>";
}

std::string without_namespace()
{
    // The plain form, with no namespace, is the reference the other two wrappings are compared
    // with.
    return "<APIBusinessObjects>" + BODY + "</APIBusinessObjects>";
}

std::string with_prefix()
{
    // Every element name gets the prefix "p6:".
    const std::string prefixed = std::regex_replace(BODY, std::regex("<(/?)([A-Za-z])"), "<$1p6:$2");
    // The regex inserts p6: after each < or </ that is followed by a letter, so self-closing tags
    // such as <WorkTime/> get the prefix too while attributes like Start do not; the root binds
    // the prefix to its own URN.
    return "<p6:APIBusinessObjects xmlns:p6=\"urn:p6\">" + prefixed + "</p6:APIBusinessObjects>";
}

// The parts of a schedule that the engine reads, as text, for comparing two builds.
std::string describe(const Schedule& s)
{
    // Begins with the compact parse summary (indent -1), the project id and the default calendar,
    // or - when there is none. Then come one line per calendar, with weekdays as digits and
    // holidays as ISO dates, one per activity with its codes and resources, and one per
    // relationship, using value_of for the type text. Any field that differs between builds
    // changes the string.
    std::string out = dump_json(s.parse_summary(), -1) + "\n" + s.project.proj_id + "|" +
                      (s.project.default_clndr_id ? *s.project.default_clndr_id : "-") + "\n";
    for (const auto& [key, c] : s.calendars) {
        out += key + "|" + c.name + "|" + c.pattern + "|" + std::to_string(c.hours_per_day) + "|";
        for (int d : c.work_weekdays)
            out += std::to_string(d);
        for (const Date& h : c.holidays)
            out += " " + h.iso();
        out += "\n";
    }
    for (const Activity& a : s.activities) {
        out += a.task_id + "|" + a.task_code + "|" + a.name + "|" + std::to_string(a.remaining_days) + "|" +
               std::to_string(a.duration_days) + "|" + (a.constraint_date ? a.constraint_date->iso() : "-") + "|";
        for (const auto& [type, value] : a.activity_codes)
            out += type + "=" + value + ",";
        for (const auto& name : a.resource_names)
            out += name + ",";
        out += "\n";
    }
    for (const Relationship& r : s.relationships)
        out += r.pred_id + ">" + r.succ_id + " " + std::string(value_of(r.rel_type)) + " " +
               std::to_string(r.lag_days) + "\n";
    return out;
}

} // namespace

TEST(ParseXml, NamespacesAndPrefixesMakeNoDifference)
{
    const std::string plain = describe(parse_xml(without_namespace()));
    // All three wrappings must give the same description, so namespaces and prefixes have to be
    // stripped before element names are matched.
    EXPECT_EQ(describe(parse_xml(with_namespace())), plain);
    EXPECT_EQ(describe(parse_xml(with_prefix())), plain);
}

TEST(ParseXml, BuildsTheSameModelAsTheXerBuilder)
{
    const Schedule s = parse_xml(with_namespace());
    EXPECT_EQ(s.source_format, "xml");
    EXPECT_EQ(s.project.proj_id, "P1");
    EXPECT_EQ(s.project.name, "Unit 4");
    EXPECT_EQ(s.project.data_date->iso(), "2024-01-08T08:00:00");
    EXPECT_EQ(s.project.scheduled_finish_date->iso(), "2024-06-28T17:00:00");
    // Four calendars are listed, but the one without an ObjectId is dropped, leaving C8, C10 and
    // CE.
    ASSERT_EQ(s.calendars.size(), 3u);

    const Calendar& standard = s.calendars.at("C8");
    // Weekdays count from Monday as 0. Sunday's empty WorkTime leaves it a non-working day, while
    // a WorkTime with only a Start or only a Finish still marks the day as worked.
    EXPECT_EQ(standard.work_weekdays, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(standard.holidays, (std::set<Date>{day(2024, 1, 1), day(2024, 1, 6)})); // work times or not
    EXPECT_TRUE(standard.workdays_exceptions.empty());
    // Five working days of 8 hours give the pattern 5x8, and the 10-hour calendar with six days
    // gives 6x10.
    EXPECT_EQ(standard.pattern, "5x8");
    const Calendar& ten = s.calendars.at("C10");
    // C10 gives its work times as attributes and puts StandardWorkHours and its holiday straight
    // under Calendar without wrapper elements; both are still read.
    EXPECT_EQ(ten.work_weekdays, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ten.pattern, "6x10");
    EXPECT_EQ(ten.holidays, std::set<Date>{day(2024, 12, 25)});
    const Calendar& elapsed = s.calendars.at("CE");
    EXPECT_EQ(elapsed.pattern, "elapsed");
    // A HoursPerDay of 0 is outside (0, 24], so 8 is used and a warning is added; this calendar
    // keeps all seven weekdays, no holidays and no weekly hours.
    EXPECT_DOUBLE_EQ(elapsed.hours_per_day, 8.0);
    EXPECT_EQ(elapsed.work_weekdays.size(), 7u);
    EXPECT_TRUE(elapsed.holidays.empty());
    EXPECT_FALSE(elapsed.hours_per_week.has_value());

    ASSERT_EQ(s.wbs.size(), 1u);
    // The WBS name comes from its Code, and an empty ParentObjectId leaves parent_id unset.
    EXPECT_EQ(s.wbs.at("W1").name, "AREA-1");
    EXPECT_FALSE(s.wbs.at("W1").parent_id.has_value());

    // The fourth Activity has an empty ObjectId and is left out.
    ASSERT_EQ(s.activities.size(), 3u);
    const Activity& a1 = s.activities[0];
    EXPECT_EQ(a1.status, TaskStatus::IN_PROGRESS);
    EXPECT_DOUBLE_EQ(a1.remaining_days, 10.0); // no remaining hours: the planned duration
    // A1 is on C8 with 8 hours per day, so the -16 hours of total float become -2 days, just as 80
    // planned hours become 10.
    EXPECT_EQ(a1.total_float_days, -2.0);
    EXPECT_EQ(a1.constraint_type, ConstraintType::MANDATORY_FINISH);
    EXPECT_EQ(a1.constraint_date->iso(), "2024-03-04T07:00:00"); // the zone is dropped
    EXPECT_EQ(a1.act_start_date->iso(), "2024-01-02T08:00:00");
    EXPECT_EQ(a1.early_start_date->iso(), "2024-01-08T08:00:00");
    EXPECT_EQ(a1.wbs_id, "W1");
    // K1 uses its type's name, Discipline, and its Description, Civil. K2's type T9 has no
    // ActivityCodeType, so the raw id T9 is the key and the CodeValue N is the value. The
    // assignment to A9 matches no activity and adds nothing.
    EXPECT_EQ(a1.activity_codes.size(), 2u);
    EXPECT_EQ(*a1.activity_codes.find("Discipline"), "Civil");
    EXPECT_EQ(*a1.activity_codes.find("T9"), "N");

    const Activity& a2 = s.activities[1];
    // A Finish Milestone becomes MILESTONE; with status Completed and no RemainingDuration,
    // remaining is 0.
    EXPECT_EQ(a2.task_type, TaskType::MILESTONE);
    EXPECT_EQ(a2.status, TaskStatus::COMPLETED);
    EXPECT_DOUBLE_EQ(a2.duration_days, 2.0); // OriginalDuration on the 10-hour calendar
    EXPECT_DOUBLE_EQ(a2.remaining_days, 0.0);
    // A constraint type text that is not recognised gives no constraint rather than an error.
    EXPECT_FALSE(a2.constraint_type.has_value());

    const Activity& a3 = s.activities[2];
    EXPECT_EQ(a3.task_type, TaskType::LOE);
    // 36 remaining hours on the 10-hour calendar C10 make 3.6 days.
    EXPECT_DOUBLE_EQ(a3.remaining_days, 3.6);
    // R2 has no Name, so its Id ELEC is used; it is assigned to A3 twice but appears once.
    EXPECT_EQ(a3.resource_names, (std::vector<std::string>{"ELEC", "Pipefitters"}));

    ASSERT_EQ(s.relationships.size(), 3u); // "Finish-Start" and the one without predecessor skipped
    // The 16-hour lag divided by the 10 hours of A3's calendar gives 1.6 days.
    EXPECT_EQ(s.relationships[0].rel_type, RelType::FS);
    EXPECT_DOUBLE_EQ(s.relationships[0].lag_days, 1.6); // successor on the 10-hour calendar
    // The SS lag of 8 hours goes to A2, also on C10, so it is 0.8 days; long names such as Finish
    // to Start and short ones such as SS are both accepted.
    EXPECT_EQ(s.relationships[1].rel_type, RelType::SS);
    EXPECT_DOUBLE_EQ(s.relationships[1].lag_days, 0.8);
    // The link to ZZ is kept even though ZZ is not in the file; its 12-hour lag over 8 hours gives
    // 1.5, and it adds the warning about missing activities.
    EXPECT_EQ(s.relationships[2].rel_type, RelType::SF);
    EXPECT_DOUBLE_EQ(s.relationships[2].lag_days, 1.5); // unknown successor: the default calendar's 8 hours
    // Warnings come in a fixed order: calendar fixes, then the low activity count, then
    // relationships that point outside the file.
    EXPECT_EQ(s.warnings, (std::vector<std::string>{
                              "Calendar \"Elapsed time\" has 0 hours per day, outside (0, 24] -- 8 hours per day used.",
                              "Only 3 activities parsed -- possible parse error.",
                              "1 relationship(s) reference activities not in the file."}));
}

TEST(ParseXml, WithoutProjectTheHeaderIsEmpty)
{
    const Schedule s =
        parse_xml("<APIBusinessObjects><Activity><ObjectId>1</ObjectId></Activity></APIBusinessObjects>");
    EXPECT_EQ(s.project.name, "");
    EXPECT_EQ(s.activities.size(), 1u);
    // An activity with no calendar and no project default gets 8 hours per day.
    EXPECT_DOUBLE_EQ(s.activities[0].hours_per_day, 8.0);
    // With no Project element there is no data date or scheduled finish, and each missing part
    // adds its own warning, in this order.
    EXPECT_EQ(s.warnings, (std::vector<std::string>{"Only 1 activities parsed -- possible parse error.",
                                                    "No relationships parsed -- schedule has no logic to analyze.",
                                                    "No data date found -- simulation will run from project start.",
                                                    "No baseline (scheduled) finish date found."}));
}

TEST(ParseXml, MalformedXmlFails)
{
    try {
        // The Project element is never closed, so the XML is rejected and parse_xml reports it as
        // a UserError with a fixed prefix.
        parse_xml("<APIBusinessObjects><Project></APIBusinessObjects>");
        FAIL() << "expected a failure";
    } catch (const UserError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not parse P6 XML: ", 0), 0u) << e.what();
    }
    // parse_schedule_data fails the same way on text that is not well-formed XML.
    EXPECT_THROW(parse_schedule_data("<not xml", "plan"), UserError);
}

TEST(ParseXmlDate, ShortFormsZonesAndGarbage)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // A zone suffix, Z or fraction of a second is dropped without shifting the time, missing
    // minutes or seconds become zero, a bare date means midnight, and an eight-digit compact date
    // is accepted; an impossible day such as 30 February, or free text, gives no value.
    const Case cases[] = {
        {"2024-03-04T07:00:00-05:00", "2024-03-04T07:00:00"},
        {"2024-03-04T07:00:00.123", "2024-03-04T07:00:00"},
        {"2024-03-04T07:00", "2024-03-04T07:00:00"},
        {"2024-03-04", "2024-03-04T00:00:00"},
        {"2024-03-04T07:00Z", "2024-03-04T07:00:00"},
        {"2024-03-04T07", "2024-03-04T07:00:00"},
        {"20240304", "2024-03-04T00:00:00"},
        {"2024-02-30", nullptr},
        {"next week", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = parse_xml_date(c.text);
        if (c.expected == nullptr)
            EXPECT_FALSE(value.has_value());
        else
            EXPECT_EQ(value ? value->iso() : "absent", c.expected);
    }
}

TEST(ParseXml, RealExportsBuild)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    struct Case {
        const char* file;
        std::size_t activities;
        const char* data_date;
    };
    // Each case names a real export, its expected activity count and its data date, or null where
    // the date is not checked.
    const Case cases[] = {
        {"mpxj-percent-complete-8.4.pmxml", 12, "2015-02-24T00:00:00"},
        {"mpxj-resource-rates-test.xml", 1, nullptr},
        // A summary `ProjectList` comes first; the header is the full project's.
        {"mpxj-TwentyFourHourCalendar.xml", 1, "2021-05-17T22:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // parse_schedule must pick the XML parser for both .xml and .pmxml files, which
        // source_format confirms.
        const Schedule s = parse_schedule(real_fixtures_dir() / c.file);
        EXPECT_EQ(s.source_format, "xml");
        EXPECT_EQ(s.n_activities(), c.activities);
        EXPECT_FALSE(s.calendars.empty());
        if (c.data_date != nullptr) {
            ASSERT_TRUE(s.project.data_date.has_value());
            EXPECT_EQ(s.project.data_date->iso(), c.data_date);
        }
    }
}

TEST(ParseXml, MatchesTheXerExportOfTheSameProject)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const std::filesystem::path dir = real_fixtures_dir();
    // The same project exported in both formats must give matching activities and the same data
    // date.
    const Schedule xml = parse_schedule(dir / "mpxj-percent-complete-8.4.pmxml");
    const Schedule xer = parse_schedule(dir / "mpxj-percent-complete-8.4.xer");
    ASSERT_EQ(xml.n_activities(), xer.n_activities());
    EXPECT_EQ(xml.project.data_date, xer.project.data_date);
    // Activities are compared by position, so both parsers must keep the file order for the right
    // activities to be paired.
    for (std::size_t i = 0; i < xml.activities.size(); ++i) {
        const Activity& a = xml.activities[i];
        const Activity& b = xer.activities[i];
        SCOPED_TRACE(a.task_code);
        EXPECT_EQ(a.task_id, b.task_id);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.task_type, b.task_type);
        EXPECT_EQ(a.status, b.status);
        EXPECT_DOUBLE_EQ(a.remaining_days, b.remaining_days);
        EXPECT_DOUBLE_EQ(a.duration_days, b.duration_days);
    }
    // Takes the first calendar of the XML build and looks it up by the same id in the .xer build;
    // at throws if that id is missing there.
    const Calendar& from_xml = xml.calendars.entries()[0].second;
    const Calendar& from_xer = xer.calendars.at(from_xml.clndr_id);
    EXPECT_EQ(from_xml.work_weekdays, from_xer.work_weekdays);
    EXPECT_EQ(from_xml.holidays, from_xer.holidays);
}
