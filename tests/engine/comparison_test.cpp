/*
 * Tests compare_results and build_trend. compare_results pairs the DCMA and SQ check records of a
 * baseline and a current analysis bundle by check number. It reports each check's transition,
 * metrics and flagged entries that were added or removed, plus score deltas and a summary of
 * transitions. build_trend turns a list of bundles into revision records, with deltas between
 * consecutive revisions or from a chosen baseline. The helpers build the bundle shape the engines
 * write: activities, relationships, check records keyed by "check" or "sq_check", and bundles that
 * wrap them with project fields and scores.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/doc.h"
#include "engine/comparison.h"

using namespace corvalith;
using namespace corvalith::engine;

namespace {

Doc activity(const std::string& id)
{
    // An activity carries an id. A relationship has none, so the comparison can only match it by
    // its pred_id->succ_id link.
    return Doc{{"id", id}, {"name", "Activity " + id}, {"duration", 5.0}, {"tf_days", 0.0}};
}

Doc relationship(const std::string& pred, const std::string& succ)
{
    return Doc{{"pred_id", pred}, {"succ_id", succ}, {"type", "PR_FS"}, {"lag_days", 0}};
}

// A check record as the engines write it; `passed` null is a check that could not be computed.
Doc check(const char* key, int number, Doc passed, Doc metric, Doc flagged = Doc::array(), std::string name = "")
{
    Doc record = Doc::object();
    record[key] = number;
    record["name"] = name.empty() ? "Check " + std::to_string(number) : name;
    record["metric"] = std::move(metric);
    record["passed"] = std::move(passed);
    record["flagged_count"] = flagged.size();
    record["flagged"] = std::move(flagged);
    return record;
}

Doc bundle(Doc dcma_checks, Doc sq_checks = Doc::array(), double health = 0.0, double quality = 0.0)
{
    // health becomes dcma.health_score and quality becomes sq.quality_score; the results report
    // them as dcma_score and sq_score.
    Doc dcma = {{"project_name", "Tower"},
                {"data_date", "2026-03-01"},
                {"activity_count", 120},
                {"health_score", health},
                {"checks", std::move(dcma_checks)}};
    return Doc{{"dcma", std::move(dcma)}, {"sq", {{"quality_score", quality}, {"checks", std::move(sq_checks)}}}};
}

// Each entry becomes one string. It is the JSON text of its id, so the string id A2 reads "\"A2\""
// and the number 1010 reads 1010. Without an id it is "pred->succ", with "?" for a missing end.
std::vector<std::string> ids_of(const Doc& entries)
{
    std::vector<std::string> ids;
    for (const Doc& entry : entries)
        ids.push_back(entry.contains("id") ? dump_json(entry["id"], -1)
                                           : entry.value("pred_id", "?") + "->" + entry.value("succ_id", "?"));
    return ids;
}

} // namespace

TEST(CompareResults, TransitionsAndTheSummaryLeaveOutRowsWithoutAVerdict)
{
    // Check 14's passed is null in the baseline; a null passed means the check could not be
    // computed.
    const Doc baseline =
        bundle(Doc::array({check("check", 1, true, "2.0%"), check("check", 2, false, 7), check("check", 3, true, 0),
                           check("check", 4, false, "12.5%"), check("check", 14, Doc(), "N/A")}),
               Doc::array({check("sq_check", 2, true, "PASS")}));
    const Doc current =
        bundle(Doc::array({check("check", 14, true, 1.02), check("check", 1, false, "6.1%"), check("check", 2, true, 0),
                           check("check", 3, true, 0), check("check", 4, false, "9.0%")}),
               Doc::array({check("sq_check", 2, true, "PASS")}));
    const Doc result = compare_results(baseline, current);

    struct Row {
        int number;
        const char* transition;
        const char* baseline_metric;
        const char* current_metric;
    };
    // The verdicts map to transitions as follows: true to false is regressed, false to true
    // improved, true to true still_passing, false to false still_failing, and null on either side
    // na. Metrics are compared as text, so 7 becomes "7" and 1.02 becomes "1.02".
    const Row rows[] = {{1, "regressed", "2.0%", "6.1%"},
                        {2, "improved", "7", "0"},
                        {3, "still_passing", "0", "0"},
                        {4, "still_failing", "12.5%", "9.0%"},
                        {14, "na", "N/A", "1.02"}}; // BEI not computable in the baseline
    ASSERT_EQ(result["dcma_checks"].size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].number);
        const Doc& row = result["dcma_checks"][i];
        EXPECT_EQ(row["check"], rows[i].number);
        EXPECT_EQ(row["transition"], rows[i].transition);
        EXPECT_EQ(row["baseline_metric"], rows[i].baseline_metric);
        EXPECT_EQ(row["current_metric"], rows[i].current_metric);
    }
    EXPECT_TRUE(result["dcma_checks"][4]["baseline_passed"].is_null());
    EXPECT_EQ(result["sq_checks"][0]["sq_check"], 2);
    EXPECT_EQ(result["sq_checks"][0]["transition"], "still_passing");
    // still_passing is 2 because DCMA check 3 and SQ check 2 both count, so SQ rows enter the
    // summary too. The na row for check 14 is in no count.
    EXPECT_EQ(dump_json(result["summary"], -1),
              R"({"improved": 1, "regressed": 1, "still_passing": 2, "still_failing": 1})");
}

TEST(CompareResults, ACheckOnOneSideOnlyReadsAsMissingOnTheOther)
{
    const Doc flagged = Doc::array({activity("A1"), activity("A2")});
    const Doc invalid_dates = check("check", 9, false, 2, flagged, "Invalid Dates");
    // A check found only in the current bundle gets a null baseline verdict, a "-" metric and 0
    // flagged, and its transition is na. Every current flagged entry counts as newly flagged.
    const Doc only_current = compare_results(bundle(Doc::array()), bundle(Doc::array({invalid_dates})));
    EXPECT_EQ(dump_json(only_current["dcma_checks"][0], -1),
              R"({"check": 9, "name": "Invalid Dates", "baseline_passed": null, "current_passed": false, )"
              R"("baseline_metric": "-", "current_metric": "2", "baseline_flagged": 0, "current_flagged": 2, )"
              R"("transition": "na", "newly_flagged": )" +
                  dump_json(flagged, -1) + R"(, "no_longer_flagged": []})");

    // Only in the baseline: its name is kept and every entry is gone from the current side.
    const Doc only_baseline = compare_results(bundle(Doc::array({invalid_dates})), bundle(Doc::array()));
    const Doc& row = only_baseline["dcma_checks"][0];
    EXPECT_EQ(row["name"], "Invalid Dates");
    EXPECT_EQ(row["current_metric"], "-");
    EXPECT_TRUE(row["current_passed"].is_null());
    EXPECT_EQ(row["no_longer_flagged"], flagged);
    // All counts are zero because the only row is na.
    EXPECT_EQ(dump_json(only_baseline["summary"], -1),
              R"({"improved": 0, "regressed": 0, "still_passing": 0, "still_failing": 0})");
}

TEST(CompareResults, FlaggedEntriesAreMatchedByIdOrByTheirLink)
{
    const Doc anonymous = {{"name", "no identifier"}};
    struct Case {
        const char* what;
        Doc baseline, current;
        std::vector<std::string> newly, gone;
    };
    // An entry with neither an id nor a pred_id matches nothing, not even an identical entry, so
    // it is both added and removed. With an empty id, the baseline entry matches A->B by its link.
    // An entry with the same id but changed fields counts as the same entry.
    const Case cases[] = {
        {"activities",
         Doc::array({activity("A1"), activity("A3")}),
         Doc::array({activity("A1"), activity("A2")}),
         {"\"A2\""},
         {"\"A3\""}},
        {"relationships",
         Doc::array({relationship("A", "B")}),
         Doc::array({relationship("A", "B"), relationship("A", "C")}),
         {"A->C"},
         {}},
        // The same entry on both sides, but with neither an id nor a pred_id: never matched.
        {"no identifier", Doc::array({anonymous}), Doc::array({anonymous}), {"?->?"}, {"?->?"}},
        // An empty id falls back to the link; numeric ids compare as text.
        {"empty id",
         Doc::array({Doc{{"id", ""}, {"pred_id", "A"}, {"succ_id", "B"}}}),
         Doc::array({relationship("A", "B"), Doc{{"id", 1010}}}),
         {"1010"},
         {}},
        {"values changed",
         Doc::array({Doc{{"id", "A1"}, {"tf_days", -3.0}}}),
         Doc::array({Doc{{"id", "A1"}, {"tf_days", -9.0}}}),
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides fail check 7 with metric 1, so only the flagged lists differ between them.
        const Doc result = compare_results(bundle(Doc::array({check("check", 7, false, 1, c.baseline)})),
                                           bundle(Doc::array({check("check", 7, false, 1, c.current)})));
        EXPECT_EQ(ids_of(result["dcma_checks"][0]["newly_flagged"]), c.newly);
        EXPECT_EQ(ids_of(result["dcma_checks"][0]["no_longer_flagged"]), c.gone);
    }
}

TEST(CompareResults, LaterRecordOfACheckNumberWinsAndOddRecordsAreIgnored)
{
    // The string and the record whose check number is the text "5" are skipped. The later record
    // for check 5 replaces the earlier one, so the row shows passed true with 1.0%. Its name is
    // used because the baseline's name is empty.
    const Doc current = bundle(Doc::array({check("check", 5, false, "9.0%"), "not a check", Doc{{"check", "5"}},
                                           check("check", 5, true, "1.0%", Doc::array(), "Hard Constraints")}));
    const Doc baseline = bundle(Doc::array({check("check", 5, true, "0.0%", Doc::array(), "")}));
    const Doc result = compare_results(baseline, current);
    ASSERT_EQ(result["dcma_checks"].size(), 1u);
    EXPECT_EQ(result["dcma_checks"][0]["current_metric"], "1.0%");
    EXPECT_EQ(result["dcma_checks"][0]["transition"], "still_passing");
    EXPECT_EQ(result["dcma_checks"][0]["name"], "Hard Constraints");
}

TEST(CompareResults, ScoreDeltasAreRoundedAndMissingPartsReadAsEmpty)
{
    // Deltas are current minus baseline, rounded so that 85.7 − 80.0 gives 5.7 and 55.6 − 66.7
    // gives −11.1.
    const Doc result =
        compare_results(bundle(Doc::array(), Doc::array(), 80.0, 66.7), bundle(Doc::array(), Doc::array(), 85.7, 55.6));
    EXPECT_EQ(dump_json(result["score_delta"], -1), R"({"dcma": 5.7, "sq": -11.1})");
    EXPECT_EQ(dump_json(result["current"], -1),
              R"({"project_name": "Tower", "data_date": "2026-03-01", "activity_count": 120, "dcma_score": 85.7, )"
              R"("sq_score": 55.6})");

    // A null baseline, and a current bundle whose dcma is a string and whose sq is an array, both
    // fall back to empty and zero fields instead of failing.
    const Doc empty = compare_results(Doc(), Doc{{"dcma", "broken"}, {"sq", Doc::array()}});
    EXPECT_EQ(dump_json(empty, -1),
              R"({"baseline": {"project_name": "", "data_date": "", "activity_count": 0, "dcma_score": 0.0, )"
              R"("sq_score": 0.0}, "current": {"project_name": "", "data_date": "", "activity_count": 0, )"
              R"("dcma_score": 0.0, "sq_score": 0.0}, "score_delta": {"dcma": 0.0, "sq": 0.0}, "dcma_checks": [], )"
              R"("sq_checks": [], "summary": {"improved": 0, "regressed": 0, "still_passing": 0, )"
              R"("still_failing": 0}})");
}

namespace {

// Builds one revision's analysis bundle. Every revision shares project name Tower and 4000 total
// hours; date, scores, peak crew, checks and path vary.
Doc revision(const char* date, double health, double quality, double peak, Doc checks, const char* path = "")
{
    Doc analysis = bundle(std::move(checks), Doc::array(), health, quality);
    analysis["dcma"]["data_date"] = date;
    analysis["manpower"] = {{"peak_crew", peak}, {"total_hours", 4000.0}};
    analysis["path"] = path;
    return analysis;
}

} // namespace

TEST(BuildTrend, RevisionRecordsReadScoresNegativeFloatAndSlippage)
{
    const Doc negative = check("check", 7, false, 2, Doc::array({activity("A1"), activity("A2")}));
    // In the first revision, failed check 7 with two flagged activities gives neg_float 2, and of
    // the two check-11 records the later "3.2%" gives slippage_pct 3.2. The third revision has no
    // project name, so its label uses "?", and its other fields read as zero or empty.
    const std::vector<Doc> analyses = {
        revision("2026-01-01", 70.0, 60.0, 12.0,
                 Doc::array({negative, check("check", 11, false, "N/A"), check("check", 11, false, "3.2%")}),
                 "/plans/jan.xer"),
        revision("2026-02-01", 75.0, 60.0, 14.0, Doc::array({check("check", 11, Doc(), "N/A")})),
        Doc{{"dcma", {{"data_date", "2026-03-01"}}}, {"sq", "broken"}},
    };
    const Doc trend = build_trend(analyses);
    // The label is the project name followed by the data date in parentheses.
    EXPECT_EQ(dump_json(trend["revisions"][0], -1),
              R"j({"label": "Tower (2026-01-01)", "data_date": "2026-01-01", "path": "/plans/jan.xer", )j"
              R"j("dcma_score": 70.0, "sq_score": 60.0, "peak_crew": 12.0, "total_hours": 4000.0, "neg_float": 2, )j"
              R"j("slippage_pct": 3.2, "activity_count": 120})j");
    EXPECT_EQ(trend["revisions"][1]["slippage_pct"], 0.0); // "N/A"
    EXPECT_EQ(trend["revisions"][1]["neg_float"], 0);      // no check 7
    EXPECT_EQ(dump_json(trend["revisions"][2], -1),
              R"j({"label": "? (2026-03-01)", "data_date": "2026-03-01", "path": "", "dcma_score": 0.0, )j"
              R"j("sq_score": 0.0, "peak_crew": 0.0, "total_hours": 0.0, "neg_float": 0, "slippage_pct": 0.0, )j"
              R"j("activity_count": 0})j");
    // From revision 0 to revision 1: dcma 75.0 − 70.0 = 5.0, peak crew 14.0 − 12.0 = 2.0,
    // neg_float 0 − 2 = −2.
    EXPECT_EQ(dump_json(trend["deltas"][0], -1),
              R"j({"from": "Tower (2026-01-01)", "to": "Tower (2026-02-01)", "dcma_delta": 5.0, "sq_delta": 0.0, )j"
              R"j("peak_delta": 2.0, "neg_float_delta": -2})j");
}

TEST(BuildTrend, DeltasAreConsecutiveOrFromTheChosenBaseline)
{
    const std::vector<Doc> three = {revision("2026-01-01", 80.0, 50.0, 10.0, Doc::array()),
                                    revision("2026-02-01", 85.7, 52.5, 10.3, Doc::array()),
                                    revision("2026-03-01", 81.1, 50.0, 9.9, Doc::array())};
    struct Pair {
        const char* from;
        const char* to;
        double dcma_delta;
    };
    struct Case {
        int baseline_index;
        std::vector<Pair> deltas;
    };
    // Any negative index gives consecutive pairs. An index in range pairs that revision with each
    // other one, in order. A larger index is clamped to the last revision. For index 1: 02→01 is
    // 80.0 − 85.7 = −5.7, and 02→03 is 81.1 − 85.7 = −4.6.
    const Case cases[] = {{-1, {{"01", "02", 5.7}, {"02", "03", -4.6}}},
                          {-7, {{"01", "02", 5.7}, {"02", "03", -4.6}}},
                          {0, {{"01", "02", 5.7}, {"01", "03", 1.1}}},
                          {1, {{"02", "01", -5.7}, {"02", "03", -4.6}}},
                          {9, {{"03", "01", -1.1}, {"03", "02", 4.6}}}}; // clamped to the last revision
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baseline_index);
        const Doc trend = build_trend(three, c.baseline_index);
        EXPECT_EQ(trend["revisions"].size(), 3u);
        ASSERT_EQ(trend["deltas"].size(), c.deltas.size());
        for (std::size_t i = 0; i < c.deltas.size(); ++i) {
            EXPECT_EQ(trend["deltas"][i]["from"], std::string("Tower (2026-") + c.deltas[i].from + "-01)");
            EXPECT_EQ(trend["deltas"][i]["to"], std::string("Tower (2026-") + c.deltas[i].to + "-01)");
            EXPECT_EQ(trend["deltas"][i]["dcma_delta"], c.deltas[i].dcma_delta);
        }
    }
    // With one revision or none, there are no deltas whatever the index, and an empty list gives
    // empty revisions too.
    for (const int index : {-1, 0, 9}) {
        EXPECT_EQ(dump_json(build_trend({three[1]}, index)["deltas"], -1), "[]");
        EXPECT_EQ(dump_json(build_trend({}, index), -1), R"({"revisions": [], "deltas": []})");
    }
}
