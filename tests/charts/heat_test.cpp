/*
 * Checks heat_band, which places a cell's count by its share of the largest count, and
 * heat_colors, which gives a band's background and text colours for a flag and a palette.
 */
#include <gtest/gtest.h>

#include "charts/heat.h"

using namespace corvalith::charts;

TEST(Heat, BandsFollowTheShareOfTheLargestCell)
{
    struct Case {
        int count, max_count;
        HeatBand band;
    };
    // The limits are strict: 33 of 100 is exactly 0.33 and stays LOW, and 66 of 100 is exactly
    // 0.66 and stays MEDIUM.
    const Case cases[] = {
        {0, 9, HeatBand::NONE},   {2, 9, HeatBand::LOW},       {3, 9, HeatBand::MEDIUM}, // 3/9 = 0.333 > 0.33
        {5, 9, HeatBand::MEDIUM}, {6, 9, HeatBand::HIGH},                                // 6/9 = 0.667 > 0.66
        {9, 9, HeatBand::HIGH},   {1, 0, HeatBand::HIGH},                                // a zero maximum reads as 1
        {33, 100, HeatBand::LOW}, {66, 100, HeatBand::MEDIUM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heat_band(c.count, c.max_count), c.band) << c.count << " of " << c.max_count;
}

TEST(Heat, ColoursPerTheme)
{
    EXPECT_EQ(heat_colors(HeatBand::NONE, true, LIGHT_PALETTE).background, "#e8f5ec");
    EXPECT_EQ(heat_colors(HeatBand::NONE, false, DARK_PALETTE).text, DARK_PALETTE.ACCENT_GREEN);
    EXPECT_EQ(heat_colors(HeatBand::MEDIUM, false, DARK_PALETTE).text, "#ff8c42");
    EXPECT_EQ(heat_colors(HeatBand::HIGH, true, LIGHT_PALETTE).text, "#721c24");
    EXPECT_EQ(heat_colors(HeatBand::HIGH, false, DARK_PALETTE).background, "#3a1010");
}
