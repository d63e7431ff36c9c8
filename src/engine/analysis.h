#pragma once

#include <filesystem>
#include <functional>

#include "common/cancel.h"
#include "common/doc.h"
#include "engine/parser.h"

// One full analysis of a schedule file, as the desktop worker and the command-line tool run it.
namespace corvalith::engine {

struct AnalysisRun {
    Doc bundle;            // {dcma, sq, stats, phase{month, quarter}, manpower, cost, gao, path, warnings}
    ScheduleReader reader; // the loaded schedule the bundle describes
};

// The named group of a settings document; null when `settings` is not an object or lacks it (the engine defaults).
Doc settings_group(const Doc& settings, const char* name);

// Loads the file and runs every engine in order: DCMA (`dcma` thresholds, `dcma_weights`), Schedule Quality (`sq`),
// statistics, phases by month and by quarter, manpower (`manpower`), cost and GAO. The run owns its warning sink:
// `warnings` holds the lines of this run alone, in the order they were added. Any failure propagates; no partial
// bundle is returned.
// `on_loaded`, when given, receives the schedule as soon as the file is loaded, before the engines run. A cancelled
// `cancel` ends the run with Cancelled at the next step.
AnalysisRun run_analysis(const std::filesystem::path& path, const Doc& settings,
                         const std::function<void(const ScheduleReader&)>& on_loaded = {},
                         const CancelToken& cancel = {});

} // namespace corvalith::engine
