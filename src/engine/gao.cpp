/*
 * Scores ten schedule practices, mostly by reading the results of the DCMA checks, and rolls them
 * up into per-characteristic scores and an overall reliable score. One constructor owns its DCMA
 * result and statistics, computing them when given null. The other reads documents the caller
 * passes by pointer. _index_checks maps each check number to its position in the checks array, so
 * _check can fetch a check by number and returns an empty record when it is absent. run builds the
 * practices in order 1 to 10 and then tallies their statuses.
 */
#include "engine/gao.h"

#include <string>
#include <utility>

#include "common/numbers.h"
#include "common/text.h"
#include "engine/check_records.h"
#include "engine/dcma14.h"
#include "engine/statistics.h"

namespace corvalith::engine {

namespace {

// A static empty object, so _check can return a reference even for a check that is absent.
const Doc& empty_record()
{
    static const Doc empty = Doc::object();
    return empty;
}

// "pass", "fail", or "na" when the check could not be computed (or is missing).
std::string status_of(const Doc& check)
{
    // A passed value that is missing or not boolean, such as an index check left uncomputed, reads
    // as "na".
    const auto passed = check.find("passed");
    if (passed == check.end() || !passed->is_boolean())
        return "na";
    return passed->get<bool>() ? "pass" : "fail";
}

bool check_passed(const Doc& check)
{
    const auto passed = check.find("passed");
    return passed != check.end() && passed->is_boolean() && passed->get<bool>();
}

// A check's metric as text; `missing` when the check lacks one.
std::string metric_of(const Doc& check, const char* missing = "?")
{
    const auto metric = check.find("metric");
    return metric == check.end() || metric->is_null() ? std::string(missing) : number_text(*metric);
}

std::string guidance_of(const Doc& check)
{
    const auto guidance = check.find("guidance");
    return guidance != check.end() && guidance->is_string() ? guidance->get<std::string>() : std::string();
}

Doc flagged_of(const Doc& check)
{
    const auto flagged = check.find("flagged");
    return flagged != check.end() && flagged->is_array() ? *flagged : Doc::array();
}

// Prefers a stored unsigned flagged_count and falls back to the length of the flagged array,
// giving 0 when neither exists.
std::size_t flagged_count_of(const Doc& check)
{
    const auto count = check.find("flagged_count");
    if (count != check.end() && count->is_number_unsigned())
        return count->get<std::size_t>();
    const auto flagged = check.find("flagged");
    return flagged != check.end() && flagged->is_array() ? flagged->size() : 0;
}

// flagged_count is the size of the list as given, so it counts only the entries kept after any
// caller-side trimming. The metric text may report a larger total.
Doc practice(int num, const char* name, const char* characteristic, std::string status, std::string metric,
             const char* detail, std::string guidance, Doc flagged)
{
    Doc record = object_with_room(9);
    record["num"] = num;
    record["name"] = name;
    record["characteristic"] = characteristic;
    record["status"] = std::move(status);
    record["metric"] = std::move(metric);
    record["detail"] = detail;
    record["guidance"] = std::move(guidance);
    const std::size_t count = flagged.size();
    record["flagged"] = std::move(flagged);
    record["flagged_count"] = count;
    return record;
}

// A practice that takes status, metric, guidance and flagged list from one DCMA check.
Doc practice_from(int num, const char* name, const char* characteristic, const Doc& check, const char* detail)
{
    return practice(num, name, characteristic, status_of(check), metric_of(check), detail, guidance_of(check),
                    flagged_of(check));
}

// Whole percent of `part` in `whole`, half to even.
int whole_percent(int part, int whole)
{
    // Callers guard against whole being 0. Examples: 2 of 3 is 66.67, giving 67; 1 of 8 is 12.5,
    // which rounds half to even to 12.
    return static_cast<int>(round_half_even(static_cast<double>(part) / whole * 100.0, 0));
}

bool is_zero_duration_task(const Activity& activity)
{
    // The task type is trimmed before matching, so padded codes still count as milestones or LOE.
    const std::string_view type = activity.task_type ? trim_blanks(*activity.task_type) : std::string_view();
    if (type == "TT_Mile" || type == "TT_FinMile" || type == "TT_LOE")
        return false;
    // A missing planned duration counts as zero.
    return !activity.target_drtn_hr_cnt || *activity.target_drtn_hr_cnt == 0.0;
}

Doc own_dcma(const ScheduleReader& reader, const Doc& thresholds)
{
    // Warnings raised while computing the DCMA result go to this local sink and are lost when it
    // returns.
    WarningSink unused; // the practices read the checks only
    return DCMA14Engine(reader, unused, thresholds).run();
}

} // namespace

// _dcma and _stats refer to the owned documents set earlier in the same initialiser list, and
// _index_checks must run after them.
GAOAssessment::GAOAssessment(const ScheduleReader& reader, const Doc& thresholds, Doc dcma, Doc stats)
    : _reader(reader), _own_dcma(dcma.is_null() ? own_dcma(reader, thresholds) : std::move(dcma)),
      _own_stats(stats.is_null() ? compute_statistics(reader) : std::move(stats)), _dcma(_own_dcma), _stats(_own_stats),
      _calendars(reader)
{
    _index_checks();
}

GAOAssessment::GAOAssessment(const ScheduleReader& reader, const Doc* dcma, const Doc* stats)
    : _reader(reader), _dcma(*dcma), _stats(*stats), _calendars(reader)
{
    _index_checks();
}

void GAOAssessment::_index_checks()
{
    const auto checks = _dcma.find("checks");
    if (checks == _dcma.end() || !checks->is_array())
        return;
    // Entries that are not objects, and numbers that are not integers or fall outside
    // 1..DCMA_CHECK_COUNT, are ignored. For a duplicate number the later entry wins.
    for (std::size_t i = 0; i < checks->size(); ++i) {
        const Doc& number = (*checks)[i].is_object() ? (*checks)[i].value("check", Doc()) : Doc();
        if (number.is_number_integer() && number.get<int>() >= 1 && number.get<int>() <= DCMA_CHECK_COUNT)
            _check_index[number.get<std::size_t>()] = i;
    }
}

const Doc& GAOAssessment::_check(int number) const
{
    const auto& index = _check_index.at(static_cast<std::size_t>(number));
    return index ? _dcma["checks"][*index] : empty_record();
}

Doc GAOAssessment::run() const
{
    Doc practices = Doc::array();
    practices.push_back(_practice_capturing());
    practices.push_back(_practice_sequencing());
    practices.push_back(_practice_resources());
    practices.push_back(_practice_durations());
    practices.push_back(_practice_traceability());
    practices.push_back(_practice_critical_path());
    practices.push_back(_practice_total_float());
    practices.push_back(_practice_risk_analysis());
    practices.push_back(_practice_progress());
    practices.push_back(_practice_baseline());

    // Looks up a practice by num - 1, so the push order above must follow the practice numbers.
    const auto status = [&](int num) { return practices[static_cast<std::size_t>(num - 1)]["status"]; };
    Doc characteristics = Doc::array();
    for (const auto& group : CHARACTERISTICS) {
        Doc nums = Doc::array();
        int passed = 0, scoreable = 0;
        for (int num : group.practices) {
            // A 0 ends a group's practice list, so the groups hold fewer numbers than their array
            // size.
            if (num == 0)
                break;
            nums.push_back(num);
            passed += status(num) == "pass";
            // Only "pass" and "fail" count as scoreable. A group of pass, fail and review
            // therefore scores 1 of 2, which is 50, and a group with nothing scoreable gets a null
            // score.
            scoreable += status(num) == "pass" || status(num) == "fail";
        }
        Doc record = object_with_room(6);
        record["key"] = group.key;
        record["name"] = group.name;
        record["practice_nums"] = std::move(nums);
        record["passed"] = passed;
        record["scoreable"] = scoreable;
        record["score"] = scoreable == 0 ? Doc() : Doc(whole_percent(passed, scoreable));
        characteristics.push_back(std::move(record));
    }

    int passed = 0, scored = 0, review = 0, na = 0;
    for (int num = 1; num <= GAO_PRACTICE_COUNT; ++num) {
        passed += status(num) == "pass";
        scored += status(num) == "pass" || status(num) == "fail";
        review += status(num) == "review";
        na += status(num) == "na";
    }

    Doc result = object_with_room(10);
    for (const char* key : {"project_name", "data_date", "activity_count"})
        result[key] = _dcma.value(key, Doc());
    result["characteristics"] = std::move(characteristics);
    result["practices"] = std::move(practices);
    // Unlike a characteristic, the overall score is 0 rather than null when nothing was scoreable.
    // failed counts only "fail" statuses.
    result["reliable_score"] = scored == 0 ? 0 : whole_percent(passed, scored);
    result["passed"] = passed;
    result["failed"] = scored - passed;
    result["review"] = review;
    result["na"] = na;
    return result;
}

Doc GAOAssessment::_practice_capturing() const
{
    std::size_t milestones = 0, zero_duration = 0;
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities()) {
        milestones += is_milestone(activity);
        // Every zero-duration task is counted for the metric, but only the first GAO_FLAGGED_LIMIT
        // of them are listed.
        if (is_zero_duration_task(activity) && zero_duration++ < GAO_FLAGGED_LIMIT)
            flagged.push_back(activity_entry(activity, _calendars));
    }
    return practice(1, "Capturing all activities", "comprehensive", "review",
                    std::to_string(_reader.activities().size()) + " activities · " + std::to_string(milestones) +
                        " milestones · " + std::to_string(zero_duration) + " zero-duration (non-milestone)",
                    "Every element of the scope — including LOE, hammocks, and owner/procurement activities — should "
                    "appear in the schedule at an appropriate level of detail. This one needs a human to confirm "
                    "against the WBS and contract scope.",
                    "Cross-check the activity list against the WBS and contract SOV; add any missing scope.",
                    std::move(flagged));
}

