#pragma once

#include <string>

#include "common/doc.h"

namespace corvalith::engine {
class ScheduleReader;
}

// The analysis as an XLSX workbook: a Summary sheet with the two scores and both check tables, the reader's Guide,
// the GAO and Monte Carlo sheets, the Manpower, Cost, Comparison, Gantt and Trend sheets, the activity Notes, and one
// sheet per failed check listing its flagged items.
namespace corvalith::reports {

// Writes the workbook of `results` at `output_path`, replacing it; a failed save leaves an older file as it was.
// `results` is the bundle of generate_pdf: `dcma` and `sq`, and optionally `gao`, `manpower`, `cost`, `branding`,
// `report_toggles` (the `reports` settings group, plus `include_gao` and `include_montecarlo`; a missing switch is
// on), `comparison`, `trend`, `annotations` (activity code -> note) and `montecarlo`; `reader` is the schedule for
// the Gantt sheet. With `excel_use_images` on, the manpower, cost and trend charts are pictures instead of the
// workbook's own charts. Throws UserError when the bundle lacks `dcma`, `sq` or one of their scores and counts, when
// an analysis record misses a key it must have, or when the file cannot be written.
void generate_excel(const Doc& results, const std::string& output_path, const engine::ScheduleReader* reader = nullptr);

} // namespace corvalith::reports
