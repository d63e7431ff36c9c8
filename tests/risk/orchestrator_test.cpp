/*
 * Drives the whole analysis through analyze, on a small hand-built schedule and, when fixtures are
 * present, on real exports, and checks what a caller sees from outside. The tests pin the progress
 * stages and fractions the callback receives, and cancellation through the token in
 * SimulationOptions. They also pin how AnalysisConfig fields override the schedule's header, the
 * offsets written into an optional AnalysisOffsets, and what is left without a data date. They
 * check that the result is the same across thread counts and with block reports on, and that a
 * finish past year 9999 fails. Every run goes through seeded, so a fixed seed makes results
 * repeatable and comparable.
 */
#include "risk/orchestrator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>

#include "../real_fixtures.h"
#include "common/errors.h"
#include "risk/parsing.h"
#include "schedule_builder.h"

namespace corvalith::risk {
namespace {

using testing::ScheduleBuilder;

//   A(10) ──► B(4) ──► C(6)        D(3) runs beside them
Schedule small_project()
{
    // A, B and C form a chain of 10 + 4 + 6 = 20 working days, and D's 3 days have no links, so
    // the chain sets the deterministic finish; the scheduled finish of 2024-01-26 is what the
    // baseline falls back to without a data date.
    Schedule schedule = ScheduleBuilder()
                            .data_date(2024, 1, 1)
                            .scheduled_finish(2024, 1, 26)
                            .activity("A", 10)
                            .activity("B", 4)
                            .activity("C", 6)
                            .activity("D", 3)
                            .link("A", "B")
                            .link("B", "C")
                            .build();
    // These names feed trade detection, which marks the first activity CIVIL, and the project name
    // is what parse_summary keeps even when the config overrides it.
    schedule.project.name = "Plant";
    schedule.activities[0].name = "Excavate pad";
    schedule.activities[1].name = "Pour foundation";
    schedule.activities[2].name = "Set pump skid";
    schedule.activities[3].name = "Install cable tray";
    return schedule;
}

// Fixing the seed at 42 makes two runs with the same iteration count give the same result, which
// the comparison tests rely on.
AnalysisConfig seeded(std::int64_t iterations)
{
    AnalysisConfig config;
    config.iterations = iterations;
    config.random_seed = 42;
    return config;
}

TEST(Analyze, ReportsEveryStageInOrder)
{
    Schedule schedule = small_project();
    std::vector<std::pair<std::string, double>> stages;
    analyze(schedule, seeded(10000),
            [&](const std::string& stage, double fraction) { stages.emplace_back(stage, fraction); });
    // The simulation stage is reported twice at 0.45 and the analysis stage three times, at 0.78,
    // 0.8 and 0.82; the iteration count is written with a thousands separator, so 10000 shows as
    // 10,000.
    const std::vector<std::pair<std::string, double>> expected{
        {"Detecting trades...", 0.15},           {"Generating risk estimates...", 0.3},
        {"Running 10,000 simulations...", 0.45}, {"Running 10,000 simulations...", 0.45},
        {"Analyzing results...", 0.78},          {"Analyzing results...", 0.8},
        {"Analyzing results...", 0.82},          {"Done", 1.0}};
    EXPECT_EQ(stages, expected);
}

// With block reports the passes advance in steps from 0.45 to 0.78, never backwards, and the result is the same
// as without them (the reports come from whichever thread finished a block).
TEST(Analyze, ReportsThePassesBlockByBlock)
{
    Schedule schedule = small_project();
    SimulationOptions options;
    // Block reports add one progress call per finished block between 0.45 and 0.78; with three
    // threads they come from whichever worker finished, so only their order and last value are
    // checked.
    options.block_progress = true;
    options.threads = 3;
    std::vector<double> passes;
    const AnalysisResult with = analyze(
        schedule, seeded(5000),
        [&](const std::string& stage, double fraction) {
            if (stage == "Running 5,000 simulations...")
                passes.push_back(fraction);
        },
        options);
    // 5000 iterations give at least ten block reports here, and is_sorted proves the fraction
    // never went back across threads.
    ASSERT_GE(passes.size(), 10U);
    EXPECT_TRUE(std::is_sorted(passes.begin(), passes.end()));
    EXPECT_DOUBLE_EQ(passes.back(), 0.78);
    Schedule again = small_project();
    // A fresh schedule is needed because analyze writes trades into the schedule it is given; the
    // default run, without block reports, must give the same document.
    EXPECT_EQ(analyze(again, seeded(5000)).to_dict(), with.to_dict());
}

// A cancelled token stops the run with Cancelled: between stages, and between tiles once a block is done.
TEST(Analyze, StopsWhenCancelled)
{
    // The first case cancels between stages, before the simulation starts; the second cancels once
    // a block report passes 0.46, which needs block_progress so that the stop comes between tiles
    // inside the simulation.
    const std::vector<std::pair<std::string, double>> cancel_at{{"Generating risk estimates...", 0.3},
                                                                {"Running 20,000 simulations...", 0.46}};
    for (const auto& [at, from] : cancel_at) {
        Schedule schedule = small_project();
        SimulationOptions options;
        options.cancel = CancelToken::make();
        options.block_progress = true;
        bool analysed = false;
        const auto progress = [&](const std::string& stage, double fraction) {
            if (stage == at && fraction >= from)
                options.cancel.cancel();
            // Records whether the analysis stage was ever reported; a cancel at either point must
            // throw before it is.
            analysed = analysed || stage == "Analyzing results...";
        };
        EXPECT_THROW(analyze(schedule, seeded(20000), progress, options), Cancelled) << at;
        EXPECT_FALSE(analysed) << at;
    }
}

TEST(Analyze, FillsTheResultFromTheStages)
{
    Schedule schedule = small_project();
    AnalysisConfig config = seeded(2000);
    config.project_name = "Plant 2";
    config.client = ""; // empty: the schedule's (empty) client stays
    config.prepared_by = "R. Planner";
    config.report_date = "2024-02-05";
    AnalysisOffsets offsets;
    // Empty progress and options use the defaults, and the offsets pointer asks analyze to also
    // fill in the day offsets behind the dates.
    const AnalysisResult result = analyze(schedule, config, {}, {}, &offsets);

    EXPECT_EQ(result.project.name, "Plant 2");
    EXPECT_EQ(result.project.prepared_by, "R. Planner");
    ASSERT_TRUE(result.project.report_date);
    EXPECT_EQ(result.project.report_date->iso(), "2024-02-05T00:00:00");
    // The config name replaces the result's project name, while parse_summary still reports the
    // name parsed from the schedule.
    EXPECT_EQ(result.parse_summary["project_name"], "Plant");
    EXPECT_EQ(schedule.activities[0].trade, "CIVIL"); // trades set in place
    // The deterministic finish: 20 working days from Monday 2024-01-01 is Monday 2024-01-29.
    ASSERT_TRUE(result.baseline_finish);
    EXPECT_EQ(result.baseline_finish->iso(), "2024-01-29T00:00:00");
    // The baseline offset is the 20 working days of the A to B to C chain, counted from the data
    // date.
    EXPECT_DOUBLE_EQ(offsets.baseline_finish_offset, 20.0);
    // Ten percentile keys appear in both the offsets and p_dates, and a higher percentile is never
    // earlier than a lower one.
    EXPECT_EQ(offsets.p_offsets.size(), 10U);
    EXPECT_GE(offsets.p_offsets["P95"].get<double>(), offsets.p_offsets["P10"].get<double>());
    EXPECT_EQ(result.p_dates.size(), 10U);
    EXPECT_TRUE(result.mean_finish);
    EXPECT_FALSE(result.risk_rating.empty());
    EXPECT_EQ(result.activity_stats.size(), 4U);
    ASSERT_EQ(result.charts.size(), 5U); // histogram ... float_hist, from this run's finish dates
    std::int64_t binned = 0;
    // The histogram's bin counts add up to the 2000 iterations, so no simulated finish is left out
    // of the bins.
    for (const Doc& count : result.charts["histogram"]["data"][0]["y"])
        binned += count.get<std::int64_t>();
    EXPECT_EQ(binned, 2000);
    EXPECT_TRUE(result.narrative_markdown.empty());

    // The raw sample holds 1000 of the 2000 finishes, each a bare YYYY-MM-DD day with no time
    // part, and the first lies after the data date.
    ASSERT_EQ(result.raw_finish_sample.size(), 1000U);
    const std::regex day(R"(\d{4}-\d{2}-\d{2})");
    for (const auto& date : result.raw_finish_sample)
        ASSERT_TRUE(std::regex_match(date, day)) << date;
    EXPECT_GT(result.raw_finish_sample.front(), "2024-01-01");

    const Doc doc = result.to_dict();
    // In the dumped config the key field is null, and each activity stat carries its trade and a
    // non-null pessimistic value.
    EXPECT_TRUE(doc["config"]["anthropic_api_key"].is_null());
    EXPECT_EQ(doc["activity_stats"][0]["trade"], "CIVIL");
    EXPECT_NE(doc["activity_stats"][0]["pessimistic"], nullptr);
}

TEST(Analyze, IgnoresAReportDateThatIsNotADate)
{
    Schedule schedule = small_project();
    schedule.project.report_date = testing::day(2023, 12, 1);
    AnalysisConfig config = seeded(10);
    config.report_date = "next Tuesday";
    // A report date that does not parse is ignored and the schedule's own report date is kept.
    EXPECT_EQ(analyze(schedule, config).project.report_date->iso(), "2023-12-01T00:00:00");
}

TEST(Analyze, WithoutDatesThereAreNoDatesButStillARating)
{
    Schedule schedule = small_project();
    // Without a data date every percentile date is null and no charts or sample are made, yet the
    // rating is still computed and the baseline falls back to the builder's scheduled finish.
    schedule.project.data_date.reset();
    const AnalysisResult result = analyze(schedule, seeded(300));
    for (const auto& [key, value] : result.p_dates.items())
        EXPECT_TRUE(value.is_null()) << key;
    EXPECT_FALSE(result.mean_finish);
    EXPECT_EQ(result.risk_exposure_days, 0);
    EXPECT_TRUE(result.raw_finish_sample.empty());
    EXPECT_TRUE(result.charts.empty());
    EXPECT_FALSE(result.risk_rating.empty());
    ASSERT_TRUE(result.baseline_finish); // the scheduled finish stays
    EXPECT_EQ(result.baseline_finish->iso(), "2024-01-26T00:00:00");
}

TEST(Analyze, OneSeedGivesTheSameDocumentOnOneThreadAndOnTwo)
{
    // 3001 iterations do not split evenly over two threads; with one risk on B, the serialised
    // documents must still match exactly.
    AnalysisConfig config = seeded(3001);
    Risk risk;
    risk.id = "R1";
    risk.probability = 0.4;
    risk.impact_min_days = 1;
    risk.impact_likely_days = 3;
    risk.impact_max_days = 8;
    risk.activity_ids = {"B"};
    config.risks = {risk};
    SimulationOptions one;
    one.threads = 1;
    SimulationOptions two;
    two.threads = 2;
    Schedule first = small_project();
    Schedule second = small_project();
    EXPECT_EQ(dump_json(analyze(first, config, {}, one).to_dict()),
              dump_json(analyze(second, config, {}, two).to_dict()));
}

// Every real export runs a full analysis of 10,000 iterations.
TEST(Analyze, EveryRealScheduleRunsTenThousandIterations)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const std::filesystem::path folder = real_fixtures_dir();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".xer" && extension != ".xml" && extension != ".pmxml")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        Schedule schedule = parse_schedule(entry.path());
        // A file without activities cannot be analysed and must fail with UserError rather than
        // give a result.
        if (schedule.activities.empty()) {
            EXPECT_THROW(analyze(schedule, seeded(10000)), UserError);
            continue;
        }
        // Stats are keyed by activity, so their count is compared with the map's size, not with
        // the length of the activity vector.
        const std::size_t keys = schedule.activity_map().size();
        const AnalysisResult result = analyze(schedule, seeded(10000));
        EXPECT_EQ(result.activity_stats.size(), keys);
        EXPECT_FALSE(result.risk_rating.empty());
        EXPECT_TRUE(std::isfinite(result.std_finish_days));
        // Percentile dates and the sample exist only when the schedule has a data date or a
        // planned start to count from.
        if (schedule.project.data_date || schedule.project.plan_start_date) {
            EXPECT_FALSE(result.p_dates["P50"].is_null());
            EXPECT_EQ(result.raw_finish_sample.size(), 1000U);
        }
        for (const auto& record : result.activity_stats) {
            // For every activity ci_pct is a percentage from 0 to 100 and ssi is at most 1 in
            // magnitude.
            ASSERT_GE(record["ci_pct"].get<double>(), 0.0);
            ASSERT_LE(record["ci_pct"].get<double>(), 100.0);
            ASSERT_LE(std::fabs(record["ssi"].get<double>()), 1.0);
        }
        EXPECT_NO_THROW(dump_json(result.to_dict()));
    }
    EXPECT_GE(files, 10);
}

// A finish that no four-digit year can name fails the run with a message instead of printing a five-digit year.
TEST(Analyze, AFinishBeyondTheYear9999FailsInsteadOfPrintingIt)
{
    // 400 working days from 9999-06-01 run past the end of year 9999, so turning the finish offset
    // into a date fails.
    Schedule schedule = ScheduleBuilder().data_date(9999, 6, 1).activity("A", 400).build();
    try {
        analyze(schedule, seeded(20));
        FAIL() << "expected a failure";
    } catch (const UserError& e) {
        // rfind from position 0 checks that the message starts with this prefix.
        EXPECT_EQ(std::string(e.what()).rfind("The simulated finish has no date: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("fall outside the years 1 to 9999"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace corvalith::risk
