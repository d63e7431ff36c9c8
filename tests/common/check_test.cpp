/*
 * Checks that CORVALITH_ASSERT aborts with the file, line and condition text when its condition
 * fails, and evaluates a holding condition only once.
 */
#include "common/check.h"

#include <gtest/gtest.h>

TEST(CorvalithAssertDeathTest, ABrokenInvariantNamesItsPlaceAndAborts)
{
    const int count = 2;
    EXPECT_DEATH(CORVALITH_ASSERT(count + 1 == 4), "check_test\\.cpp:[0-9]+: assertion failed: count \\+ 1 == 4");
}

TEST(CorvalithAssert, AHoldingConditionIsEvaluatedOnceAndPassesQuietly)
{
    int evaluations = 0;
    CORVALITH_ASSERT(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
}
