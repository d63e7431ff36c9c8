// The portfolio roll-up over every real P6 export, with a garbage file and a missing one among them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../doc_keys.h"
#include "../real_fixtures.h"
#include "common/dates.h"
#include "engine/analysis.h"
#include "engine/portfolio.h"

using namespace corvalith;
using namespace corvalith::engine;
namespace fs = std::filesystem;

TEST(PortfolioOnRealFiles, EveryExportGivesARowAndBadPathsGiveErrors)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    set_fixed_now(parse_datetime("2024-06-03 08:00", "%Y-%m-%d %H:%M"));
    // The process id keeps this scratch folder apart from those of other test processes running at
    // the same time.
    const fs::path folder = fs::temp_directory_path() / ("corvalith-portfolio-real-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path garbage = folder / "garbage.xer";
    // The explicit length keeps every byte after the leading zero byte, where a C-string
    // constructor would stop.
    std::ofstream(garbage, std::ios::binary) << std::string("\x00\xff\xfe binary junk\n", 17);

    const std::vector<fs::path> real = real_xer_files();
    ASSERT_FALSE(real.empty());
    std::vector<fs::path> paths = real;
    // The garbage file goes second, among real files, and a missing path goes last, so one bad
    // path must not stop the files after it.
    paths.insert(paths.begin() + 1, garbage);
    paths.push_back(folder / "missing.xer");

    std::vector<int> done_counts;
    WarningSink warnings;
    // The progress callback runs once per path, failures included, with done counting 1, 2, ... up
    // to the total.
    const Doc result = build_portfolio(paths, Doc(), warnings, [&](int done, int total, const std::string&) {
        EXPECT_EQ(total, static_cast<int>(paths.size()));
        done_counts.push_back(done);
    });
    // The folder is removed and the clock restored before any ASSERT can end the test early.
    fs::remove_all(folder);
    set_fixed_now(std::nullopt);

    ASSERT_EQ(done_counts.size(), paths.size());
    for (std::size_t i = 0; i < done_counts.size(); ++i)
        EXPECT_EQ(done_counts[i], static_cast<int>(i + 1));
    ASSERT_EQ(result["errors"].size(), 2u);
    // Errors keep path order: the garbage file comes before the missing one.
    EXPECT_EQ(result["errors"][0]["path"], garbage.string());
    EXPECT_EQ(result["errors"][1]["path"], (folder / "missing.xer").string());
    // Only readable files give project rows; the two bad paths appear only as errors.
    ASSERT_EQ(result["projects"].size(), real.size());

    // Every row carries every key in this order, with error null for the rows that analysed.
    const std::vector<std::string> row_keys = {"path",
                                               "file",
                                               "name",
                                               "data_date",
                                               "days_since_update",
                                               "stale",
                                               "dcma_score",
                                               "sq_score",
                                               "bei",
                                               "cpli",
                                               "finish",
                                               "finish_variance_days",
                                               "pct_complete",
                                               "activity_count",
                                               "relationship_count",
                                               "total_cost",
                                               "near_critical_count",
                                               "dcma_passed",
                                               "dcma_failed",
                                               "error"};
    double previous_score = -1.0;
    std::int64_t activities = 0;
    for (const Doc& row : result["projects"]) {
        SCOPED_TRACE(row["file"].get<std::string>());
        ASSERT_EQ(keys_of(row), row_keys);
        // Rows are sorted by ascending DCMA score, so the first row is the worst, which the
        // aggregates' worst_name must match.
        EXPECT_GE(row["dcma_score"].get<double>(), previous_score);
        previous_score = row["dcma_score"];
        activities += row["activity_count"].get<std::int64_t>();

        // The row carries the same figures as the full analysis of the file.
        const Doc bundle = run_analysis(row["path"].get<std::string>(), Doc()).bundle;
        EXPECT_EQ(row["dcma_score"], bundle["dcma"]["health_score"]);
        EXPECT_EQ(row["sq_score"], bundle["sq"]["quality_score"]);
        EXPECT_EQ(row["activity_count"], bundle["dcma"]["activity_count"]);
        EXPECT_EQ(row["total_cost"].get<double>(), bundle["cost"]["total_cost"].get<double>());
        EXPECT_EQ(row["near_critical_count"], bundle["stats"]["near_critical"].size());
        EXPECT_EQ(row["data_date"], bundle["dcma"]["data_date"]);
        ASSERT_TRUE(row["days_since_update"].is_number_integer());
        // stale is true only when the days since the data date exceed STALE_AFTER_DAYS.
        EXPECT_EQ(row["stale"], row["days_since_update"].get<int>() > STALE_AFTER_DAYS);
        EXPECT_TRUE(row["error"].is_null());
    }
    EXPECT_EQ(result["aggregates"]["count"], real.size());
    EXPECT_EQ(result["aggregates"]["total_activities"], activities);
    EXPECT_EQ(result["aggregates"]["worst_name"], result["projects"][0]["name"]);
}

TEST(PortfolioOnRealFiles, KnownFactsOfTwoExports)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    // Fixing "now" makes days_since_update a known number.
    set_fixed_now(parse_datetime("2024-06-03 08:00", "%Y-%m-%d %H:%M"));
    const fs::path folder = real_fixtures_dir();
    WarningSink warnings;
    const Doc hotel = analyze_for_portfolio(folder / "xerviewer-hotel-project.xer", Doc(), warnings);
    const Doc cost_loaded = analyze_for_portfolio(folder / "pyp6xer-sp10-cost-loaded.xer", Doc(), warnings);
    set_fixed_now(std::nullopt);

    // Four projects: HBTF-2, which owns 4,217 of the activities, names the schedule and gives its data date (the
    // first project in the file, DS, is an empty shell).
    EXPECT_EQ(hotel["name"], "HBTF-2");
    EXPECT_EQ(hotel["data_date"], "2012-05-10");
    EXPECT_EQ(hotel["days_since_update"], 4407); // 2012-05-10 to 2024-06-03
    EXPECT_EQ(hotel["stale"], true);
    // The count covers all four projects: 4,236 activities against HBTF-2's 4,217 leaves 19 in the
    // others.
    EXPECT_EQ(hotel["activity_count"], 4236);
    EXPECT_EQ(hotel["relationship_count"], 7586);
    EXPECT_EQ(hotel["pct_complete"], 0.0); // not progressed
    EXPECT_GT(cost_loaded["total_cost"].get<double>(), 0.0);
}
