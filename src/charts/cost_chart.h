#pragma once

#include <QDate>
#include <QRectF>
#include <QString>

#include <vector>

#include "charts/curve_chart.h"
#include "charts/palette.h"
#include "common/doc.h"

class QPainter;

// The daily cost chart: cost bars on the left scale, the cumulative S-curve on the right scale, value grid and month
// marks.
namespace corvalith::charts {

inline constexpr PlotMargins COST_MARGINS{60, 70, 16, 36};

// max(640, 6 x days + 100), at most MAX_CURVE_WIDTH.
int cost_min_width(qint64 days);

// Money as the cost tab writes it: from 1,000,000 "$1.25M" (millions, 2 decimals), from 1,000 "$12.5k" (thousands,
// 1 decimal), else "$640" (no decimals); thousands commas throughout, half to even, and "$0" for zero.
QString money_text(double amount);

// What the chart draws, read once from a cost record.
struct CostChartData {
    QDate first_day;                // day 0; invalid without days
    std::vector<double> daily_cost; // one value a day (missing values are 0)
    std::vector<double> cumulative; // likewise

    // The chart data of a cost record {days, daily_cost, cumulative, ...}; missing keys read as empty.
    static CostChartData from_record(const Doc& record);

    qint64 days() const { return static_cast<qint64>(daily_cost.size()); }
    // The left scale's top: the largest daily cost, or 1.0 when none is above 0.
    double daily_top() const;
    // The right scale's top: the last cumulative value, or 1.0 when it is not above 0.
    double cumulative_top() const;
};

// The points of the S-curve for the slots meeting [x0, x1) and the slot either side of them (so the line runs on
// past the exposed edges): at each slot's centre, at the cumulative cost of its last day.
std::vector<QPointF> s_curve_points(const CurveLayout& layout, const CostChartData& data, double x0, double x1);

// Paints the chart in `bounds`. Only the part inside `exposed` (all of `bounds` when empty) is worked out and drawn.
void paint_cost_chart(QPainter& painter, const QRectF& bounds, const CostChartData& data, const Palette& palette,
                      const QRectF& exposed = QRectF());

} // namespace corvalith::charts
