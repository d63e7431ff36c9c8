// The report's drawings as the page receives them: a recording canvas keeps every shape and text in call order.
#include "reports/pdf_drawings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "../engine/xer_builder.h"
#include "common/doc.h"

// Failures print texts as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace corvalith;
using namespace corvalith::reports::pdf;
using corvalith::testing_xer::TaskFields;
using corvalith::testing_xer::XerBuilder;

namespace {

// One canvas call as recorded; the fields a kind does not use stay empty, and the anchor stays
// LEFT for every call except text.
struct Call {
    std::string kind;            // rect, line, polyline, circle, text
    std::vector<double> numbers; // rect x y w h; line x1 y1 x2 y2 width; circle cx cy r; text x y size
    QString color;               // "#rrggbb"
    std::vector<double> dash;
    std::vector<QPointF> points;
    QString text;
    Anchor anchor = Anchor::LEFT;
};

// Implements each Canvas method by appending a Call, so a test can read a drawing back in the
// order it was painted. The bold flag is dropped, so these tests cannot tell bold text from plain.
class RecordingCanvas : public Canvas
{
public:
    void rect(double x, double y, double width, double height, const QColor& fill) override
    {
        // QColor::name() gives lowercase "#rrggbb", so every expected colour in these tests is
        // written in lowercase.
        calls.push_back({"rect", {x, y, width, height}, fill.name(), {}, {}, {}, {}});
    }
    void line(double x1, double y1, double x2, double y2, double width, const QColor& color,
              const std::vector<double>& dash) override
    {
        // The width is kept as a fifth number. The dash pattern is kept too, because the tests
        // tell lines apart by it: {1, 2} for gridlines and {2, 2} for the gap marker.
        calls.push_back({"line", {x1, y1, x2, y2, width}, color.name(), dash, {}, {}, {}});
    }
    void polyline(const std::vector<QPointF>& points, double width, const QColor& color) override
    {
        // A polyline's only number is its width; its points are kept whole in `points`.
        calls.push_back({"polyline", {width}, color.name(), {}, points, {}, {}});
    }
    void circle(double cx, double cy, double radius, const QColor& fill) override
    {
        calls.push_back({"circle", {cx, cy, radius}, fill.name(), {}, {}, {}, {}});
    }
    void text(double x, double y, const QString& text, double size, const QColor& color, Anchor anchor,
              bool /*bold*/) override
    {
        // The font size is the third number; the anchor is kept so axis labels can be picked out
        // by alignment.
        calls.push_back({"text", {x, y, size}, color.name(), {}, {}, text, anchor});
    }

    // Filled in call order; nothing clears it, so each canvas records exactly one draw.
    std::vector<Call> calls;
};

// Each call paints the drawing again onto a fresh canvas, so a Drawing can be recorded any number
// of times.
std::vector<Call> record(const Drawing& drawing)
{
    RecordingCanvas canvas;
    drawing.draw(canvas);
    return canvas.calls;
}

// Keeps the calls of one kind in their original order, as copies.
std::vector<Call> of_kind(const std::vector<Call>& calls, const std::string& kind)
{
    std::vector<Call> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [&](const Call& c) { return c.kind == kind; });
    return out;
}

// The texts whose baseline is at y, left to right as drawn.
std::vector<QString> texts_at_y(const std::vector<Call>& calls, double y)
{
    // The baseline is compared within 1e-9 because positions come out of floating-point
    // arithmetic.
    std::vector<QString> out;
    for (const Call& call : of_kind(calls, "text"))
        if (std::abs(call.numbers[1] - y) < 1e-9)
            out.push_back(call.text);
    return out;
}

// Every drawing opens with its whole area in the paper-light background.
void expect_background(const std::vector<Call>& calls, double height)
{
    // ASSERT stops the helper here, so front() below is never read on an empty list.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().kind, "rect");
    // Every drawing checked with this helper is 540 pt wide; only the height varies.
    EXPECT_EQ(calls.front().numbers, (std::vector<double>{0, 0, 540, height}));
    EXPECT_EQ(calls.front().color, "#f8f9fa");
}

