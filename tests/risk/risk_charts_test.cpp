/*
 * Tests for build_charts, which turns a run's finish offsets, percentile offsets and activity
 * statistics into five plot figures, each with a data array and a layout object. ChartRun holds
 * the three inputs and calls build_charts on demand. Each test adjusts only the part it checks:
 * the date and calendar, the finish offsets, the SSI and CI lists, or the activity float values.
 * The tests check how offsets become calendar dates, how the histogram is binned and coloured and
 * how the S-curve is sampled. They also check the driver and criticality charts, the float
 * histogram, and the failure when there is no data date.
 */
#include "risk/risk_charts.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "risk/workdays.h"
#include "schedule_builder.h"

namespace corvalith::risk {
namespace {

using testing::day;

// A run from Tuesday 2024-01-02 (day number 19724 counted from 1970-01-01) on a seven-day calendar, so that offset
// n is the date n days later.
struct ChartRun {
    AnalysisResult result;
    SimulationResult simulation;
    RiskStatistics statistics;

    // Offsets become finish_offsets in the order given, and n_iter is their count. P10 is always
    // 0, and P50, P80 and P90 default to 0, which is the data date itself.
    explicit ChartRun(std::vector<double> offsets, double p50 = 0, double p80 = 0, double p90 = 0)
    {
        simulation.data_date = day(2024, 1, 2);
        simulation.calendar = fallback_calendar();
        // Overwrites the fallback calendar's week so that every weekday counts and an offset maps
        // straight to calendar days; tests that need a five-day week reset the calendar after
        // construction.
        simulation.calendar.work_weekdays = {0, 1, 2, 3, 4, 5, 6};
        simulation.n_iter = static_cast<std::int64_t>(offsets.size());
        simulation.finish_offsets = std::move(offsets);
        statistics.p_offsets = Doc{{"P10", 0}, {"P50", p50}, {"P80", p80}, {"P90", p90}};
    }

