#pragma once

#include <QColor>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/doc.h"

// The manpower, cost and trend charts as PNG pictures for the workbook, which embeds them instead of its own charts
// when the `excel_use_images` setting is on: a picture looks the same in every program that opens the file. Each is
// painted off-screen at 120 dots per inch into a new file of the system's temporary folder, left there for the caller
// to remove. They return nothing without a GUI application (text needs its fonts) or without the data to draw, and
// throw UserError when the picture cannot be written.
namespace corvalith::reports {

// 1320 x 480 px: one bar a day, as high as the day's crew, red on spike and overload days, amber on drop days;
// "Daily Manpower", "Day", "Workers". Nothing without `days`.
std::optional<std::string> manpower_png(const Doc& manpower);
// 1320 x 480 px: the daily cost as bars on the left axis ("Daily $") and the cumulative cost as a green line on the
// right axis ("Cumulative $"); "Daily Cost & Cumulative S-Curve". Nothing without `days`.
std::optional<std::string> cost_png(const Doc& cost);
// 1320 x 540 px: the DCMA and SQ scores of each revision on 0-100 % with the peak crew on its own right axis;
// "Schedule Score Trend". Nothing with fewer than two revisions.
std::optional<std::string> trend_png(const Doc& trend);

// The days, counted from 0, that carry a date label under a daily chart of `days` days: every s-th from the first,
// s = max(1, days / 8) rounded down.
std::vector<std::size_t> date_label_days(std::size_t days);
// The bar colour of each day of a manpower record (one per entry of `days`): the colour of the last listed spike or
// overload (red) or drop (amber) issue covering the day, else the neutral grey. Issues of other types colour nothing;
// days outside the curve are ignored.
std::vector<QColor> manpower_day_colors(const Doc& manpower);

} // namespace corvalith::reports