Doc GAOAssessment::_practice_sequencing() const
{
    return practice_from(2, "Sequencing all activities", "comprehensive", _check(1),
                         "Every activity should have at least one predecessor and one successor so the network is "
                         "fully connected (no dangling logic).");
}

// Returns true at the first activity that has an assignment. If reading assignments fails, it also
// returns true, so practice 3 is judged by check 10 instead of being marked na.
bool GAOAssessment::_resource_loaded() const
{
    try {
        for (const auto& activity : _reader.activities())
            if (!_reader.assignments(activity.task_id).empty())
                return true;
        return false;
    } catch (const std::exception&) {
        return true; // cannot tell: judge it by the resource-loading check
    }
}

Doc GAOAssessment::_practice_resources() const
{
    if (!_resource_loaded())
        return practice(3, "Assigning resources", "comprehensive", "na", "Not resource-loaded",
                        "This schedule carries no resource or cost assignments — common for a pure CPM logic "
                        "schedule. GAO expects resource-loading where the schedule supports cost/EVM; if that applies "
                        "to your contract, load resources.",
                        "If your contract requires a resource- or cost-loaded schedule, assign resources in P6.",
                        Doc::array());
    return practice_from(3, "Assigning resources", "comprehensive", _check(10),
                         "Incomplete activities should carry the resources or costs needed to do the work.");
}

