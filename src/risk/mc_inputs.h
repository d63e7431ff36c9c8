#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/doc.h"
#include "risk/models.h"
#include "xer/projects.h"

// What the window keeps for the Monte Carlo runs of one schedule file: the hand estimates, correlation groups and
// risk register in the sidecar {schedule}.mc.json beside it (so they travel with the schedule), and the simulated
// activities the editors list.
namespace corvalith::risk {

struct McInputs {
    Doc estimates = Doc::object();               // activity key -> {optimistic, most_likely, pessimistic}
    OrderedMap<std::vector<std::string>> groups; // label -> activity keys
    std::vector<RiskEntry> risks;                // a risk read from the file stays a plain record until edited

    bool operator==(const McInputs&) const = default;
};

// The schedule's path with ".mc.json" appended (plan.xer -> plan.xer.mc.json).
std::filesystem::path mc_inputs_path(const std::filesystem::path& schedule);

// The inputs stored for a schedule. Never fails: an empty path, a missing or unreadable sidecar, broken JSON or a
// top level that is not an object all read as no inputs, and each member that is missing or of another kind as empty.
McInputs load_mc_inputs(const std::filesystem::path& schedule);

// Writes the sidecar through a temporary file, so a crash mid-write leaves the previous one: activity_estimates
// (numbers rounded to 3 decimals), correlation_groups and risks, in this order, indented by 2, non-ASCII as \u
// escapes. A plain risk record is written back exactly as read. Does nothing without a path. Returns why the file
// could not be written, empty on success.
std::string save_mc_inputs(const std::filesystem::path& schedule, const McInputs& inputs);

// One activity the simulation samples, as the input editors list it.
struct SimActivity {
    std::string key; // task_id
    std::string code;
    std::string name;
    std::string trade; // empty when it has none
};

// A simulated activity with its trade-derived three-point estimate under the default settings (standard risk level).
struct DefaultEstimate {
    SimActivity activity;
    double optimistic = 0.0;
    double most_likely = 0.0;
    double pessimistic = 0.0;
};

// The simulated activities of a schedule file in schedule order, trades detected with the default settings (codes
// and resources used, generic resources kept): the same rows and trades as a run's result. Throws what parsing
// throws (UserError for a missing or unreadable file).
std::vector<SimActivity> load_sim_activities(const std::filesystem::path& schedule,
                                             const xer::ReadOptions& options = {});

// The same activities with their default estimates, in estimate order.
std::vector<DefaultEstimate> load_default_estimates(const std::filesystem::path& schedule,
                                                    const xer::ReadOptions& options = {});

} // namespace corvalith::risk
