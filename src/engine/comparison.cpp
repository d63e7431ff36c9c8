/*
 * Compares two analysis bundles check by check, and builds revision trends from many bundles.
 * Every member is read through tolerant accessors that give empty text, 0 or an empty list when a
 * member is missing or of the wrong type. compare_results takes the dcma and sq parts, check_rows
 * pairs checks by number across the two sides into rows with pass transitions and the differences
 * between flagged lists, and transition_counts tallies the rows. build_trend reduces each bundle
 * to a Revision (its output record plus the numbers that deltas need) and compares revisions
 * either with their predecessor or with one baseline. DCMA check 7 supplies the negative-float
 * count and check 11 the slippage metric. trend_analysis cuts a bundle down to the members that
 * revision_of reads.
 */
#include "engine/comparison.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

#include "common/metric_text.h"
#include "common/numbers.h"
#include "engine/check_records.h"

namespace corvalith::engine {

namespace {

const Doc& empty_record()
{
    // A shared empty object, so that check_row can bind a reference for a side that lacks the
    // check.
    static const Doc empty = Doc::object();
    return empty;
}

std::string text_of(const Doc& record, const char* key, const char* missing = "")
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string(missing);
}

double real_of(const Doc& record, const char* key)
{
    // A missing member reads 0.0; a present one goes through number_or with 0.0 as its fallback.
    const auto it = record.find(key);
    return it == record.end() ? 0.0 : number_or(*it, 0.0);
}

std::int64_t integer_of(const Doc& record, const char* key)
{
    const auto it = record.find(key);
    // Only integer-typed values count, so a float such as 3.0 reads 0.
    return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

const Doc& list_of(const Doc& record, const char* key)
{
    // A missing or non-array member reads as this empty array, so loops over it run zero times.
    static const Doc empty = Doc::array();
    const auto it = record.find(key);
    return it != record.end() && it->is_array() ? *it : empty;
}

// Checks by number; when a number occurs twice the later record wins. Records without a whole number are left out.
std::map<std::int64_t, const Doc*> checks_by_number(const Doc& result, const char* number_key)
{
    // std::map keeps the numbers in ascending order, which sets the order of the rows.
    std::map<std::int64_t, const Doc*> checks;
    for (const Doc& check : list_of(result, "checks")) {
        if (!check.is_object())
            continue;
        const auto number = check.find(number_key);
        if (number != check.end() && number->is_number_integer())
            checks[number->get<std::int64_t>()] = &check;
    }
    return checks;
}

Doc passed_of(const Doc* check)
{
    if (!check)
        return Doc();
    const auto it = check->find("passed");
    // A missing or non-boolean "passed" reads as null, which means N/A.
    return it != check->end() && it->is_boolean() ? *it : Doc();
}

std::string metric_of(const Doc* check)
{
    if (!check)
        return "-";
    const auto it = check->find("metric");
    // A missing check or a null metric shows "-". Anything else goes through number_text, so 44.0
    // stays "44.0".
    return it == check->end() || it->is_null() ? std::string("-") : number_text(*it);
}

std::string transition_of(const Doc& baseline_passed, const Doc& current_passed)
{
    // A null on either side gives "na". Otherwise, for example, false then true gives "improved",
    // and true then true gives "still_passing".
    if (baseline_passed.is_null() || current_passed.is_null())
        return "na";
    const bool was = baseline_passed.get<bool>(), is = current_passed.get<bool>();
    if (was != is)
        return is ? "improved" : "regressed";
    return is ? "still_passing" : "still_failing";
}

// An activity entry is known by its id; a relationship entry by "{pred_id}->{succ_id}". An entry with neither an id
// nor a pred_id has no identifier and so never matches anything.
std::optional<std::string> identifier_of(const Doc& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto id = entry.find("id");
    // An id that is an empty string counts as absent and falls through to pred_id. Numeric ids are
    // turned into text, so 12 and "12" match. A missing succ_id gives "A->".
    if (id != entry.end() && !id->is_null() && !(id->is_string() && id->get_ref<const std::string&>().empty()))
        return number_text(*id);
    const auto pred = entry.find("pred_id");
    if (pred == entry.end())
        return std::nullopt;
    const auto succ = entry.find("succ_id");
    const auto end_text = [&](auto it) {
        return it == entry.end() || it->is_null() ? std::string() : number_text(*it);
    };
    return end_text(pred) + "->" + end_text(succ);
}

// Entries of `flagged` whose identifier is not among those of `other`, in their own order.
Doc flagged_apart(const Doc& flagged, const Doc& other)
{
    // Entries without an identifier never enter `known`, and they are always kept as apart, so
    // such an entry shows up in both newly_flagged and no_longer_flagged.
    std::unordered_set<std::string> known;
    for (const Doc& entry : other) {
        if (auto id = identifier_of(entry))
            known.insert(std::move(*id));
    }
    Doc apart = Doc::array();
    for (const Doc& entry : flagged) {
        const auto id = identifier_of(entry);
        if (!id || !known.count(*id))
            apart.push_back(entry);
    }
    return apart;
}

Doc check_row(const char* number_key, std::int64_t number, const Doc* baseline, const Doc* current)
{
    const Doc& before = baseline ? *baseline : empty_record();
    const Doc& after = current ? *current : empty_record();
    // The name comes from the current side when it has one, else from the baseline.
    std::string name = text_of(after, "name");
    if (name.empty())
        name = text_of(before, "name");
    const Doc& baseline_flagged = list_of(before, "flagged");
    const Doc& current_flagged = list_of(after, "flagged");

    Doc row = object_with_room(11);
    row[number_key] = number;
    row["name"] = std::move(name);
    row["baseline_passed"] = passed_of(baseline);
    row["current_passed"] = passed_of(current);
    row["baseline_metric"] = metric_of(baseline);
    row["current_metric"] = metric_of(current);
    // The flagged counts come from each record's flagged_count, not from the length of its flagged
    // list.
    row["baseline_flagged"] = integer_of(before, "flagged_count");
    row["current_flagged"] = integer_of(after, "flagged_count");
    // Read back from the row, so the transition always agrees with the passed values shown beside
    // it.
    row["transition"] = transition_of(row["baseline_passed"], row["current_passed"]);
    row["newly_flagged"] = flagged_apart(current_flagged, baseline_flagged);
    row["no_longer_flagged"] = flagged_apart(baseline_flagged, current_flagged);
    return row;
}

// One row per check number found on either side, ascending.
Doc check_rows(const Doc& baseline_result, const Doc& current_result, const char* number_key)
{
    const auto baseline = checks_by_number(baseline_result, number_key);
    const auto current = checks_by_number(current_result, number_key);
    // first is the baseline and second the current side. A number found on only one side leaves
    // the other pointer null, which check_row reads as an empty record.
    std::map<std::int64_t, std::pair<const Doc*, const Doc*>> numbers;
    for (const auto& [number, check] : baseline)
        numbers[number].first = check;
    for (const auto& [number, check] : current)
        numbers[number].second = check;
    Doc rows = Doc::array();
    for (const auto& [number, sides] : numbers)
        rows.push_back(check_row(number_key, number, sides.first, sides.second));
    return rows;
}

Doc summary_record(const Doc& dcma, const Doc& sq)
{
    Doc summary = Doc::object();
    summary["project_name"] = text_of(dcma, "project_name");
    summary["data_date"] = text_of(dcma, "data_date");
    summary["activity_count"] = integer_of(dcma, "activity_count");
    summary["dcma_score"] = real_of(dcma, "health_score");
    summary["sq_score"] = real_of(sq, "quality_score");
    return summary;
}

Doc transition_counts(const Doc& dcma_rows, const Doc& sq_rows)
{
    std::map<std::string, std::int64_t> counts;
    for (const Doc* rows : {&dcma_rows, &sq_rows}) {
        for (const Doc& row : *rows)
            ++counts[row["transition"].get<std::string>()];
    }
    Doc summary = Doc::object();
    // operator[] gives 0 for a transition that no row has, so all four keys are always present.
    for (const char* transition : {"improved", "regressed", "still_passing", "still_failing"})
        summary[transition] = counts[transition];
    return summary;
}

double delta(double to, double from)
{
    // `to` minus `from`: a score going from 82.5 to 90.0 gives 7.5.
    return round_half_even(to - from, 1);
}

struct Revision {
    Doc record;
    // Numeric copies of the record's figures, so that deltas need not read the Doc again.
    double dcma_score = 0.0, sq_score = 0.0, peak_crew = 0.0;
    std::int64_t neg_float = 0;
};

Revision revision_of(const Doc& analysis)
{
    const Doc& dcma = record_member(analysis, "dcma");
    const Doc& sq = record_member(analysis, "sq");
    const Doc& manpower = record_member(analysis, "manpower");
    const Doc* negative_float = nullptr;
    const Doc* slippage = nullptr;
    // A check with no integer number reads 0 and matches neither case. If check 7 or 11 appears
    // twice, the later one is used.
    for (const Doc& check : list_of(dcma, "checks")) {
        if (!check.is_object())
            continue;
        const std::int64_t number = integer_of(check, "check");
        if (number == 7)
            negative_float = &check;
        else if (number == 11)
            slippage = &check;
    }

    Revision revision;
    revision.dcma_score = real_of(dcma, "health_score");
    revision.sq_score = real_of(sq, "quality_score");
    revision.peak_crew = real_of(manpower, "peak_crew");
    revision.neg_float = negative_float ? integer_of(*negative_float, "flagged_count") : 0;
    const std::string data_date = text_of(dcma, "data_date");
    Doc& record = revision.record;
    record = Doc::object();
    // The project name, with "?" standing in for a missing one, followed by the data date in
    // parentheses; these labels name the ends of each delta.
    record["label"] = text_of(dcma, "project_name", "?") + " (" + data_date + ")";
    record["data_date"] = data_date;
    record["path"] = analysis.is_object() ? text_of(analysis, "path") : std::string();
    record["dcma_score"] = revision.dcma_score;
    record["sq_score"] = revision.sq_score;
    record["peak_crew"] = revision.peak_crew;
    record["total_hours"] = real_of(manpower, "total_hours");
    record["neg_float"] = revision.neg_float;
    // 0.0 unless check 11 is present with a metric, which percent_metric_number then reads.
    record["slippage_pct"] =
        slippage && slippage->contains("metric") ? percent_metric_number((*slippage)["metric"]) : 0.0;
    record["activity_count"] = integer_of(dcma, "activity_count");
    return revision;
}

Doc delta_record(const Revision& from, const Revision& to)
{
    Doc record = Doc::object();
    record["from"] = from.record["label"];
    record["to"] = to.record["label"];
    record["dcma_delta"] = delta(to.dcma_score, from.dcma_score);
    record["sq_delta"] = delta(to.sq_score, from.sq_score);
    record["peak_delta"] = delta(to.peak_crew, from.peak_crew);
    // The negative-float difference is a whole count and is not rounded.
    record["neg_float_delta"] = to.neg_float - from.neg_float;
    return record;
}

} // namespace

Doc compare_results(const Doc& baseline, const Doc& current)
{
    const Doc& baseline_dcma = record_member(baseline, "dcma");
    const Doc& current_dcma = record_member(current, "dcma");
    const Doc& baseline_sq = record_member(baseline, "sq");
    const Doc& current_sq = record_member(current, "sq");
    Doc dcma_rows = check_rows(baseline_dcma, current_dcma, "check");
    Doc sq_rows = check_rows(baseline_sq, current_sq, "sq_check");
    Doc summary = transition_counts(dcma_rows, sq_rows);

    Doc result = Doc::object();
    result["baseline"] = summary_record(baseline_dcma, baseline_sq);
    result["current"] = summary_record(current_dcma, current_sq);
    Doc score_delta = Doc::object();
    // Current minus baseline, so a positive delta means the score rose.
    score_delta["dcma"] = delta(real_of(current_dcma, "health_score"), real_of(baseline_dcma, "health_score"));
    score_delta["sq"] = delta(real_of(current_sq, "quality_score"), real_of(baseline_sq, "quality_score"));
    result["score_delta"] = std::move(score_delta);
    result["dcma_checks"] = std::move(dcma_rows);
    result["sq_checks"] = std::move(sq_rows);
    result["summary"] = std::move(summary);
    return result;
}

Doc build_trend(const std::vector<Doc>& analyses, int baseline_index)
{
    std::vector<Revision> revisions;
    revisions.reserve(analyses.size());
    for (const Doc& analysis : analyses)
        revisions.push_back(revision_of(analysis));

    Doc deltas = Doc::array();
    // A negative index compares consecutive revisions. With 3 revisions that gives 0→1 and 1→2,
    // and fewer than 2 revisions give no deltas.
    if (!revisions.empty() && baseline_index < 0) {
        for (std::size_t i = 1; i < revisions.size(); ++i)
            deltas.push_back(delta_record(revisions[i - 1], revisions[i]));
    } else if (!revisions.empty()) {
        // The index is clamped to the last revision. With 3 revisions and an index of 5 the base
        // is 2, giving 2→0 and 2→1, so an earlier revision that scored better shows a negative
        // delta.
        const std::size_t base = std::min(static_cast<std::size_t>(baseline_index), revisions.size() - 1);
        for (std::size_t i = 0; i < revisions.size(); ++i) {
            if (i != base)
                deltas.push_back(delta_record(revisions[base], revisions[i]));
        }
    }

    Doc records = Doc::array();
    // The records are moved out only after the deltas are built, because delta_record reads the
    // labels from them.
    for (Revision& revision : revisions)
        records.push_back(std::move(revision.record));
    Doc trend = Doc::object();
    trend["revisions"] = std::move(records);
    trend["deltas"] = std::move(deltas);
    return trend;
}

Doc trend_analysis(const Doc& analysis)
{
    const Doc& dcma = record_member(analysis, "dcma");
    Doc kept_dcma = Doc::object();
    // Only the keys that revision_of reads are kept. A missing key stays missing, so it reads the
    // same default in both cases.
    for (const char* key : {"project_name", "data_date", "activity_count", "health_score"})
        if (dcma.contains(key))
            kept_dcma[key] = dcma[key];
    Doc checks = Doc::array();
    for (const Doc& check : list_of(dcma, "checks")) {
        if (!check.is_object())
            continue;
        const std::int64_t number = integer_of(check, "check");
        // Only checks 7 and 11 are kept, and a repeated one is kept each time, so revision_of
        // still picks the later one as it would on the whole bundle.
        if (number != 7 && number != 11)
            continue;
        Doc kept = Doc::object();
        for (const char* key : {"check", "flagged_count", "metric"})
            if (check.contains(key))
                kept[key] = check[key];
        checks.push_back(std::move(kept));
    }
    kept_dcma["checks"] = std::move(checks);

    Doc kept = Doc::object();
    kept["dcma"] = std::move(kept_dcma);
    const Doc& sq = record_member(analysis, "sq");
    kept["sq"] = Doc::object();
    if (sq.contains("quality_score"))
        kept["sq"]["quality_score"] = sq["quality_score"];
    const Doc& manpower = record_member(analysis, "manpower");
    kept["manpower"] = Doc::object();
    for (const char* key : {"peak_crew", "total_hours"})
        if (manpower.contains(key))
            kept["manpower"][key] = manpower[key];
    if (analysis.is_object() && analysis.contains("path"))
        kept["path"] = analysis["path"];
    return kept;
}

} // namespace corvalith::engine
