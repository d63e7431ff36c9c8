/*
 * Checks the XER reader against real P6 exports kept outside the repository, so each test first
 * skips when they are absent. count_rows tallies the %R lines under each %T table straight from
 * the file's bytes, and the first test compares every collection the reader returns with those
 * tallies. The second test pins known values from two particular files. The third lists the
 * projects of two multi-project files, then reads each project alone through ReadOptions and
 * checks its activity and relationship counts and the summary's project name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../real_fixtures.h"
#include "common/files.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"

using namespace corvalith;

namespace {

// Counts "%R" lines per table straight from the bytes, independently of the reader.
std::map<std::string, std::size_t> count_rows(const std::filesystem::path& path)
{
    // Keyed by the table name as it follows the tab of its %T line; each %R line adds one to the
    // table named most recently.
    std::map<std::string, std::size_t> counts;
    std::istringstream lines(read_file_bytes(path));
    std::string line, table;
    while (std::getline(lines, line)) {
        // Strips carriage returns so an export with CRLF line endings gives "TASK" rather than
        // "TASK\r" as its table name, which would never match the lookups in the tests.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        // rfind from position 0 is a starts-with test. A row line must be exactly "%R" or "%R"
        // followed by a tab, so a line that merely begins with those two letters is not counted as
        // a row.
        if (line.rfind("%T\t", 0) == 0)
            table = line.substr(3);
        else if (line.rfind("%R", 0) == 0 && (line.size() == 2 || line[2] == '\t'))
            ++counts[table];
    }
    return counts;
}

} // namespace

TEST(RealFiles, EveryExportLoadsWithItsRowCounts)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const auto files = real_xer_files();
    // At least ten exports must be found, so a fixture folder that lost its files fails instead of
    // passing over an empty loop.
    ASSERT_GE(files.size(), 10u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const auto counts = count_rows(path);
        // A table the file lacks counts as zero rather than throwing from at(), so a file without
        // TASKRSRC expects no assignments.
        const auto count = [&](const char* table) { return counts.count(table) ? counts.at(table) : 0u; };
        engine::WarningSink warnings;
        // One sink per file, so the warning count checked below belongs to that file alone.
        const auto reader = engine::parse_xer(path, warnings);
        // Whole exports with sound calendars: only a file of several projects says so.
        EXPECT_EQ(warnings.count(), count("PROJECT") > 1 ? 1u : 0u);
        EXPECT_EQ(reader.activities().size(), count("TASK"));
        EXPECT_EQ(reader.relationships().size(), count("TASKPRED"));
        EXPECT_EQ(reader.calendars().size(), count("CALENDAR"));
        EXPECT_EQ(reader.projects().size(), count("PROJECT"));
        EXPECT_EQ(reader.wbs().size(), count("PROJWBS"));
        EXPECT_EQ(reader.assignment_count(), count("TASKRSRC"));
        // Keeps a file with an empty or missing TASK table from passing the equality above with
        // zero on both sides.
        EXPECT_GT(reader.activities().size(), 0u);
        for (const auto& activity : reader.activities())
            ASSERT_FALSE(activity.task_id.empty());
    }
}

TEST(RealFiles, KnownValuesFromTheManifest)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const std::filesystem::path dir = real_fixtures_dir();
    engine::WarningSink warnings;
    const auto hotel = engine::parse_xer(dir / "xerviewer-hotel-project.xer", warnings);
    EXPECT_EQ(dump_json(engine::get_project_summary(hotel), -1),
              "{\"project_name\": \"HBTF-2\", \"data_date\": \"2012-05-10 00:00\", \"activity_count\": 4236, "
              "\"relationship_count\": 7586}");
    // Adds the target cost of every assignment of every activity; an assignment without a target
    // cost adds nothing.
    double cost = 0;
    for (const auto& activity : hotel.activities())
        for (const auto& assignment : hotel.assignments(activity.task_id))
            cost += assignment.target_cost.value_or(0.0);
    EXPECT_NEAR(cost, 601874.78, 0.01);

    // The re-saved file has rows shorter than their %F line: the missing values read as empty.
    const auto short_rows = engine::parse_xer(dir / "mpxj-TwentyFourHourCalendar.xer", warnings);
    ASSERT_EQ(short_rows.activities().size(), 1u);
    EXPECT_FALSE(short_rows.activities()[0].task_code.empty());
}

TEST(RealFiles, MultiProjectExportsAreReadAsTheirLargestProjectOrTheChosenOne)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const std::filesystem::path dir = real_fixtures_dir();
    const auto listing = [](const std::vector<engine::ProjectListing>& projects) {
        std::string out;
        for (const auto& project : projects)
            out += project.proj_short_name + ":" + std::to_string(project.activity_count) + " ";
        return out;
    };
    // Each project appears as its short name and activity count, each followed by a space. The
    // hotel's 0 + 0 + 19 + 4217 make the 4236 activities of the whole-file summary above.
    EXPECT_EQ(listing(engine::list_projects(dir / "xerviewer-hotel-project.xer")), "DS:0 OP:0 CR:19 HBTF-2:4217 ");
    EXPECT_EQ(listing(engine::list_projects(dir / "jaggelas-xerparser-test.xer")), "935:3 10001:692 ");

    struct Case {
        const char* file;
        const char* project;
        std::size_t activities, relationships;
        const char* summary_name;
    };
    const Case cases[] = {
        {"xerviewer-hotel-project.xer", "HBTF-2", 4217, 7586, "HBTF-2"}, // it holds every relationship
        {"xerviewer-hotel-project.xer", "CR", 19, 0, "CR"},
        {"xerviewer-hotel-project.xer", "DS", 0, 0, "DS"},
        {"jaggelas-xerparser-test.xer", "10001", 692, 1592, "10001"}, // less the 3 links to project 935
        {"jaggelas-xerparser-test.xer", "935", 3, 0, "935"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.project);
        engine::WarningSink warnings;
        // Passing a short name in ReadOptions reads that project alone; the activity counts agree
        // with the listings above, for example CR 19 and 10001 692.
        const auto reader = engine::parse_xer(dir / c.file, warnings, engine::ReadOptions{c.project});
        EXPECT_EQ(reader.activities().size(), c.activities);
        EXPECT_EQ(reader.relationships().size(), c.relationships);
        // The summary names the chosen project, so reading CR gives CR even though the file's
        // largest project is HBTF-2.
        EXPECT_EQ(engine::get_project_summary(reader)["project_name"], c.summary_name);
    }
}
