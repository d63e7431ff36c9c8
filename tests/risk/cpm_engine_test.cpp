/*
 * Exercises compute_cpm, the critical-path solve, on small networks built with ScheduleBuilder.
 * Each test builds a schedule, solves it once and checks early and late dates, total float, the
 * critical ids, the finish date and the constraint log. Dates are offsets in working days from the
 * data date, so an ES of 5 means a start five working days after it. Completed activities sit at
 * offset 0, and constraints move dates only when the schedule has a data date. An optional
 * duration map replaces the remaining durations of open activities.
 */
#include "risk/cpm_engine.h"

#include <gtest/gtest.h>

#include "risk/workdays.h"
#include "schedule_builder.h"

namespace corvalith::risk {
namespace {

using testing::day;
using testing::five_day;
using testing::ScheduleBuilder;

//   A(5) ──FS──► B(3)        Monday 2024-01-01 + 8 working days = Thursday 2024-01-11
TEST(ComputeCpm, FinishToStartChain)
{
    // A takes 5 days and B waits for A to finish, so B starts at 5 and the project finishes at 5 +
    // 3 = 8 working days. Both activities have zero float and are critical.
    const Schedule schedule =
        ScheduleBuilder().data_date(2024, 1, 1).activity("A", 5).activity("B", 3).link("A", "B").build();
    const CPMResult result = compute_cpm(schedule);
    EXPECT_DOUBLE_EQ(result.finish_offset, 8.0);
    ASSERT_TRUE(result.finish_date);
    // The finish date is the data date moved forward by the 8 working days of the finish offset.
    EXPECT_EQ(result.finish_date->iso(), "2024-01-11T00:00:00");
    EXPECT_EQ(result.critical_ids, (std::vector<std::string>{"A", "B"}));
    EXPECT_DOUBLE_EQ(result.activity.at("B").es, 5.0);
    // tf is optional and holds a value for open activities; the completed case below shows it
    // empty.
    EXPECT_DOUBLE_EQ(*result.activity.at("A").tf, 0.0);
}

TEST(ComputeCpm, RelationshipTypesAndLags)
{
    // a and b are the durations of A and B, lag is the lag on the tie, and es and ef are the
    // expected early start and early finish of B.
    struct Case {
        RelType type;
        double a, b, lag;
        double es, ef;
    };
    // Worked cases: SS with lag 2 starts B at 0 + 2 and finishes it at 2 + 3 = 5. FF ties B's
    // finish to A's finish at 5, so B starts at 5 - 2 = 3. SF with lag 4 puts B's finish 4 after
    // A's start, so EF 4 and ES 2. FS with -2 is a lead: B starts at 5 - 2 = 3.
    const Case cases[] = {
        {RelType::SS, 5, 3, 2, 2, 5}, // B starts 2 days after A starts
        {RelType::FF, 5, 2, 0, 3, 5}, // B finishes with A
        {RelType::SF, 3, 2, 0, 0, 2}, // A's start minus B's duration is before the data date: stays at 0
        {RelType::SF, 3, 2, 4, 2, 4}, {RelType::FS, 5, 3, -2, 3, 6}, // a lead
    };
    for (const auto& c : cases) {
        // Labels any failure with the relationship type and lag of the case, since all cases share
        // one test.
        SCOPED_TRACE(std::string(value_of(c.type)) + " lag " + std::to_string(c.lag));
        const Schedule schedule = ScheduleBuilder()
                                      .data_date(2024, 1, 1)
                                      .activity("A", c.a)
                                      .activity("B", c.b)
                                      .link("A", "B", c.type, c.lag)
                                      .build();
        const CPMResult result = compute_cpm(schedule);
        EXPECT_DOUBLE_EQ(result.activity.at("B").es, c.es);
        EXPECT_DOUBLE_EQ(result.activity.at("B").ef, c.ef);
    }
}

TEST(ComputeCpm, CompletedActivitiesSitAtZeroAndKeepTheirLags)
{
    //   done(completed) ──FS+3──► B(2) ──FS──► C(1)
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .completed("done")
                                  .activity("B", 2)
                                  .activity("C", 1)
                                  .link("done", "B", RelType::FS, 3)
                                  .link("B", "C")
                                  .build();
    // done sits at offset 0, so the FS+3 tie starts B at 0 + 3 = 3 and C finishes at 3 + 2 + 1 =
    // 6. The completed activity gets no float and is left out of the critical ids.
    const CPMResult result = compute_cpm(schedule);
    EXPECT_DOUBLE_EQ(result.activity.at("B").es, 3.0);
    EXPECT_DOUBLE_EQ(result.finish_offset, 6.0);
    EXPECT_FALSE(result.activity.at("done").tf);
    EXPECT_EQ(result.critical_ids, (std::vector<std::string>{"B", "C"}));

    // Out-of-sequence progress: an open predecessor of a completed activity is behind it.
    const Schedule backwards =
        ScheduleBuilder().data_date(2024, 1, 1).activity("open", 4).completed("done").link("open", "done").build();
    // done is pinned at 0, so open's late finish is 0 while its early finish is 4, which gives a
    // float of 0 - 4 = -4.
    EXPECT_DOUBLE_EQ(*compute_cpm(backwards).activity.at("open").tf, -4.0);
}

TEST(ComputeCpm, AllCompletedFinishesOnTheDataDate)
{
    const Schedule schedule =
        ScheduleBuilder().data_date(2024, 1, 6).completed("A").completed("B").link("A", "B").build();
    // With nothing open, the finish offset is 0 and no activity is critical. The finish date is
    // the data date itself, not a working day after it.
    const CPMResult result = compute_cpm(schedule);
    EXPECT_DOUBLE_EQ(result.finish_offset, 0.0);
    EXPECT_TRUE(result.critical_ids.empty());
    ASSERT_TRUE(result.finish_date);
    EXPECT_EQ(result.finish_date->iso(), "2024-01-06T00:00:00");
}

//   A(5) ──► B(3)
//   C(2)                 C is an open end: its late finish is the project finish, so it has 6 days of float
TEST(ComputeCpm, OpenEndsTakeTheProjectFinish)
{
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 5)
                                  .activity("B", 3)
                                  .activity("C", 2)
                                  .link("A", "B")
                                  .build();
    // The third argument is the float threshold for criticality, here 0.
    const CPMResult result = compute_cpm(schedule, nullptr, 0.0);
    EXPECT_DOUBLE_EQ(result.activity.at("C").lf, 8.0);
    // C has no successor, so its late finish is the project finish of 8 set by A and B. With an EF
    // of 2 its float is 8 - 2 = 6, so a threshold of 6 below makes all three activities critical.
    EXPECT_DOUBLE_EQ(*result.activity.at("C").tf, 6.0);
    EXPECT_EQ(result.critical_ids, (std::vector<std::string>{"A", "B"}));
    // The threshold widens the critical set.
    EXPECT_EQ(compute_cpm(schedule, nullptr, 6.0).critical_ids.size(), 3U);
}

TEST(ComputeCpm, FractionalLagsKeepTheLongestPathCritical)
{
    // 0.1 and 0.2 are not exact in binary; the chain must still have zero float end to end.
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 1.3)
                                  .activity("B", 2.7)
                                  .activity("C", 0.1)
                                  .link("A", "B", RelType::FS, 0.1)
                                  .link("B", "C", RelType::FS, 0.2)
                                  .build();
    // The dates add up as 1.3 + 0.1 + 2.7 + 0.2 + 0.1 forward and subtract back from the finish.
    // The test requires zero float on the whole chain even though these sums can differ in the
    // last bits.
    EXPECT_EQ(compute_cpm(schedule).critical_ids, (std::vector<std::string>{"A", "B", "C"}));
}