Doc GAOAssessment::_practice_durations() const
{
    return practice_from(4, "Establishing durations", "comprehensive", _check(8),
                         "Activity durations should be short enough to measure progress objectively — GAO and DCMA "
                         "both flag durations over ~44 working days.");
}

Doc GAOAssessment::_practice_traceability() const
{
    // A missing check 1 counts as not passed, so this practice then fails.
    const bool continuous = check_passed(_check(1));
    std::size_t without_wbs = 0;
    Doc flagged = Doc::array();
    for (const auto& activity : _reader.activities())
        if (activity.wbs_id.empty() && without_wbs++ < GAO_FLAGGED_LIMIT)
            flagged.push_back(activity_entry(activity, _calendars));
    return practice(5, "Verifying horizontal & vertical traceability", "well_constructed",
                    continuous && without_wbs == 0 ? "pass" : "fail",
                    std::string("logic ") + (continuous ? "continuous" : "has gaps") + " · " +
                        std::to_string(without_wbs) + " activities not tied to a WBS element",
                    "Horizontal traceability = logic flows start-to-finish without gaps. Vertical traceability = "
                    "every activity rolls up to the WBS and higher-level milestones.",
                    "Close open-ended logic and assign every activity to a WBS element.", std::move(flagged));
}

// The metric joins check 12's metric (its "PASS"/"FAIL" text) with the CPLI metric, or "N/A" when
// CPLI was not computed.
Doc GAOAssessment::_practice_critical_path() const
{
    const Doc& critical_path = _check(12);
    return practice(6, "Confirming a valid critical path", "well_constructed", status_of(critical_path),
                    metric_of(critical_path) + " · CPLI " + metric_of(_check(13), "N/A"),
                    "A single, unbroken zero-float chain should connect project start to finish. A broken critical "
                    "path usually means open ends, stray constraints, or missing logic.",
                    guidance_of(critical_path), flagged_of(critical_path));
}

