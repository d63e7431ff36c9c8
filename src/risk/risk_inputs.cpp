/*
 * Reads the Monte Carlo inputs sidecar and lays it over an analysis configuration.
 * load_risk_inputs reads the file and checks that it is an object, then hands it to
 * apply_risk_inputs, which only copies members of the expected JSON kind.
 */
#include "risk/risk_inputs.h"

#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "common/files.h"

namespace corvalith::risk {

void load_risk_inputs(const std::filesystem::path& path, AnalysisConfig& config)
{
    const Doc inputs = read_json_file(path, "Monte Carlo inputs");
    if (!inputs.is_object())
        throw UserError("Could not read Monte Carlo inputs " + path.string() + ": not a JSON object");
    apply_risk_inputs(inputs, config);
}

void apply_risk_inputs(const Doc& inputs, AnalysisConfig& config)
{
    if (!inputs.is_object())
        return;
    // The whole estimates object is swapped in, not merged, so estimates already in `config` are
    // dropped.
    if (const auto it = inputs.find("activity_estimates"); it != inputs.end() && it->is_object())
        config.activity_estimates = *it;
    if (const auto it = inputs.find("correlation_groups"); it != inputs.end() && it->is_object())
        for (const auto& [label, members] : it->items()) {
            std::vector<std::string> keys;
            if (members.is_array())
                for (const auto& member : members)
                    if (member.is_string())
                        keys.push_back(member.get<std::string>());
            // `set` on an existing label replaces that group's keys.
            config.correlation_groups.set(label, std::move(keys));
        }
    // Risks are appended, so applying the same inputs twice lists each risk twice.
    if (const auto it = inputs.find("risks"); it != inputs.end() && it->is_array())
        for (const auto& risk : *it)
            config.risks.emplace_back(risk);
}

} // namespace corvalith::risk
