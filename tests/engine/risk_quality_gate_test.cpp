/*
 * Checks the risk quality gate that is built from a DCMA 14 result. Each test builds a schedule
 * with XerBuilder, and gate_of runs DCMA14Engine on it under a fixed clock and passes the output
 * to risk_quality_gate. The tests then read back the pass flag, the failed check numbers and
 * names, the affected activity count and share, and the notice sentence.
 */
#include "engine/risk_quality_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/dates.h"
#include "engine/dcma14.h"
#include "engine/diagnostics.h"
#include "xer_builder.h"

using namespace corvalith;
using namespace corvalith::engine;
using corvalith::testing_xer::TaskFields;
using corvalith::testing_xer::XerBuilder;

namespace {

//   S ──► 2 ──► 3 ──► ... ──► 19 ──► F      a closed chain of twenty: start and finish milestones at its ends
XerBuilder chain()
{
    XerBuilder builder;
    builder.task({.task_id = "1", .task_type = "TT_Mile"});
    // Ids 2 through 19: eighteen plain activities between the two milestones.
    builder.tasks(2, 18);
    builder.task({.task_id = "20", .task_type = "TT_FinMile"});
    // Linking each id to the next leaves only 1 without a predecessor and 20 without a successor,
    // and the gate must not count those two ends as open.
    for (int id = 1; id < 20; ++id)
        builder.link(std::to_string(id), std::to_string(id + 1));
    return builder;
}

Doc gate_of(const XerBuilder& builder)
{
    // The clock is pinned for the DCMA run so its date-dependent results stay the same from run to
    // run, then released so later code sees the real time again.
    set_fixed_now(*parse_datetime("2024-05-06 09:30", "%Y-%m-%d %H:%M"));
    WarningSink warnings;
    const Doc dcma = DCMA14Engine(builder.reader(), warnings).run();
    set_fixed_now(std::nullopt);
    return risk_quality_gate(dcma);
}

std::vector<int> failed_numbers(const Doc& gate)
{
    std::vector<int> numbers;
    // Numbers are kept in the order the gate lists them, so the comparison with each case's
    // expected list also checks their order.
    for (const Doc& check : gate["failed_checks"])
        numbers.push_back(check["check"].get<int>());
    return numbers;
}

} // namespace

TEST(RiskQualityGate, AClosedChainPassesWithoutNotice)
{
    const Doc gate = gate_of(chain());
    EXPECT_EQ(gate["passed"], true);
    EXPECT_TRUE(gate["failed_checks"].empty());
    EXPECT_EQ(gate["affected_activities"], 0);
    EXPECT_EQ(gate["activity_count"], 20);
    EXPECT_TRUE(gate["notice"].is_null());
}

// Each fault is drawn into the chain; the gate names the checks it breaks and counts each activity once.
TEST(RiskQualityGate, NamesTheFailedChecksAndTheShareAffected)
{
    struct Case {
        const char* fault;
        std::function<void(XerBuilder&)> draw;
        std::vector<int> failed;
        int affected;
    };
    // Affected counts are distinct activities. In the last case 21 and 22 break both the open-ends
    // check and the lead check, and 33 breaks the float check, giving 3 of 23.
    const Case cases[] = {
        {"two loose activities (open ends)", [](XerBuilder& b) { b.tasks(21, 2); }, {1}, 2},
        {"a lead of a day between 5 and 6", [](XerBuilder& b) { b.link("5", "6", "PR_SS", "-8"); }, {2}, 2},
        {"mandatory dates on a branch 30-31-32 beside the chain",
         [](XerBuilder& b) {
             b.task({.task_id = "30"})
                 .task({.task_id = "31", .cstr_type = "CS_MANDSTART"})
                 .task({.task_id = "32", .cstr_type = "CS_MANDFIN"});
             b.link("1", "30").link("30", "31").link("31", "32").link("32", "20");
         },
         {5},
         2},
        {"negative float on 33 beside the chain",
         [](XerBuilder& b) { b.task({.task_id = "33", .total_float_hr_cnt = "-16"}).link("1", "33").link("33", "20"); },
         {7},
         1},
        {"all of them, the lead's ends loose as well",
         [](XerBuilder& b) {
             b.tasks(21, 2).link("21", "22", "PR_FS", "-8");
             b.task({.task_id = "33", .total_float_hr_cnt = "-16"}).link("1", "33").link("33", "20");
         },
         {1, 2, 7},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        XerBuilder builder = chain();
        c.draw(builder);
        const Doc gate = gate_of(builder);
        EXPECT_EQ(gate["passed"], false);
        EXPECT_EQ(failed_numbers(gate), c.failed);
        EXPECT_EQ(gate["affected_activities"], c.affected);
        const auto total = gate["activity_count"].get<double>();
        // The share is the affected count over the activity count, rounded to four decimals; for
        // example 3 / 23 = 0.13043 becomes 0.1304.
        EXPECT_DOUBLE_EQ(gate["affected_share"].get<double>(), std::round(10000.0 * c.affected / total) / 10000.0);
        ASSERT_TRUE(gate["notice"].is_string());
        for (const Doc& check : gate["failed_checks"])
            EXPECT_NE(gate["notice"].get<std::string>().find(check["name"].get<std::string>()), std::string::npos);
    }
}

TEST(RiskQualityGate, NoticeReadsAsASentence)
{
    XerBuilder builder = chain();
    // Two loose activities joined by a lead break two checks; 2 of 22 is 0.0909, printed as 9.1%
    // in the notice.
    builder.tasks(21, 2).link("21", "22", "PR_FS", "-8");
    EXPECT_EQ(gate_of(builder)["notice"], "The schedule logic fails Missing Logic and Leads (Negative Lag) (2 of 22 "
                                          "activities, 9.1%): the risk result may not reflect the real spread of the "
                                          "finish.");
}
