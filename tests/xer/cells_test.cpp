#include <gtest/gtest.h>

#include <cmath>

#include "xer/cells.h"

using namespace corvalith::xer;

TEST(Cells, DatesAndNumbers)
{
    EXPECT_EQ(date_cell(" 2024-03-05 08:00 ")->text(), "2024-03-05 08:00:00");
    EXPECT_EQ(date_cell("2024-03-05 08:00:30")->text(), "2024-03-05 08:00:30");
    EXPECT_EQ(date_cell("2024-03-05")->text(), "2024-03-05 00:00:00");
    EXPECT_FALSE(date_cell("05/03/2024"));
    EXPECT_FALSE(date_cell("   "));
    EXPECT_FALSE(date_cell(std::nullopt));

    EXPECT_EQ(number_cell(" 12.5 "), 12.5);
    EXPECT_EQ(number_cell("letters", -1.0), -1.0);
    EXPECT_EQ(number_cell(""), 0.0);
    EXPECT_EQ(number_cell(std::nullopt, 3.0), 3.0);
    EXPECT_TRUE(std::isinf(number_cell("inf")));
    EXPECT_FALSE(optional_number_cell("x").has_value());
}
