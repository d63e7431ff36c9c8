#pragma once

#include <string>

#include "common/doc.h"

namespace corvalith::engine {
class ScheduleReader;
}

// The "Schedule Health Report": a US-Letter PDF of one analysis with a cover and the two scores, the reader's guide,
// the DCMA and Schedule Quality check tables, the GAO and Monte Carlo summaries, the flagged items of every failed
// check, the manpower, cost, Gantt, comparison and trend sections, and the activity notes.
namespace corvalith::reports {

// Writes the report of `results` (an analysis bundle with `dcma` and `sq`, and optionally `gao`, `manpower`, `cost`)
// at `output_path`, replacing it. The caller adds what the analysis does not hold: `branding` (the settings group),
// `report_toggles` (the `reports` settings group; a missing switch is on), `comparison`, `trend`, `annotations`
// (activity code -> note) and `montecarlo` (a risk result); `reader` is the schedule for the Gantt section. Throws
// UserError when the bundle lacks a score or a count, or the file cannot be written.
void generate_pdf(const Doc& results, const std::string& output_path, const engine::ScheduleReader* reader = nullptr);

} // namespace corvalith::reports