Doc GAOAssessment::_practice_total_float() const
{
    const Doc& high_float = _check(6);
    const Doc& negative_float = _check(7);
    // Negative-float entries come first, so they survive the trim to GAO_FLAGGED_LIMIT ahead of
    // high-float ones. The counts in the metric come from the checks, not from the trimmed list.
    Doc flagged = flagged_of(negative_float);
    for (const auto& entry : flagged_of(high_float))
        flagged.push_back(entry);
    if (flagged.size() > GAO_FLAGGED_LIMIT)
        flagged.erase(flagged.begin() + static_cast<std::ptrdiff_t>(GAO_FLAGGED_LIMIT), flagged.end());
    // The practice passes only when both checks passed; an na or missing check makes it fail.
    return practice(7, "Ensuring reasonable total float", "well_constructed",
                    check_passed(high_float) && check_passed(negative_float) ? "pass" : "fail",
                    std::to_string(flagged_count_of(negative_float)) + " negative-float · " +
                        std::to_string(flagged_count_of(high_float)) + " high-float activities",
                    "Total float should reflect genuine schedule flexibility. Negative float means the plan can't "
                    "meet its dates; very high float usually signals missing logic.",
                    "Resolve negative float with real logic; investigate high-float activities for missing links.",
                    std::move(flagged));
}

Doc GAOAssessment::_practice_risk_analysis() const
{
    return practice(8, "Conducting a schedule risk analysis", "credible", "review", "Run a Monte Carlo risk analysis",
                    "GAO calls for a quantitative schedule risk analysis (SRA) so the committed finish date carries a "
                    "confidence level. This can't be detected from the file — run one.",
                    "Use Corvalith's Monte Carlo tab to produce P-level finish dates and a risk rating.", Doc::array());
}

Doc GAOAssessment::_practice_progress() const
{
    const Doc& invalid_dates = _check(9);
    const auto data_date = _dcma.find("data_date");
    std::string metric = "data date " + (data_date == _dcma.end() ? std::string("—") : number_text(*data_date));
    const auto pct_complete = _stats.find("pct_complete");
    // The percent complete is shown to 0 decimals and only when the statistics hold a number for
    // it.
    if (pct_complete != _stats.end() && pct_complete->is_number())
        metric += " · " + fixed(pct_complete->get<double>(), 0) + "% complete";
    metric += " · " + std::to_string(flagged_count_of(invalid_dates)) + " invalid dates";
    return practice(9, "Updating with actual progress", "controlled", status_of(invalid_dates), std::move(metric),
                    "A controlled schedule is statused regularly against a current data date, with no forecast "
                    "dates in the past and no actuals in the future.",
                    guidance_of(invalid_dates), flagged_of(invalid_dates));
}

Doc GAOAssessment::_practice_baseline() const
{
    const Doc& bei = _check(14);
    // An uncomputed or missing BEI is scored as a fail, not as na. The slippage list of check 11
    // is used only when a baseline exists.
    if (status_of(bei) == "na")
        return practice(10, "Maintaining a baseline", "controlled", "fail", "No baseline detected",
                        "GAO expects a maintained baseline to measure execution against. No baseline target dates "
                        "were found in this file.",
                        "Set and save a baseline in P6 so variance and BEI can be tracked.", Doc::array());
    const Doc& slippage = _check(11);
    return practice(10, "Maintaining a baseline", "controlled", status_of(bei),
                    "BEI " + metric_of(bei) + " · " + std::to_string(flagged_count_of(slippage)) +
                        " activities behind baseline",
                    "With a baseline in place, the Baseline Execution Index shows whether work is being completed as "
                    "planned (≥ 0.95 target).",
                    guidance_of(bei), flagged_of(slippage));
}

} // namespace corvalith::engine
