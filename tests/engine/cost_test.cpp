/*
 * Checks build_cost, which turns a schedule's cost-bearing resource assignments into one document:
 * calendar days, daily and running totals, per-type series, and the total, peak and average. Each
 * test builds a small XER schedule through CurveXer, reads it into a ScheduleReader, and compares
 * either the whole dumped document or single fields. Together the cases pin down four things:
 * where an assignment's amount comes from, how it is spread evenly over every calendar day from
 * start to finish, which dates stand in for missing ones, and which records are skipped with a
 * warning.
 */
#include "engine/cost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dates.h"
#include "common/errors.h"
#include "curve_xer.h"
#include "engine/diagnostics.h"

namespace corvalith::engine {
namespace {

using testing_xer::CurveAssignment;
using testing_xer::CurveXer;

// A fixed Monday, so the weekend falls at the known offsets 5 and 6.
const Date MONDAY = *Date::from_ymd(2024, 3, 4);

// The time carries its own leading space, so the result reads like "2024-03-04 08:00", the form
// the assignment dates are written in.
std::string at(Date day, const char* time = " 08:00")
{
    return day.iso() + time;
}

TEST(BuildCost, SpreadsCostOverEveryCalendarDayOfTheWeek)
{
    // 1,000 from Monday to Sunday: 142.86 on each of the 7 days, the weekend too.
    const auto reader = CurveXer()
                            .task({"1", "A1"})
                            .resource({"7", "Crew", "", "RT_Labor"})
                            .assign({"1", "7", "", "", "1000", "", at(MONDAY), at(MONDAY.plus_days(6), " 17:00")})
                            .reader();
    WarningSink warnings;
    // The running sum is rounded day by day: 2 × 142.857… gives 285.71, and after seven days it
    // ends on exactly 1000.0 rather than 7 × 142.86 = 1000.02. Labor appears without its RT_
    // prefix and comes from resource 7, since the assignment's own type is empty.
    EXPECT_EQ(dump_json(build_cost(reader, warnings), -1),
              "{\"days\": [\"2024-03-04\", \"2024-03-05\", \"2024-03-06\", \"2024-03-07\", \"2024-03-08\", "
              "\"2024-03-09\", \"2024-03-10\"], "
              "\"daily_cost\": [142.86, 142.86, 142.86, 142.86, 142.86, 142.86, 142.86], "
              "\"cumulative\": [142.86, 285.71, 428.57, 571.43, 714.29, 857.14, 1000.0], "
              "\"by_type\": {\"Labor\": [142.86, 142.86, 142.86, 142.86, 142.86, 142.86, 142.86]}, "
              "\"total_cost\": 1000.0, \"peak_daily\": 142.86, \"avg_daily\": 142.86}");
}

TEST(BuildCost, CostComesFromTargetCostElseQuantityTimesRate)
{
    // One assignment per case, Monday to Tuesday, of type RT_Mat and with no resource; the three
    // fields are the raw column text.
    struct Case {
        const char *target_cost, *target_qty, *cost_per_qty;
        double total; // 0 when the assignment adds nothing
    };
    // A positive target_cost wins outright (500 over 40 × 85 = 3400). A zero, empty, negative or
    // unreadable target cost falls back to quantity times rate. A missing rate or a negative
    // quantity leaves the assignment at nothing, and none of these cases raises a warning.
    const Case cases[] = {
        {"1000", "", "", 1000.0},   {"0", "40", "85", 3400.0},  {"", "40", "85", 3400.0},
        {"500", "40", "85", 500.0}, {"-5", "40", "85", 3400.0}, {"abc", "40", "85", 3400.0},
        {"0", "40", "", 0.0},       {"", "", "", 0.0},          {"0", "-40", "85", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target_cost) + " / " + c.target_qty + " x " + c.cost_per_qty);
        WarningSink warnings;
        const auto reader = CurveXer()
                                .task({"1", "A1"})
                                .assign({"1", "", "RT_Mat", c.target_qty, c.target_cost, c.cost_per_qty, at(MONDAY),
                                         at(MONDAY.plus_days(1))})
                                .reader();
        const Doc result = build_cost(reader, warnings);
        EXPECT_EQ(result["total_cost"], c.total);
        // A spread assignment covers Monday and Tuesday, so two days; an assignment that adds
        // nothing contributes no days, which leaves the list empty.
        EXPECT_EQ(result["days"].size(), c.total > 0.0 ? 2u : 0u);
        EXPECT_EQ(warnings.count(), 0u);
    }
}

TEST(BuildCost, EveryResourceTypeCountsUnderItsOwnName)
{
    // Types in order of first assignment; the resource's type stands in for a missing one, "Other" without any.
    const auto reader = CurveXer()
                            .task({"1", "A1"})
                            .resource({"9", "Crane", "", "RT_Equip"})
                            .assign({"1", "", "RT_Mat", "", "200", "", at(MONDAY), at(MONDAY)})
                            .assign({"1", "", "", "", "300", "", at(MONDAY.plus_days(1)), at(MONDAY.plus_days(1))})
                            .assign({"1", "9", "", "", "400", "", at(MONDAY), at(MONDAY.plus_days(1))})
                            .assign({"1", "", "RT_Labor", "", "100", "", at(MONDAY), at(MONDAY)})
                            .assign({"1", "", "RT_Mat", "", "50", "", at(MONDAY.plus_days(1)), at(MONDAY.plus_days(1))})
                            .reader();
    WarningSink warnings;
    const Doc result = build_cost(reader, warnings);
    // Monday holds Mat 200, half of the crane's 400 and Labor 100, 500 in all. Tuesday holds the
    // typeless 300 under Other, the crane's other 200 and Mat 50, 550 in all. Every type's list
    // covers every day, with 0.0 where it has nothing.
    EXPECT_EQ(dump_json(result["by_type"], -1),
              "{\"Mat\": [200.0, 50.0], \"Other\": [0.0, 300.0], \"Equip\": [200.0, 200.0], \"Labor\": [100.0, 0.0]}");
    EXPECT_EQ(dump_json(result["daily_cost"], -1), "[500.0, 550.0]");
    EXPECT_EQ(result["total_cost"], 1050.0);
}

TEST(BuildCost, IdleDaysBetweenWeeksCountInDaysButNotInTheAverage)
{
    // The first assignment spreads 100 a day over the first week and the second 200 a day over the
    // third; the week between carries no cost.
    const auto reader =
        CurveXer()
            .task({"1", "A1"})
            .assign({"1", "", "RT_Mat", "", "700", "", at(MONDAY), at(MONDAY.plus_days(6))})
            .assign({"1", "", "RT_Mat", "", "1400", "", at(MONDAY.plus_days(14)), at(MONDAY.plus_days(20))})
            .reader();
    WarningSink warnings;
    const Doc result = build_cost(reader, warnings);
    // Days run from the first start to the last finish, offsets 0 to 20, 21 in all, so the idle
    // week is still listed.
    ASSERT_EQ(result["days"].size(), 21u);
    EXPECT_EQ(result["daily_cost"][10], 0.0);
    EXPECT_EQ(result["cumulative"][10], 700.0);
    EXPECT_EQ(result["cumulative"].back(), 2100.0);
    EXPECT_EQ(result["total_cost"], 2100.0);
    EXPECT_EQ(result["peak_daily"], 200.0);
    // 150 is 2100 over the 14 days that carry cost; dividing by all 21 days would give 100.
    EXPECT_EQ(result["avg_daily"], 150.0);
}

TEST(BuildCost, DatesFallBackToTheActivityAndBadRecordsAreSkippedWithWarnings)
{
    WarningSink warnings;
    // Task 1 lends Monday and Tuesday to the assignment without dates, which spreads 100 as 50 a
    // day; every other assignment here is dropped.
    const auto reader = CurveXer()
                            .task({"1", "A1", at(MONDAY), at(MONDAY.plus_days(1))})
                            .task({"2", "", at(MONDAY), at(MONDAY)}) // no code: the id names it
                            .task({"3", "A3"})                       // no dates at all
                            .assign({"1", "", "RT_Mat", "", "100", "", "", ""})
                            .assign({"1", "", "RT_Mat", "", "100", "", "", "soon"})
                            .assign({"2", "", "RT_Mat", "", "inf", "", at(MONDAY), at(MONDAY)})
                            .assign({"2", "", "RT_Mat", "1e308", "", "1e10", at(MONDAY), at(MONDAY)})
                            .assign({"3", "", "RT_Mat", "", "100", ""})
                            .reader();
    const Doc result = build_cost(reader, warnings);
    EXPECT_EQ(dump_json(result["daily_cost"], -1), "[50.0, 50.0]");
    // Each warning names the item by its task code, or by its task id where the code is empty;
    // 1e308 × 1e10 overflows the product.
    EXPECT_EQ(warnings.all(),
              (std::vector<std::string>{
                  "[cost] Skipped cost assignment: UserError: target_end_date 'soon' is not a date  (item: A1)",
                  "[cost] Skipped cost assignment: UserError: target_cost 'inf' is not a finite number  (item: 2)",
                  "[cost] Skipped cost assignment: UserError: target_qty x cost_per_qty is too large  (item: 2)"}));
}

// A cost too large to add up is skipped like an infinite one; the totals stay numbers.
TEST(BuildCost, OverflowingCostsAreSkippedWithWarnings)
{
    WarningSink warnings;
    // Only 250.5 survives: 1e308 is finite on its own yet is still refused as too large, and 2 ×
    // 1e300 is refused as a product.
    const auto reader = CurveXer()
                            .task({"1", "A1", at(MONDAY), at(MONDAY)})
                            .assign({"1", "", "RT_Mat", "", "1e308", "", at(MONDAY), at(MONDAY)})
                            .assign({"1", "", "RT_Mat", "", "1.7e308", "", at(MONDAY), at(MONDAY)})
                            .assign({"1", "", "RT_Mat", "2", "", "1e300", at(MONDAY), at(MONDAY)})
                            .assign({"1", "", "RT_Mat", "", "250.5", "", at(MONDAY), at(MONDAY)})
                            .reader();
    const Doc result = build_cost(reader, warnings);
    EXPECT_EQ(result["total_cost"], 250.5);
    EXPECT_EQ(result["peak_daily"], 250.5);
    EXPECT_EQ(warnings.all(),
              (std::vector<std::string>{
                  "[cost] Skipped cost assignment: UserError: target_cost '1e308' is too large  (item: A1)",
                  "[cost] Skipped cost assignment: UserError: target_cost '1.7e308' is too large  (item: A1)",
                  "[cost] Skipped cost assignment: UserError: target_qty x cost_per_qty is too large  (item: A1)"}));
}

TEST(BuildCost, FinishBeforeStartWidensDaysOnly)
{
    // The Equip assignment starts on Thursday but finishes on Wednesday.
    const auto reader =
        CurveXer()
            .task({"1", "A1"})
            .assign({"1", "", "RT_Mat", "", "100", "", at(MONDAY), at(MONDAY)})
            .assign({"1", "", "RT_Equip", "", "900", "", at(MONDAY.plus_days(3)), at(MONDAY.plus_days(2))})
            .reader();
    WarningSink warnings;
    const Doc result = build_cost(reader, warnings);
    // The days run Monday to Wednesday, reaching the reversed assignment's finish. Its 900 lands
    // on no day, yet Equip still gets a row of zeros in by_type.
    EXPECT_EQ(dump_json(result["daily_cost"], -1), "[100.0, 0.0, 0.0]");
    EXPECT_EQ(dump_json(result["by_type"], -1), "{\"Mat\": [100.0, 0.0, 0.0], \"Equip\": [0.0, 0.0, 0.0]}");
    EXPECT_EQ(result["total_cost"], 100.0);
}

TEST(BuildCost, CenturiesLongAssignmentKeepsEveryDayAndExactTotals)
{
    // Real exports carry equipment assignments finishing in the 47th century: every day is listed, and the running
    // sum over nearly a million days still ends on the total to the cent.
    const auto reader = CurveXer()
                            .task({"1", "A1"})
                            .assign({"1", "", "RT_Equip", "", "9920000", "", "2018-01-05 16:00", "4637-11-26 00:00"})
                            .assign({"1", "", "RT_Labor", "", "0.07", "", "2018-01-05 16:00", "2018-01-11 16:00"})
                            .reader();
    WarningSink warnings;
    const Doc result = build_cost(reader, warnings);
    // Inclusive count of the days between the two dates, hence the + 1.
    const auto days =
        static_cast<std::size_t>(Date::from_ymd(4637, 11, 26)->days - Date::from_ymd(2018, 1, 5)->days + 1);
    EXPECT_EQ(days, 956896u);
    ASSERT_EQ(result["days"].size(), days);
    // A day in the middle is checked against Date arithmetic, so the list must keep step over the
    // whole span.
    EXPECT_EQ(result["days"][days / 2],
              Date::from_ymd(2018, 1, 5)->plus_days(static_cast<std::int64_t>(days / 2)).iso());
    EXPECT_EQ(result["days"].back(), "4637-11-26");
    EXPECT_EQ(result["daily_cost"].size(), days);
    EXPECT_EQ(result["by_type"]["Labor"].size(), days);
    EXPECT_EQ(result["daily_cost"][0], 10.38); // 10.367 + 0.01 in the first week
    EXPECT_EQ(result["daily_cost"].back(), 10.37);
    // 9920000 + 0.07 comes back to the cent after nearly a million additions, and the last
    // cumulative entry agrees with the total.
    EXPECT_EQ(result["total_cost"], 9920000.07);
    EXPECT_EQ(result["cumulative"].back(), 9920000.07);
    EXPECT_EQ(result["avg_daily"], 10.37);
}

} // namespace
} // namespace corvalith::engine
