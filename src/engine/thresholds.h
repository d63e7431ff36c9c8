#pragma once

#include <string_view>

#include "common/doc.h"

// The factory thresholds of the assessment engines, which are also the defaults of the `dcma`, `dcma_weights`,
// `sq` and `manpower` settings groups, and the rules for reading a thresholds document.
namespace corvalith::engine {

// Thresholds of the fourteen DCMA checks. Fractions are fractions (0.05 is 5 %). lead_pct, neg_float_pct,
// invalid_dates_pct and resource_pct are edited in the settings but not read: those checks pass only at a count of 0.
inline const Doc DCMA_DEFAULTS = {
    {"logic_pct", 0.05},
    {"lead_pct", 0.0},
    {"lag_pct", 0.05},
    {"fs_pct", 0.9},
    {"constraint_pct", 0.05},
    {"high_float_days", 44},
    {"high_float_pct", 0.05},
    {"neg_float_pct", 0.0},
    {"high_dur_days", 44},
    {"high_dur_pct", 0.05},
    {"invalid_dates_pct", 0.0},
    {"resource_pct", 0.0},
    {"slippage_pct", 0.05},
    {"cpli_min", 0.95},
    {"bei_min", 0.95},
    {"exempt_milestones_high_float", false},
    {"exempt_milestones_high_dur", false},
    {"resource_require_nonzero_qty", true},
};

// Every DCMA check weighs 1.0 in the health score; keyed by the check number as text.
inline const Doc DCMA_WEIGHTS_DEFAULT = {
    {"1", 1.0}, {"2", 1.0}, {"3", 1.0},  {"4", 1.0},  {"5", 1.0},  {"6", 1.0},  {"7", 1.0},
    {"8", 1.0}, {"9", 1.0}, {"10", 1.0}, {"11", 1.0}, {"12", 1.0}, {"13", 1.0}, {"14", 1.0},
};

// Thresholds of the nine Schedule Quality checks.
inline const Doc SQ_DEFAULTS = {
    {"missing_logic_pct", 0.05},      {"logic_density_min", 2},   {"logic_density_max", 4},
    {"critical_pct_max", 0.15},       {"critical_pct_min", 0.05}, {"constraint_pct", 0.05},
    {"insufficient_detail_pct", 0.1}, {"lag_pct", 0.05},          {"merge_hotspot_preds", 3},
};

// Thresholds of the manpower curve. A `max_crew` of 0 switches the overload checks off.
inline const Doc MANPOWER_DEFAULTS = {
    {"spike_ratio", 1.5}, {"spike_window", 7},      {"drop_pct", 0.5},   {"min_drop_baseline", 3},
    {"max_crew", 0},      {"overload_min_days", 3}, {"gap_min_days", 2},
};

// `given` laid over `defaults`: given keys win, keys the defaults lack are carried at the end. A null `given` means
// none; anything else that is not a JSON object throws UserError naming `what`.
Doc merge_over(const Doc& defaults, const Doc& given, std::string_view what);

// A threshold as a number (booleans count as 1 and 0). Throws UserError when the value is not a number.
double threshold_number(const Doc& thresholds, std::string_view key);
// A threshold switch: false, 0, null, empty text and empty containers are off, anything else on.
bool threshold_flag(const Doc& thresholds, std::string_view key);

} // namespace corvalith::engine
