// Every real P6 export analyses without failure, and analysing it again gives the same documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../real_fixtures.h"
#include "common/dates.h"
#include "engine/dcma14.h"
#include "engine/diagnostics.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"

using namespace corvalith;
using namespace corvalith::engine;

namespace {

std::string assess(const std::filesystem::path& path, WarningSink& warnings)
{
    // The file is parsed afresh on each call, so two calls read it independently and their results
    // can be compared exactly.
    const ScheduleReader reader = parse_xer(path, warnings);
    Doc bundle = Doc::object();
    bundle["dcma"] = DCMA14Engine(reader, warnings).run();
    bundle["sq"] = ScheduleQualityEngine(reader).run();
    bundle["stats"] = compute_statistics(reader);
    // Returning serialized text lets the repeat check compare the whole bundle, key order and
    // number formatting included.
    return dump_json(bundle);
}

// What must hold for any schedule, whatever its content.
void expect_consistent(const Doc& bundle, std::size_t activities, std::size_t relationships)
{
    const Doc& dcma = bundle["dcma"];
    EXPECT_EQ(dcma["activity_count"], activities);
    EXPECT_EQ(dcma["relationship_count"], relationships);
    ASSERT_EQ(dcma["checks"].size(), 14u);
    // Each of the 14 checks must end in exactly one of passed, failed or not applicable.
    EXPECT_EQ(dcma["passed"].get<int>() + dcma["failed"].get<int>() + dcma["na_count"].get<int>(), 14);
    EXPECT_GE(dcma["health_score"].get<double>(), 0.0);
    EXPECT_LE(dcma["health_score"].get<double>(), 100.0);
    for (const Doc* checks : {&dcma["checks"], &bundle["sq"]["checks"]})
        for (const auto& check : *checks)
            EXPECT_EQ(check["flagged_count"], check["flagged"].size()) << check["name"];
    const Doc& sq = bundle["sq"];
    ASSERT_EQ(sq["checks"].size(), 9u);
    // Only an upper bound here, since a quality check may count as neither passed nor failed.
    EXPECT_LE(sq["passed"].get<int>() + sq["failed"].get<int>(), 9);
    EXPECT_EQ(bundle["stats"]["activities_total"], activities);
    EXPECT_EQ(bundle["stats"]["relationships_total"], relationships);
}

} // namespace

TEST(AssessmentOfRealFiles, EveryFileAnalysesTheSameTwice)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    // Schedules without a data date fall back to "now": fix it so both runs agree.
    set_fixed_now(*parse_datetime("2024-06-03 08:00", "%Y-%m-%d %H:%M"));
    const auto files = real_xer_files();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        WarningSink warnings;
        std::string first;
        ASSERT_NO_THROW(first = assess(path, warnings));
        // The same sink gathers warnings from both runs and from the parse below, so a warning may
        // appear several times.
        EXPECT_EQ(assess(path, warnings), first);
        const ScheduleReader reader = parse_xer(path, warnings);
        expect_consistent(Doc::parse(first), reader.activities().size(), reader.relationships().size());
        for (const std::string& line : warnings.all()) // a file of several projects says so at each load
            EXPECT_EQ(line.rfind("[parser] File holds ", 0), 0u) << "no activity should be skipped: " << line;
    }
    set_fixed_now(std::nullopt);
}
