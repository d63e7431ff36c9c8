/*
 * Tests the portfolio roll-up. analyze_for_portfolio turns one XER file into a summary row with
 * scores, BEI, CPLI, finish and staleness. build_portfolio runs it over a list of paths, reports
 * progress after each, sorts the rows worst first, collects failing files and adds aggregates.
 * portfolio_aggregates and portfolio_date are also tested alone. The fixture pins today to
 * 2025-07-31 and gives each test its own temporary folder, so day counts are fixed and tests do
 * not share files.
 */
#include "engine/portfolio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/dates.h"
#include "xer_builder.h"

using namespace corvalith;
using namespace corvalith::engine;
using namespace corvalith::testing_xer;
namespace fs = std::filesystem;

namespace {

// Today, for every test here: 2025-07-31.
class Portfolio : public ::testing::Test
{
protected:
    // The folder name joins the process id and the test name so concurrent runs and other tests do
    // not share files; any leftover copy is removed before the folder is created.
    void SetUp() override
    {
        set_fixed_now(parse_datetime("2025-07-31 10:00", "%Y-%m-%d %H:%M"));
        _folder = fs::temp_directory_path() / ("corvalith-portfolio-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_folder);
        fs::create_directories(_folder);
    }
    // Unpins the clock so later tests see the real time again, then deletes every file the test
    // wrote.
    void TearDown() override
    {
        set_fixed_now(std::nullopt);
        fs::remove_all(_folder);
    }

    // Writes the text in binary, with no newline conversion. The temporary stream closes at the
    // end of its statement, so the file is complete before the path is used.
    fs::path write(const std::string& name, const std::string& text) const
    {
        const fs::path path = _folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path _folder;
};

// Two linked tasks, both on the critical path, the first complete on time, the second due before the data date but
// not started: BEI 1/2, CPLI 1.0.
XerBuilder progressed(const std::string& name, const std::string& data_date)
{
    XerBuilder xer;
    // Worked numbers: task 1 finished and task 2's target end of 2025-06-20 passed without a
    // start, so one of the two tasks due is done, giving BEI 0.5. Task 2's early end of 2025-07-10
    // against the planned finish of 2025-06-30 gives 10 days of variance.
    xer.project({.proj_short_name = name, .last_recalc_date = data_date, .scd_end_date = "2025-06-30 17:00"})
        .task({.task_id = "1",
               .status_code = "TK_Complete",
               .total_float_hr_cnt = "0",
               .early_start_date = "2025-06-02 08:00",
               .early_end_date = "2025-06-13 17:00",
               .target_end_date = "2025-06-13 17:00"})
        .task({.task_id = "2",
               .total_float_hr_cnt = "0",
               .early_start_date = "2025-07-02 08:00",
               .early_end_date = "2025-07-10 17:00",
               .target_end_date = "2025-06-20 17:00"})
        .link("1", "2");
    return xer;
}

// The row is compared through parse and dump, so key order must match as well as values. A data
// date of 2025-07-01 against 2025-07-31 is 30 days and not stale.
TEST_F(Portfolio, RowOfAProgressedScheduleInItsKeyOrder)
{
    const fs::path path = write("north-wing.xer", progressed("", "2025-07-01 08:00").text());
    WarningSink warnings;
    const Doc row = analyze_for_portfolio(path, Doc(), warnings);
    // A blank project name falls back to the file name without its extension.
    EXPECT_EQ(row.dump(), Doc::parse(R"({"path": ")" + path.string() + R"(", "file": "north-wing.xer",
        "name": "north-wing", "data_date": "2025-07-01", "days_since_update": 30, "stale": false,
        "dcma_score": 64.3, "sq_score": 66.7, "bei": 0.5, "cpli": 1.0, "finish": "2025-07-10",
        "finish_variance_days": 10, "pct_complete": 50.0, "activity_count": 2, "relationship_count": 1,
        "total_cost": 0.0, "near_critical_count": 0, "dcma_passed": 9, "dcma_failed": 5, "error": null})")
                              .dump());
}

TEST_F(Portfolio, DatesIndicesAndFinishOfOneRow)
{
    // Doc fields let a case expect null where an index or variance is N/A.
    struct Case {
        const char* label;
        XerBuilder xer;
        Doc days_since_update, stale, bei, cpli, finish, finish_variance_days;
    };
    // No critical activity and nothing planned complete: CPLI and BEI are N/A.
    XerBuilder unscheduled;
    unscheduled.project({.last_recalc_date = "2025-07-01 08:00", .scd_end_date = "2025-06-30 17:00"})
        .task({.task_id = "1", .total_float_hr_cnt = "40"});
    XerBuilder early;
    early.project({.last_recalc_date = "2025-06-30 08:00", .scd_end_date = "2025-06-30 17:00"})
        .task({.task_id = "1",
               .total_float_hr_cnt = "40",
               .early_start_date = "2025-06-16 08:00",
               .early_end_date = "2025-06-25 17:00"});
    XerBuilder undated;
    undated.project({.last_recalc_date = "", .scd_end_date = ""}).task({.task_id = "1"});
    // Staleness starts at 31 days: 2025-06-30 is 31 days before today, 2025-07-01 is 30. With no
    // early dates, the finish falls back to the planned 2025-06-30 with no variance. Finishing
    // 2025-06-25 against 2025-06-30 gives -5.
    const Case cases[] = {
        {"30 days old", progressed("P", "2025-07-01 08:00"), 30, false, 0.5, 1.0, "2025-07-10", 10},
        {"31 days old", progressed("P", "2025-06-30 08:00"), 31, true, 0.5, 1.0, "2025-07-10", 10},
        {"no early dates", unscheduled, 30, false, Doc(), Doc(), "2025-06-30", Doc()},
        {"ahead of plan", early, 31, true, Doc(), Doc(), "2025-06-25", -5},
        // Without a data date the assessment measures against today; without any finish the row shows a dash.
        {"no dates at all", undated, 0, false, Doc(), Doc(), "\u2014", Doc()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WarningSink warnings;
        // Each case overwrites the same case.xer in this test's folder.
        const Doc row = analyze_for_portfolio(write("case.xer", c.xer.text()), Doc(), warnings);
        EXPECT_EQ(row["days_since_update"], c.days_since_update);
        EXPECT_EQ(row["stale"], c.stale);
        EXPECT_EQ(row["bei"], c.bei);
        EXPECT_EQ(row["cpli"], c.cpli);
        EXPECT_EQ(row["finish"], c.finish);
        EXPECT_EQ(row["finish_variance_days"], c.finish_variance_days);
    }
}

TEST_F(Portfolio, SettingsGroupsReachTheEngines)
{
    const fs::path path = write("p.xer", progressed("P", "2025-07-01 08:00").text());
    // Weight only check 14 (BEI 0.5, failing) and set its bar at 0.5 so that it passes: a score of 100.
    const Doc settings = Doc::parse(R"({"dcma": {"bei_min": 0.5},
        "dcma_weights": {"1": 0, "2": 0, "3": 0, "4": 0, "5": 0, "6": 0, "7": 0, "8": 0, "9": 0, "10": 0,
                         "11": 0, "12": 0, "13": 0, "14": 1},
        "sq": {"logic_density_min": 0}})");
    WarningSink warnings;
    const Doc row = analyze_for_portfolio(path, settings, warnings);
    EXPECT_EQ(row["dcma_score"], 100.0);
    // The same file read with default settings must score lower on SQ than with the lowered sq
    // threshold, so the sq group reached the engine.
    EXPECT_GT(row["sq_score"].get<double>(), analyze_for_portfolio(path, Doc(), warnings)["sq_score"].get<double>());
}

// With no paths, counts and averages are zero, the worst fields are null, and the progress
// callback is not called.
TEST_F(Portfolio, EmptyListGivesZeroAggregates)
{
    int calls = 0;
    WarningSink warnings;
    const Doc result = build_portfolio({}, Doc(), warnings, [&](int, int, const std::string&) { ++calls; });
    EXPECT_EQ(result.dump(), R"({"projects":[],"aggregates":{"count":0,"avg_dcma":0.0,"avg_sq":0.0,)"
                             R"("total_activities":0,"total_cost":0.0,"stale_count":0,"at_risk_count":0,)"
                             R"("worst_name":null,"worst_dcma":null},"errors":[]})");
    EXPECT_EQ(calls, 0);
}

TEST_F(Portfolio, BadFilesAreRecordedAndTheRunGoesOn)
{
    // BRAVO lacks all logic and is held by mandatory dates into negative float, so it scores below ALPHA and its
    // copy CHARLIE, which keep their input order.
    XerBuilder weak;
    weak.project({.proj_short_name = "BRAVO", .last_recalc_date = "2025-07-01 08:00"})
        .tasks(1, 4, {.cstr_type = "CS_MANDFIN", .total_float_hr_cnt = "-8"});
    // Input order: a good file, a file that is not an XER, a weak schedule, a path that was never
    // written, and a copy of the first.
    const std::vector<fs::path> paths = {
        write("alpha.xer", progressed("ALPHA", "2025-07-01 08:00").text()),
        write("broken.xer", "this is not a schedule\n"),
        write("bravo.xer", weak.text()),
        _folder / "missing.xer",
        write("charlie.xer", progressed("CHARLIE", "2025-07-01 08:00").text()),
    };
    std::vector<std::tuple<int, int, std::string>> calls;
    WarningSink warnings;
    const Doc result = build_portfolio(paths, Doc(), warnings, [&](int done, int total, const std::string& name) {
        calls.emplace_back(done, total, name);
    });

    // Progress is reported after every path, good or bad: the project name for rows, the file name
    // for failures.
    const std::vector<std::tuple<int, int, std::string>> expected_calls = {
        {1, 5, "ALPHA"}, {2, 5, "broken.xer"}, {3, 5, "BRAVO"}, {4, 5, "missing.xer"}, {5, 5, "CHARLIE"}};
    EXPECT_EQ(calls, expected_calls);
    std::vector<std::string> names;
    for (const Doc& row : result["projects"])
        names.push_back(row["name"]);
    // Rows sort by DCMA score ascending; ALPHA and CHARLIE tie and keep their input order.
    EXPECT_EQ(names, (std::vector<std::string>{"BRAVO", "ALPHA", "CHARLIE"}));
    EXPECT_LT(result["projects"][0]["dcma_score"].get<double>(), result["projects"][1]["dcma_score"].get<double>());
    // Failed files add no row, so three rows come from five paths.
    EXPECT_EQ(result["aggregates"]["count"], 3);
    EXPECT_EQ(result["aggregates"]["worst_name"], "BRAVO");
    // Errors keep input order, each pairing the path with the message the user sees.
    EXPECT_EQ(
        result["errors"].dump(),
        Doc::parse(R"([{"path": ")" + paths[1].string() + R"(", "error": ")" + paths[1].string() +
                   R"x( is not an XER export (no ERMHDR header line and no TASK or PROJECT table)"}, {"path": ")x" +
                   paths[3].string() + R"(", "error": "XER file not found: )" + paths[3].string() + R"("}])")
            .dump());
}

