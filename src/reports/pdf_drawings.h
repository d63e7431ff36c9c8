#pragma once

#include <string>

#include "common/doc.h"
#include "engine/parser.h"
#include "reports/pdf_canvas.h"

// The vector drawings of the PDF report's analysis sections: the daily crew histogram, the daily cost bars with their
// S-curve, the Gantt of the most critical activities and the score trend across revisions. Every drawing is 540 pt
// wide with a fixed plot area on a light background; a section without data gets a one-line drawing of text instead.
// The drawings copy what they draw, so they outlive their inputs.
namespace corvalith::reports::pdf {

// The manpower record's crew per day as 540 x 187.2 pt of bars, red on spike and overload days, amber on drop days,
// with a dashed amber line under each gap. Crew values that are missing or not numbers read as 0. Without days or
// crew values: 540 x 30 pt of "No labor assignments found in this schedule.". Throws std::invalid_argument when a
// day or an issue's start or end is not a "YYYY-MM-DD" date.
Drawing manpower_drawing(const Doc& manpower);

// The cost record's daily cost as 540 x 201.6 pt of bars on the left axis and its cumulative spend as a line on the
// right axis. Values that are missing or not numbers read as 0. Without days or daily costs: 540 x 24 pt of
// "No cost data in this schedule.". Throws std::invalid_argument when a labelled day is not a "YYYY-MM-DD" date.
Drawing cost_drawing(const Doc& cost);

// At most MAX_BARS activities of the schedule as 540 x 259.2 pt of bars on a time scale with month lines: critical
// (total float of 0 days or less, 8 hours a day) first, then near-critical (10 days or less), then the others and
// those of unknown float, each group by early start. Activities without both early dates are left out; with none
// left: 540 x 24 pt of "No date-bearing activities to plot.".
inline constexpr std::size_t MAX_BARS = 40;
Drawing gantt_drawing(const engine::ScheduleReader& reader);

// The trend record's DCMA score, Schedule Quality score (both on 0-100 %) and peak crew (right axis) per revision
// as 540 x 187.2 pt of lines with a legend. Missing values read as 0. With fewer than two revisions: an empty
// 10 x 10 pt drawing.
Drawing trend_drawing(const Doc& trend);

// Money as the report prints it: "$1.25M" from 1,000,000, "$12.5k" from 1,000, else "$950" (whole dollars with
// thousands separators), rounded half to even.
std::string money_text(double value);

} // namespace corvalith::reports::pdf