// The sizes must match first. After that, each argument may differ by at most 1e-9, and a failure
// names the argument's index.
void expect_near(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "argument " << i;
}

// `count` consecutive days from 2025-03-10, as the manpower and cost records list them.
Doc day_list(int count)
{
    // Date::from_ymd is dereferenced with ->, and each day adds its offset to 10 March. For
    // example, count 4 gives 10, 11, 12 and 13 March.
    Doc days = Doc::array();
    for (int day = 0; day < count; ++day)
        days.push_back(Date::from_ymd(2025, 3, 10)->plus_days(day).iso());
    return days;
}

Doc issue(const char* type, const char* start, const char* end)
{
    // The peak and label are fixed; the tests vary only the type and the inclusive start and end
    // dates.
    return Doc{{"type", type}, {"start", start}, {"end", end}, {"peak", 5}, {"label", "x"}};
}

// Manpower bars by day (from the bar's left edge): the colour, or "" where the day has no bar.
std::vector<QString> bar_colors(const std::vector<Call>& calls, int days)
{
    // Each slot starts empty, so a day whose crew draws no bar keeps "".
    std::vector<QString> out(static_cast<std::size_t>(days));
    // The bar plot is 492 pt wide from x 40. With 6 days each bar is 82 pt, so a bar at x 204 maps
    // to (204 - 40) / 82 = day 2.
    const double bar_width = 492.0 / days;
    for (const Call& call : of_kind(calls, "rect"))
        if (call.numbers[0] >= 40) {
            const auto day = static_cast<std::size_t>(std::lround((call.numbers[0] - 40) / bar_width));
            // at() throws if a rect maps past the last day, which fails the test instead of
            // writing out of range.
            out.at(day) = call.color;
        }
    return out;
}

} // namespace

// Each case pins one step of money_text: millions with two decimals, thousands with one, and plain
// dollars with thousands grouping below 1,000 dollars. 999'999 stays in thousands as "$1000.0k",
// and 999.5 stays in dollars as "$1,000".
TEST(MoneyText, MillionsThousandsAndDollars)
{
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {1'250'000, "$1.25M"}, {1'000'000, "$1.00M"}, {1'005'000, "$1.00M"}, // 1.005 is stored as 1.00499...
        {12'500, "$12.5k"},    {12'250, "$12.2k"},                           // an exact half goes to the even digit
        {999'999, "$1000.0k"}, {1000, "$1.0k"},       {950, "$950"},         {999.5, "$1,000"}, {2.5, "$2"}, {0, "$0"},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE prints the input value beside any failure inside the loop.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(money_text(c.value), c.expected);
    }
}

// With every day at zero crew, the axis still gets a peak of 1, so it is labelled in quarters of
// one and no bar is drawn.
TEST(ManpowerDrawing, IdleDaysDrawNoBarsOnAScaleOfOne)
{
    const Doc manpower = {{"days", day_list(5)}, {"manpower", {0, 0, 0.0, 0, 0}}, {"issues", Doc::array()}};
    const Drawing drawing = manpower_drawing(manpower);
    EXPECT_EQ(drawing.width, 540);
    // Unlike the empty-data drawing, which is 30 pt tall, a manpower chart with days is 187.2 pt
    // tall.
    EXPECT_EQ(drawing.height, 187.2);
    const auto calls = record(drawing);
    expect_background(calls, 187.2);

    EXPECT_EQ(of_kind(calls, "rect").size(), 1u); // the background only
    std::vector<QString> labels;
    std::vector<double> grid_heights;
    // Right-anchored texts are the y-axis labels, each ending at x 36, just left of the plot that
    // starts at x 40.
    for (const Call& call : of_kind(calls, "text"))
        if (call.anchor == Anchor::RIGHT) {
            labels.push_back(call.text);
            EXPECT_DOUBLE_EQ(call.numbers[0], 36);
        }
    // Only the gridlines use the {1, 2} dash; their first y is taken as the gridline's height.
    for (const Call& call : of_kind(calls, "line"))
        if (call.dash == std::vector<double>{1, 2})
            grid_heights.push_back(call.numbers[1]);
    // peak 1.0 in quarters, half to even: 0, 0.25, 0.5, 0.75, 1
    EXPECT_EQ(labels, (std::vector<QString>{"0", "0", "0", "1", "1"}));
    // The gridlines run from y 28 up to 187.2 - 20 = 167.2, so the plot is 139.2 pt tall, which is
    // the plot_height that later tests write as 187.2 - 48. Value 0 sits lowest, so y grows
    // upward.
    ASSERT_EQ(grid_heights.size(), 5u);
    EXPECT_DOUBLE_EQ(grid_heights.front(), 28);
    EXPECT_NEAR(grid_heights.back(), 187.2 - 20, 1e-9);
}

