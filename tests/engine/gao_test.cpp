/*
 * Exercises GAOAssessment, which maps DCMA check results, schedule statistics and the schedule
 * itself onto ten GAO practices grouped into four characteristics. Each test builds a schedule
 * with XerBuilder, usually feeds a hand-made DCMA result from dcma_result plus a statistics Doc,
 * calls run(), and inspects the returned document. The helpers make numbered flagged activities,
 * add a WBS column that the builder lacks, and join practice statuses into one string so a whole
 * case is checked at once. The last test lets the assessment run the DCMA and statistics engines
 * itself and compares the result with one built from explicitly supplied results.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dcma14.h"
#include "engine/gao.h"
#include "engine/statistics.h"
#include "xer_builder.h"

using namespace corvalith;
using namespace corvalith::engine;
using corvalith::testing_xer::XerBuilder;

namespace {

// Zero duration and zero float give the same shape the assessment itself lists for zero-duration
// activities, so `entries` lists compare equal to real output.
Doc entry(const std::string& id)
{
    return {{"id", id}, {"name", "Task " + id}, {"duration", 0}, {"tf_days", 0}};
}

// Ids run from 1, so entries("S", 3) yields S1, S2, S3; a count below 1 gives an empty array.
Doc entries(const std::string& prefix, int count)
{
    Doc list = Doc::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(entry(prefix + std::to_string(i)));
    return list;
}

// A DCMA result holding the given checks; each check passes, fails or is N/A (null).
Doc dcma_result(const std::map<int, Doc>& passed, std::map<int, Doc> flagged = {}, std::map<int, Doc> metrics = {})
{
    // Project name, data date and activity count are copied into the assessment's header, so tests
    // read them back unchanged.
    Doc result = {{"project_name", "DEMO"}, {"data_date", "2026-03-02"}, {"activity_count", 1}};
    result["checks"] = Doc::array();
    for (const auto& [number, state] : passed) {
        // `flagged` is taken by value and probed with count() first, so operator[] never inserts
        // into the caller's map; a check with no list gets an empty one.
        const Doc list = flagged.count(number) ? flagged[number] : Doc::array();
        Doc check = Doc::object();
        check["check"] = number;
        check["name"] = "Check " + std::to_string(number);
        // Unless overridden, the metric is the flagged count, e.g. three flagged entries give
        // metric 3; overrides such as "PASS" or 1.0 test the assessment's number-to-text
        // conversion.
        check["metric"] = metrics.count(number) ? metrics[number] : Doc(list.size());
        check["passed"] = state;
        check["flagged"] = list;
        check["flagged_count"] = list.size();
        // The guidance names its check number, so a test can tell which check a practice took its
        // guidance from.
        check["guidance"] = "Fix check " + std::to_string(number) + ".";
        result["checks"].push_back(std::move(check));
    }
    return result;
}

// Percent complete only shows up in practice 9's metric, so most tests share this fixed value.
const Doc STATS = {{"pct_complete", 40.0}};

// The builder's TASK table has no wbs_id column: add one, every activity under `wbs_id`.
std::string with_wbs(const std::string& xer, const std::string& wbs_id)
{
    // Tracks the current table from each %T line so that only the TASK table's header (%F) and
    // rows (%R) are extended; every output line ends in a newline.
    std::istringstream lines(xer);
    std::string line, out, table;
    while (std::getline(lines, line)) {
        if (line.rfind("%T\t", 0) == 0)
            table = line.substr(3);
        else if (table == "TASK" && line.rfind("%F\t", 0) == 0)
            line += "\twbs_id";
        else if (table == "TASK" && line.rfind("%R\t", 0) == 0)
            line += "\t" + wbs_id;
        out += line + "\n";
    }
    return out;
}

// Statuses are joined in practice order with single spaces, e.g. "review pass na ...".
std::string statuses(const Doc& gao)
{
    std::string out;
    for (const auto& practice : gao["practices"])
        out += (out.empty() ? "" : " ") + practice["status"].get<std::string>();
    return out;
}

} // namespace

// Only passing and failing practices are scored: review and na are left out of both numerator and
// denominator, and the percentage rounds halves to even (1/8 = 12.5 gives 12, 3/8 = 37.5 gives
// 38). Characteristic scores use the same rule over practices 1–4, 5–7, 8 and 9–10, and come out
// null when none of a group's practices is scoreable.
TEST(Gao, ScoringCountsPassAndFailOnlyAndRoundsHalvesToEven)
{
    // A null Doc marks a check as not applicable.
    const Doc T = true, F = false, N = Doc();
    struct Case {
        const char* what;
        bool resources;
        std::map<int, Doc> checks;
        std::string statuses;
        int reliable_score, passed, failed, review, na;
        std::vector<Doc> characteristic_scores;
    };
    // Traced through case one: check 12 is null, so practice 6 is na; checks 6 and 7 pass, so
    // practice 7 passes; practice 5 fails because the single task has no WBS. Practices 1 and 8
    // are review in every case.
    const Case cases[] = {
        {"three of four pass: 75",
         false,
         {{1, T}, {6, T}, {7, T}, {8, N}, {9, N}, {10, T}, {12, N}, {14, T}},
         "review pass na na fail na pass review na pass",
         75,
         3,
         1,
         2,
         4,
         {100, 50, N, 100}},
        {"five of seven pass: 71",
         false,
         {{1, T}, {6, T}, {7, T}, {8, T}, {9, T}, {10, F}, {12, T}, {14, N}},
         "review pass na pass fail pass pass review pass fail",
         71,
         5,
         2,
         2,
         1,
         {100, 67, N, 50}},
        {"one of eight passes: 12.5 goes down to 12",
         true,
         {{1, F}, {6, T}, {7, F}, {8, F}, {9, F}, {10, T}, {12, F}, {14, F}},
         "review fail pass fail fail fail fail review fail fail",
         12,
         1,
         7,
         2,
         0,
         {33, 0, N, 0}},
        {"three of eight pass: 37.5 goes up to 38",
         true,
         {{1, F}, {6, F}, {7, T}, {8, T}, {9, F}, {10, T}, {12, T}, {14, F}},
         "review fail pass pass fail pass fail review fail fail",
         38,
         3,
         5,
         2,
         0,
         {67, 33, N, 0}},
        {"no DCMA checks at all",
         false,
         {},
         "review na na na fail na fail review na fail",
         0,
         0,
         3,
         2,
         5,
         {N, 0, N, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XerBuilder schedule;
        schedule.task({.task_id = "1"});
        // A single assignment makes the schedule resource-loaded, which moves practice 3 from na
        // to the result of check 10.
        if (c.resources)
            schedule.assignment("1", "8");
        // The empty Doc stands for no threshold overrides; the DCMA and statistics results are
        // passed by value.
        const Doc gao = GAOAssessment(schedule.reader(), Doc(), dcma_result(c.checks), STATS).run();
        EXPECT_EQ(statuses(gao), c.statuses);
        EXPECT_EQ(gao["reliable_score"], c.reliable_score);
        EXPECT_EQ(gao["passed"], c.passed);
        EXPECT_EQ(gao["failed"], c.failed);
        EXPECT_EQ(gao["review"], c.review);
        EXPECT_EQ(gao["na"], c.na);
        // ASSERT rather than EXPECT, so the loop below never indexes past a short array.
        ASSERT_EQ(gao["characteristics"].size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(gao["characteristics"][i]["score"], c.characteristic_scores[i]) << i;
    }
}

// With checks 1 and 10 passing and 8 failing: Comprehensive scores 1 of 2 (practices 2 and 4),
// Well-Constructed 0 of 2 (practices 5 and 7, since practice 6 is na), Credible has nothing
// scoreable, and Controlled scores 0 of 1 because practice 10 fails without check 14.
TEST(Gao, DocumentFrameAndCharacteristicsInOrder)
{
    const Doc gao = GAOAssessment(XerBuilder().task({.task_id = "1"}).reader(), Doc(),
                                  dcma_result({{1, true}, {8, false}, {10, true}}), STATS)
                        .run();
    // items() keeps insertion order, so the key order of the document is part of what is checked.
    std::vector<std::string> keys;
    for (const auto& item : gao.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"project_name", "data_date", "activity_count", "characteristics",
                                              "practices", "reliable_score", "passed", "failed", "review", "na"}));
    EXPECT_EQ(gao["project_name"], "DEMO");
    EXPECT_EQ(gao["data_date"], "2026-03-02");
    EXPECT_EQ(gao["activity_count"], 1);
    EXPECT_EQ(dump_json(gao["characteristics"], -1),
              R"~([{"key": "comprehensive", "name": "Comprehensive", "practice_nums": [1, 2, 3, 4], "passed": 1, )~"
              R"~("scoreable": 2, "score": 50}, {"key": "well_constructed", "name": "Well-Constructed", )~"
              R"~("practice_nums": [5, 6, 7], "passed": 0, "scoreable": 2, "score": 0}, {"key": "credible", )~"
              R"~("name": "Credible", "practice_nums": [8], "passed": 0, "scoreable": 0, "score": null}, )~"
              R"~({"key": "controlled", "name": "Controlled", "practice_nums": [9, 10], "passed": 0, )~"
              R"~("scoreable": 1, "score": 0}])~");
    // Every practice metric is text, even when the source check's metric is numeric, and
    // flagged_count always equals the length of its list.
    for (int num = 1; num <= GAO_PRACTICE_COUNT; ++num) {
        const Doc& practice = gao["practices"][static_cast<std::size_t>(num - 1)];
        EXPECT_EQ(practice["num"], num);
        EXPECT_EQ(practice["flagged_count"], practice["flagged"].size());
        EXPECT_TRUE(practice["metric"].is_string());
    }
    // Practice 2 is check 1 word for word; practice 3 without assignments is not applicable.
    EXPECT_EQ(dump_json(gao["practices"][1], -1),
              R"~({"num": 2, "name": "Sequencing all activities", "characteristic": "comprehensive", )~"
              R"~("status": "pass", "metric": "0", "detail": "Every activity should have at least one predecessor )~"
              R"~(and one successor so the network is fully connected (no dangling logic).", "guidance": )~"
              R"~("Fix check 1.", "flagged": [], "flagged_count": 0})~");
    EXPECT_EQ(dump_json(gao["practices"][2], -1),
              R"~({"num": 3, "name": "Assigning resources", "characteristic": "comprehensive", "status": "na", )~"
              R"~("metric": "Not resource-loaded", "detail": "This schedule carries no resource or cost )~"
              R"~(assignments — common for a pure CPM logic schedule. GAO expects resource-loading where the )~"
              R"~(schedule supports cost/EVM; if that applies to your contract, load resources.", "guidance": "If )~"
              R"~(your contract requires a resource- or cost-loaded schedule, assign resources in P6.", )~"
              R"~("flagged": [], "flagged_count": 0})~");
    EXPECT_EQ(dump_json(gao["practices"][7], -1),
              R"~({"num": 8, "name": "Conducting a schedule risk analysis", "characteristic": "credible", )~"
              R"~("status": "review", "metric": "Run a Monte Carlo risk analysis", "detail": "GAO calls for a )~"
              R"~(quantitative schedule risk analysis (SRA) so the committed finish date carries a confidence )~"
              R"~(level. This can't be detected from the file — run one.", "guidance": "Use Corvalith's )~"
              R"~(Monte Carlo tab to produce P-level finish dates and a risk rating.", "flagged": [], )~"
              R"~("flagged_count": 0})~");
}

// Each case builds one practice's metric line from check metrics, flagged counts and statistics;
// percentages round halves to even (12.5 gives 12, 99.5 gives 100).
TEST(Gao, MetricsTakenFromChecksAndStatistics)
{
    struct Case {
        const char* what;
        Doc dcma;
        Doc stats;
        int practice;
        const char* metric;
    };
    // Removing data_date makes practice 9 print a dash in its place.
    Doc no_date = dcma_result({{9, true}});
    no_date.erase("data_date");
    // A missing check 12 shows as "?" and a non-computable check 13 as "N/A"; a null pct_complete
    // drops the percent segment altogether.
    const Case cases[] = {
        {"CPLI keeps its float form", dcma_result({{12, true}, {13, true}}, {}, {{12, "PASS"}, {13, 1.0}}), STATS, 6,
         "PASS · CPLI 1.0"},
        {"CPLI not computable", dcma_result({{12, false}, {13, Doc()}}, {}, {{12, "FAIL"}, {13, "N/A"}}), STATS, 6,
         "FAIL · CPLI N/A"},
        {"both checks missing", dcma_result({}), STATS, 6, "? · CPLI N/A"},
        {"percent complete half to even", dcma_result({{9, false}}, {{9, entries("A", 2)}}),
         Doc{{"pct_complete", 12.5}}, 9, "data date 2026-03-02 · 12% complete · 2 invalid dates"},
        {"percent complete absent", dcma_result({{9, true}}), Doc{{"pct_complete", nullptr}}, 9,
         "data date 2026-03-02 · 0 invalid dates"},
        {"no data date", no_date, Doc{{"pct_complete", 99.5}}, 9, "data date — · 100% complete · 0 invalid dates"},
        {"BEI with slippage", dcma_result({{11, false}, {14, true}}, {{11, entries("S", 3)}}, {{14, 0.95}}), STATS, 10,
         "BEI 0.95 · 3 activities behind baseline"},
        {"BEI not computable", dcma_result({{11, false}, {14, Doc()}}, {{11, entries("S", 3)}}), STATS, 10,
         "No baseline detected"},
        {"float counts", dcma_result({{6, false}, {7, false}}, {{6, entries("H", 4)}, {7, entries("N", 2)}}), STATS, 7,
         "2 negative-float · 4 high-float activities"},
        {"missing float checks", dcma_result({}), STATS, 7, "0 negative-float · 0 high-float activities"},
        {"logic with gaps", dcma_result({{1, Doc()}}), STATS, 5,
         "logic has gaps · 1 activities not tied to a WBS element"},
        {"high duration as the check says", dcma_result({{8, false}}, {}, {{8, "7.5%"}}), STATS, 4, "7.5%"},
    };
    // The single task has no WBS element, which is why the logic case reports one activity not
    // tied to a WBS element.
    const ScheduleReader reader = XerBuilder().task({.task_id = "1", .target_drtn_hr_cnt = "8"}).reader();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Doc gao = GAOAssessment(reader, Doc(), c.dcma, c.stats).run();
        EXPECT_EQ(gao["practices"][static_cast<std::size_t>(c.practice - 1)]["metric"], c.metric);
    }
}

// A null check 14 means no baseline: practice 10 fails with an empty list even though check 11
// flagged three activities, and because practice 9 is na, Controlled scores 0.
TEST(Gao, NoBaselineFailsWithAnEmptyListAndLowersTheScore)
{
    const Doc dcma = dcma_result({{1, true}, {11, false}, {14, Doc()}}, {{11, entries("S", 3)}});
    const Doc gao = GAOAssessment(XerBuilder().task({.task_id = "1"}).reader(), Doc(), dcma, STATS).run();
    EXPECT_EQ(dump_json(gao["practices"][9], -1),
              R"~({"num": 10, "name": "Maintaining a baseline", "characteristic": "controlled", "status": "fail", )~"
              R"~("metric": "No baseline detected", "detail": "GAO expects a maintained baseline to measure )~"
              R"~(execution against. No baseline target dates were found in this file.", "guidance": "Set and )~"
              R"~(save a baseline in P6 so variance and BEI can be tracked.", "flagged": [], "flagged_count": 0})~");
    EXPECT_EQ(gao["practices"][9]["status"], "fail");
    EXPECT_EQ(gao["characteristics"][3]["score"], 0);

    // Once check 14 has a value, practice 10 lists check 11's slipped activities and uses check
    // 14's guidance.
    const Doc with_baseline = dcma_result({{1, true}, {11, false}, {14, false}}, {{11, entries("S", 3)}});
    const Doc behind = GAOAssessment(XerBuilder().task({.task_id = "1"}).reader(), Doc(), with_baseline, STATS).run();
    EXPECT_EQ(behind["practices"][9]["flagged"], entries("S", 3));
    EXPECT_EQ(behind["practices"][9]["guidance"], "Fix check 14.");
    EXPECT_EQ(behind["practices"][9]["detail"],
              "With a baseline in place, the Baseline Execution Index shows whether work is being completed as "
              "planned (≥ 0.95 target).");
}

// Practice 7 passes only when both float checks pass; a null counts against it.
TEST(Gao, FloatPracticeListsNegativeFloatFirstAndStopsAt200)
{
    struct Case {
        Doc high_float, negative_float;
        const char* status;
    };
    // A failing check, or a null high-float check, each fail the practice while the other check
    // passes.
    const Case cases[] = {{true, true, "pass"}, {false, true, "fail"}, {true, false, "fail"}, {Doc(), true, "fail"}};
    for (const auto& c : cases) {
        // 150 negative-float and 120 high-float entries: the list keeps all 150 negative ones
        // first, then the first 50 high-float ones, reaching the 200 cap, while the metric still
        // reports the full counts.
        const Doc dcma =
            dcma_result({{6, c.high_float}, {7, c.negative_float}}, {{6, entries("H", 120)}, {7, entries("N", 150)}});
        const Doc gao = GAOAssessment(XerBuilder().reader(), Doc(), dcma, STATS).run();
        const Doc& practice = gao["practices"][6];
        EXPECT_EQ(practice["status"], c.status) << dump_json(c.high_float) << " " << dump_json(c.negative_float);
        EXPECT_EQ(practice["metric"], "150 negative-float · 120 high-float activities");
        ASSERT_EQ(practice["flagged_count"], 200);
        EXPECT_EQ(practice["flagged"][0]["id"], "N1");
        EXPECT_EQ(practice["flagged"][149]["id"], "N150");
        EXPECT_EQ(practice["flagged"][150]["id"], "H1");
        EXPECT_EQ(practice["flagged"][199]["id"], "H50");
    }
}

// Task types are matched after trimming, so "TT_Mile " counts as a milestone. The LOE task is
// counted neither as a milestone nor as zero-duration, leaving tasks 4, 5 and 7 flagged.
TEST(Gao, ActivityCensusCountsMilestonesAndZeroDurationTasks)
{
    const ScheduleReader reader = XerBuilder()
                                      .task({.task_id = "1", .task_type = "TT_Mile "}) // milestone, blanks
                                      .task({.task_id = "2", .task_type = "TT_FinMile"})
                                      .task({.task_id = "3", .task_type = "TT_LOE", .target_drtn_hr_cnt = "0"})
                                      .task({.task_id = "4", .target_drtn_hr_cnt = "0"}) // zero
                                      .task({.task_id = "5"})                            // empty: zero
                                      .task({.task_id = "6", .target_drtn_hr_cnt = "16"})
                                      .task({.task_id = "7", .task_type = "", .target_drtn_hr_cnt = "0"})
                                      .reader();
    // The DCMA result holds no checks; practice 1 is built from the schedule alone and always
    // stays in review.
    const Doc practice = GAOAssessment(reader, Doc(), dcma_result({}), STATS).run()["practices"][0];
    EXPECT_EQ(practice["status"], "review");
    EXPECT_EQ(practice["metric"], "7 activities · 2 milestones · 3 zero-duration (non-milestone)");
    EXPECT_EQ(practice["flagged_count"], 3);
    EXPECT_EQ(dump_json(practice["flagged"][0], -1), R"({"id": "A4", "name": "Task 4", "duration": 0, "tf_days": 0})");
    EXPECT_EQ(practice["flagged"][2]["id"], "A7");
}

// Without any WBS column every activity is unfiled, so practice 5 fails even though logic passes.
TEST(Gao, TraceabilityNeedsContinuousLogicAndAWbsForEveryActivity)
{
    // 250 activities without a WBS element: all counted, 200 listed.
    const XerBuilder many = XerBuilder().tasks(1, 250, {.target_drtn_hr_cnt = "0"});
    const Doc unfiled = GAOAssessment(many.reader(), Doc(), dcma_result({{1, true}}), STATS).run();
    const Doc& practice = unfiled["practices"][4];
    EXPECT_EQ(practice["status"], "fail");
    EXPECT_EQ(practice["metric"], "logic continuous · 250 activities not tied to a WBS element");
    EXPECT_EQ(practice["flagged_count"], 200);
    EXPECT_EQ(practice["flagged"][199]["id"], "A200");
    // Practice 1's zero-duration list is capped at 200 in the same way, while its metric still
    // counts all 250.
    EXPECT_EQ(unfiled["practices"][0]["flagged_count"], 200);
    EXPECT_EQ(unfiled["practices"][0]["metric"], "250 activities · 0 milestones · 250 zero-duration (non-milestone)");

    // The builder's text is rewritten to put every task under W1 and then parsed again, so only
    // check 1 decides practice 5.
    const ScheduleReader filed = ScheduleReader::from_text(with_wbs(XerBuilder().tasks(1, 3).text(), "W1"));
    struct Case {
        Doc logic;
        const char* status;
        const char* metric;
    };
    // Both a failing and a null logic check read as "logic has gaps" and fail the practice.
    const Case cases[] = {
        {true, "pass", "logic continuous · 0 activities not tied to a WBS element"},
        {false, "fail", "logic has gaps · 0 activities not tied to a WBS element"},
        {Doc(), "fail", "logic has gaps · 0 activities not tied to a WBS element"},
    };
    for (const auto& c : cases) {
        const Doc filed_practice =
            GAOAssessment(filed, Doc(), dcma_result({{1, c.logic}}), STATS).run()["practices"][4];
        EXPECT_EQ(filed_practice["status"], c.status);
        EXPECT_EQ(filed_practice["metric"], c.metric);
        EXPECT_EQ(filed_practice["flagged"], Doc::array());
    }
}

// An assignment on just one of the two tasks is enough for the schedule to count as
// resource-loaded.
TEST(Gao, ResourceLoadedScheduleJudgesByTheResourceCheck)
{
    const ScheduleReader reader =
        XerBuilder().task({.task_id = "1"}).task({.task_id = "2"}).assignment("2", "4").reader();
    // Practice 3 then mirrors check 10: its status, its metric as text ("1"), and its flagged
    // list.
    const Doc dcma = dcma_result({{10, false}}, {{10, entries("R", 1)}}, {{10, 1}});
    const Doc practice = GAOAssessment(reader, Doc(), dcma, STATS).run()["practices"][2];
    EXPECT_EQ(practice["status"], "fail");
    EXPECT_EQ(practice["metric"], "1");
    EXPECT_EQ(practice["detail"], "Incomplete activities should carry the resources or costs needed to do the work.");
    EXPECT_EQ(practice["flagged"], entries("R", 1));
}

// Called with only a reader, the assessment runs DCMA14Engine and compute_statistics itself. The
// result must match one built from those engines' results, whether they are passed by value or by
// pointer.
TEST(Gao, RunsTheEnginesItselfWhenNotGivenTheirResults)
{
    // No planned finish on or before the data date: BEI cannot be computed, so practice 10 fails.
    const ScheduleReader reader = XerBuilder()
                                      .project({.last_recalc_date = "2026-03-02 08:00"})
                                      .task({.task_id = "1",
                                             .task_type = "TT_Mile",
                                             .total_float_hr_cnt = "0",
                                             .early_start_date = "2026-03-02 08:00",
                                             .target_end_date = "2026-04-01 08:00"})
                                      .task({.task_id = "2",
                                             .total_float_hr_cnt = "0",
                                             .target_drtn_hr_cnt = "40",
                                             .early_start_date = "2026-03-02 08:00",
                                             .target_end_date = "2026-05-01 08:00"})
                                      .link("1", "2")
                                      .reader();
    WarningSink warnings;
    const Doc dcma = DCMA14Engine(reader, warnings).run();
    const Doc stats = compute_statistics(reader);
    const Doc own = GAOAssessment(reader).run();
    EXPECT_EQ(own, GAOAssessment(reader, Doc(), dcma, stats).run());
    EXPECT_EQ(own, GAOAssessment(reader, &dcma, &stats).run());
    // run() is const, and calling it twice on the same object gives equal documents.
    const GAOAssessment assessment(reader, Doc(), dcma, stats);
    EXPECT_EQ(assessment.run(), assessment.run());
    EXPECT_EQ(own["practices"][9]["metric"], "No baseline detected");
    EXPECT_EQ(own["practices"][9]["status"], "fail");
    // Practice 2's metric is check 1's metric formatted through number_text.
    EXPECT_EQ(own["practices"][1]["metric"], number_text(dcma["checks"][0]["metric"]));
    EXPECT_EQ(own["practices"][8]["metric"], "data date 2026-03-02 · 0% complete · 0 invalid dates");
    // Thresholds reach the engine GAO runs itself: a 100 % missing-logic allowance passes practice 2.
    const Doc lenient = GAOAssessment(reader, Doc{{"logic_pct", 1.0}}).run();
    EXPECT_EQ(lenient["practices"][1]["status"], "pass");
}
