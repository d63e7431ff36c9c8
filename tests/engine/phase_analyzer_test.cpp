/*
 * Tests run_phase_analysis and PhaseView, which spread the flagged entries of DCMA and
 * schedule-quality check results over calendar periods by each entry's early start, looked up in a
 * ScheduleReader. The helpers build bare check records and a five-task schedule with known starts,
 * so each test can trace an entry to one month or quarter. The tests cover the full JSON shape,
 * the order of periods and labels, per-cell counts and max_count, the accepted granularities, and
 * that the streamed writer output matches the document dump. The last test feeds the real engines
 * and checks that the period totals add up to every flagged entry.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../doc_keys.h"
#include "engine/dcma14.h"
#include "engine/phase_analyzer.h"
#include "engine/schedule_quality.h"
#include "xer_builder.h"

using namespace corvalith;
using namespace corvalith::engine;
using corvalith::testing_xer::XerBuilder;

namespace {

// Activities A1..A5 start on the last day of March, the first of April, in May, in September and never.
ScheduleReader dated_schedule()
{
    // March 31 and April 1 sit on both a month and a quarter boundary, and task 5 has no start, so
    // any entry dated through it lands in No Date.
    return XerBuilder()
        .task({.task_id = "1", .early_start_date = "2026-03-31 08:00"})
        .task({.task_id = "2", .early_start_date = "2026-04-01 08:00"})
        .task({.task_id = "3", .early_start_date = "2026-05-12 08:00"})
        .task({.task_id = "4", .early_start_date = "2026-09-30 17:00"})
        .task({.task_id = "5"})
        .reader();
}

// Activity-shaped entry: the analyzer dates it through its id, which is matched against the
// activity codes A1..A5.
Doc activity(const std::string& id)
{
    return {{"id", id}, {"name", "Task " + id}};
}
// Relationship-shaped entry: it has no id, and the assertions below show it is dated by its
// succ_id activity.
Doc relationship(const std::string& pred, const std::string& succ)
{
    return {{"pred_id", pred}, {"succ_id", succ}, {"type", "PR_FS"}, {"lag_days", 0}};
}

// Builds one check record in the shape the engines return; key is "check" for DCMA and "sq_check"
// for schedule quality, which the analyzer turns into "DCMA #n" or "SQ-n" with the matching group.
Doc check(const char* key, int number, const std::string& name, Doc passed, Doc flagged)
{
    Doc record = Doc::object();
    record[key] = number;
    record["name"] = name;
    record["passed"] = std::move(passed);
    // flagged_count is taken before flagged is moved into the record; in the other order it would
    // read the size of a moved-from value.
    record["flagged_count"] = flagged.size();
    record["flagged"] = std::move(flagged);
    return record;
}

// Wraps records as {"checks": [...]}; the same wrapper serves as both the DCMA and the SQ input.
Doc dcma_with(std::vector<Doc> checks)
{
    Doc result = Doc::object();
    result["checks"] = Doc::array();
    for (auto& c : checks)
        result["checks"].push_back(std::move(c));
    return result;
}

} // namespace

// Even with nothing flagged, every check gets a record with empty by_period, periods and totals
// stay empty, and max_count is 0. passed is copied unchanged, including null for a check with no
// verdict, and granularity defaults to month.
TEST(PhaseAnalyzer, NothingFlaggedStillListsEveryCheck)
{
    const Doc dcma = dcma_with(
        {check("check", 1, "Missing Logic", true, Doc::array()), check("check", 13, "CPLI", Doc(), Doc::array())});
    const Doc sq = dcma_with({check("sq_check", 2, "Logic Density", false, Doc::array())});
    EXPECT_EQ(dump_json(run_phase_analysis(dcma, sq, dated_schedule()), -1),
              R"~({"granularity": "month", "periods": [], "period_labels": {}, "checks": [)~"
              R"~({"label": "DCMA #1", "name": "Missing Logic", "group": "DCMA", "flagged": [], "passed": true, )~"
              R"~("by_period": {}}, )~"
              R"~({"label": "DCMA #13", "name": "CPLI", "group": "DCMA", "flagged": [], "passed": null, )~"
              R"~("by_period": {}}, )~"
              R"~({"label": "SQ-2", "name": "Logic Density", "group": "SQ", "flagged": [], "passed": false, )~"
              R"~("by_period": {}}], "totals_by_period": {}, "max_count": 0})~");
}

TEST(PhaseAnalyzer, PeriodsFollowTheEarlyStartWithNoDateLast)
{
    // Flagged in an order that is neither period order nor key order: undated, September, May (through a
    // relationship's successor), April, March, and a relationship to an activity of another project.
    const Doc flagged = {activity("A5"), activity("A4"), relationship("A1", "A3"),
                         activity("A2"), activity("A1"), relationship("A2", "X9"),
                         activity("")};
    const Doc dcma = dcma_with({check("check", 6, "High Float", false, flagged)});
    // periods and period_labels are sorted with No Date last. totals_by_period and each by_period
    // keep the order in which entries are first met, which is what totals_order records.
    struct Case {
        const char* granularity;
        std::vector<std::string> periods;
        std::vector<std::string> labels;
        std::vector<std::string> totals_order; // first occurrence
        int no_date_count;
    };
    // Months split March 31 and April 1, while quarters put them in Q1 and Q2 with May joining
    // April in Q2. Three entries have no date: A5, the link to X9 and the entry with an empty id.
    const Case cases[] = {
        {"month",
         {"2026-03", "2026-04", "2026-05", "2026-09", "No Date"},
         {"Mar 2026", "Apr 2026", "May 2026", "Sep 2026", "No Date"},
         {"No Date", "2026-09", "2026-05", "2026-04", "2026-03"},
         3},
        {"Quarter",
         {"2026-Q1", "2026-Q2", "2026-Q3", "No Date"},
         {"2026-Q1", "2026-Q2", "2026-Q3", "No Date"},
         {"No Date", "2026-Q3", "2026-Q2", "2026-Q1"},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.granularity);
        // The SQ input is an empty object, so checks[0] is the High Float record.
        const Doc phase = run_phase_analysis(dcma, Doc::object(), dated_schedule(), c.granularity);
        EXPECT_EQ(phase["periods"].get<std::vector<std::string>>(), c.periods);
        std::vector<std::string> labels;
        for (const auto& key : c.periods)
            labels.push_back(phase["period_labels"][key]);
        EXPECT_EQ(labels, c.labels);
        // Label keys follow period order, not first-met order.
        EXPECT_EQ(keys_of(phase["period_labels"]), c.periods);
        EXPECT_EQ(keys_of(phase["totals_by_period"]), c.totals_order);
        EXPECT_EQ(keys_of(phase["checks"][0]["by_period"]), c.totals_order);
        EXPECT_EQ(phase["totals_by_period"]["No Date"], c.no_date_count);
        EXPECT_EQ(phase["checks"][0]["by_period"]["No Date"]["count"], c.no_date_count);
    }
    // Upper-case MONTH is accepted and reported back as month.
    const Doc by_month = run_phase_analysis(dcma, Doc::object(), dated_schedule(), "MONTH");
    EXPECT_EQ(by_month["granularity"], "month");
    // Entries keep their input order and each gains early_start, null where no activity date was
    // found; times come back with seconds.
    const Doc& entries = by_month["checks"][0]["flagged"];
    ASSERT_EQ(entries.size(), flagged.size());
    EXPECT_EQ(entries[0]["early_start"], nullptr); // activity without an early start
    EXPECT_EQ(entries[1]["early_start"], "2026-09-30 17:00:00");
    EXPECT_EQ(entries[2]["early_start"], "2026-05-12 08:00:00"); // the successor's start
    EXPECT_EQ(entries[5]["early_start"], nullptr);               // successor outside the schedule
    EXPECT_EQ(entries[6]["early_start"], nullptr);               // no id at all
    // early_start is appended after the entry's own fields, so the key order is pred, succ, type,
    // lag, then the start.
    EXPECT_EQ(dump_json(entries[2], -1), R"~({"pred_id": "A1", "succ_id": "A3", "type": "PR_FS", "lag_days": 0, )~"
                                         R"~("early_start": "2026-05-12 08:00:00"})~");
    // A by_period cell lists the same enriched entry that appears in flagged.
    EXPECT_EQ(by_month["checks"][0]["by_period"]["2026-05"]["activities"][0], entries[2]);
    EXPECT_FALSE(dcma["checks"][0]["flagged"][0].contains("early_start")) << "the check result stays unchanged";
}

// A2 in April is flagged by three checks, so each check's April cell holds 1 and the April total
// holds 3. Totals follow first-met order: April (A2), then May (A3), then March (A1, flagged only
// by the SQ check).
TEST(PhaseAnalyzer, AnActivityFlaggedByThreeChecksCountsInEachColumn)
{
    const Doc dcma = dcma_with({check("check", 1, "Missing Logic", false, {activity("A2")}),
                                check("check", 8, "High Duration", false, {activity("A2"), activity("A3")})});
    const Doc sq = dcma_with({check("sq_check", 1, "Missing Logic", false, {activity("A2"), activity("A1")})});
    const Doc phase = run_phase_analysis(dcma, sq, dated_schedule(), "month");
    EXPECT_EQ(dump_json(phase["totals_by_period"], -1), R"({"2026-04": 3, "2026-05": 1, "2026-03": 1})");
    // max_count measures a single check's cell, so it stays 1 while the April total is 3.
    EXPECT_EQ(phase["max_count"], 1);
    for (const auto& record : phase["checks"])
        EXPECT_EQ(record["by_period"]["2026-04"]["count"], 1) << record["label"];
    // SQ checks follow the DCMA checks, so the SQ record is third.
    EXPECT_EQ(phase["checks"][2]["label"], "SQ-1");
    EXPECT_EQ(phase["checks"][2]["group"], "SQ");
}

TEST(PhaseAnalyzer, MaxCountIsTheFullestSingleCell)
{
    // Three in April for one check beats four spread over two checks.
    const Doc dcma = dcma_with({check("check", 2, "Leads", false, {activity("A2"), activity("A2"), activity("A2")}),
                                check("check", 3, "Lags", false, {activity("A2"), activity("A1")})});
    // A null SQ input behaves like an empty one.
    const Doc phase = run_phase_analysis(dcma, Doc(), dated_schedule(), "quarter");
    // Leads holds A2 three times, giving the fullest cell: 3 in Q2. The Q2 total adds Lags' A2 for
    // 4, while Lags' A1 falls in Q1.
    EXPECT_EQ(phase["max_count"], 3);
    EXPECT_EQ(phase["totals_by_period"]["2026-Q2"], 4);
}

// Two tasks share the code DUP; the lookup keeps the later one, so the entry dates to July and
// only 2026-Q3 appears.
TEST(PhaseAnalyzer, LaterActivityWithTheSameCodeWins)
{
    const ScheduleReader reader =
        XerBuilder()
            .task({.task_id = "1", .task_code = "DUP", .early_start_date = "2026-01-05 08:00"})
            .task({.task_id = "2", .task_code = "DUP", .early_start_date = "2026-07-06 08:00"})
            .reader();
    const Doc dcma = dcma_with({check("check", 1, "Missing Logic", false, {activity("DUP")})});
    EXPECT_EQ(run_phase_analysis(dcma, Doc(), reader, "quarter")["periods"], Doc({"2026-Q3"}));
}

// Only month and quarter, in any case, are accepted. week and the empty string throw
// invalid_argument instead of falling back to the default.
TEST(PhaseAnalyzer, UnknownGranularityIsRefused)
{
    EXPECT_THROW(run_phase_analysis(Doc(), Doc(), dated_schedule(), "week"), std::invalid_argument);
    EXPECT_THROW(run_phase_analysis(Doc(), Doc(), dated_schedule(), ""), std::invalid_argument);
}

// The text that write streams through JsonWriter must equal dump_json of to_doc, both pretty
// (indent 2) and compact (-1), for each granularity.
TEST(PhaseAnalyzer, WrittenViewIsTheDocumentText)
{
    // Entries of every shape: activities, a relationship, one that already carries an early start, and two that are
    // not activity records at all.
    Doc restarted = activity("A2");
    // An entry that already holds early_start and an extra field checks that both outputs treat an
    // existing key the same way.
    restarted["early_start"] = "stale";
    restarted["tf_days"] = 3;
    const Doc dcma = dcma_with(
        {check("check", 1, "Missing Logic", false,
               Doc::array({activity("A1"), relationship("A3", "A4"), restarted, Doc("loose"), Doc::object()})),
         check("check", 13, "CPLI", Doc(), Doc::array())});
    const Doc sq =
        dcma_with({check("sq_check", 2, "Logic Density", false, Doc::array({activity("A5"), activity("A1")}))});
    const ScheduleReader reader = dated_schedule();
    for (const char* granularity : {"month", "quarter"}) {
        const PhaseView view(dcma, sq, reader, granularity);
        for (const int indent : {2, -1}) {
            SCOPED_TRACE(::testing::Message() << granularity << ", indent " << indent);
            std::ostringstream out;
            {
                JsonWriter writer(out, indent);
                view.write(writer);
            }
            EXPECT_EQ(out.str(), dump_json(view.to_doc(), indent));
        }
    }
}

// DCMA14 supplies the first 14 records and ScheduleQualityEngine the remaining 9. Each phase
// record must keep its source's flagged size and passed value.
TEST(PhaseAnalyzer, EngineResultsSpreadEveryFlaggedEntry)
{
    // No logic at all: every activity is flagged by the missing-logic checks of both engines.
    const ScheduleReader reader = dated_schedule();
    WarningSink warnings;
    const Doc dcma = DCMA14Engine(reader, warnings).run();
    const Doc sq = ScheduleQualityEngine(reader).run();
    for (const char* granularity : {"month", "quarter"}) {
        SCOPED_TRACE(granularity);
        const Doc phase = run_phase_analysis(dcma, sq, reader, granularity);
        ASSERT_EQ(phase["checks"].size(), 23u);
        std::size_t flagged = 0, spread = 0;
        for (std::size_t i = 0; i < phase["checks"].size(); ++i) {
            // Phase records follow the DCMA checks first, then the SQ checks, so index i maps to
            // dcma[i] or sq[i - 14].
            const Doc& source = i < 14 ? dcma["checks"][i] : sq["checks"][i - 14];
            EXPECT_EQ(phase["checks"][i]["flagged"].size(), source["flagged"].size());
            EXPECT_EQ(phase["checks"][i]["passed"], source["passed"]);
            flagged += source["flagged"].size();
        }
        for (const auto& item : phase["totals_by_period"].items())
            spread += item.value().get<std::size_t>();
        // Each flagged entry is counted in exactly one period, so the totals sum to the flagged
        // count.
        EXPECT_EQ(spread, flagged);
        EXPECT_GT(flagged, 0u);
        // Task 5 has no start, so No Date is present and sorts last.
        EXPECT_EQ(phase["periods"].back(), "No Date");
    }
}
