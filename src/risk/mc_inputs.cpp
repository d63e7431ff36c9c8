/*
 * Keeps the Monte Carlo inputs in a sidecar beside a schedule file and lists the activities the
 * simulation samples. Loading reads the sidecar through apply_risk_inputs into a throwaway
 * AnalysisConfig and keeps only its estimates, groups and risks. Saving builds those three members
 * into one JSON document and writes it atomically. Both listings parse the schedule and detect
 * trades with default settings before they filter or estimate.
 */
#include "risk/mc_inputs.h"

#include <exception>
#include <utility>

#include "common/files.h"
#include "common/numbers.h"
#include "risk/parsing.h"
#include "risk/risk_estimator.h"
#include "risk/risk_inputs.h"
#include "risk/trade_detector.h"

namespace corvalith::risk {

namespace {

constexpr const char* ESTIMATE_KEYS[] = {"optimistic", "most_likely", "pessimistic"};

Doc rounded_estimates(const Doc& estimates)
{
    // Works on a copy, so the caller's estimates keep full precision and only the saved text is
    // rounded.
    Doc out = estimates;
    for (auto& [key, record] : out.items()) {
        if (!record.is_object())
            continue;
        // A field that is absent or not a number is left as it is; for example 4.12345 is saved as
        // 4.123.
        for (const char* name : ESTIMATE_KEYS)
            if (const auto it = record.find(name); it != record.end() && it->is_number())
                *it = round_half_even(it->get<double>(), 3);
    }
    return out;
}

SimActivity sim_activity(const Activity& activity)
{
    return {activity.task_id, activity.task_code, activity.name, activity.trade.value_or("")};
}

Schedule classified(const std::filesystem::path& schedule, const xer::ReadOptions& options)
{
    Schedule parsed = parse_schedule(schedule, {}, options);
    // A default AnalysisConfig is used, not the run's settings, so the listed trades ignore the
    // user's code and resource options.
    detect_trades(parsed, AnalysisConfig{});
    return parsed;
}

} // namespace

std::filesystem::path mc_inputs_path(const std::filesystem::path& schedule)
{
    std::filesystem::path sidecar = schedule;
    // operator+= appends to the path text, while operator/= would make a child path inside the
    // schedule's name.
    sidecar += ".mc.json";
    return sidecar;
}

McInputs load_mc_inputs(const std::filesystem::path& schedule)
{
    McInputs inputs;
    if (schedule.empty())
        return inputs;
    // Any exception from reading, parsing or applying lands in the catch, which returns fresh
    // inputs so a half-filled result never escapes.
    try {
        const std::filesystem::path path = mc_inputs_path(schedule);
        if (!std::filesystem::exists(path))
            return inputs;
        // Every other setting the file holds is dropped with this config.
        AnalysisConfig config;
        apply_risk_inputs(read_json_file(path, "Monte Carlo inputs"), config);
        inputs.estimates = std::move(config.activity_estimates);
        inputs.groups = std::move(config.correlation_groups);
        inputs.risks = std::move(config.risks);
    } catch (const std::exception&) {
        return McInputs{};
    }
    return inputs;
}

std::string save_mc_inputs(const std::filesystem::path& schedule, const McInputs& inputs)
{
    if (schedule.empty())
        return {};
    Doc doc = Doc::object();
    // A value that is not an object is saved as an empty object, so the sidecar always holds an
    // object here.
    doc["activity_estimates"] = rounded_estimates(inputs.estimates.is_object() ? inputs.estimates : Doc::object());
    Doc groups = Doc::object();
    for (const auto& [label, keys] : inputs.groups)
        groups[label] = keys;
    doc["correlation_groups"] = std::move(groups);
    Doc risks = Doc::array();
    // A plain record goes out unchanged, so keys that Risk lacks survive a save.
    for (const RiskEntry& entry : inputs.risks)
        risks.push_back(std::holds_alternative<Risk>(entry) ? risk_record(std::get<Risk>(entry))
                                                            : std::get<Doc>(entry));
    doc["risks"] = std::move(risks);
    try {
        write_file_atomic(mc_inputs_path(schedule), dump_json(doc, 2, true));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

std::vector<SimActivity> load_sim_activities(const std::filesystem::path& schedule, const xer::ReadOptions& options)
{
    const Schedule parsed = classified(schedule, options);
    std::vector<SimActivity> rows;
    for (const Activity& activity : parsed.activities)
        if (activity.simulate())
            rows.push_back(sim_activity(activity));
    return rows;
}

std::vector<DefaultEstimate> load_default_estimates(const std::filesystem::path& schedule,
                                                    const xer::ReadOptions& options)
{
    const Schedule parsed = classified(schedule, options);
    const OrderedMap<const Activity*> activities = parsed.activity_map();
    std::vector<DefaultEstimate> rows;
    // Rows follow generate_estimates' order, and an estimate whose task_id is not in the schedule
    // is skipped.
    for (const RiskEstimate& estimate : generate_estimates(parsed, AnalysisConfig{})) {
        const Activity* const* activity = activities.find(estimate.task_id);
        if (activity == nullptr)
            continue;
        rows.push_back({sim_activity(**activity), estimate.optimistic, estimate.most_likely, estimate.pessimistic});
    }
    return rows;
}

} // namespace corvalith::risk