// A day takes the colour of its highest-ranking issue: spike and overload are red, drop is amber,
// and any other day is gray. Gap and resource_overload never colour a bar, and the order in which
// issues are listed does not matter.
TEST(ManpowerDrawing, DayColoursFollowTheHighestRankingIssue)
{
    const QString red = "#e74c3c", amber = "#f39c12", gray = "#5a6470";
    struct Case {
        const char* name;
        Doc issues;
        std::vector<QString> expected; // days 10..15 March; day 13 has no crew
    };
    const Case cases[] = {
        {"spike and overload on one day",
         {issue("spike", "2025-03-11", "2025-03-12"), issue("overload", "2025-03-12", "2025-03-13")},
         {gray, red, red, red, gray, gray}},
        {"drop listed before the spike",
         {issue("drop", "2025-03-11", "2025-03-14"), issue("spike", "2025-03-12", "2025-03-12")},
         {gray, amber, red, amber, amber, gray}},
        {"drop listed after the spike",
         {issue("spike", "2025-03-12", "2025-03-12"), issue("drop", "2025-03-11", "2025-03-14")},
         {gray, amber, red, amber, amber, gray}},
        {"gaps and a resource's overload colour nothing",
         {issue("gap", "2025-03-13", "2025-03-13"), issue("resource_overload", "2025-03-10", "2025-03-15")},
         {gray, gray, gray, "", gray, gray}},
        {"an issue reaching past the curve",
         {issue("spike", "2025-03-14", "2025-03-20")},
         {gray, gray, gray, "", red, red}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Day index 3, 13 March, has 0 crew, so it draws no bar and its expected colour is "".
        const Doc manpower = {{"days", day_list(6)}, {"manpower", {4, 6, 8, 0, 2, 3}}, {"issues", c.issues}};
        EXPECT_EQ(bar_colors(record(manpower_drawing(manpower)), 6), c.expected);
    }
}

TEST(ManpowerDrawing, BarsRiseToTheirShareOfThePeakAndGapsAreDashedBeneath)
{
    const Doc manpower = {
        {"days", day_list(4)}, {"manpower", {8, 2, 0, 0}}, {"issues", {issue("gap", "2025-03-12", "2025-03-13")}}};
    const auto calls = record(manpower_drawing(manpower));
    const auto rects = of_kind(calls, "rect");
    ASSERT_EQ(rects.size(), 3u);
    // Each of the four bars gets 492 / 4 = 123 pt, drawn 0.3 pt narrower so neighbouring bars stay
    // apart.
    const double bar_width = 492.0 / 4, plot_height = 187.2 - 48;
    expect_near(rects[1].numbers, {40, 28, bar_width - 0.3, plot_height});
    expect_near(rects[2].numbers, {40 + bar_width, 28, bar_width - 0.3, plot_height / 4});

    std::vector<Call> dashed;
    for (const Call& call : of_kind(calls, "line"))
        if (call.dash == std::vector<double>{2, 2})
            dashed.push_back(call);
    ASSERT_EQ(dashed.size(), 1u);
    // The gap covers days 2 to 3 inclusive. It is drawn at y 29, one point above the base, from x
    // 40 + 246 = 286 to the plot's right edge at 40 + 492 = 532, in amber and 1.5 pt wide.
    expect_near(dashed[0].numbers, {40 + 2 * bar_width, 29, 40 + 4 * bar_width, 29, 1.5});
    EXPECT_EQ(dashed[0].color, "#f39c12");
}

// The manpower list is shorter than the day list, and there is no "issues" key; neither fails the
// drawing.
TEST(ManpowerDrawing, ThinBarsKeepHalfAPoint)
{
    const int days = 1000; // 0.492 pt a day
    const Doc manpower = {{"days", day_list(days)}, {"manpower", Doc::array({5})}};
    const auto rects = of_kind(record(manpower_drawing(manpower)), "rect");
    ASSERT_EQ(rects.size(), 2u); // the later days read as 0 crew
    // 0.492 pt less the 0.3 pt spacing would leave 0.192 pt, so the width is held at 0.5 pt.
    EXPECT_DOUBLE_EQ(rects[1].numbers[2], 0.5);
}

TEST(CurveDrawings, DateLabelsUnderEveryTenthOfTheDays)
{
    struct Case {
        int days;
        std::size_t step;
    };
    // The label step is days / 10 in whole numbers, but never below 1: 25 gives 2, 9 and 10 give
    // 1, and 31 gives 3.
    for (const Case c : {Case{25, 2}, Case{9, 1}, Case{10, 1}, Case{31, 3}}) {
        SCOPED_TRACE(c.days);
        Doc values = Doc::array();
        for (int day = 0; day < c.days; ++day)
            values.push_back(1);
        const auto manpower = record(manpower_drawing({{"days", day_list(c.days)}, {"manpower", values}}));
        const auto cost = record(cost_drawing({{"days", day_list(c.days)}, {"daily_cost", values}}));

        std::vector<double> manpower_x, cost_x, expected_manpower_x, expected_cost_x;
        // Date labels are the only texts at baseline y 4 in both charts.
        for (const Call& call : of_kind(manpower, "text"))
            if (call.numbers[1] == 4)
                manpower_x.push_back(call.numbers[0]);
        for (const Call& call : of_kind(cost, "text"))
            if (call.numbers[1] == 4)
                cost_x.push_back(call.numbers[0]);
        for (std::size_t day = 0; day < static_cast<std::size_t>(c.days); day += c.step) {
            // EXPECT_EQ compares these doubles exactly, so the drawings must compute x as start +
            // day * (plot width / days). The manpower plot starts at x 40 and is 492 pt wide; the
            // cost plot starts at x 50 and is 430 pt wide.
            expected_manpower_x.push_back(40 + static_cast<double>(day) * (492.0 / c.days));
            expected_cost_x.push_back(50 + static_cast<double>(day) * (430.0 / c.days));
        }
        EXPECT_EQ(manpower_x, expected_manpower_x);
        EXPECT_EQ(cost_x, expected_cost_x);
        // The two charts write their first date label in different formats: the manpower chart
        // prints the full year, the cost chart two digits.
        EXPECT_EQ(texts_at_y(manpower, 4).front(), "Mar 2025");
        EXPECT_EQ(texts_at_y(cost, 4).front(), "Mar 25");
    }
}

TEST(ManpowerDrawing, ADayThatIsNoDateFailsTheDrawing)
{
    const Doc manpower = {{"days", {"2025-03-10", "tomorrow"}}, {"manpower", {1, 2}}};
    // The bad day is rejected while the Drawing is built, before anything is drawn.
    EXPECT_THROW(manpower_drawing(manpower), std::invalid_argument);
}

// Daily bars are scaled to the highest day (3,000 dollars), and the cumulative line is scaled to
// its own top (4,000 dollars). The plot's base is at y 30, and the plot is 201.6 - 48 = 153.6 pt
// tall.
TEST(CostDrawing, BarsOnTheDailyScaleAndTheSCurveOnTheCumulativeOne)
{
    const Doc cost = {{"days", day_list(4)},
                      {"daily_cost", {0, 1000, 3000, 0}},
                      {"cumulative", {0, 1000, 4000, 4000}},
                      {"total_cost", 4000}};
    const auto calls = record(cost_drawing(cost));
    expect_background(calls, 201.6);

    const double bar_width = 430.0 / 4, plot_height = 201.6 - 48;
    const auto rects = of_kind(calls, "rect");
    // Days 0 and 3 cost nothing and draw no bar; the first bar belongs to day 1, one 107.5 pt bar
    // width to the right of x 50.
    ASSERT_EQ(rects.size(), 3u); // no bars on the days without cost
    EXPECT_DOUBLE_EQ(rects[1].numbers[0], 50 + bar_width);
    // 1,000 of the 3,000-dollar peak gives a bar one third of 153.6, that is 51.2 pt tall.
    EXPECT_NEAR(rects[1].numbers[3], plot_height / 3, 1e-9);
    EXPECT_NEAR(rects[2].numbers[3], plot_height, 1e-9);

    const auto lines = of_kind(calls, "polyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].color, "#22a06b");
    ASSERT_EQ(lines[0].points.size(), 4u);
    // The curve's points sit at the bar centres: the first is at x 50 + 53.75, at y 30 because day
    // 0's cumulative cost is 0.
    EXPECT_DOUBLE_EQ(lines[0].points[0].x(), 50 + 0.5 * bar_width);
    EXPECT_DOUBLE_EQ(lines[0].points[0].y(), 30);
    // The last cumulative value, 4,000, is the top of the right axis, so the curve ends at 30 +
    // 153.6 = 183.6.
    EXPECT_NEAR(lines[0].points[3].y(), 30 + plot_height, 1e-9);

    std::vector<QString> left, right;
    for (const Call& call : of_kind(calls, "text")) {
        // Left-axis labels end at x 46 and are quarters of the daily peak (750-dollar steps);
        // right-axis labels start at x 484 and are quarters of 4,000.
        if (call.anchor == Anchor::RIGHT && call.numbers[0] == 46)
            left.push_back(call.text);
        if (call.anchor == Anchor::LEFT && call.numbers[0] == 484)
            right.push_back(call.text);
    }
    // 1500 and 2250 are 1.5k and 2.25k: both round to 2k
    EXPECT_EQ(left, (std::vector<QString>{"$0", "$750", "$2k", "$2k", "$3k"}));
    EXPECT_EQ(right, (std::vector<QString>{"$0", "$1k", "$2k", "$3k", "$4k"}));
}

// With one day the cumulative series has a single point, and no polyline is drawn for it. The
// right axis runs in quarters of 2.5 million: 1.25M prints as "$1.2M" and 1.875M as "$1.9M".
TEST(CostDrawing, RightAxisInMillionsAndNoCurveThroughOnePoint)
{
    const Doc cost = {{"days", day_list(1)}, {"daily_cost", {2'500'000}}, {"cumulative", {2'500'000}}};
    const auto calls = record(cost_drawing(cost));
    EXPECT_TRUE(of_kind(calls, "polyline").empty());
    std::vector<QString> right;
    for (const Call& call : of_kind(calls, "text"))
        if (call.numbers[0] == 484)
            right.push_back(call.text);
    EXPECT_EQ(right, (std::vector<QString>{"$0", "$625k", "$1.2M", "$1.9M", "$2.5M"}));
}

// Each case is a drawing with nothing to plot, which draws a single 10 pt gray line of text at x 0
// and no background.
TEST(AnalysisDrawings, WithoutDataALineOfText)
{
    struct Case {
        const char* name;
        Drawing drawing;
        double height, baseline;
        const char* text;
    };
    const Case cases[] = {
        {"manpower without days", manpower_drawing(Doc::object()), 30, 12,
         "No labor assignments found in this schedule."},
        {"manpower without crew", manpower_drawing({{"days", day_list(3)}, {"manpower", Doc::array()}}), 30, 12,
         "No labor assignments found in this schedule."},
        {"cost without days", cost_drawing({{"days", Doc::array()}, {"daily_cost", {1}}}), 24, 8,
         "No cost data in this schedule."},
        {"gantt without early dates", gantt_drawing(XerBuilder().tasks(1, 3, {.total_float_hr_cnt = "0"}).reader()), 24,
         8, "No date-bearing activities to plot."},
        {"gantt of an empty schedule", gantt_drawing(engine::ScheduleReader()), 24, 8,
         "No date-bearing activities to plot."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.drawing.width, 540);
        EXPECT_EQ(c.drawing.height, c.height);
        const auto calls = record(c.drawing);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, "text");
        EXPECT_EQ(calls[0].text, c.text);
        EXPECT_EQ(calls[0].numbers, (std::vector<double>{0, c.baseline, 10}));
        EXPECT_EQ(calls[0].color, "#6c757d");
    }

    // A trend needs more than one revision. With none, or with the single revision here,
    // trend_drawing returns a 10 by 10 drawing that paints nothing, not even a background.
    for (const Doc& trend : {Doc::object(), Doc{{"revisions", {{{"data_date", "2025-03-14"}, {"dcma_score", 80}}}}}}) {
        const Drawing drawing = trend_drawing(trend);
        EXPECT_EQ(drawing.width, 10);
        EXPECT_EQ(drawing.height, 10);
        EXPECT_TRUE(record(drawing).empty());
    }
}

namespace {

// Dates are given as days and get fixed times appended: 08:00 for the start and 17:00 for the
// finish. An empty float string is passed on unchanged as unknown float.
TaskFields dated_task(std::string id, std::string float_hours, std::string start, std::string finish)
{
    TaskFields task;
    task.task_id = std::move(id);
    task.total_float_hr_cnt = std::move(float_hours);
    task.early_start_date = std::move(start) + " 08:00";
    task.early_end_date = std::move(finish) + " 17:00";
    return task;
}

// Gantt rows top to bottom: (label, bar colour).
std::vector<std::pair<QString, QString>> gantt_rows(const std::vector<Call>& calls)
{
    // Row labels are the texts at x 4. Each label is paired, in order, with the next rect after
    // the background, so this relies on each row drawing exactly one bar in label order. at()
    // throws if there are fewer bars than labels.
    std::vector<std::pair<QString, QString>> rows;
    const auto rects = of_kind(calls, "rect");
    const auto texts = of_kind(calls, "text");
    std::size_t bar = 1; // after the background
    for (const Call& text : texts)
        if (text.numbers[0] == 4)
            rows.emplace_back(text.text, rects.at(bar++).color);
    return rows;
}

} // namespace

// Float of zero or less (tasks 1 and 5) is red. Up to 80 hours (10 eight-hour days) is amber, so
// 88 hours is gray, and unknown float is gray. Within each group, rows sort by early start, so
// task 5 (5 March) leads task 1 (10 March), and task 3 (27 Feb) leads task 4 (2 March).
TEST(GanttDrawing, CriticalThenNearCriticalThenTheRestEachByEarlyStart)
{
    XerBuilder xer;
    xer.task(dated_task("1", "0", "2025-03-10", "2025-03-12"))
        .task(dated_task("2", "80", "2025-03-03", "2025-03-07"))  // exactly 10 days of 8 hours: near-critical
        .task(dated_task("3", "", "2025-02-27", "2025-03-04"))    // unknown float, the earliest start of all
        .task(dated_task("4", "88", "2025-03-02", "2025-04-02"))  // 11 days
        .task(dated_task("5", "-16", "2025-03-05", "2025-03-06")) // behind
        .task({.task_id = "6", .total_float_hr_cnt = "0"});       // no dates: left out
    const auto calls = record(gantt_drawing(xer.reader()));
    expect_background(calls, 259.2);

    const QString red = "#c83a30", amber = "#d9821a", gray = "#5a6470";
    EXPECT_EQ(
        gantt_rows(calls),
        (std::vector<std::pair<QString, QString>>{
            {"A5 Task 5", red}, {"A1 Task 1", red}, {"A2 Task 2", amber}, {"A3 Task 3", gray}, {"A4 Task 4", gray}}));

    // 27 Feb to 2 Apr is 35 days on 412 pt; five rows share 207.2 pt
    const double per_day = 412.0 / 35, row_height = 207.2 / 5 - 2;
    // rects[1] is the top row, task 5.
    const auto rects = of_kind(calls, "rect");
    // Task 5 starts 5 March, 6 days after 27 Feb. The bar plot starts at x 120.
    EXPECT_NEAR(rects[1].numbers[0], 120 + 6 * per_day, 1e-9);
    // y grows upward, so the top row sits one row pitch (39.44 + 2 pt) below the plot's top at 30
    // + 207.2.
    EXPECT_NEAR(rects[1].numbers[1], 30 + 207.2 - (row_height + 2), 1e-9);
    // 5 to 6 March counts both days, so the bar is two days wide.
    EXPECT_NEAR(rects[1].numbers[2], 2 * per_day, 1e-9);
    EXPECT_NEAR(rects[1].numbers[3], row_height, 1e-9);

    // February's line would fall left of the plot
    EXPECT_EQ(texts_at_y(calls, 6), (std::vector<QString>{"Mar 25", "Apr 25"}));
    std::vector<double> month_x;
    // Month boundaries are the only vertical lines: 1 March is 2 days after 27 Feb, and 1 April is
    // 33 days after it.
    for (const Call& call : of_kind(calls, "line"))
        if (call.numbers[0] == call.numbers[2])
            month_x.push_back(call.numbers[0]);
    ASSERT_EQ(month_x.size(), 2u);
    EXPECT_NEAR(month_x[0], 120 + 2 * per_day, 1e-9);
    EXPECT_NEAR(month_x[1], 120 + 33 * per_day, 1e-9);
}

// Forty-one activities are all critical, and only 40 rows are drawn. The rows kept are the
// earliest starts, so task 1 (30 June) is the one left out.
TEST(GanttDrawing, FortyOneCriticalActivitiesLeaveOutTheLatestStart)
{
    XerBuilder xer;
    xer.task(dated_task("1", "0", "2025-06-30", "2025-07-01"));
    for (int day = 1; day <= 40; ++day)
        xer.task(dated_task(std::to_string(day + 1), "0", Date::from_ymd(2025, 4, day % 28 + 1)->iso(),
                            Date::from_ymd(2025, 5, 1)->iso()));
    const auto rows = gantt_rows(record(gantt_drawing(xer.reader())));
    ASSERT_EQ(rows.size(), 40u);
    EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const auto& row) { return row.first == "A1 Task 1"; }));
}

