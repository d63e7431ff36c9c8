#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/doc.h"
#include "reports/excel_styles.h"

namespace corvalith::engine {
class ScheduleReader;
}

// The analysis sheets of the Excel report: Manpower, Cost, Comparison, Gantt and Trend. Each writes its numbers as a
// table; the manpower, cost and trend sheets add a chart, the workbook's own or, with `pictures`, a PNG picture (a
// chart that cannot be made is left out). A record that misses a key the sheet must read throws UserError.
namespace corvalith::reports::excel {

// With days and crew values: the summary figures, the detected issues and the daily curve with its chart; without:
// two lines saying there is no labour.
void write_manpower_sheet(Sheet& sheet, const Doc& manpower, bool pictures, TemporaryFiles& files);

// Whether the cost record has days, which the Cost sheet needs.
bool has_cost_days(const Doc& cost);
void write_cost_sheet(Sheet& sheet, const Doc& cost, bool pictures, TemporaryFiles& files);

void write_comparison_sheet(Sheet& sheet, const Doc& comparison);

// One activity of the Gantt sheet.
struct GanttRow {
    enum Status { CRITICAL, NEAR_CRITICAL, NORMAL };
    std::string code, name;
    std::string start, finish;        // 2025-03-14
    std::int64_t duration_days = 0;   // calendar days from start to finish, both counted
    std::optional<double> float_days; // total float hours / 8, unrounded; unknown when P6 left it empty
    Status status = NORMAL;           // float 0 or less, 10 days or less, else (also unknown)
};
// Every activity with both early dates: critical first, then near-critical, then the others, each by early start.
std::vector<GanttRow> gantt_rows(const engine::ScheduleReader& reader);
void write_gantt_sheet(Sheet& sheet, const std::vector<GanttRow>& rows);

// With at least two revisions.
void write_trend_sheet(Sheet& sheet, const Doc& trend, bool pictures, TemporaryFiles& files);

} // namespace corvalith::reports::excel
