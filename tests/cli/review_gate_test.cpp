// The review gate: conditions read from text and held against the figures of one analysed file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_commands.h"
#include "cli_gate.h"

using namespace corvalith;
using namespace corvalith::cli;

namespace {

// DCMA 72.5 with check 5 passed, check 6 failed and check 7 not computed; quality 60 with check 2 failed; 2 warnings.
GateFacts facts()
{
    // Checks are number-to-verdict pairs. nullopt marks check 7 as not computed, and check 8 is
    // absent altogether.
    GateFacts facts;
    facts.dcma_score = 72.5;
    facts.sq_score = 60.0;
    facts.warnings = 2;
    facts.dcma_checks = {{5, true}, {6, false}, {7, std::nullopt}};
    facts.sq_checks = {{1, true}, {2, false}};
    return facts;
}

} // namespace

// gate_failures returns the conditions that do not hold, in the order written. With sq at 60,
// "sq<60" and "sq!=60" fail while "sq==60" holds. In the last case, dcma 72.5 is below 75 and the
// 2 warnings are not 0, so those two fail, while sq>=60 and check 5 pass hold.
TEST(ReviewGate, ConditionsHoldOrFailOnTheFigures)
{
    struct Case {
        const char* expression;
        std::vector<std::string> failures;
    };
    const Case cases[] = {
        {"dcma>=72.5", {}},
        {"dcma>72.5", {"dcma>72.5"}},
        {" dcma >= 70 , sq <= 60 ", {}},
        {"sq<60,sq!=60,sq==60", {"sq<60", "sq!=60"}},
        {"warnings==0,warnings<3", {"warnings==0"}},
        {"check:5==pass,check:6==fail,check:6!=pass", {}},
        {"check:5==fail,check:6==pass", {"check:5==fail", "check:6==pass"}},
        // A check that could not be computed, or that the file lacks, is neither pass nor fail.
        {"check:7==pass,check:7==fail,check:7!=pass,check:8!=fail", {"check:7==pass", "check:7==fail"}},
        {"sq:1==pass,sq:2==pass", {"sq:2==pass"}},
        {"dcma>=75,sq>=60,check:5==pass,warnings==0", {"dcma>=75", "warnings==0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // facts() is rebuilt for each case, so no case can see another's changes.
        EXPECT_EQ(gate_failures(parse_gate(c.expression), facts()), c.failures);
    }
}

// Once the DCMA score is removed, both dcma conditions fail, even though one is the negation of
// the other. The sq condition is unaffected and holds.
TEST(ReviewGate, AMissingScoreMeetsNoCondition)
{
    GateFacts unscored = facts();
    unscored.dcma_score.reset();
    EXPECT_EQ(gate_failures(parse_gate("dcma>=0,dcma<0,sq>=0"), unscored),
              (std::vector<std::string>{"dcma>=0", "dcma<0"}));
}

// Messages are matched as substrings. Character positions count from 1: in "dcma>=75,,sq>=60" the
// empty condition begins after the comma at zero-based index 8, which is character 10. The
// trailing comma of "dcma>=75," gives character 10 as well.
TEST(ReviewGate, BadExpressionsNameTheirFaultyPart)
{
    struct Case {
        const char* expression;
        const char* message;
    };
    const Case cases[] = {
        {"", "--gate: the expression is empty"},
        {"dcma>=75,,sq>=60", "--gate: empty condition at character 10 of \"dcma>=75,,sq>=60\""},
        {"dcma>=75,", "--gate: empty condition at character 10"},
        {"dcma75", "--gate: no operator (>=, <=, >, <, ==, !=) in \"dcma75\""},
        {"dcma=75", "--gate: unknown operator \"=\" (>=, <=, >, <, ==, !=) in \"dcma=75\""},
        {"dcma=>75", "unknown operator \"=>\""},
        {"score>=75", "--gate: unknown field \"score\" (dcma, sq, warnings, check:N, sq:N) in \"score>=75\""},
        {">=75", "--gate: no field in \">=75\""},
        {"dcma>=", "--gate: no value in \"dcma>=\""},
        {"dcma>=high", "--gate: \"high\" is not a number in \"dcma>=high\""},
        {"sq>=inf", "\"inf\" is not a number"},
        {"check:15==pass", "--gate: DCMA checks are numbered 1 to 14, not \"15\" in \"check:15==pass\""},
        {"check:x==pass", "DCMA checks are numbered 1 to 14, not \"x\""},
        {"sq:10==pass", "quality checks are numbered 1 to 9, not \"10\""},
        {"check:5>=pass", "--gate: a check compares only with == or != in \"check:5>=pass\""},
        {"check:5==yes", "--gate: a check is pass or fail, not \"yes\" in \"check:5==yes\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // A parse that does not throw is a failure here. Any exception other than ArgumentError
        // leaves the test and fails it too.
        try {
            parse_gate(c.expression);
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError& e) {
            EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
        }
    }
}