// A label is the code, a blank and the name cut to 18 characters, with the whole then cut to 22
// characters.
TEST(GanttDrawing, RowLabelsCutByCharacters)
{
    XerBuilder xer;
    TaskFields wall = dated_task("1", "0", "2025-03-03", "2025-03-04");
    wall.task_code = "LONGCODE-001";
    wall.task_name = "Excavate north retaining wall";
    TaskFields raft = dated_task("2", "0", "2025-03-05", "2025-03-06");
    raft.task_code = "B1";
    raft.task_name = "Bétonnage du radier général";
    xer.task(wall).task(raft);
    const auto rows = gantt_rows(record(gantt_drawing(xer.reader())));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, "LONGCODE-001 Excavate "); // code, blank and 18 of the name, cut to 22 characters
    // é counts as one character. The name keeps 18 characters, and the label is 2 + 1 + 18 = 21
    // characters, inside the 22 limit.
    EXPECT_EQ(rows[1].first, QString::fromUtf8("B1 Bétonnage du radie"));
}

// Three revisions spread evenly over x 50 to 490 (220 pt apart). DCMA and SQ scores use the 0 to
// 100 percent grid; peak crew has its own scale up to its largest value, 12.
TEST(TrendDrawing, ScoresOnThePercentGridAndCrewOnItsOwnScale)
{
    const Doc trend = {
        {"revisions",
         {{{"data_date", "2025-01-31T00:00:00"}, {"dcma_score", 100}, {"sq_score", 50}, {"peak_crew", 12}},
          {{"data_date", ""}, {"dcma_score", 0}, {"sq_score", 75}, {"peak_crew", 3}},
          {{"data_date", "2025-03-31"}, {"dcma_score", 40}}}}};
    const Drawing drawing = trend_drawing(trend);
    EXPECT_EQ(drawing.height, 187.2);
    const auto calls = record(drawing);
    expect_background(calls, 187.2);

    std::vector<double> grid_y;
    // The five dashed lines are the gridlines; their start y gives the height of each grid step
    // from bottom to top.
    for (const Call& call : of_kind(calls, "line"))
        if (!call.dash.empty())
            grid_y.push_back(call.numbers[1]);
    ASSERT_EQ(grid_y.size(), 5u);

    std::vector<std::pair<double, double>> dcma, crew;
    for (const Call& call : of_kind(calls, "circle")) {
        // DCMA points are green and crew points amber; SQ points use neither colour, so they are
        // not collected here.
        if (call.color == "#22a06b")
            dcma.emplace_back(call.numbers[0], call.numbers[1]);
        if (call.color == "#d9821a")
            crew.emplace_back(call.numbers[0], call.numbers[1]);
    }
    ASSERT_EQ(dcma.size(), 3u);
    EXPECT_DOUBLE_EQ(dcma[0].first, 50);
    EXPECT_DOUBLE_EQ(dcma[0].second, grid_y[4]); // 100 on the top gridline
    EXPECT_DOUBLE_EQ(dcma[1].first, 270);
    EXPECT_DOUBLE_EQ(dcma[1].second, grid_y[0]); // 0 on the bottom one
    EXPECT_DOUBLE_EQ(dcma[2].first, 490);
    ASSERT_EQ(crew.size(), 3u);
    EXPECT_DOUBLE_EQ(crew[0].second, grid_y[4]); // the largest peak crew tops its scale
    EXPECT_DOUBLE_EQ(crew[2].second, 36);        // a missing value counts as 0

    std::vector<QString> percent, crew_labels;
    for (const Call& call : of_kind(calls, "text")) {
        // Percent labels sit at x 46 and crew labels at x 494, so they are told apart by position
        // alone.
        if (call.numbers[0] == 46)
            percent.push_back(call.text);
        if (call.numbers[0] == 494)
            crew_labels.push_back(call.text);
    }
    EXPECT_EQ(percent, (std::vector<QString>{"0%", "25%", "50%", "75%", "100%"}));
    // The crew scale runs in quarters of its peak: 12 / 4 = 3 per step.
    EXPECT_EQ(crew_labels, (std::vector<QString>{"0", "3", "6", "9", "12"}));
    // A timestamp keeps only its date part, and a revision without a date is labelled by its
    // 1-based number, "#2".
    EXPECT_EQ(texts_at_y(calls, 24), (std::vector<QString>{"2025-01-31", "#2", "2025-03-31"}));
    // Three points per series make two segments each, added to the five gridlines.
    EXPECT_EQ(of_kind(calls, "line").size(), 5u + 3 * 2); // gridlines, then two segments per series
}
