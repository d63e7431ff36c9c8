// The network of an XML schedule file: read as the XER tables it is rewritten to, scheduling options included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../real_fixtures.h"
#include "common/doc.h"
#include "forensics/integrity.h"
#include "forensics/p6_network.h"

using namespace corvalith;
using namespace corvalith::forensics;

// A P6 XML export with its project's scheduling options and one started activity, whose early start P6 XML gives as
// its actual start and whose remaining early start is what the recomputation compares.
TEST(P6NetworkFile, P6XmlGivesItsSchedulingOptionsAndRemainingDates)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "corvalith-p6-network-options.xml";
    std::ofstream(file) << "<APIBusinessObjects><Project><ObjectId>10</ObjectId><Id>NORTH</Id>"
                           "<DataDate>2024-03-06T08:00:00</DataDate><ScheduleOptions>"
                           "<OutOfSequenceScheduleType>Progress Override</OutOfSequenceScheduleType>"
                           "<RelationshipLagCalendar>24 Hour Calendar</RelationshipLagCalendar>"
                           "<ComputeTotalFloatType>Smallest of Start Float and Finish Float</ComputeTotalFloatType>"
                           "<MakeOpenEndedActivitiesCritical>1</MakeOpenEndedActivitiesCritical>"
                           "</ScheduleOptions><Activity><ObjectId>100</ObjectId><Id>A1</Id><Status>In Progress"
                           "</Status><ActualStartDate>2024-03-04T08:00:00</ActualStartDate><EarlyStartDate>"
                           "2024-03-04T08:00:00</EarlyStartDate><RemainingEarlyStartDate>2024-03-06T08:00:00"
                           "</RemainingEarlyStartDate><RemainingDuration>16</RemainingDuration></Activity>"
                           "</Project></APIBusinessObjects>";
    const P6Network net = read_p6_network_file(file);
    std::filesystem::remove(file);
    EXPECT_EQ(net.source_format, "xml");
    ASSERT_EQ(net.projects.size(), 1u);
    const SchedulingOptions& options = net.projects[0].options;
    EXPECT_TRUE(options.stated);
    EXPECT_FALSE(options.retained_logic);
    EXPECT_EQ(options.lag_calendar, LagCalendar::TWENTY_FOUR_HOUR);
    EXPECT_EQ(options.float_type, FloatType::SMALLEST);
    EXPECT_TRUE(options.open_ends_critical);
    ASSERT_EQ(net.activities.size(), 1u);
    ASSERT_TRUE(net.activities[0].stored.early_start);
    EXPECT_EQ(*net.activities[0].stored.early_start, *net.activities[0].actual_start + 2 * 24 * 60);
}

// A generated schedule written as P6 XML (bench/xer_to_xml.py) holds what its XER holds, options and remaining dates
// included: the fidelity check finds the same, down to each disagreement.
TEST(P6NetworkFile, P6XmlIsCheckedAsItsXerIs)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const std::filesystem::path generator = real_fixtures_dir().parent_path().parent_path() / "tools" / "gen_xer.py";
    if (!std::filesystem::is_regular_file(generator))
        GTEST_SKIP() << "no schedule generator at " << generator;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvalith-p6-network-forms";
    std::filesystem::create_directories(folder);
    const std::string xer = (folder / "g.xer").string(), xml = (folder / "g.p6.xml").string();
    const std::string commands =
        "/usr/bin/python3 '" + generator.string() + "' --quiet --activities 300 --seed 3 --out '" + xer +
        "' && /usr/bin/python3 '" CORVALITH_SOURCE_DIR "/bench/xer_to_xml.py' '" + xer + "' --p6xml '" + xml + "'";
    ASSERT_EQ(std::system(commands.c_str()), 0);
    Doc from_xer = check_file_integrity(xer);
    Doc from_xml = check_file_integrity(xml);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(from_xml["source_format"], "xml");
    EXPECT_EQ(from_xml["settings"]["stated_in_file"], true);
    EXPECT_GT(from_xer["compared"].get<int>(), 100);
    for (Doc* doc : {&from_xer, &from_xml}) {
        doc->erase("file");
        doc->erase("source_format");
    }
    EXPECT_EQ(from_xer.dump(1), from_xml.dump(1));
}
