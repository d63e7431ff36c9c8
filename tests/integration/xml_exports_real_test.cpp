// The real P6 XML and Microsoft Project XML exports analysed as the XER exports are: every one gives a whole bundle,
// and a project exported both ways gives the same documents where the two files hold the same values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../real_fixtures.h"
#include "engine/analysis.h"
#include "engine/parser.h"
#include "test_paths.h"

namespace corvalith::engine {
namespace {

// The documents compared between the two exports of one project: DCMA, schedule quality, statistics and the
// manpower and cost curves.
const char* const COMPARED[] = {"dcma", "sq", "stats", "manpower", "cost"};

TEST(XmlExportsOnRealFiles, EveryXmlExportGivesAWholeBundle)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    struct Case {
        std::string file;
        std::size_t activities, relationships;
    };
    // Counts as MANIFEST.md gives them; Microsoft Project's summary tasks are WBS elements, not activities.
    const Case cases[] = {
        {"mpxj-TwentyFourHourCalendar.xml", 1, 0},
        {"mpxj-resource-rates-test.xml", 1, 0},
        {"mpxj-percent-complete-8.4.pmxml", 12, 0},
        {"mspdi/mpxj-calendar-calendars-project2019-mspdi.xml", 0, 0},
        {"mspdi/mpxj-mspdirelations.xml", 5, 4},
        {"mspdi/mpxj-mspdisplittask.xml", 2, 0},
        {"mspdi/mpxj-sample1.xml", 18, 6},
        {"mspdi/mpxj-task-costs-project2019-mspdi.xml", 10, 0},
        {"mspdi/mpxj-task-dates-project2019-mspdi.xml", 10, 0},
        {"mspdi/mpxj-task-durations-project2003-mspdi.xml", 110, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        AnalysisRun run;
        ASSERT_NO_THROW(run = run_analysis(real_fixture(c.file), Doc()));
        EXPECT_EQ(run.reader.activities().size(), c.activities);
        EXPECT_EQ(run.reader.relationships().size(), c.relationships);
        for (const char* key : COMPARED)
            EXPECT_TRUE(run.bundle[key].is_object()) << key;
    }
}

// The two exports of mpxj-TwentyFourHourCalendar are not one snapshot: the XML was written later (data date
// 2021-05-17 against 2019-10-02, planned duration 360 h against 24 h, project ID 201020 against "TEST PROJECT").
// Every field these values reach is listed, with the reason, and blanked on both sides; the rest must agree.
TEST(XmlExportsOnRealFiles, OneProjectExportedBothWaysGivesTheSameDocuments)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    Doc xer = run_analysis(real_fixture("mpxj-TwentyFourHourCalendar.xer"), Doc()).bundle;
    Doc xml = run_analysis(real_fixture("mpxj-TwentyFourHourCalendar.xml"), Doc()).bundle;
    const std::vector<std::pair<std::string, std::string>> differing = {
        {"/dcma/project_name", "proj_short_name differs"},
        {"/dcma/data_date", "the XML is a later update"},
        {"/dcma/checks/0/flagged/0/duration", "planned duration 360 h against 24 h"},
        {"/dcma/checks/7", "high duration: 45 days exceed 44, 3 days do not"},
        {"/dcma/checks/10", "missed tasks: planned finish before the data date only in the XER"},
        {"/dcma/checks/13", "BEI: nothing planned complete by the XML's data date"},
        {"/dcma/passed", "follows checks 8, 11 and 14"},
        {"/dcma/na_count", "follows check 14"},
        {"/dcma/health_score", "follows checks 8, 11 and 14"},
        {"/sq/checks/0/flagged/0/duration", "planned duration"},
        {"/sq/checks/5/flagged/0/duration", "planned duration"},
        {"/stats/project_name", "proj_short_name differs"},
        {"/stats/data_date", "the XML is a later update"},
        {"/stats/proj_start_actual", "early start is the data date"},
        {"/stats/proj_finish_forecast", "early finish is the data date"},
        {"/stats/plan_start", "project planned start differs"},
        {"/stats/plan_finish", "scheduled finish differs"},
        {"/stats/calendar_name", "the calendar was renamed"},
    };
    for (const auto& [pointer, reason] : differing) {
        SCOPED_TRACE(pointer + ": " + reason);
        const Doc::json_pointer at(pointer);
        ASSERT_TRUE(xer.contains(at) && xml.contains(at));
        EXPECT_NE(xer[at], xml[at]); // a listed field that agreed would no longer need listing
        xer[at] = nullptr;
        xml[at] = nullptr;
    }
    for (const char* key : COMPARED) {
        SCOPED_TRACE(key);
        EXPECT_EQ(xer[key].dump(2), xml[key].dump(2));
    }
}

// Generated schedules written three ways (bench/xer_to_xml.py): P6 XML holds everything an XER does, so its analysis
// is the XER's; Microsoft Project XML holds less (no activity codes but the UIDs, no level-of-effort, summary or
// resource-dependent types, no mandatory constraints, no links out of the file, links kept by successor), so its
// analysis is that of the XER as MSPDI can hold it (the writer's --mspdi-view), and the links it could not keep are
// reported.
TEST(XmlExportsOnRealFiles, AGeneratedScheduleAnalysesAlikeInThreeForms)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const std::filesystem::path generator = real_fixtures_dir().parent_path().parent_path() / "tools" / "gen_xer.py";
    if (!std::filesystem::is_regular_file(generator))
        GTEST_SKIP() << "no schedule generator at " << generator;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvalith-three-forms";
    std::filesystem::create_directories(folder);
    const auto file = [&](const char* name) { return (folder / name).string(); };
    for (const auto& [activities, seed] : {std::pair{300, 3}, std::pair{1500, 11}}) {
        SCOPED_TRACE(std::to_string(activities) + " activities");
        const std::string generate = "/usr/bin/python3 '" + generator.string() + "' --quiet --activities " +
                                     std::to_string(activities) + " --seed " + std::to_string(seed) + " --out '" +
                                     file("g.xer") + "'";
        ASSERT_EQ(std::system(generate.c_str()), 0);
        const std::string write = "/usr/bin/python3 '" CORVALITH_SOURCE_DIR "/bench/xer_to_xml.py' '" + file("g.xer") +
                                  "' --p6xml '" + file("g.p6.xml") + "' --mspdi '" + file("g.mspdi.xml") +
                                  "' --mspdi-view '" + file("g.view.xer") + "'";
        ASSERT_EQ(std::system(write.c_str()), 0);

        const auto analysed = [&](const char* name) {
            Doc bundle = run_analysis(file(name), Doc()).bundle;
            bundle.erase("path");
            return bundle;
        };
        const Doc xer = analysed("g.xer");
        EXPECT_EQ(xer.dump(1), analysed("g.p6.xml").dump(1));

        Doc view = analysed("g.view.xer");
        Doc mspdi = analysed("g.mspdi.xml");
        ASSERT_EQ(mspdi["warnings"].size(), 1u);
        EXPECT_NE(mspdi["warnings"][0].get<std::string>().find("links to tasks outside the file were left out"),
                  std::string::npos)
            << mspdi["warnings"][0];
        EXPECT_EQ(view["warnings"], Doc::array());
        mspdi.erase("warnings");
        view.erase("warnings");
        EXPECT_EQ(view.dump(1), mspdi.dump(1));
        EXPECT_EQ(view["dcma"]["activity_count"], xer["dcma"]["activity_count"]);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace corvalith::engine
