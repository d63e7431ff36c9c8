#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "risk/models.h"

// Gives every activity a trade and says how it was found. Four signals, the most authoritative first: a name that
// reads as procurement or commissioning work (lead-time and start-up risk, whoever does the work), an activity code
// whose type names a trade or discipline, an assigned resource whose name maps to a trade, and the name's keywords.
namespace corvalith::risk {

// (trade, matched keyword) of an activity name; ("DEFAULT", "") when nothing matches. Plain substring search in
// the lower-cased name: procurement words unless a field verb occurs, then the specific trade keywords (longest
// first, then by trade rank), then the low-priority nouns.
std::pair<std::string, std::string> classify_name(std::string_view name);

// The trade a code value or resource name stands for: the first token of CODE_VALUE_TRADE_MAP in the upper-cased
// text; empty when none occurs or the text is empty.
std::string_view trade_of_value(std::string_view value);

// (trade, trade source) by the cascade: a procurement or commissioning name, then (when `use_codes`) the first
// trade or discipline code whose value maps, then the resource trade (when not empty), then the name's keyword.
std::pair<std::string, std::string> classify_activity(const Activity& activity, bool use_codes = true,
                                                      std::string_view resource_trade = {},
                                                      std::string_view resource_name = {});

// Sets `trade` and `trade_source` of every activity (milestones, summaries and completed ones too) and returns the
// schedule. Reads `use_activity_codes`, `use_resources` and `ignore_generic_resources` from the configuration; with
// the last, a resource named on more than GENERIC_RESOURCE_FRACTION of all activities is no trade signal.
Schedule& detect_trades(Schedule& schedule, const AnalysisConfig& config = AnalysisConfig{});

// Trade -> number of activities (no trade counts as "DEFAULT"), highest first, equal counts in order of first
// appearance; only simulated activities when asked.
OrderedMap<std::int64_t> trade_breakdown(const Schedule& schedule, bool simulated_only = false);
// The same as percentages of the counted activities, 1 decimal.
OrderedMap<double> trade_breakdown_pct(const Schedule& schedule, bool simulated_only = false);
// How the trades were found: counts under "activity code", "resource" and "activity name", in this order.
OrderedMap<std::int64_t> source_breakdown(const Schedule& schedule);

} // namespace corvalith::risk