TEST(ComputeCpm, ConstraintRules)
{
    //   A(6) ──► X(2) ──► Z(1)        Z has 2 days of float against the open end W(11)
    //   W(11)
    struct Case {
        ConstraintType type;
        int offset; // working days after the data date (Monday 2024-01-01)
        // es and lf are the expected early start and late finish of X.
        double es, lf;
    };
    // Without a constraint, X starts at 6 after A and finishes at 8, and Z finishes at 9. W's 11
    // days set the project finish, so X's LF is 11 - 1 = 10. MANDATORY_FINISH at 9 sets LF to 9
    // and ES to 9 - 2 = 7 against the logic. FINISH_ON_OR_BEFORE at 7 caps LF at 7 and leaves ES
    // at 6.
    const Case cases[] = {
        {ConstraintType::START_ON, 2, 2, 10}, // moves ES back to 2; late dates from logic only
        {ConstraintType::MANDATORY_START, 8, 8, 10},
        {ConstraintType::START_ON_OR_AFTER, 8, 8, 10},
        {ConstraintType::START_ON_OR_AFTER, 3, 6, 10},
        {ConstraintType::START_ON_OR_BEFORE, 5, 6, 7}, // LF = min(10, 5 + 2)
        {ConstraintType::FINISH_ON, 10, 8, 10},
        {ConstraintType::MANDATORY_FINISH, 9, 7, 9},
        {ConstraintType::FINISH_ON_OR_AFTER, 10, 8, 10},
        {ConstraintType::FINISH_ON_OR_BEFORE, 7, 6, 7},
        {ConstraintType::AS_LATE_AS_POSSIBLE, 1, 6, 10}, // logged, never acts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(value_of(c.type)) + " at " + std::to_string(c.offset));
        // The constraint date is the data date moved forward by offset working days on five_day(),
        // so the offset and the expected ES and LF share one scale.
        const DateTime date = add_workdays(day(2024, 1, 1), c.offset, five_day());
        const Schedule schedule = ScheduleBuilder()
                                      .data_date(2024, 1, 1)
                                      .activity("A", 6)
                                      .activity("X", 2)
                                      .constraint(c.type, date)
                                      .activity("Z", 1)
                                      .activity("W", 11)
                                      .link("A", "X")
                                      .link("X", "Z")
                                      .build();
        const CPMResult result = compute_cpm(schedule);
        EXPECT_DOUBLE_EQ(result.activity.at("X").es, c.es);
        EXPECT_DOUBLE_EQ(result.activity.at("X").lf, c.lf);
        // Every case logs exactly one entry for X, with the constraint code and the date in ISO
        // form. This includes the ALAP case, which moves no date.
        ASSERT_EQ(result.constraint_log.size(), 1U);
        EXPECT_EQ(result.constraint_log[0].code, value_of(c.type));
        EXPECT_EQ(result.constraint_log[0].date, date.iso());
    }
}

