#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

#include "common/cancel.h"
#include "common/doc.h"
#include "engine/parser.h"
#include "engine/phase_analyzer.h"

// One full analysis of a schedule file, as the desktop worker and the command-line tool run it.
namespace corvalith::engine {

struct PhaseViews {
    PhaseView month;
    PhaseView quarter;
};

struct AnalysisRun {
    Doc bundle;            // {dcma, sq, stats, phase{month, quarter}, manpower, cost, gao, path, warnings}
    ScheduleReader reader; // the loaded schedule the bundle describes
    // Only from run_analysis_to_print: the phases as views of the bundle's own DCMA and SQ results, with
    // bundle["phase"] left null. Keep the bundle unchanged while they live.
    std::optional<PhaseViews> phase_views;
};

// The named group of a settings document; null when `settings` is not an object or lacks it (the engine defaults).
Doc settings_group(const Doc& settings, const char* name);

// Loads the file and runs every engine in order: DCMA (`dcma` thresholds, `dcma_weights`), Schedule Quality (`sq`),
// statistics, phases by month and by quarter, manpower (`manpower`), cost and GAO. The run owns its warning sink:
// `warnings` holds the lines of this run alone, in the order they were added. Any failure propagates; no partial
// bundle is returned.
// `on_loaded`, when given, receives the schedule as soon as the file is loaded, before the engines run. A cancelled
// `cancel` ends the run with Cancelled at the next step. `options` choose one project of a multi-project file (its
// file_projects() list the choices); by default every activity is analysed.
AnalysisRun run_analysis(const std::filesystem::path& path, const Doc& settings,
                         const std::function<void(const ScheduleReader&)>& on_loaded = {},
                         const CancelToken& cancel = {}, const ReadOptions& options = {});

// The same run for a program that prints the bundle and nothing else: the phases stay views (phase_views) instead of
// documents that would copy every flagged entry of DCMA and SQ four times. Print it with write_analysis.
AnalysisRun run_analysis_to_print(const std::filesystem::path& path, const Doc& settings,
                                  const ReadOptions& options = {});

// The bundle's JSON text as write_json prints it (two-space indent), the phase views written where the phase
// documents would be.
void write_analysis(std::ostream& out, const AnalysisRun& run);

} // namespace corvalith::engine
