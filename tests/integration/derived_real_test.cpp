// Every real P6 export gives its phase analyses and its GAO assessment from the engines' results without failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../real_fixtures.h"
#include "common/dates.h"
#include "engine/dcma14.h"
#include "engine/gao.h"
#include "engine/phase_analyzer.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"

using namespace corvalith;
using namespace corvalith::engine;

namespace {

// Sums flagged entries over every check of one engine result, the total the phase periods must
// share out.
std::size_t flagged_total(const Doc& result)
{
    std::size_t total = 0;
    for (const auto& check : result["checks"])
        total += check["flagged"].size();
    return total;
}

// Every flagged entry lands in exactly one period; periods are ordered with "No Date" last.
void expect_phase_consistent(const Doc& phase, const Doc& dcma, const Doc& sq, const char* granularity)
{
    SCOPED_TRACE(granularity);
    EXPECT_EQ(phase["granularity"], granularity);
    ASSERT_EQ(phase["checks"].size(), dcma["checks"].size() + sq["checks"].size());
    std::size_t spread = 0, largest = 0;
    for (const auto& item : phase["totals_by_period"].items())
        spread += item.value().get<std::size_t>();
    // Across all periods the totals equal every flagged entry of both engines, so no entry is
    // dropped or counted twice.
    EXPECT_EQ(spread, flagged_total(dcma) + flagged_total(sq));
    for (const auto& check : phase["checks"]) {
        std::size_t in_cells = 0;
        for (const auto& cell : check["by_period"].items()) {
            // A cell's count must match the length of its activity list.
            EXPECT_EQ(cell.value()["count"], cell.value()["activities"].size());
            in_cells += cell.value()["count"].get<std::size_t>();
            largest = std::max(largest, cell.value()["count"].get<std::size_t>());
        }
        // For each check, its cells across all periods hold exactly its flagged entries.
        EXPECT_EQ(in_cells, check["flagged"].size()) << check["label"];
    }
    // max_count is the largest single cell over every check and period.
    EXPECT_EQ(phase["max_count"], largest);
    const auto periods = phase["periods"].get<std::vector<std::string>>();
    EXPECT_EQ(periods.size(), phase["period_labels"].size());
    EXPECT_EQ(periods.size(), phase["totals_by_period"].size());
    const auto dated_end = std::find(periods.begin(), periods.end(), std::string("No Date"));
    // "No Date" may be absent, but when present it is the final period; dated_end marks where the
    // sorted dated periods stop.
    EXPECT_TRUE(dated_end == periods.end() || dated_end + 1 == periods.end()) << "\"No Date\" sorts last";
    // Dated keys are four-digit years here, so their text order is their period order.
    EXPECT_TRUE(std::is_sorted(periods.begin(), dated_end));
}

void expect_gao_consistent(const Doc& gao, const Doc& dcma)
{
    EXPECT_EQ(gao["project_name"], dcma["project_name"]);
    EXPECT_EQ(gao["activity_count"], dcma["activity_count"]);
    ASSERT_EQ(gao["practices"].size(), 10u);
    ASSERT_EQ(gao["characteristics"].size(), 4u);
    EXPECT_EQ(gao["passed"].get<int>() + gao["failed"].get<int>() + gao["review"].get<int>() + gao["na"].get<int>(),
              10);
    // On these files at least two of the ten practices end in review rather than pass or fail.
    EXPECT_GE(gao["review"].get<int>(), 2);
    EXPECT_GE(gao["reliable_score"].get<int>(), 0);
    EXPECT_LE(gao["reliable_score"].get<int>(), 100);
    // The third characteristic carries no score.
    EXPECT_TRUE(gao["characteristics"][2]["score"].is_null());
    for (const auto& practice : gao["practices"]) {
        EXPECT_EQ(practice["flagged_count"], practice["flagged"].size()) << practice["name"];
        EXPECT_TRUE(practice["metric"].is_string());
    }
}

} // namespace

TEST(DerivedAnalysesOfRealFiles, PhaseAndGaoFollowTheAssessment)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    // Fixing "now" keeps the results of schedules without a data date independent of the day the
    // test runs.
    set_fixed_now(*parse_datetime("2024-06-03 08:00", "%Y-%m-%d %H:%M"));
    const auto files = real_xer_files();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        // A throw on one file becomes a test failure carrying its message, and the loop goes on to
        // the next file.
        try {
            WarningSink warnings;
            const ScheduleReader reader = parse_xer(path, warnings);
            const Doc dcma = DCMA14Engine(reader, warnings).run();
            const Doc sq = ScheduleQualityEngine(reader).run();
            const Doc stats = compute_statistics(reader);
            expect_phase_consistent(run_phase_analysis(dcma, sq, reader, "month"), dcma, sq, "month");
            expect_phase_consistent(run_phase_analysis(dcma, sq, reader, "quarter"), dcma, sq, "quarter");
            // Passing in the precomputed DCMA result and statistics must give the same document as
            // letting GAO compute them itself.
            const Doc gao = GAOAssessment(reader, Doc(), dcma, stats).run();
            expect_gao_consistent(gao, dcma);
            EXPECT_EQ(GAOAssessment(reader).run(), gao) << "the same result when GAO runs the engines itself";
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    set_fixed_now(std::nullopt);
}
