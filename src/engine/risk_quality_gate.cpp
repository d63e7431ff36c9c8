/*
 * Reads a DCMA result and decides whether its logic can carry a risk run. check_numbered looks up
 * each check listed in RISK_GATE_CHECKS, in that order. A check whose passed value is the boolean
 * false becomes a failed record, and collect_affected adds its flagged ids to one shared set, so
 * an activity flagged by several checks counts once. The affected count is capped at the activity
 * count before the share is taken. notice_text turns the failed records into a sentence.
 */
#include "engine/risk_quality_gate.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "common/numbers.h"
#include "engine/check_records.h"

namespace corvalith::engine {
namespace {

const Doc* check_numbered(const Doc& dcma, int number)
{
    const auto checks = dcma.find("checks");
    if (checks == dcma.end() || !checks->is_array())
        return nullptr;
    for (const Doc& check : *checks)
        if (check.value("check", 0) == number)
            return &check;
    return nullptr;
}

// A lead is a relationship: both of its activities carry the overlap it forces.
void collect_affected(const Doc& check, std::set<std::string>& affected)
{
    // A flagged entry can carry "id" or "pred_id"/"succ_id"; non-string values are ignored.
    for (const Doc& entry : check.value("flagged", Doc::array()))
        for (const char* key : {"id", "pred_id", "succ_id"})
            if (const auto it = entry.find(key); it != entry.end() && it->is_string())
                affected.insert(it->get<std::string>());
}

std::string notice_text(const Doc& failed, std::size_t affected, std::size_t total, double share)
{
    std::string names;
    for (std::size_t i = 0; i < failed.size(); ++i)
        names += (i == 0 ? "" : i + 1 == failed.size() ? " and " : ", ") + failed[i]["name"].get<std::string>();
    return "The schedule logic fails " + names + " (" + thousands(static_cast<std::int64_t>(affected)) + " of " +
           thousands(static_cast<std::int64_t>(total)) + " activities, " + fixed(100.0 * share, 1) +
           "%): the risk result may not reflect the real spread of the finish.";
}

} // namespace

Doc risk_quality_gate(const Doc& dcma)
{
    Doc failed = Doc::array();
    std::set<std::string> affected;
    for (const int number : RISK_GATE_CHECKS) {
        const Doc* check = check_numbered(dcma, number);
        // A missing, null or non-boolean passed value is skipped, so such a check never fails the
        // gate.
        if (check == nullptr || !check->value("passed", Doc()).is_boolean() || check->at("passed").get<bool>())
            continue;
        Doc record = Doc::object();
        record["check"] = number;
        record["name"] = check->value("name", std::string());
        record["metric"] = check->value("metric", Doc());
        record["threshold"] = check->value("threshold", Doc());
        record["flagged_count"] = check->value("flagged_count", 0);
        failed.push_back(std::move(record));
        collect_affected(*check, affected);
    }
    const auto total = dcma.value("activity_count", std::size_t{0});
    // The cap keeps the affected count no larger than activity_count. Example: three affected ids
    // and an activity_count of 2 give 2.
    const std::size_t count = std::min(affected.size(), total);
    const double share = ratio_share(count, total);

    Doc gate = Doc::object();
    gate["passed"] = failed.empty();
    gate["failed_checks"] = failed;
    gate["affected_activities"] = count;
    gate["activity_count"] = total;
    gate["affected_share"] = share;
    gate["notice"] = failed.empty() ? Doc() : Doc(notice_text(failed, count, total, share));
    return gate;
}

} // namespace corvalith::engine