// An exception from the callback is not recorded like a file error: it leaves build_portfolio
// after the first file, so the second is never reported.
TEST_F(Portfolio, AFailingProgressCallbackEndsTheRun)
{
    const std::vector<fs::path> paths = {write("a.xer", progressed("A", "2025-07-01 08:00").text()),
                                         write("b.xer", progressed("B", "2025-07-01 08:00").text())};
    int calls = 0;
    WarningSink warnings;
    EXPECT_THROW(build_portfolio(paths, Doc(), warnings,
                                 [&](int, int, const std::string&) {
                                     ++calls;
                                     throw std::runtime_error("window closed");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
}

// Row holding just the fields the aggregate test expects to be read.
Doc row(const std::string& name, double dcma, double sq, int activities, double cost, bool stale)
{
    return {{"name", name},       {"dcma_score", dcma}, {"sq_score", sq}, {"activity_count", activities},
            {"total_cost", cost}, {"stale", stale}};
}

TEST(PortfolioAggregates, RoundedMeansSumsAndTheWorstRow)
{
    // Rows as the roll-up hands them over: worst first.
    const Doc rows = {row("Depot", 55.0, 40.0, 10, 0.1, true), row("Bridge", 72.5, 80.0, 200, 0.2, false),
                      row("Tower", 91.0, 90.0, 3000, 1e6, true)};
    // Worked: avg_dcma (55 + 72.5 + 91) / 3 = 72.83 rounds to 72.8, avg_sq 210 / 3 = 70.0, and
    // cost 0.1 + 0.2 + 1e6 rounds to 1000000.3. Only Depot's 55 is below 60, so at_risk_count is
    // 1.
    EXPECT_EQ(portfolio_aggregates(rows).dump(),
              R"({"count":3,"avg_dcma":72.8,"avg_sq":70.0,"total_activities":3210,"total_cost":1000000.3,)"
              R"("stale_count":2,"at_risk_count":1,"worst_name":"Depot","worst_dcma":55.0})");
    // 60.0 itself is a warning, not at risk.
    EXPECT_EQ(portfolio_aggregates(Doc::array({row("Edge", 60.0, 0.0, 0, 0.0, false)}))["at_risk_count"], 0);
}

// After trimming, ISO dates with or without seconds, fractions or a T are accepted, as is
// M/D/YYYY. Impossible days, placeholders, other text, null and numbers give no date.
TEST(PortfolioDate, ReadingRules)
{
    struct Case {
        Doc value;
        const char* expected; // "" for no date
    };
    const Case cases[] = {
        {"2025-06-30", "2025-06-30"},
        {"  2025-06-30 17:45:10  ", "2025-06-30"},
        {"2025-06-30 17:45", "2025-06-30"}, // neither form fits; the first ten characters do
        {"2025-06-30T17:45:10.123456", "2025-06-30"},
        {"6/3/2025", "2025-06-03"},
        {"12/31/2024 08:00", ""}, // no form fits and the first ten are no ISO date
        {"2025-02-30", ""},
        {"\u2014", ""},
        {"N/A", ""},
        {"None", ""},
        {"", ""},
        {"soon", ""},
        {Doc(), ""},
        {20250630, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const std::optional<Date> date = portfolio_date(c.value);
        EXPECT_EQ(date ? date->iso() : "", c.expected);
    }
}

} // namespace
