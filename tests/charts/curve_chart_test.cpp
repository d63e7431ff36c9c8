#include <gtest/gtest.h>

#include <cmath>

#include "charts/cost_chart.h"
#include "charts/curve_chart.h"
#include "charts/manpower_chart.h"

using namespace corvalith::charts;

TEST(CurveChart, MinimumWidthGivesSixPixelsADayUpToTheCap)
{
    struct Case {
        const char* chart;
        qint64 days;
        int width;
    };
    const Case cases[] = {
        {"manpower", 0, 640},      {"manpower", 93, 640}, // 638 is under the floor
        {"manpower", 400, 2480},   {"manpower", 4986, 29996},
        {"manpower", 4987, 30000}, {"manpower", 957212, 30000}, // assignments running to the year 4637
        {"cost", 300, 1900},       {"cost", 90, 640},
        {"cost", 957212, 30000},   {"cost", -5, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chart << " " << c.days);
        EXPECT_EQ(std::string(c.chart) == "cost" ? cost_min_width(c.days) : manpower_min_width(c.days), c.width);
    }
}

// 341 days at the manpower chart's minimum width: every day is its own bar of its share of the plot.
TEST(CurveChart, DaysKeepTheirOwnBarsWhileTheyHaveRoom)
{
    const QRectF bounds(0, 0, manpower_min_width(341), 300);
    const CurveLayout layout = CurveLayout::of(bounds, MANPOWER_MARGINS, 341);
    EXPECT_EQ(layout.plot, QRectF(50, 16, bounds.width() - 60, 300 - 52));
    EXPECT_FALSE(layout.packed);
    EXPECT_DOUBLE_EQ(layout.bar_width, layout.plot.width() / 341);
    EXPECT_GE(layout.bar_width, 6.0);
    EXPECT_DOUBLE_EQ(layout.x_of(341), layout.plot.right());

    const std::vector<DaySlot> bars = layout.slots_between(100, 400);
    ASSERT_FALSE(bars.empty());
    EXPECT_LE(bars.front().x, 100);
    EXPECT_GT(bars.front().x + bars.front().width, 100);
    EXPECT_LT(bars.back().x, 400);
    EXPECT_GE(bars.back().x + bars.back().width, 400);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].first, bars[i].last);
        EXPECT_EQ(bars[i].first, bars.front().first + static_cast<qint64>(i));
        EXPECT_DOUBLE_EQ(bars[i].x, layout.x_of(bars[i].first));
    }
    EXPECT_TRUE(layout.slots_between(0, 40).empty()); // the left margin holds no bar
}

// Close to a million days: the width stays capped, days share pixel columns, and a screen-wide exposed rectangle
// works out at most one bar per pixel column, together covering every day it shows.
TEST(CurveChart, AMillionDaysShareBoundedPixelColumns)
{
    const qint64 days = 957212;
    const QRectF bounds(0, 0, cost_min_width(days), 300);
    const CurveLayout layout = CurveLayout::of(bounds, COST_MARGINS, days);
    ASSERT_TRUE(layout.packed);

    const std::vector<DaySlot> visible = layout.slots_between(15000, 16400);
    EXPECT_LE(visible.size(), 1401u);
    EXPECT_GE(visible.size(), 1399u);
    for (std::size_t i = 1; i < visible.size(); ++i) {
        EXPECT_DOUBLE_EQ(visible[i].x, visible[i - 1].x + 1.0);
        EXPECT_LE(visible[i].first, visible[i - 1].last + 1); // no day falls between two columns
        EXPECT_GT(visible[i].last, visible[i - 1].last);
    }

    const std::vector<DaySlot> all = layout.slots_between(bounds.left(), bounds.right());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(std::ceil(layout.plot.width())));
    EXPECT_EQ(all.front().first, 0);
    EXPECT_EQ(all.back().last, days - 1);
    for (std::size_t i = 1; i < all.size(); ++i) {
        ASSERT_LE(all[i].first, all[i - 1].last + 1);
    }
}

TEST(CurveChart, MonthMarksAtTheFirstDayAndEachFirstOfAMonth)
{
    const double label_width = 50.0;
    const QRectF bounds(0, 0, manpower_min_width(341), 300);
    const CurveLayout layout = CurveLayout::of(bounds, MANPOWER_MARGINS, 341);
    const QDate first(2025, 12, 1);

    const std::vector<MonthMark> all = layout.month_marks(first, bounds.left(), bounds.right(), label_width);
    ASSERT_EQ(all.size(), 12u); // Dec 2025 (the first day, also a first of a month) to Nov 2026
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].month, first.addMonths(static_cast<int>(i)));
        EXPECT_DOUBLE_EQ(all[i].x, layout.x_of(first.daysTo(all[i].month)));
        // November starts 6 days before the end: its label would run past the card's edge.
        EXPECT_EQ(all[i].labelled, i < 11);
    }
    EXPECT_EQ(month_label(all[3].month), "Mar 2026");

    // Only what meets the exposed range: a line whose label reaches into it counts.
    const double feb = layout.x_of(first.daysTo(QDate(2026, 2, 1)));
    const std::vector<MonthMark> some = layout.month_marks(first, feb + 20, feb + 200, label_width);
    ASSERT_FALSE(some.empty());
    EXPECT_EQ(some.front().month, QDate(2026, 2, 1));
    EXPECT_LT(some.size(), 4u);

    // A first day four days before a new month: its label stays, the next month's line goes without one.
    const CurveLayout late = CurveLayout::of(bounds, MANPOWER_MARGINS, 341);
    const std::vector<MonthMark> marks = late.month_marks(QDate(2025, 12, 28), 0, 400, label_width);
    ASSERT_GE(marks.size(), 3u);
    EXPECT_EQ(marks[0].month, QDate(2025, 12, 28));
    EXPECT_TRUE(marks[0].labelled);
    EXPECT_EQ(marks[1].month, QDate(2026, 1, 1));
    EXPECT_FALSE(marks[1].labelled);
    EXPECT_EQ(marks[2].month, QDate(2026, 2, 1));
    EXPECT_TRUE(marks[2].labelled);
}

// Over a range of centuries the marks thin out to whole years (here every tenth year), far enough apart for labels.
TEST(CurveChart, MonthMarksThinOutWhenMonthsAreNarrow)
{
    const double label_width = 50.0;
    const qint64 days = 957212;
    const QRectF bounds(0, 0, cost_min_width(days), 300);
    const CurveLayout layout = CurveLayout::of(bounds, COST_MARGINS, days);
    const QDate first(2017, 9, 18);

    const std::vector<MonthMark> marks = layout.month_marks(first, 15000, 16400, label_width);
    ASSERT_GE(marks.size(), 2u);
    EXPECT_LE(marks.size(), static_cast<std::size_t>(1400 / (label_width + 8)) + 2);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].month.day(), 1);
        EXPECT_EQ(marks[i].month.month(), 1);
        EXPECT_EQ(marks[i].month.year() % 10, 0);
        EXPECT_TRUE(marks[i].labelled);
        if (i > 0) {
            EXPECT_GE(marks[i].x - marks[i - 1].x, label_width + 8);
        }
    }
}
