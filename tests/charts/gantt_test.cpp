/*
 * Checks GanttLayout, which places P6 activities as rows of bars on a day grid, and paint_gantt,
 * which draws only the rows that reach into an exposed rectangle. The cases fix the geometry (a
 * 280 px label column, 4 px per day, 24 px rows with 20 px bars), the tooltips and hit tests, the
 * colour role chosen from completion and then float, the month lines, the row order, the cutting
 * of labels, and painting a viewport deep inside a 50,000-row chart at two horizontal zooms.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "charts/gantt.h"

using namespace corvalith;
using namespace corvalith::charts;

namespace {

// An empty text stands for a missing date. A text that does not parse fails the test without
// stopping it and still returns the empty value.
std::optional<DateTime> at(const char* text)
{
    if (!*text)
        return std::nullopt;
    const auto value = parse_p6_datetime(text);
    EXPECT_TRUE(value) << text;
    return value;
}

// Each activity is named "Task " followed by its code, which the tooltip expectations rely on.
GanttActivity activity(const char* code, const char* start, const char* finish,
                       std::optional<double> float_days = std::nullopt, bool completed = false)
{
    return {code, std::string("Task ") + code, at(start), at(finish), float_days, completed};
}

// Layout rows are re-sorted, so a row is found by code instead of by input position. Throwing
// stops the test when the code is absent, rather than returning a dangling reference.
const GanttRow& row_of(const GanttLayout& layout, const std::string& code)
{
    for (const GanttRow& row : layout.rows)
        if (row.activity.code == code)
            return row;
    throw std::runtime_error("no row " + code);
}

} // namespace

TEST(Gantt, BarsTooltipsAndSceneSize)
{
    const GanttLayout layout = GanttLayout::of(
        {
            activity("A100", "2024-03-15 08:00", "2024-03-20 17:00", 2.5),
            activity("M1", "2024-03-22 08:00", "2024-03-22 08:00", 0.0), // milestone
            activity("A200", "2024-03-18 08:00", "2024-03-18 17:00"),    // one working day, float unknown
            activity("A300", "2024-04-02 08:00", "2024-04-30 17:00", 30.0),
        },
        std::nullopt);
    ASSERT_FALSE(layout.missing_dates);
    EXPECT_EQ(layout.total_days, 47); // 15 March 08:00 to 30 April 17:00: 46 whole days, plus one
    // The width is the 280 px label column plus 47 days at 4 px plus 40 px. The height is 40 px,
    // plus 24 px for each of the 4 rows, plus 20 px.
    EXPECT_EQ(layout.scene_size, QSizeF(280 + 47 * 4 + 40, 40 + 4 * 24 + 20));

    struct Case {
        const char* code;
        double x, width, duration;
        const char* tooltip;
    };
    // The chart starts on 15 March, so A100 begins at x = 280 and its 5 days take 20 px. M1 is 7
    // days later, at 280 + 28; it has zero length, so it is drawn 2 px wide with a duration of
    // 0.5, yet its tooltip says 0d. A200 runs 08:00 to 17:00 on one day, so it also shows 0d, and
    // it has no float line because its float is unknown. A300 starts 18 days in and lasts 28 days.
    const Case cases[] = {
        {"A100", 280, 20, 5, "A100  Task A100\nStart: 2024-03-15\nFinish: 2024-03-20\nDuration: 5d\nTotal Float: 2.5d"},
        {"M1", 280 + 7 * 4, 2, 0.5,
         "M1  Task M1\nStart: 2024-03-22\nFinish: 2024-03-22\nDuration: 0d\nTotal Float: 0.0d"},
        {"A200", 280 + 3 * 4, 2, 0.5, "A200  Task A200\nStart: 2024-03-18\nFinish: 2024-03-18\nDuration: 0d"},
        {"A300", 280 + 18 * 4, 28 * 4, 28,
         "A300  Task A300\nStart: 2024-04-02\nFinish: 2024-04-30\nDuration: 28d\nTotal Float: 30.0d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const GanttRow& row = row_of(layout, c.code);
        ASSERT_TRUE(row.has_bar);
        EXPECT_EQ(row.bar, QRectF(c.x, 0, c.width, 20));
        EXPECT_EQ(row.duration_days, c.duration);
        // The row's index is recovered from its address in the rows vector, since row_of returns a
        // reference.
        const auto index = static_cast<std::size_t>(&row - layout.rows.data());
        EXPECT_EQ(layout.tooltip(index), c.tooltip);
        // The tooltip is found from a point on the bar, and only there.
        const QPointF inside(c.x + c.width / 2, GanttLayout::row_y(index) + 10);
        EXPECT_EQ(layout.bar_at(inside), index);
        // 11 px below the middle is 21 px into the row, past the 20 px bar.
        EXPECT_EQ(layout.bar_at(inside + QPointF(0, 11)), std::nullopt); // the gap below the bar
        EXPECT_EQ(layout.bar_at(QPointF(c.x + c.width + 1, inside.y())), std::nullopt);
    }
}

TEST(Gantt, ColoursFollowStatusThenFloat)
{
    struct Case {
        std::optional<double> float_days;
        bool completed;
        BarRole role;
        const char* fill;
        const char* outline;
    };
    // Dark palette colours.
    const Case cases[] = {
        {-3.0, false, BarRole::CRITICAL, "#e74c3c", "#b53227"},
        {0.0, false, BarRole::CRITICAL, "#e74c3c", "#b53227"},
        {10.0, false, BarRole::NEAR_CRITICAL, "#f39c12", "#c47f10"},
        {10.1, false, BarRole::NORMAL, "#5a6470", "#323942"},
        {std::nullopt, false, BarRole::UNKNOWN_FLOAT, "#6c757d", "#323942"},
        {0.0, true, BarRole::COMPLETED, "#6c757d", "#495057"},
        {std::nullopt, true, BarRole::COMPLETED, "#6c757d", "#495057"},
    };
    std::vector<GanttActivity> activities;
    for (const Case& c : cases)
        activities.push_back(activity("A", "2024-01-08 08:00", "2024-01-12 17:00", c.float_days, c.completed));
    // Giving no threshold, or a threshold of 0.0, both leave the near-critical limit at 10 days.
    for (const std::optional<double> threshold : {std::optional<double>(), std::optional<double>(0.0)}) {
        const GanttLayout layout = GanttLayout::of(activities, threshold);
        EXPECT_EQ(layout.near_critical_days, 10.0);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            const BarRole role = layout.rows[i].role; // equal keys keep their order
            EXPECT_EQ(role, cases[i].role);
            EXPECT_EQ(bar_colors(role, DARK_PALETTE).fill.name(), cases[i].fill);
            EXPECT_EQ(bar_colors(role, DARK_PALETTE).outline.name(), cases[i].outline);
        }
        // The completed activity with zero float is drawn grey but counted critical.
        EXPECT_EQ(layout.critical, 3u);
        // Only the row with 10.0 days of float is near-critical.
        EXPECT_EQ(layout.near_critical, 1u);
        EXPECT_EQ(layout.count_text(), "7 activities  •  3 critical  •  1 near-critical");
    }
    // A threshold from the statistics moves the line between amber and grey.
    const GanttLayout tight = GanttLayout::of(activities, 5.0);
    EXPECT_EQ(tight.rows[2].role, BarRole::NORMAL);
    EXPECT_EQ(tight.near_critical, 0u);
    EXPECT_EQ(bar_colors(BarRole::UNKNOWN_FLOAT, LIGHT_PALETTE).fill.name(), "#7e8693");
}

TEST(Gantt, MissingEarlyDatesDrawNothing)
{
    struct Case {
        const char* name;
        std::vector<GanttActivity> activities;
    };
    // A layout is drawn only when some activity has both early dates. Starts alone, finishes
    // alone, or an empty list all give the missing-dates state.
    const Case cases[] = {
        {"no dates", {activity("A1", "", ""), activity("A2", "", "")}},
        {"starts only", {activity("A1", "2024-01-08 08:00", ""), activity("A2", "2024-01-09 08:00", "")}},
        {"finishes only", {activity("A1", "", "2024-01-08 08:00")}},
        {"no activities", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GanttLayout layout = GanttLayout::of(c.activities, std::nullopt);
        EXPECT_TRUE(layout.missing_dates);
        EXPECT_EQ(layout.count_text(), "Cannot render Gantt: missing dates.");
        EXPECT_TRUE(layout.rows.empty());
        EXPECT_TRUE(layout.months.empty());

        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Painting a missing-dates layout returns an empty row span and leaves the white fill
        // untouched.
        EXPECT_EQ(paint_gantt(painter, layout, QRectF(0, 0, 200, 100), DARK_PALETTE).size(), 0u);
        painter.end();
        EXPECT_EQ(image.pixelColor(100, 50), QColor(Qt::white));
    }
}

TEST(Gantt, MonthLinesStartAtTheChartStart)
{
    struct Case {
        const char* start;
        const char* end;
        std::vector<double> x;
        QString first, last;
    };
    // In the first case, 1 April is 17 days after the start, giving 280 + 68 = 348, and April's 30
    // days put May at 348 + 120. In the second case, 16 days and 16 hours count as 16 whole days,
    // giving 280 + 64 = 344. In the third case, 1 December is 10 days after 20 November and 1
    // January is 41 days after, while 1 February lies past the end and gets no line.
    const Case cases[] = {
        // The March line is clamped to the chart start; April 1 is 17 days after 15 March.
        {"2024-03-15 00:00", "2024-05-10 17:00", {280, 348, 348 + 30 * 4}, "Mar 2024", "May 2024"},
        // Whole days between date-times: 1 April 00:00 is 16 days and 16 hours after 15 March 08:00.
        {"2024-03-15 08:00", "2024-04-01 00:00", {280, 344}, "Mar 2024", "Apr 2024"},
        // A month whose first day lies past the chart end gets no line.
        {"2024-11-20 08:00", "2025-01-31 17:00", {280, 280 + 10 * 4, 280 + 41 * 4}, "Nov 2024", "Jan 2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const GanttLayout layout = GanttLayout::of({activity("A1", c.start, c.end)}, std::nullopt);
        std::vector<double> x;
        for (const MonthLine& line : layout.months)
            x.push_back(line.x);
        EXPECT_EQ(x, c.x);
        ASSERT_FALSE(layout.months.empty());
        EXPECT_EQ(layout.months.front().label, c.first);
        EXPECT_EQ(layout.months.back().label, c.last);
    }
}

TEST(Gantt, RowsSortByEarlyStartThenCode)
{
    // D4 starts first. B2 and C1 share a start, so they are ordered by code. Rows without a start
    // sort as if they started at the chart end, the finish of A1 and B2, and they tie with A1
    // there, so code order places "" before A1 before Z9.
    const GanttLayout layout = GanttLayout::of(
        {
            activity("B2", "2024-02-01 08:00", "2024-02-09 17:00"),
            activity("Z9", "", "2024-01-20 17:00"),                 // no start: as if at the chart end
            activity("C1", "2024-02-01 08:00", "2024-02-02 17:00"), // same start as B2
            activity("A1", "2024-02-09 17:00", "2024-02-09 17:00"), // starts at the chart end
            activity("", "", ""),                                   // no code, no dates
            activity("D4", "2024-01-15 08:00", "2024-01-31 17:00"),
        },
        std::nullopt);
    std::vector<std::string> codes;
    for (const GanttRow& row : layout.rows)
        codes.push_back(row.activity.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"D4", "B2", "C1", "", "A1", "Z9"}));
    // Rows without both early dates have a label only and count for nothing but the total.
    EXPECT_FALSE(row_of(layout, "Z9").has_bar);
    // Row 5 is Z9, which has no start and therefore no bar to hit.
    EXPECT_EQ(layout.bar_at(QPointF(300, GanttLayout::row_y(5) + 10)), std::nullopt);
    // Without dates, the tooltip holds only the code and the name.
    EXPECT_EQ(layout.tooltip(5), "Z9  Task Z9");
    EXPECT_EQ(layout.count_text(), "6 activities  •  0 critical  •  0 near-critical");
}

TEST(Gantt, LabelsLongerThanFortyCharactersAreCut)
{
    struct Case {
        std::string code, name;
        QString label;
    };
    const std::string thirty_six(36, 'x');
    // In the emoji cases, the emoji counts as one character: "Ü  " is 3 characters, plus 36 x and
    // the emoji makes 40, which is kept. With 37 x the label reaches 41, so it is cut to 3 + 35 =
    // 38 characters and an ellipsis is added.
    const Case cases[] = {
        {"A1", thirty_six, "A1  " + QString(36, 'x')},             // 40: kept
        {"A1", thirty_six + "y", "A1  " + QString(34, 'x') + "…"}, // 41: 38 and the ellipsis
        {"", "", "  "},
        // Characters, not bytes nor UTF-16 units: 40 characters with an umlaut and an emoji stay whole.
        {"Ü", std::string(36, 'x') + "\xF0\x9F\x98\x80",
         "Ü  " + QString(36, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"Ü", std::string(37, 'x') + "\xF0\x9F\x98\x80", "Ü  " + QString(35, 'x') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gantt_label(c.code, c.name), c.label);
    }
}

TEST(Gantt, RowsReachingIntoARectangle)
{
    std::vector<GanttActivity> activities(100, activity("A", "2024-01-08 08:00", "2024-01-12 17:00"));
    const GanttLayout layout = GanttLayout::of(activities, std::nullopt);
    struct Case {
        double top, bottom;
        std::size_t first, end;
    };
    // Row i: label from 42 + 24 i, bar 44 + 24 i to 64 + 24 i, row to 66 + 24 i.
    const Case cases[] = {
        {0, 40, 0, 0},   {0, 42.5, 0, 1},      {65.9, 66.5, 0, 2},    {66, 66.5, 1, 2},
        {0, 900, 0, 36}, {1000, 1900, 39, 78}, {2000, 9000, 81, 100}, {-50, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        const RowSpan span = layout.rows_in(QRectF(0, c.top, 1000, c.bottom - c.top));
        EXPECT_EQ(span.first, c.first);
        EXPECT_EQ(span.end, c.end);
    }
}

// Painting a viewport deep inside a 50,000-row chart draws the rows in view and nothing else, in their colours, and
// a horizontal zoom stretches the bars but not the rows.
TEST(Gantt, PaintsOnlyTheRowsInView)
{
    std::vector<GanttActivity> activities;
    activities.reserve(50000);
    for (int i = 0; i < 50000; ++i) {
        // Odd rows start on 8 January with zero float and are critical. Even rows start on 15
        // January with 20 days of float and are normal.
        const std::string start = i % 2 ? "2024-01-08 08:00" : "2024-01-15 08:00";
        activities.push_back({"A" + std::to_string(100000 + i), "Task", parse_p6_datetime(start),
                              parse_p6_datetime("2024-02-15 17:00"), i % 2 ? 0.0 : 20.0, false});
    }
    const GanttLayout layout = GanttLayout::of(std::move(activities), std::nullopt);
    ASSERT_EQ(layout.rows.size(), 50000u);
    EXPECT_EQ(layout.count_text(), "50,000 activities  •  25,000 critical  •  0 near-critical");

    for (const double zoom : {1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        QImage image(1400, 900, QImage::Format_RGB32);
        image.fill(Qt::black);
        // The exposed width is divided by the zoom, so after scaling the scene rectangle still
        // fills the 1400 px image.
        const QRectF exposed(0, 600000, 1400 / zoom, 900);
        QPainter painter(&image);
        painter.scale(zoom, 1);
        // The translation moves scene y = 600000 to the top of the image.
        painter.translate(0, -exposed.top());
        const RowSpan span = paint_gantt(painter, layout, exposed, DARK_PALETTE);
        painter.end();

        // The first row that ends past 600000 satisfies 66 + 24 i > 600000, which gives i >
        // 24997.25, so i = 24998.
        EXPECT_EQ(span.first, (600000 - 66) / 24 + 1);
        // A 900 px viewport can meet at most 900 / 24 + 2 = 39 rows of 24 px.
        EXPECT_LE(span.size(), 900u / 24 + 2);
        // The sorted rows: 25,000 critical bars from 8 January, then the normal ones from 15 January.
        const std::size_t row = span.first + 5;
        const int y = static_cast<int>(GanttLayout::row_y(row) - exposed.top()) + 10;
        const QColor expected(row < 25000 ? DARK_PALETTE.ACCENT_RED : NORMAL_BAR_COLOR);
        // Day 10 of the chart, at 280 + 40 in the scene, lies inside both kinds of bar. Row 24998
        // + 5 = 25003 is past the first 25,000 rows, so it shows the normal colour.
        EXPECT_EQ(image.pixelColor(static_cast<int>((280 + 10 * 4) * zoom), y), expected);
        // Day 50 falls after the 15 February finish, so nothing is painted there and the black
        // fill stays.
        EXPECT_EQ(image.pixelColor(static_cast<int>((280 + 50 * 4) * zoom), y), QColor(Qt::black)); // past the bar
    }
}