TEST(ComputeCpm, ConstraintDatesBeforeTheDataDateGiveNegativeOffsets)
{
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 8)
                                  .activity("A", 3)
                                  .constraint(ConstraintType::FINISH_ON, day(2024, 1, 3)) // 3 working days back
                                  .build();
    // The data date is a Monday and the constraint date is three working days earlier. FINISH_ON
    // therefore puts A's EF at -3, and with 3 days of duration its ES at -6. The project finish
    // follows A to -3.
    const CPMResult result = compute_cpm(schedule);
    EXPECT_DOUBLE_EQ(result.activity.at("A").ef, -3.0);
    EXPECT_DOUBLE_EQ(result.activity.at("A").es, -6.0);
    EXPECT_DOUBLE_EQ(result.finish_offset, -3.0);
}

TEST(ComputeCpm, ConstraintLogListsOpenConstrainedActivitiesOnly)
{
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 1)
                                  .constraint(ConstraintType::AS_LATE_AS_POSSIBLE, std::nullopt)
                                  .activity("done", 0, TaskStatus::COMPLETED)
                                  .constraint(ConstraintType::START_ON, day(2024, 1, 2))
                                  .build();
    // A's ALAP constraint has no date and is still logged, with an empty date. done is completed,
    // so its START_ON constraint is not logged.
    const CPMResult result = compute_cpm(schedule);
    ASSERT_EQ(result.constraint_log.size(), 1U);
    EXPECT_EQ(result.constraint_log[0].task_id, "A");
    EXPECT_EQ(result.constraint_log[0].code, "alap");
    EXPECT_FALSE(result.constraint_log[0].date);
}

TEST(ComputeCpm, WithoutADataDateConstraintsAreIgnoredAndNoDateIsGiven)
{
    const Schedule schedule =
        ScheduleBuilder().no_dates().activity("A", 4).constraint(ConstraintType::START_ON, day(2024, 1, 10)).build();
    // Without a data date, the START_ON date cannot become an offset, so A stays at 0 and no
    // finish date can be formed. The constraint still reaches the log.
    const CPMResult result = compute_cpm(schedule);
    EXPECT_DOUBLE_EQ(result.activity.at("A").es, 0.0);
    EXPECT_DOUBLE_EQ(result.finish_offset, 4.0);
    EXPECT_FALSE(result.finish_date);
    EXPECT_EQ(result.constraint_log.size(), 1U);
}

TEST(ComputeCpm, GivenDurationsReplaceRemainingOnes)
{
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 5)
                                  .activity("B", 3)
                                  .completed("C")
                                  .link("A", "B")
                                  .link("B", "C")
                                  .build();
    // A's 5 days become 2.5 while B keeps its 3, so the finish is 2.5 + 3 = 5.5. C is completed
    // and stays at 0 despite its 9.0 entry.
    const StringMap<double> durations{{"A", 2.5}, {"C", 9.0}}; // a completed activity stays at 0
    const CPMResult result = compute_cpm(schedule, &durations, 0.0, false);
    EXPECT_DOUBLE_EQ(result.finish_offset, 5.5);
    // With false as the fourth argument, finish_date stays empty even though a data date is set.
    EXPECT_FALSE(result.finish_date);
}

} // namespace
} // namespace corvalith::risk
