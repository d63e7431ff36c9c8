/*
 * Tests the XER reading layer: ScheduleReader::from_text and parse_xer turn tab-separated tables
 * into typed activities, relationships, assignments and projects. It also tests what builds on
 * them: CalendarMap, WarningSink with guarded and safe_iter, the project summary, statistics and
 * the lookahead data date. SMALL covers field conversion and fallbacks, three_projects covers
 * files with several projects and how one is chosen, and ScratchFile with readable_dates lets
 * file-level tests check exactly which warnings and refusals parse_xer produces.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/errors.h"
#include "engine/calendars.h"
#include "engine/dcma14.h"
#include "engine/diagnostics.h"
#include "engine/lookahead.h"
#include "engine/parser.h"
#include "engine/statistics.h"

using namespace corvalith;
using namespace corvalith::engine;

namespace {

// A small schedule: two calendars (8 h default, 10 h), three activities, two relationships, assignments.
const std::string SMALL =
    "ERMHDR\t19.12\n"
    "%T\tPROJECT\n%F\tproj_id\tproj_short_name\tlast_recalc_date\tclndr_id\n%R\t1\tDEMO\t2024-03-04 08:00\t10\n"
    "%T\tCALENDAR\n%F\tclndr_id\tclndr_name\tday_hr_cnt\tdefault_flag\n"
    "%R\t10\tFive day\t8\tY\n%R\t20\tTen hour\t10\tN\n%R\t30\tBroken\t\tN\n"
    "%T\tTASK\n%F\ttask_id\ttask_code\ttask_name\tclndr_id\ttask_type\ttotal_float_hr_cnt\ttarget_drtn_hr_cnt\t"
    "early_start_date\tcstr_type\n"
    "%R\t100\tA100\tStart\t10\tTT_Mile\t0\t\t2024-03-04 08:00\t\n"
    "%R\t101\tA101\tPour\t20\tTT_Task\t80\tbad\tnot a date\tCS_MSOA\n"
    "%R\t102\tA102\tCure\t30\tTT_Task\t\t16\t2024-03-06\t\n"
    "%T\tTASKPRED\n%F\ttask_id\tpred_task_id\tpred_type\tlag_hr_cnt\n%R\t101\t100\tPR_FS\t\n%R\t102\t101\t\t-8\n"
    "%T\tRSRC\n%F\trsrc_id\trsrc_name\trsrc_short_name\trsrc_type\n%R\t5\t\tCREW\tRT_Labor\n%R\t6\tCrane\tCR\tRT_"
    "Equip\n"
    "%T\tTASKRSRC\n%F\ttask_id\trsrc_id\ttarget_qty\ttarget_cost\trsrc_type\ttarget_start_date\n"
    "%R\t101\t5\t40\t1000\t\t2024-03-05 08:00\n%R\t102\t6\t8\t\tRT_Mat\t2024-03-0x\n%R\t101\t6\t2\t\t\t\n"
    "%E\n";

// Three projects in one file: STUB owns one activity, MAIN three (one linked from STUB's), EMPTY none.
std::string three_projects(const std::string& main_data_date = "2024-03-04 08:00")
{
    // MAIN's data date is a parameter so tests can blank or distort it. EMPTY has neither a data
    // date nor a calendar, and the first TASKPRED row links STUB's S10 to MAIN's M20, crossing
    // projects.
    return "ERMHDR\t19.12\n"
           "%T\tPROJECT\n%F\tproj_id\tproj_short_name\tlast_recalc_date\tclndr_id\n"
           "%R\t1\tSTUB\t2024-01-01 08:00\t10\n%R\t2\tMAIN\t" +
           main_data_date +
           "\t20\n%R\t3\tEMPTY\t\t\n"
           "%T\tCALENDAR\n%F\tclndr_id\tclndr_name\tday_hr_cnt\n%R\t10\tStub days\t8\n%R\t20\tMain days\t10\n"
           "%T\tTASK\n%F\ttask_id\tproj_id\ttask_code\n%R\t10\t1\tS10\n%R\t20\t2\tM20\n%R\t21\t2\tM21\n%R\t22\t2\tM22\n"
           "%T\tTASKPRED\n%F\ttask_id\tpred_task_id\tpred_type\n"
           "%R\t20\t10\tPR_FS\n%R\t21\t20\tPR_FS\n%R\t22\t21\tPR_FS\n"
           "%E\n";
}

std::vector<std::string> short_names(const std::vector<Project>& projects)
{
    std::vector<std::string> out;
    for (const Project& project : projects)
        out.emplace_back(project.proj_short_name);
    return out;
}

// Codes in the reader's activity order, used to see which activities a narrowed reader kept.
std::vector<std::string> codes(const ScheduleReader& reader)
{
    std::vector<std::string> out;
    for (const Activity& activity : reader.activities())
        out.emplace_back(activity.task_code);
    return out;
}

// A scratch file for one load; removed when the test ends.
class ScratchFile
{
public:
    // The name joins the run's random seed with a counter, so each ScratchFile in a run gets its
    // own path. Bytes are written in binary so CR, NUL and high bytes reach the parser unchanged.
    explicit ScratchFile(const std::string& bytes)
        : _path(std::filesystem::temp_directory_path() /
                ("corvalith-reader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 std::to_string(counter()++) + ".xer"))
    {
        std::ofstream(_path, std::ios::binary) << bytes;
    }
    ~ScratchFile() { std::filesystem::remove(_path); }
    const std::filesystem::path& path() const { return _path; }

private:
    // Function-local static: it starts at 0 on first use and keeps rising across tests.
    static int& counter()
    {
        static int value = 0;
        return value;
    }
    std::filesystem::path _path;
};

// Replaces only the first match. A missing pattern records a test failure but returns the text
// unchanged, so the case still runs.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// `text` without the two unreadable dates of SMALL, for tests of other warnings.
std::string readable_dates(const std::string& text)
{
    // Pour's early start and Cure's assignment start get valid dates; each replacement expects its
    // pattern to be present.
    return replaced(replaced(text, "not a date", "2024-03-05"), "2024-03-0x", "2024-03-05 08:00");
}

} // namespace

// Numbers, dates and codes are converted at load. Unreadable values and empty codes become absent
// optionals, and a date with no time reads as midnight.
TEST(ScheduleReader, ConvertsFieldsOnce)
{
    const auto reader = ScheduleReader::from_text(SMALL);
    ASSERT_EQ(reader.activities().size(), 3u);
    const Activity& pour = reader.activities()[1];
    EXPECT_EQ(pour.task_code, "A101");
    EXPECT_EQ(pour.total_float_hr_cnt, 80.0);
    EXPECT_FALSE(pour.target_drtn_hr_cnt.has_value()); // unreadable numbers are absent
    EXPECT_FALSE(pour.early_start_date.has_value());   // so are unreadable dates
    EXPECT_EQ(pour.cstr_type, std::optional<std::string_view>("CS_MSOA"));
    EXPECT_FALSE(reader.activities()[0].cstr_type.has_value()); // empty codes are absent
    EXPECT_EQ(reader.activities()[2].early_start_date->text(), "2024-03-06 00:00:00");

    // The first link's empty lag is absent, while the second link's empty pred_type stays an empty
    // string.
    ASSERT_EQ(reader.relationships().size(), 2u);
    EXPECT_FALSE(reader.relationships()[0].lag_hr_cnt.has_value());
    EXPECT_EQ(reader.relationships()[1].pred_type, "");
    EXPECT_EQ(reader.relationships()[1].lag_hr_cnt, -8.0);
    EXPECT_EQ(reader.projects()[0].last_recalc_date, std::optional<std::string_view>("2024-03-04 08:00"));
}

TEST(ScheduleReader, AssignmentsByActivityWithResourceFallbacks)
{
    const auto reader = ScheduleReader::from_text(SMALL);
    // Pour has two assignments in file order. Resource 5 has no rsrc_name, so the crew shows its
    // short name, and the second row has no start text.
    const auto pour = reader.assignments("101");
    ASSERT_EQ(pour.size(), 2u);
    EXPECT_EQ(pour[0].resource, "CREW");      // no rsrc_name: the short name
    EXPECT_EQ(pour[0].rsrc_type, "RT_Labor"); // empty on the assignment: the resource's type
    EXPECT_EQ(pour[0].target_cost, 1000.0);
    EXPECT_EQ(pour[1].resource, "Crane");
    EXPECT_TRUE(pour[1].target_start_text.empty());
    const auto cure = reader.assignments("102");
    ASSERT_EQ(cure.size(), 1u);
    // Cure's own RT_Mat overrides resource 6's RT_Equip.
    EXPECT_EQ(cure[0].rsrc_type, "RT_Mat");
    EXPECT_EQ(cure[0].target_start_text, "2024-03-0x"); // kept as read, so callers can tell unreadable from empty
    EXPECT_FALSE(cure[0].target_start_date.has_value());
    EXPECT_TRUE(reader.assignments("100").empty());
    EXPECT_TRUE(reader.assignments("nope").empty());
}

// Eighteen rows for four tasks, where row i carries target_qty i. If file order is kept, each
// task's quantities come back ascending.
TEST(ScheduleReader, EachActivitysAssignmentsStayInFileOrderWhateverTheInterleaving)
{
    // Task ids cycle with different periods so that the grouping moves assignments along long cycles.
    std::string text = "%T\tTASKRSRC\n%F\ttask_id\trsrc_id\ttarget_qty\n";
    const int task_of[] = {7, 3, 3, 9, 7, 1, 9, 9, 3, 1, 7, 7, 1, 3, 9, 1, 3, 7};
    for (int i = 0; i < static_cast<int>(std::size(task_of)); ++i)
        text += "%R\t" + std::to_string(task_of[i]) + "\t1\t" + std::to_string(i) + "\n";
    const auto reader = ScheduleReader::from_text(text + "%E\n");
    for (const int task : {1, 3, 7, 9}) {
        std::vector<double> expected, seen;
        for (int i = 0; i < static_cast<int>(std::size(task_of)); ++i)
            if (task_of[i] == task)
                expected.push_back(i);
        for (const auto& assignment : reader.assignments(std::to_string(task)))
            seen.push_back(*assignment.target_qty);
        EXPECT_EQ(seen, expected) << "task " << task;
    }
}

// Dropping task 100 also drops the 101-after-100 link. The 102-after-101 link stays, with 101 as
// its predecessor, and so do the assignments and the project.
TEST(ScheduleReader, FilteredKeepsRelationshipsBetweenKeptActivities)
{
    const auto reader = ScheduleReader::from_text(SMALL);
    const auto window = reader.filtered([](const Activity& a) { return a.task_id != "100"; });
    ASSERT_EQ(window.activities().size(), 2u);
    EXPECT_EQ(window.activities()[0].task_id, "101");
    ASSERT_EQ(window.relationships().size(), 1u);
    EXPECT_EQ(window.relationships()[0].pred_task_id, "101");
    EXPECT_EQ(window.assignments("101").size(), 2u);
    EXPECT_EQ(window.projects().size(), 1u);
    EXPECT_EQ(reader.activities().size(), 3u); // the source is untouched
}

// Pour is on the ten-hour calendar: 80 h is 8 days and 44 days is 440 h. Cure's calendar 30 has
// blank hours, so 16 h over the default 8 is 2 days. With no activity, 12 h is 1.5 days, and an
// unknown id 99 gives the default 8.
TEST(CalendarMap, ConvertsWithEachActivitysCalendar)
{
    const auto reader = ScheduleReader::from_text(SMALL);
    const CalendarMap calendars(reader);
    const auto& activities = reader.activities();
    EXPECT_EQ(calendars.default_hpd(), 8.0);
    EXPECT_EQ(calendars.default_calendar_id(), std::optional<std::string>("10"));
    EXPECT_EQ(calendars.to_days(80.0, activities[1]), 8.0); // 10-hour calendar
    EXPECT_EQ(calendars.days_to_hours(44.0, activities[1]), 440.0);
    EXPECT_EQ(calendars.to_days(16.0, activities[2]), 2.0); // 0-hour calendar: default hours
    EXPECT_EQ(calendars.to_days(std::nullopt, activities[1]), 0.0);
    EXPECT_EQ(calendars.to_days(12.0), 1.5);
    EXPECT_EQ(calendars.hours_per_day(TaskRef("", "101")), 10.0); // calendar found through the task id
    EXPECT_EQ(calendars.hours_per_day(TaskRef("99", "")), 8.0);
    EXPECT_EQ(calendars.to_default_days(20.0), 2.5);
}

// The default calendar is the one flagged Y or y, else the first; a 0-hour default keeps 8.
// modal_hpd takes the calendar most tasks use, with ties going to the first met. Calendar 7 is
// used twice but has no row, so calendar 2 (10 h) is used instead.
TEST(CalendarMap, DefaultsAndModalHours)
{
    struct Case {
        const char* name;
        std::string calendars;
        std::string tasks;
        double default_hpd;
        double modal;
    };
    const std::string header = "%T\tCALENDAR\n%F\tclndr_id\tday_hr_cnt\tdefault_flag\n";
    const std::string task_header = "%T\tTASK\n%F\ttask_id\tclndr_id\n";
    const Case cases[] = {
        {"no calendars", "", task_header + "%R\t1\t5\n", 8.0, 8.0},
        {"no Y flag: the first is default", header + "%R\t1\t10\tN\n%R\t2\t6\tN\n", "", 10.0, 10.0},
        {"lower-case y counts", header + "%R\t1\t10\tN\n%R\t2\t6\ty\n", "", 6.0, 6.0},
        {"default with 0 hours keeps 8", header + "%R\t1\t0\tY\n", "", 8.0, 8.0},
        {"most used calendar wins", header + "%R\t1\t8\tY\n%R\t2\t10\tN\n",
         task_header + "%R\t1\t1\n%R\t2\t2\n%R\t3\t2\n", 8.0, 10.0},
        {"tie: first met wins", header + "%R\t1\t8\tY\n%R\t2\t10\tN\n", task_header + "%R\t1\t2\n%R\t2\t1\n", 8.0,
         10.0},
        {"unknown modal calendar falls to the next", header + "%R\t1\t9\tY\n%R\t2\t10\tN\n",
         task_header + "%R\t1\t7\n%R\t2\t7\n%R\t3\t2\n", 9.0, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CalendarMap calendars(ScheduleReader::from_text(c.calendars + c.tasks));
        EXPECT_EQ(calendars.default_hpd(), c.default_hpd);
        EXPECT_EQ(calendars.modal_hpd(), c.modal);
    }
}

TEST(WarningSink, KeepsTheLatestLinesInOrder)
{
    WarningSink sink;
    for (int i = 0; i < 501; ++i)
        sink.add("cost", "line " + std::to_string(i));
    EXPECT_EQ(sink.count(), 500u);
    const auto lines = sink.all();
    EXPECT_EQ(lines.front(), "[cost] line 1");
    EXPECT_EQ(lines.back(), "[cost] line 500");
    sink.clear();
    sink.add("manpower", "Skipped resource assignment: x", "A100");
    EXPECT_EQ(sink.all().front(), "[manpower] Skipped resource assignment: x  (item: A100)");
}

// guarded returns 0 here and logs the exception type and message under its tag. safe_iter logs a
// throwing item and moves on, naming an activity by its code and a plain value by its index: #1 is
// the second element.
TEST(WarningSink, GuardedAndSafeIterSkipFailures)
{
    WarningSink sink;
    const int value = guarded(
        "gao", []() -> int { throw std::invalid_argument("bad weight"); }, sink);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(sink.all().back(), "[gao] invalid_argument: bad weight");

    const auto reader = ScheduleReader::from_text(SMALL);
    std::vector<std::string> handled;
    safe_iter(
        reader.activities(), "dcma14 #9",
        [&](const Activity& a) {
            if (a.task_code == "A101")
                throw std::runtime_error("boom");
            handled.emplace_back(a.task_code);
        },
        sink);
    EXPECT_EQ(handled, (std::vector<std::string>{"A100", "A102"}));
    EXPECT_EQ(sink.all().back(), "[dcma14 #9] Skipped: runtime_error: boom  (item: A101)");

    const std::vector<int> plain = {1, 2};
    safe_iter(
        plain, "x",
        [](int v) {
            if (v == 2)
                throw UserError("no");
        },
        sink);
    EXPECT_EQ(sink.all().back(), "[x] Skipped: UserError: no  (item: #1)");
}

// The summary uses the leading project's name and data date, or Unknown for an empty reader.
TEST(ProjectSummary, FirstProjectOrUnknown)
{
    EXPECT_EQ(dump_json(get_project_summary(ScheduleReader::from_text(SMALL)), -1),
              "{\"project_name\": \"DEMO\", \"data_date\": \"2024-03-04 08:00\", \"activity_count\": 3, "
              "\"relationship_count\": 2}");
    EXPECT_EQ(dump_json(get_project_summary(ScheduleReader()), -1),
              "{\"project_name\": \"Unknown\", \"data_date\": \"Unknown\", \"activity_count\": 0, "
              "\"relationship_count\": 0}");
}

// Missing paths, folders and devices are refused with a UserError and add no warning. Content that
// is not an XER also throws, but first logs a parser warning naming the file.
TEST(ParseXer, MissingPathsAndUnreadableContent)
{
    WarningSink warnings;
    const auto folder = std::filesystem::temp_directory_path();
    const std::pair<std::string, std::string> cases[] = {
        {"/no/such/file.xer", "XER file not found: /no/such/file.xer"},
        {folder.string(), "XER file " + folder.string() + " is a folder, not a file"},
        {"/dev/zero", "XER file /dev/zero is a device, not a file"},
    };
    for (const auto& [path, message] : cases) {
        try {
            parse_xer(path, warnings);
            FAIL() << "expected a failure for " << path;
        } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    EXPECT_EQ(warnings.count(), 0u); // a missing file adds no warning

    const auto garbage = folder / "corvalith-garbage-test.xer";
    // The explicit length keeps the leading NUL byte in the written content.
    std::ofstream(garbage, std::ios::binary) << std::string("\x00\x01\xff garbage\n", 12);
    EXPECT_THROW(parse_xer(garbage, warnings), UserError);
    ASSERT_EQ(warnings.count(), 1u);
    // rfind with start 0 returns 0 only when the warning begins with this text.
    EXPECT_EQ(warnings.all().front().rfind("[parser] Reader raised UserError: " + garbage.string() +
                                               " is not an XER export (no ERMHDR header line and no TASK or PROJECT "
                                               "table)",
                                           0),
              0u);
    EXPECT_NE(warnings.all().front().find("(item: corvalith-garbage-test.xer)"), std::string::npos);
    std::filesystem::remove(garbage);
}

// Two loads through one sink: the second file's empty relationship list shows nothing carries over
// from the first load.
TEST(ParseXer, EachLoadStartsFresh)
{
    const auto folder = std::filesystem::temp_directory_path();
    const auto first = folder / "corvalith-fresh-1.xer", second = folder / "corvalith-fresh-2.xer";
    std::ofstream(first) << SMALL;
    std::ofstream(second) << "%T\tTASK\n%F\ttask_id\n%R\t1\n";
    WarningSink warnings;
    const auto a = parse_xer(first, warnings);
    const auto b = parse_xer(second, warnings);
    EXPECT_EQ(a.relationships().size(), 2u);
    EXPECT_TRUE(b.relationships().empty());
    EXPECT_EQ(b.activities().size(), 1u);
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

// MAIN owns three activities, so it leads projects() and supplies the summary name and the
// statistics calendar. file_projects() keeps file order and each project's activity count.
TEST(ScheduleReader, TheProjectOwningMostActivitiesComesFirst)
{
    const auto reader = ScheduleReader::from_text(three_projects());
    EXPECT_EQ(short_names(reader.projects()), (std::vector<std::string>{"MAIN", "STUB", "EMPTY"}));
    ASSERT_EQ(reader.file_projects().size(), 3u); // file order, with each one's activities
    EXPECT_EQ(reader.file_projects()[0].proj_short_name, "STUB");
    EXPECT_EQ(reader.file_projects()[0].activity_count, 1u);
    EXPECT_EQ(reader.file_projects()[1].activity_count, 3u);
    EXPECT_EQ(reader.file_projects()[2].activity_count, 0u);
    EXPECT_EQ(reader.activities().size(), 4u); // every activity is still analysed
    EXPECT_EQ(dump_json(get_project_summary(reader), -1),
              "{\"project_name\": \"MAIN\", \"data_date\": \"2024-03-04 08:00\", \"activity_count\": 4, "
              "\"relationship_count\": 3}");
    const Doc stats = compute_statistics(reader);
    EXPECT_EQ(stats["project_name"], "MAIN");
    EXPECT_EQ(stats["calendar_name"], "Main days");
}

// DCMA falls back to STUB's date when MAIN's is blank, has seconds or is the year-1 placeholder.
// Statistics show a dash only when it is blank. The lookahead falls back for blank and placeholder
// dates but accepts seconds.
TEST(ScheduleReader, DataDateComesFromTheAnalysedProjectThenTheOthers)
{
    struct Case {
        std::string main_date;
        std::string dcma, stats, lookahead;
    };
    const Case cases[] = {
        {"2024-03-04 08:00", "2024-03-04", "2024-03-04", "2024-03-04"},
        {"", "2024-01-01", "\u2014", "2024-01-01"},                        // unset: the next project in file order
        {"2024-03-04 08:00:30", "2024-01-01", "2024-03-04", "2024-03-04"}, // seconds: DCMA passes it over
        {"0001-01-01 00:00", "2024-01-01", "0001-01-01", "2024-01-01"},    // a placeholder: the date is the next one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.main_date);
        const auto reader = ScheduleReader::from_text(three_projects(c.main_date));
        WarningSink warnings;
        EXPECT_EQ(DCMA14Engine(reader, warnings).run()["data_date"], c.dcma);
        EXPECT_EQ(compute_statistics(reader)["data_date"], c.stats);
        EXPECT_EQ(lookahead_data_date(reader).iso(), c.lookahead);
    }
}

// for_project keeps that project's activities and only the links with both ends inside it;
// file_projects still lists all three projects.
TEST(ScheduleReader, OneProjectKeepsItsActivitiesAndTheLinksBetweenThem)
{
    const auto reader = ScheduleReader::from_text(three_projects());
    const auto main = reader.for_project("MAIN");
    EXPECT_EQ(codes(main), (std::vector<std::string>{"M20", "M21", "M22"}));
    EXPECT_EQ(main.relationships().size(), 2u); // the link from STUB's activity is not part of it
    EXPECT_EQ(short_names(main.projects()), (std::vector<std::string>{"MAIN"}));
    EXPECT_EQ(main.file_projects().size(), 3u);

    const auto stub = reader.for_project("STUB");
    EXPECT_EQ(codes(stub), (std::vector<std::string>{"S10"}));
    EXPECT_TRUE(stub.relationships().empty());
    EXPECT_EQ(get_project_summary(stub)["data_date"], "2024-01-01 08:00");
    EXPECT_TRUE(reader.for_project("EMPTY").activities().empty());

    // Names match exactly, case included, and the error lists the file's projects in file order.
    try {
        reader.for_project("main");
        FAIL() << "expected an unknown project";
    } catch (const UserError& e) {
        EXPECT_STREQ(e.what(), "Project \"main\" is not in the file; its projects are STUB, MAIN, EMPTY");
    }
    // The only project of a file owns every activity, even where TASK carries no proj_id.
    const auto single = ScheduleReader::from_text(SMALL).for_project("DEMO");
    EXPECT_EQ(single.activities().size(), 3u);
    EXPECT_EQ(single.relationships().size(), 2u);
    EXPECT_EQ(ScheduleReader::from_text(SMALL).file_projects()[0].activity_count, 3u);
}

// With several projects, parse_xer reads the whole file and warns which project leads; ReadOptions
// narrows the read to one named project and still warns. An unknown name throws without a warning,
// and list_projects works from the path alone.
TEST(ParseXer, ProjectChoiceAndTheSeveralProjectsWarning)
{
    const ScratchFile file(three_projects());
    WarningSink warnings;
    const auto whole = parse_xer(file.path(), warnings);
    EXPECT_EQ(whole.activities().size(), 4u);
    EXPECT_EQ(warnings.all(), (std::vector<std::string>{"[parser] File holds 3 projects; analysed as MAIN"}));

    warnings.clear();
    const auto stub = parse_xer(file.path(), warnings, ReadOptions{"STUB"});
    EXPECT_EQ(codes(stub), (std::vector<std::string>{"S10"}));
    EXPECT_EQ(warnings.all(), (std::vector<std::string>{"[parser] File holds 3 projects; analysed as STUB"}));

    warnings.clear();
    EXPECT_THROW(parse_xer(file.path(), warnings, ReadOptions{"NOPE"}), UserError);
    EXPECT_EQ(warnings.count(), 0u); // a wrong name is the user's, not the file's

    const auto listing = list_projects(file.path());
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[1].proj_short_name, "MAIN");
    EXPECT_EQ(listing[1].activity_count, 3u);

    // readable_dates removes SMALL's date warnings, which shows a single-project file adds no
    // warning of its own.
    const ScratchFile single(readable_dates(SMALL));
    warnings.clear();
    parse_xer(single.path(), warnings);
    EXPECT_EQ(warnings.count(), 0u); // one project: read as it always was
}

TEST(ParseXer, BadInputsFailOrWarn)
{
    const std::string small = readable_dates(SMALL);
    const std::string ten_hour = "%R\t20\tTen hour\t10\tN\n";
    // SMALL's TASK block up to TASKPRED, inserted a second time to make a duplicate table.
    const std::string task_table =
        small.substr(small.find("%T\tTASK\n"), small.find("%T\tTASKPRED") - small.find("%T\tTASK\n"));
    const auto calendar_warning = [](const std::string& hours) {
        return "[parser] Calendar hours per day \"" + hours +
               "\" lie outside (0, 24]; its activities use the default hours per day  (item: Ten hour)";
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
        std::vector<std::string> warnings;
        std::size_t activities;
        double pour_days; // 80 hours of the activity on the ten-hour calendar
    };
    // Every LF becomes CR, so lines must still be split on CR alone.
    std::string cr_only = small;
    std::replace(cr_only.begin(), cr_only.end(), '\n', '\r');
    // Hours outside (0, 24] fall back to the default 8, so Pour's 80 h becomes 10 days, while 24
    // is kept and gives 80/24. The duplicate TASK table doubles activities to six, but there are
    // still two links. Cutting three characters removes the final "%E" line.
    const Case cases[] = {
        {"a stray %T", "x%Ty", true, {}, 0, 0.0},
        {"binary noise with a table line", std::string("\x00\x9f\n%T\tX\n%R\t1\n\xff", 14), true, {}, 0, 0.0},
        {"CR-only line ends", cr_only, false, {}, 3, 8.0},
        {"TASK table twice",
         replaced(small, "%T\tTASKPRED", task_table + "%T\tTASKPRED"),
         false,
         {"[parser] Table TASK appears 2 times in the file; the rows of every copy are read"},
         6,
         8.0},
        {"cut short before %E",
         small.substr(0, small.size() - 3),
         false,
         {"[parser] The file has no \"%E\" end line; it may be cut short"},
         3,
         8.0},
        {"1e20 hours a day",
         replaced(small, ten_hour, "%R\t20\tTen hour\t1e20\tN\n"),
         false,
         {calendar_warning("1e20")},
         3,
         10.0},
        {"25 hours a day",
         replaced(small, ten_hour, "%R\t20\tTen hour\t25\tN\n"),
         false,
         {calendar_warning("25")},
         3,
         10.0},
        {"negative hours",
         replaced(small, ten_hour, "%R\t20\tTen hour\t-10\tN\n"),
         false,
         {calendar_warning("-10")},
         3,
         10.0},
        {"no such day, and a placeholder year",
         replaced(replaced(small, "\t2024-03-06\t", "\t2023-02-30\t"), "2024-03-05 08:00", "0001-01-01 00:00"),
         false,
         {"[parser] TASK.early_start_date holds an unreadable date \"2023-02-30\"; it is read as empty",
          "[parser] TASKRSRC.target_start_date holds an unreadable date \"0001-01-01 00:00\"; it is read as empty"},
         3,
         8.0},
        {"a whole day of 24 hours is fine",
         replaced(small, ten_hour, "%R\t20\tTen hour\t24\tN\n"),
         false,
         {},
         3,
         80.0 / 24.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFile file(c.bytes);
        WarningSink warnings;
        if (c.refused) {
            try {
                parse_xer(file.path(), warnings);
                ADD_FAILURE() << "expected a refusal";
            } catch (const UserError& e) {
                EXPECT_EQ(std::string(e.what()), file.path().string() + " is not an XER export (no ERMHDR header "
                                                                        "line and no TASK or PROJECT table)");
            }
            // A refused file has no reader, so the remaining checks are skipped.
            continue;
        }
        const auto reader = parse_xer(file.path(), warnings);
        EXPECT_EQ(warnings.all(), c.warnings);
        ASSERT_EQ(reader.activities().size(), c.activities);
        EXPECT_EQ(reader.relationships().size(), 2u);
        EXPECT_DOUBLE_EQ(CalendarMap(reader).to_days(80.0, reader.activities()[1]), c.pour_days);
    }
}
