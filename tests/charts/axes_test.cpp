/*
 * Checks the chart axes: LinearScale::nice widens a data range outward to whole steps and maps
 * values to pixels and back, and TimeAxis lays dates out as equal day columns and lists the month
 * starts inside them. Each case table runs through one loop, and SCOPED_TRACE names the range that
 * failed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "charts/axes.h"

using corvalith::charts::LinearScale;
using corvalith::charts::TimeAxis;

TEST(LinearScale, NiceTicksCoverTheData)
{
    struct Case {
        double min, max;
        int ticks;
        double lo, hi, step;
    };
    const Case cases[] = {
        {0.0, 97.0, 5, 0.0, 100.0, 20.0},
        {3.2, 8.9, 5, 2.0, 10.0, 2.0},     // raw step 1.14 rounds up to 2
        {0.0, 100.0, 4, 0.0, 100.0, 25.0}, // 2.5 times a power of ten
        {0.0, 1234.0, 6, 0.0, 1250.0, 250.0},
        {-35.0, 12.0, 5, -40.0, 20.0, 10.0}, // negative values (a lead) keep whole ticks below zero
        {0.1, 0.3, 2, 0.1, 0.3, 0.1},        // 0.3 / 0.1 is not exact in binary: no extra step
        {5.0, 5.0, 4, 2.0, 8.0, 2.0},        // one value: padded around it
        {0.0, 0.0, 4, -1.0, 1.0, 0.5},
        {9.0, 1.0, 4, 0.0, 10.0, 2.0}, // inverted bounds are swapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
        // The pixel range 0..100 plays no part in these ticks; only the data range and the tick
        // count decide lo, hi and step.
        const LinearScale s = LinearScale::nice(c.min, c.max, c.ticks, 0.0, 100.0);
        EXPECT_DOUBLE_EQ(s.lo, c.lo);
        EXPECT_DOUBLE_EQ(s.hi, c.hi);
        EXPECT_DOUBLE_EQ(s.step, c.step);
        // Whatever the expected values are, the scale must enclose the data, and std::min and
        // std::max cover the inverted case.
        EXPECT_LE(s.lo, std::min(c.min, c.max));
        EXPECT_GE(s.hi, std::max(c.min, c.max));
    }
}

TEST(LinearScale, MapsBothWaysOnAnUpwardAxis)
{
    // The pixel range runs from high to low, so value 0 maps to 300 and value 50 maps to 100,
    // which puts 25 at 200.
    const LinearScale s = LinearScale::nice(0.0, 50.0, 5, 300.0, 100.0); // y grows downwards on screen
    EXPECT_DOUBLE_EQ(s.at(0.0), 300.0);
    EXPECT_DOUBLE_EQ(s.at(50.0), 100.0);
    EXPECT_DOUBLE_EQ(s.at(25.0), 200.0);
    EXPECT_DOUBLE_EQ(s.value_at(s.at(37.5)), 37.5);
    EXPECT_EQ(s.ticks(), (std::vector<double>{0, 10, 20, 30, 40, 50}));

    // NaN and infinite bounds must still give a finite mapping rather than spreading NaN into the
    // painted coordinates.
    const LinearScale bad = LinearScale::nice(std::nan(""), INFINITY, 5, 0.0, 10.0);
    EXPECT_TRUE(std::isfinite(bad.at(0.0)));
}

TEST(TimeAxis, DaysColumnsAndMonthStarts)
{
    const TimeAxis axis{QDate(2026, 1, 30), QDate(2026, 4, 1), QRectF(50, 0, 620, 100)}; // 62 days of 10 px
    EXPECT_DOUBLE_EQ(axis.day_width(), 10.0);
    EXPECT_DOUBLE_EQ(axis.x_of(QDate(2026, 1, 30)), 50.0);
    // 1 February is two day columns after the start, so it sits at 50 + 2 * 10 = 70.
    EXPECT_DOUBLE_EQ(axis.x_of(QDate(2026, 2, 1)), 70.0);
    // x = 75 falls in the column from 70 to 80, which is 1 February.
    EXPECT_EQ(axis.day_at(75.0), QDate(2026, 2, 1));
    EXPECT_EQ(axis.day_at(-500.0), QDate(2026, 1, 30)); // clamped to the range
    EXPECT_EQ(axis.day_at(5000.0), QDate(2026, 4, 1));
    EXPECT_EQ(axis.month_starts(), (std::vector<QDate>{QDate(2026, 2, 1), QDate(2026, 3, 1), QDate(2026, 4, 1)}));

    // A range that starts on a first of the month lists that day as a month start.
    const TimeAxis from_first{QDate(2026, 3, 1), QDate(2026, 3, 31), QRectF(0, 0, 310, 10)};
    EXPECT_EQ(from_first.month_starts(), std::vector<QDate>{QDate(2026, 3, 1)});
    // An end date before the start date gives no month starts.
    EXPECT_TRUE((TimeAxis{QDate(2026, 3, 2), QDate(2026, 3, 1), QRectF()}).month_starts().empty());
}
