/*
 * Checks how XER cell text becomes a date or a number: which inputs give a value, which give none
 * or the fallback, and which calendar day lengths count as given yet unusable.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "xer/cells.h"

using namespace corvalith::xer;

TEST(Cells, DatesAndNumbers)
{
    // Surrounding spaces are trimmed, and a missing time or missing seconds are filled with zeros
    // in the printed date.
    EXPECT_EQ(date_cell(" 2024-03-05 08:00 ")->text(), "2024-03-05 08:00:00");
    EXPECT_EQ(date_cell("2024-03-05 08:00:30")->text(), "2024-03-05 08:00:30");
    EXPECT_EQ(date_cell("2024-03-05")->text(), "2024-03-05 00:00:00");
    EXPECT_FALSE(date_cell("05/03/2024"));
    EXPECT_FALSE(date_cell("   "));
    EXPECT_FALSE(date_cell(std::nullopt));
    EXPECT_FALSE(date_cell("2023-02-30 08:00")); // no such day
    EXPECT_FALSE(date_cell("2023-02-30"));
    EXPECT_FALSE(date_cell("0001-01-01 00:00")); // placeholders for "no date"
    EXPECT_FALSE(date_cell("1899-12-30 00:00"));
    EXPECT_EQ(date_cell("1900-01-01 00:00")->text(), "1900-01-01 00:00:00");
    EXPECT_EQ(date_cell("4637-12-31 17:00")->text(), "4637-12-31 17:00:00");

    // Text that is empty, absent or not a number gives the fallback, which is zero unless one is
    // passed; "inf" still parses, so infinity gets through.
    EXPECT_EQ(number_cell(" 12.5 "), 12.5);
    EXPECT_EQ(number_cell("letters", -1.0), -1.0);
    EXPECT_EQ(number_cell(""), 0.0);
    EXPECT_EQ(number_cell(std::nullopt, 3.0), 3.0);
    EXPECT_TRUE(std::isinf(number_cell("inf")));
    EXPECT_FALSE(optional_number_cell("x").has_value());
}

TEST(Cells, CalendarHoursPerDayMustLieWithinADay)
{
    struct Case {
        std::optional<std::string_view> text;
        std::optional<double> hours;
        bool unusable; // given, yet not usable: worth a warning
    };
    // Only hours above zero and up to 24 are kept; blank or absent text gives no value and no
    // warning.
    const Case cases[] = {
        {"8", 8.0, false},
        {" 24 ", 24.0, false},
        {"0.5", 0.5, false},
        {"24.01", std::nullopt, true},
        {"1e20", std::nullopt, true},
        {"0", std::nullopt, true},
        {"-8", std::nullopt, true},
        {"nan", std::nullopt, true},
        {"inf", std::nullopt, true},
        {"eight", std::nullopt, true},
        {"", std::nullopt, false},
        {"  ", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? std::string(*c.text) : std::string("(absent)"));
        EXPECT_EQ(day_hours_cell(c.text), c.hours);
        EXPECT_EQ(unusable_day_hours(c.text), c.unusable);
    }
}
