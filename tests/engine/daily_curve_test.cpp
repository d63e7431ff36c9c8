/*
 * Tests the pieces the daily curves are built from: rounding to decimal places, listing
 * consecutive ISO days, choosing an assignment's day from its own or its activity's date, and
 * summing per-day amounts into a total and into narrow per-series lists. round_places is held
 * against round_half_even as the reference for every value, including random ones on or near ties.
 */
#include "engine/daily_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "common/errors.h"
#include "common/numbers.h"

namespace corvalith::engine {
namespace {

TEST(RoundPlaces, AgreesWithTheTextRuleEverywhere)
{
    // Ties and near-ties go to the text rule; everything else must land on the very same double.
    const double known[] = {0.125,      2.675,  0.5,      1.5,   2.5,   -0.125, 1.005,  142.857142857,
                            0.001,      -0.001, 0.0,      -0.0,  0.05,  1e-300, 1e15,   1e16,
                            -2.5,       14.96,  6.666666, 0.835, 0.845, 1e-7,   99.995, 4503599627370495.5,
                            1234567.125};
    for (const double x : known)
        for (int places = 0; places <= 6; ++places) {
            SCOPED_TRACE(testing::Message() << x << " to " << places);
            const double expected = round_half_even(x, places);
            EXPECT_EQ(round_places(x, places), expected);
            // The sign is compared separately because EXPECT_EQ treats 0.0 and -0.0 as equal, so
            // negatives that round to zero must keep their minus sign.
            EXPECT_EQ(std::signbit(round_places(x, places)), std::signbit(expected));
        }
    // A fixed seed makes the 200,000 values the same on every run, so a failure can be reproduced.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-8, 14), places_of(0, 6), units(0, 10'000'000);
    for (int i = 0; i < 200'000; ++i) {
        const int places = places_of(random);
        // Half of the values sit on or next to a tie of the chosen precision.
        double x = unit(random) * std::pow(10.0, exponent(random));
        if (i % 2 == 0)
            x = (units(random) + 0.5) / std::pow(10.0, places) + (i % 4 == 0 ? 0.0 : std::ldexp(x, -60));
        if (i % 3 == 0)
            x = -x;
        // ASSERT stops at the first mismatch instead of reporting thousands of them.
        ASSERT_EQ(round_places(x, places), round_half_even(x, places)) << x << " to " << places;
    }
}

TEST(IsoDayList, WalksMonthsLeapYearsAndCenturies)
{
    struct Case {
        int year, month, day;
        std::size_t count;
    };
    // The spans cross 1900 (no leap day), 2000 and 2024 (leap days) and 2100 (none). 9998-12-01
    // plus 396 days ends on 9999-12-31, the last day of a four-digit year.
    const Case cases[] = {
        {1899, 12, 1, 500}, {1999, 11, 20, 900}, {2023, 12, 30, 1200}, {2099, 2, 1, 800}, {9998, 12, 1, 396}};
    for (const auto& c : cases) {
        const Date first = *Date::from_ymd(c.year, c.month, c.day);
        const Doc days = iso_day_list(first, c.count);
        ASSERT_EQ(days.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(days[i], first.plus_days(static_cast<std::int64_t>(i)).iso()) << i;
    }
    // A count of zero gives an empty list whatever the first day is.
    EXPECT_TRUE(iso_day_list(Date{}, 0).empty());
}

TEST(AssignmentDay, OwnDateElseActivityDateWhenEmpty)
{
    const auto own = parse_p6_datetime("2024-03-05 08:00");
    const auto early = parse_p6_datetime("2024-02-01 08:00");
    const DateCell activity{"early_start_date", "2024-02-01 08:00", early};
    const DateCell none{"early_start_date", "", std::nullopt};
    // An own date that parsed wins. Empty or blank own text falls back to the activity's date, and
    // nothing is left when both are empty. Non-empty own text that did not parse throws instead of
    // falling back.
    EXPECT_EQ(assignment_day({"target_start_date", "2024-03-05 08:00", own}, activity), own->date());
    EXPECT_EQ(assignment_day({"target_start_date", "", std::nullopt}, activity), early->date());
    EXPECT_EQ(assignment_day({"target_start_date", " \t", std::nullopt}, activity), early->date());
    EXPECT_EQ(assignment_day({"target_start_date", "", std::nullopt}, none), std::nullopt);
    EXPECT_THROW(assignment_day({"target_start_date", "05/03/2024", std::nullopt}, activity), UserError);
}

// A date that cannot be used is never read as an empty one: the curve leaves the assignment out with a warning
// naming the date, whether it is the assignment's own or the activity's that stands in for it.
TEST(AssignmentDay, UnusableDatesAreRefusedByColumn)
{
    struct Case {
        DateCell own, early;
        std::string message;
    };
    // The first two cases refuse the assignment's own column and the last two the activity's; in
    // two of them the text did parse and is refused all the same.
    const Case cases[] = {
        {{"target_start_date", "2023-02-30 08:00", std::nullopt},
         {},
         "target_start_date '2023-02-30 08:00' is not a date"},
        {{"target_start_date", "0001-01-01 00:00", parse_p6_datetime("0001-01-01 00:00")},
         {},
         "target_start_date '0001-01-01 00:00' is not a date"},
        {{"target_end_date", "", std::nullopt},
         {"early_end_date", "2023-02-30 17:00", std::nullopt},
         "early_end_date '2023-02-30 17:00' is not a date"},
        {{"target_end_date", "", std::nullopt},
         {"early_end_date", "1899-12-30 00:00", parse_p6_datetime("1899-12-30 00:00")},
         "early_end_date '1899-12-30 00:00' is not a date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            assignment_day(c.own, c.early);
            ADD_FAILURE() << "expected a refusal";
        } catch (const UserError& e) {
            // The message holds the column and the quoted text, with no prefix.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The activity's date is not looked at while the assignment has its own.
    const auto own = parse_p6_datetime("2024-03-05 08:00");
    EXPECT_EQ(
        assignment_day({"target_start_date", "2024-03-05 08:00", own}, {"early_start_date", "junk", std::nullopt}),
        own->date());
}

TEST(DailySpreader, SumsEachDayInTheOrderAddedAndKeepsSeriesNarrow)
{
    // add takes a series index, a first and a last day, and the amount for each day of that span;
    // spread(3) sizes three series, and the third receives nothing.
    DailySpreader spreader;
    const Date day = *Date::from_ymd(2024, 3, 4);
    spreader.add(1, day.plus_days(2), day.plus_days(3), 0.1);
    spreader.add(0, day, day.plus_days(2), 0.2);
    spreader.add(1, day.plus_days(3), day.plus_days(3), 0.3);
    spreader.spread(3);
    // first_day is the earliest day added, even though the first call started two days later.
    EXPECT_EQ(spreader.first_day(), day);
    // Each day's total adds the amounts in call order, so on the third day series 1's 0.1 comes
    // before series 0's 0.2.
    EXPECT_EQ(spreader.total(), (std::vector<double>{0.2, 0.2, 0.1 + 0.2, 0.1 + 0.3}));
    EXPECT_EQ(spreader.series()[0].offset, 0u);
    EXPECT_EQ(spreader.series()[0].values, (std::vector<double>{0.2, 0.2, 0.2}));
    // Series 1 starts at offset 2 and holds only its own two days, not the full four.
    EXPECT_EQ(spreader.series()[1].offset, 2u);
    EXPECT_EQ(spreader.series()[1].values, (std::vector<double>{0.1, 0.1 + 0.3}));
    EXPECT_TRUE(spreader.series()[2].values.empty());
    // number_list places the two values after two zeros in a list of four.
    EXPECT_EQ(dump_json(number_list(spreader.series()[1].values, 2, 4), -1), "[0.0, 0.0, 0.1, 0.4]");
    // Values are rounded to 2 places between one leading and one trailing zero; 0.125 is an exact
    // tie and goes to the even 0.12.
    EXPECT_EQ(dump_json(rounded_list({0.125, 0.135, 2.675}, 2, 1, 5), -1), "[0.0, 0.12, 0.14, 2.67, 0.0]");
    EXPECT_EQ(dump_json(rounded_list({1.0, 2.0}, 2, 1, 2), -1), "[0.0, 1.0]"); // cut at the end
}

} // namespace
} // namespace corvalith::engine
