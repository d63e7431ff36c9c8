#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/dates.h"
#include "common/doc.h"
#include "common/metric_text.h"

using namespace corvalith;

TEST(PercentMetricNumber, ReadsOnlyTextHoldingAPercentSign)
{
    struct Case {
        Doc metric;
        double expected;
    };
    const Case cases[] = {{"3.2%", 3.2},   {" 12.5 % ", 12.5}, // blanks around the number are trimmed
                          {"%7%", 7.0},                        // every percent sign goes, not only the last
                          {"-1.5%", -1.5}, {"1e1%", 10.0},      {"N/A", 0.0},  // no percent sign
                          {"3.2", 0.0},    {"PASS%", 0.0},                     // a percent sign, but no number
                          {"%", 0.0},      {"3.2% of 10", 0.0}, {"nan%", 0.0}, // no figure can be made of it
                          {"inf%", 0.0},   {3.2, 0.0}, // numbers and other values are not metric text
                          {Doc(), 0.0},    {true, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(dump_json(c.metric, -1));
        EXPECT_EQ(percent_metric_number(c.metric), c.expected);
    }
}

TEST(PreciseTime, FixedTimeHasNoMicrosecondsAndTheClockAgreesWithNowLocal)
{
    const DateTime fixed = *parse_datetime("2026-03-01 14:22:33", "%Y-%m-%d %H:%M:%S");
    set_fixed_now(fixed);
    const PreciseTime pinned = now_local_precise();
    set_fixed_now(std::nullopt);
    EXPECT_EQ(pinned.time, fixed);
    EXPECT_EQ(pinned.microseconds, 0);

    const DateTime before = now_local();
    const PreciseTime live = now_local_precise();
    const DateTime after = now_local();
    EXPECT_GE(live.time, before);
    EXPECT_LE(live.time, after);
    EXPECT_GE(live.microseconds, 0);
    EXPECT_LE(live.microseconds, 999999);
}
