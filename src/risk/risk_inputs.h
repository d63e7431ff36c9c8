#pragma once

#include <filesystem>

#include "risk/models.h"

// The Monte Carlo inputs sidecar of a schedule ({schedule}.mc.json): hand estimates, correlation groups and the risk
// register, kept beside the schedule so that a risk run can be repeated.
namespace corvalith::risk {

// Lays the sidecar at `path` over `config`: `activity_estimates` (an object) replaces the estimates,
// `correlation_groups` (label -> list of activity keys) sets each group (a group that is no list is empty; keys that
// are not text are skipped), and every entry of `risks` (a list) joins the register. Missing members, or members
// of another kind, leave `config` as it is. Throws UserError naming the file when it cannot be read (only a small
// regular file is: not a folder, device or pipe), is not JSON (nested too deep included) or not a JSON object,
// since the user named it.
void load_risk_inputs(const std::filesystem::path& path, AnalysisConfig& config);

// The same for a document already read; a document that is not an object changes nothing.
void apply_risk_inputs(const Doc& inputs, AnalysisConfig& config);

} // namespace corvalith::risk