    Doc charts() const { return build_charts(result, simulation, statistics); }
};

// Builds one activity record with the code used as both task_id and task_code, a fixed trade,
// duration, float and status, and the criticality and sensitivity values under test.
Doc activity(const std::string& code, const std::string& name, double ci_pct, double ssi)
{
    return Doc{{"task_id", code},        {"task_code", code},
               {"name", name},           {"trade", "CIVIL"},
               {"trade_source", "name"}, {"baseline_duration_days", 5.0},
               {"baseline_float", 2.0},  {"status", "not_started"},
               {"ci_pct", ci_pct},       {"ssi", ssi}};
}

TEST(BuildCharts, GivesTheFiveFiguresInOrder)
{
    const Doc charts = ChartRun({3, 5, 8}, 5, 8, 8).charts();
    std::vector<std::string> keys;
    for (const auto& [key, figure] : charts.items()) {
        keys.push_back(key);
        EXPECT_TRUE(figure["data"].is_array()) << key;
        EXPECT_TRUE(figure["layout"].is_object()) << key;
    }
    // This order holds only because iterating the figures returns them in the order build_charts
    // stored them.
    EXPECT_EQ(keys, (std::vector<std::string>{"histogram", "scurve", "tornado", "criticality", "float_hist"}));
}

TEST(BuildCharts, AllIterationsOnOneDayMakeOneBarAndAStepFromZeroToHundred)
{
    // With every iteration at offset 10, the single date is 2024-01-02 plus 10 days, 2024-01-12,
    // which is also P50, so the bar gets the on-or-before-P50 green.
    const Doc charts = ChartRun(std::vector<double>(1200, 10.0), 10, 10, 10).charts();
    const Doc& bars = charts["histogram"]["data"][0];
    EXPECT_EQ(bars["x"], Doc::array({"2024-01-12"}));
    EXPECT_EQ(bars["y"], Doc::array({1200}));
    EXPECT_EQ(bars["marker"]["color"], Doc::array({"#16a34a"})); // on the P50 date
    // The iteration count is printed with a thousands separator, so 1200 reads "1,200".
    EXPECT_EQ(charts["histogram"]["layout"]["title"]["text"],
              "Simulated Project Completion Distribution (N=1,200 iterations)");

    const Doc& curve = charts["scurve"]["data"][0];
    // With 1200 iterations the curve is cut down to 250 points. They all share one date, and the
    // percentage still runs from 0 at the first point to 100 at the last.
    ASSERT_EQ(curve["x"].size(), 250U);
    for (const Doc& x : curve["x"])
        EXPECT_EQ(x, "2024-01-12");
    EXPECT_EQ(curve["y"].front(), 0.0);
    EXPECT_EQ(curve["y"].back(), 100.0);
}

// Offsets 0..50 over 50 bins: the centres, 0.5, 1.5, ... days after the even day number of the data date, round half
// to even (20.5 -> 20, 21.5 -> 22, 40.5 -> 40), so bins 0-20 are on or before P50 (day 20), bins 21-40 on or
// before P80 (day 40) and the rest beyond.
TEST(BuildCharts, ColoursTheHistogramAgainstP50AndP80)
{
    std::vector<double> offsets;
    for (int i = 0; i <= 50; ++i)
        offsets.push_back(i);
    const Doc histogram = ChartRun(offsets, 20, 40, 45).charts()["histogram"];
    const Doc& bars = histogram["data"][0];
    ASSERT_EQ(bars["x"].size(), 50U);
    EXPECT_EQ(bars["x"][0], "2024-01-02");
    EXPECT_EQ(bars["x"][1], "2024-01-04"); // 1.5 -> 2
    EXPECT_EQ(bars["y"][0], 1);
    // The first bin holds only offset 0, and the last holds both 49 and 50, which makes 51 offsets
    // over 50 bins.
    EXPECT_EQ(bars["y"][49], 2); // the last bin holds its upper edge
    std::map<std::string, int> colors;
    for (const Doc& color : bars["marker"]["color"])
        ++colors[color.get<std::string>()];
    // 21 + 20 + 9 = 50: green for bins 0-20, yellow for 21-40 and red for 41-49.
    EXPECT_EQ(colors, (std::map<std::string, int>{{"#16a34a", 21}, {"#eab308", 20}, {"#dc2626", 9}}));

    const Doc& layout = histogram["layout"];
    ASSERT_EQ(layout["shapes"].size(), 3U);
    // Shapes run P50, P80, P90: offset 20 is 2024-01-22, 40 is 2024-02-11 and 45 is 2024-02-16.
    EXPECT_EQ(layout["shapes"][0]["x0"], "2024-01-22");
    EXPECT_EQ(layout["shapes"][0]["line"], (Doc{{"color", "#16a34a"}, {"width", 2}, {"dash", "dash"}}));
    EXPECT_EQ(layout["shapes"][2]["x0"], "2024-02-16");
    EXPECT_EQ(layout["annotations"][0]["text"], "P50: Jan 22");
    EXPECT_EQ(layout["annotations"][1]["text"], "P80: Feb 11");
    EXPECT_EQ(layout["annotations"][2]["text"], "P90: Feb 16");
    // The common layout under the chart's own values.
    EXPECT_EQ(layout["height"], 440);
    EXPECT_EQ(layout["title"]["font"]["size"], 18);
    EXPECT_EQ(layout["xaxis"]["gridcolor"], "#e2e8f0");
}

// Dates come from working days on the run's calendar: on a five-day week, offset 5 from Monday is next Monday.
TEST(BuildCharts, CountsWorkingDaysOfTheCalendarAndMarksTheBaseline)
{
    std::vector<double> offsets;
    for (int i = 0; i < 1000; ++i)
        offsets.push_back(i % 10);
    ChartRun run(offsets, 5, 8, 9);
    run.simulation.data_date = day(2024, 1, 1);
    // Restores the five-day fallback week that the ChartRun constructor replaced. Offsets 0-9 then
    // fall on Monday 2024-01-01 through Friday 2024-01-12, with the weekend skipped.
    run.simulation.calendar = fallback_calendar();
    run.result.baseline_finish = day(2024, 1, 9);
    const Doc scurve = run.charts()["scurve"];
    const Doc& curve = scurve["data"][0];
    ASSERT_EQ(curve["x"].size(), 250U);
    EXPECT_EQ(curve["x"].front(), "2024-01-01");
    EXPECT_EQ(curve["x"].back(), "2024-01-12"); // 9 working days later
    EXPECT_EQ(curve["y"].back(), 100.0);
    EXPECT_DOUBLE_EQ(curve["y"][1].get<double>(), 4.0 / 999.0 * 100.0); // index 999/249 = 4.01, cut to 4

    const Doc& layout = scurve["layout"];
    // The first three shapes are the dotted P50, P80 and P90 lines. P50's offset 5 lands on Monday
    // 2024-01-08.
    EXPECT_EQ(layout["shapes"][0]["x0"], "2024-01-08");
    EXPECT_EQ(layout["shapes"][0]["line"]["dash"], "dot");
    ASSERT_EQ(layout["shapes"].size(), 4U);
    // The baseline finish adds a fourth, solid blue line at its own date, with no conversion from
    // an offset.
    EXPECT_EQ(layout["shapes"][3]["x0"], "2024-01-09");
    EXPECT_EQ(layout["shapes"][3]["line"], (Doc{{"color", "#2563eb"}, {"width", 2}}));
    EXPECT_EQ(layout["annotations"][3]["text"], "Baseline: Jan 09");
    EXPECT_EQ(layout["yaxis"]["range"], Doc::array({0, 100}));
}

// From a Saturday data date on a five-day week: offset 0 is that Saturday, halves round to even, negative offsets
// count back, and far offsets land where a walk from the data date does.
TEST(BuildCharts, TurnsOffsetsIntoDatesOnTheRunsCalendar)
{
    // With only six iterations, the curve keeps each offset once, sorted ascending, instead of
    // sampling 250 points.
    ChartRun run({9, -3, 4.5, 0, 2.5, 700}, 0, 0, 0);
    run.simulation.data_date = day(2024, 1, 6);
    run.simulation.calendar = fallback_calendar();
    const Doc scurve = run.charts()["scurve"];
    const std::string far = add_workdays(day(2024, 1, 6), 700, run.simulation.calendar).date().iso();
    // From Saturday 2024-01-06: -3 counts back Friday, Thursday, Wednesday to 01-03; 2.5 becomes
    // 2, giving Tuesday 01-09; 4.5 becomes 4, giving Thursday 01-11; and 9 lands on Thursday
    // 01-18.
    EXPECT_EQ(scurve["data"][0]["x"],
              Doc::array({"2024-01-03", "2024-01-06", "2024-01-09", "2024-01-11", "2024-01-18", far}));
    // P50 is 0, so its line sits on the data date even though that day is a Saturday.
    EXPECT_EQ(scurve["layout"]["shapes"][0]["x0"], "2024-01-06");
}

// G = whole part of 190 x (1 - SSI / largest) + 20: 0.9 gives 20, 0.3 gives 146 (146.67 cut), 0.6 gives 83.
TEST(BuildCharts, DrawsTheDriversLargestOnTopRedderTheLarger)
{
    ChartRun run({1, 2});
    const std::string long_name = "Façade anchors — level 12 northeast elevation";
    // A4 and the fifteen B entries have SSI 0, so they get no bar; only three bars remain.
    run.statistics.top_by_ssi = Doc::array({activity("A1", long_name, 10, 0.9), activity("A2", "Pour", 10, 0.6),
                                            activity("A3", "Cure", 10, 0.3), activity("A4", "Idle", 10, 0.0)});
    for (int i = 0; i < 15; ++i)
        run.statistics.top_by_ssi.push_back(activity("B" + std::to_string(i), "Tail", 10, 0.0));
    const Doc tornado = run.charts()["tornado"];
    const Doc& bars = tornado["data"][0];
    EXPECT_EQ(bars["orientation"], "h");
    // Bars are listed smallest first, so the largest driver is the last bar and is drawn at the
    // top.
    EXPECT_EQ(bars["x"], Doc::array({0.3, 0.6, 0.9}));
    // The label is the code, a space, and the name cut to its first 32 characters. The ç and the
    // dash each count as one character.
    EXPECT_EQ(bars["y"][2], "A1 Façade anchors — level 12 northe"); // 32 characters, not bytes
    EXPECT_EQ(bars["marker"]["color"], Doc::array({"rgb(220,146,30)", "rgb(220,83,30)", "rgb(220,20,30)"}));
    const Doc& layout = tornado["layout"];
    EXPECT_EQ(layout["margin"], (Doc{{"l", 300}, {"r", 40}, {"t", 60}, {"b", 60}}));
    EXPECT_EQ(layout["height"], 560);
}

TEST(BuildCharts, KeepsTheFifteenLargestDrivers)
{
    ChartRun run({1, 2});
    for (int i = 0; i < 20; ++i)
        run.statistics.top_by_ssi.push_back(activity("A" + std::to_string(i), "Task", 10, 1.0 - i * 0.01));
    const Doc bars = run.charts()["tornado"]["data"][0];
    ASSERT_EQ(bars["y"].size(), 15U);
    // Smallest first: A14 opens the list and A0, the largest, closes it.
    EXPECT_EQ(bars["y"].front(), "A14 Task");
    EXPECT_EQ(bars["y"].back(), "A0 Task");
}

TEST(BuildCharts, WithoutPositiveSensitivityTheTornadoHasNoBarsAndStillSpansZeroToOne)
{
    ChartRun run({1, 2});
    // Zero and negative SSI values are dropped as well, leaving no bars.
    run.statistics.top_by_ssi = Doc::array({activity("A1", "Pour", 10, 0.0), activity("A2", "Cure", 10, -0.2)});
    const Doc tornado = run.charts()["tornado"];
    EXPECT_TRUE(tornado["data"][0]["x"].empty());
    EXPECT_TRUE(tornado["data"][0]["y"].empty());
    // The axis still gets a fixed 0 to 1 range even with nothing to draw.
    EXPECT_EQ(tornado["layout"]["xaxis"]["range"], Doc::array({0, 1}));
}

TEST(BuildCharts, FillsTheCriticalityColumnByItsValue)
{
    const struct {
        double ci;
        const char* color;
    } cases[] = {{100.0, "#dc2626"}, {75.1, "#dc2626"}, {75.0, "#f97316"}, {50.1, "#f97316"},
                 {50.0, "#eab308"},  {25.1, "#eab308"}, {25.0, "#16a34a"}, {0.0, "#16a34a"}};
    ChartRun run({1, 2});
    for (const auto& c : cases)
        run.statistics.top_by_ci.push_back(activity("A", "Task", c.ci, 0.1));
    const Doc table = run.charts()["criticality"];
    const Doc& fills = table["data"][0]["cells"]["fill"]["color"];
    // Six table columns: column 4 holds CI and is coloured by value, and the other columns shown
    // here stay white.
    ASSERT_EQ(fills.size(), 6U);
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(cases[row].ci);
        EXPECT_EQ(fills[4][row], cases[row].color);
        EXPECT_EQ(fills[3][row], "white");
    }
    // The cell keeps the CI value as given, 75.1, without rounding.
    EXPECT_EQ(table["data"][0]["cells"]["values"][4][1], 75.1);
    EXPECT_FALSE(table["layout"].contains("plot_bgcolor")); // its own layout, not the common one
    EXPECT_EQ(table["layout"]["height"], 640);
}

TEST(BuildCharts, ListsAtMostTwentyCriticalActivitiesAndSkipsMissingFloat)
{
    ChartRun run({1, 2});
    for (int i = 0; i < 25; ++i)
        run.statistics.top_by_ci.push_back(activity("A" + std::to_string(i), "Task", 50, 0.1));
    // Only activity_stats feeds the float histogram, and the two records here get their float
    // values replaced below.
    run.result.activity_stats = Doc::array({activity("A", "Task", 0, 0), activity("B", "Task", 0, 0)});
    run.result.activity_stats[0]["baseline_float"] = -1.5;
    run.result.activity_stats[1]["baseline_float"] = nullptr;
    const Doc charts = run.charts();
    EXPECT_EQ(charts["criticality"]["data"][0]["cells"]["values"][0].size(), 20U);
    // The null float is skipped, and the negative float -1.5 is kept.
    EXPECT_EQ(charts["float_hist"]["data"][0]["x"], Doc::array({-1.5}));
    EXPECT_EQ(charts["float_hist"]["data"][0]["nbinsx"], 40);
}

TEST(BuildCharts, FailsWithoutADataDate)
{
    ChartRun run({1, 2});
    run.simulation.data_date.reset();
    // Dates cannot be computed without a data date, so build_charts throws instead of returning
    // charts.
    EXPECT_THROW(run.charts(), std::invalid_argument);
}

} // namespace
} // namespace corvalith::risk
