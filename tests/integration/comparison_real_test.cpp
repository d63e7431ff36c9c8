// Comparisons of real schedules: a schedule against itself moves nowhere; two revisions of one project account for
// every flagged entry that appears or goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../real_fixtures.h"
#include "common/doc.h"
#include "engine/analysis.h"
#include "engine/comparison.h"
#include "test_paths.h"

using namespace corvalith;
using namespace corvalith::engine;
namespace fs = std::filesystem;

namespace {

Doc analysis_of(const fs::path& path)
{
    return run_analysis(path, Doc()).bundle;
}

// Counts rows whose transition is anything but "na", that is rows where both sides gave a verdict;
// the summary buckets are checked against this count.
std::size_t rows_with_verdict(const Doc& comparison)
{
    std::size_t rows = 0;
    for (const char* list : {"dcma_checks", "sq_checks"}) {
        for (const Doc& row : comparison[list])
            rows += row["transition"] != "na" ? 1 : 0;
    }
    return rows;
}

} // namespace

TEST(CompareRealSchedules, AScheduleAgainstItselfMovesNowhere)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    for (const fs::path& path : {fs::path(CORVALITH_SOURCE_DIR) / "examples" / "sample-project.xer",
                                 real_fixtures_dir() / "xerviewer-terminal-building-airport.xer"}) {
        SCOPED_TRACE(path.string());
        const Doc bundle = analysis_of(path);
        const Doc comparison = compare_results(bundle, bundle);
        EXPECT_EQ(comparison["baseline"], comparison["current"]);
        // The compact text pins both deltas to exactly zero and the key set to these two.
        EXPECT_EQ(dump_json(comparison["score_delta"], -1), R"({"dcma": 0.0, "sq": 0.0})");
        ASSERT_EQ(comparison["dcma_checks"].size(), bundle["dcma"]["checks"].size());
        ASSERT_EQ(comparison["sq_checks"].size(), bundle["sq"]["checks"].size());
        for (const char* list : {"dcma_checks", "sq_checks"}) {
            for (const Doc& row : comparison[list]) {
                EXPECT_NE(row["transition"], "improved");
                EXPECT_NE(row["transition"], "regressed");
                EXPECT_EQ(row["baseline_metric"], row["current_metric"]);
                EXPECT_TRUE(row["newly_flagged"].empty()) << row["name"];
                EXPECT_TRUE(row["no_longer_flagged"].empty()) << row["name"];
            }
        }
        const Doc& summary = comparison["summary"];
        // Comparing a schedule with itself leaves every row with a verdict either still passing or
        // still failing, so those two buckets add up to all such rows.
        EXPECT_EQ(summary["still_passing"].get<std::size_t>() + summary["still_failing"].get<std::size_t>(),
                  rows_with_verdict(comparison));
        // Both fixtures must fail at least one check, so the still_failing bucket is exercised.
        EXPECT_GT(summary["still_failing"], 0);
    }
}

TEST(CompareRealSchedules, EveryChangeInAFlaggedCountIsAnEntryThatCameOrWent)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const Doc baseline = analysis_of(real_fixtures_dir() / "exupery-MDL4D.xer");
    const Doc current = analysis_of(real_fixtures_dir() / "exupery-MDL4RA.xer");
    const Doc comparison = compare_results(baseline, current);

    std::size_t moved = 0;
    for (const char* list : {"dcma_checks", "sq_checks"}) {
        for (const Doc& row : comparison[list]) {
            SCOPED_TRACE(row["name"].get<std::string>());
            const auto newly = static_cast<std::int64_t>(row["newly_flagged"].size());
            const auto gone = static_cast<std::int64_t>(row["no_longer_flagged"].size());
            // A change in flagged count must be explained entry by entry: 10 flagged in the
            // baseline and 12 now needs newly minus gone to be 2, such as 3 new and 1 gone.
            EXPECT_EQ(row["current_flagged"].get<std::int64_t>() - row["baseline_flagged"].get<std::int64_t>(),
                      newly - gone);
            moved += static_cast<std::size_t>(newly + gone);
        }
    }
    // At least one entry must move, so the two revisions really differ in what they flag.
    EXPECT_GT(moved, 0u);
    // The revision cut the share of critical activities far below its ceiling.
    const Doc& critical_share = comparison["sq_checks"][2];
    EXPECT_EQ(critical_share["sq_check"], 3);
    EXPECT_EQ(critical_share["transition"], "improved");
    std::size_t counted = 0;
    for (const auto& [transition, count] : comparison["summary"].items())
        counted += count.get<std::size_t>();
    // Every row with a verdict falls into exactly one summary bucket.
    EXPECT_EQ(counted, rows_with_verdict(comparison));
}

TEST(CompareRealSchedules, ATrendOfTheKeptPartsEqualsATrendOfTheWholeAnalyses)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    std::vector<Doc> whole, kept;
    for (const char* name : {"exupery-MDL4D.xer", "exupery-MDL4RA.xer", "xerviewer-terminal-building-airport.xer"}) {
        whole.push_back(analysis_of(real_fixtures_dir() / name));
        kept.push_back(trend_analysis(whole.back()));
        // The kept part must be less than a twentieth of the size of the whole analysis.
        EXPECT_LT(dump_json(kept.back(), -1).size() * 20, dump_json(whole.back(), -1).size()) << name;
    }
    for (const int baseline_index : {-1, 0, 2})
        EXPECT_EQ(build_trend(kept, baseline_index), build_trend(whole, baseline_index)) << baseline_index;
}
