// The daily curves on real P6 exports: every file gives both curves, with lists as long as their days.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../real_fixtures.h"
#include "common/dates.h"
#include "engine/cost.h"
#include "engine/diagnostics.h"
#include "engine/manpower.h"
#include "engine/parser.h"

namespace corvalith::engine {
namespace {

const std::filesystem::path REAL = real_fixtures_dir();

void expect_consistent(const Doc& result, const char* amounts, const char* by_series, const char* total)
{
    const std::size_t days = result["days"].size();
    EXPECT_EQ(result[amounts].size(), days);
    for (const auto& [name, series] : result[by_series].items())
        EXPECT_EQ(series.size(), days) << name;
    if (days > 0) {
        EXPECT_LE(result["days"].front().get<std::string>(), result["days"].back().get<std::string>());
        EXPECT_GT(result[total].get<double>(), 0.0);
    }
}

TEST(CurvesOnRealFiles, EveryFileGivesBothCurves)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const auto files = real_xer_files();
    ASSERT_GE(files.size(), 10u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        WarningSink warnings;
        const ScheduleReader reader = parse_xer(path, warnings);
        Doc manpower, cost;
        ASSERT_NO_THROW(manpower = build_manpower(reader, warnings));
        ASSERT_NO_THROW(cost = build_cost(reader, warnings));
        expect_consistent(manpower, "manpower", "by_resource", "total_hours");
        expect_consistent(cost, "daily_cost", "by_type", "total_cost");
        EXPECT_EQ(manpower["labor_hours"].size(), manpower["days"].size());
        EXPECT_EQ(cost["cumulative"].size(), cost["days"].size());
        if (!cost["days"].empty()) {
            EXPECT_EQ(cost["cumulative"].back(), cost["total_cost"]);
        }
        for (const std::string& line : warnings.all()) // only a file of several projects says so
            EXPECT_EQ(line.rfind("[parser] File holds ", 0), 0u) << line;
    }
}

TEST(CurvesOnRealFiles, CostLoadedProgrammeRunsIntoThe47thCentury)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    WarningSink warnings;
    // Equipment assignments of this export finish between the years 2257 and 4637: the cost curve lists every one
    // of those days, while the labour curve stays within the real programme.
    const ScheduleReader reader = parse_xer(REAL / "pyp6xer-sp10-cost-loaded.xer", warnings);
    const Doc cost = build_cost(reader, warnings);
    const std::size_t days = cost["days"].size();
    EXPECT_GT(days, 950'000u);
    EXPECT_LT(days, 965'000u);
    EXPECT_EQ(cost["days"].back(), "4637-11-26");
    const auto first = parse_datetime(cost["days"].front().get<std::string>(), "%Y-%m-%d")->date();
    EXPECT_EQ(first.plus_days(static_cast<std::int64_t>(days - 1)).iso(), "4637-11-26");
    EXPECT_EQ(cost["cumulative"].back(), cost["total_cost"]);
    EXPECT_EQ(cost["by_type"].size(), 2u);

    const Doc manpower = build_manpower(reader, warnings);
    EXPECT_GT(manpower["days"].size(), 0u);
    EXPECT_LT(manpower["days"].size(), 5'000u);
}

} // namespace
} // namespace corvalith::engine
