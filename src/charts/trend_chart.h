#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

#include "charts/axes.h"
#include "charts/curve_chart.h"
#include "charts/palette.h"
#include "common/doc.h"

class QPainter;

// The revision trend: DCMA score, SQ score and peak crew of each revision as three lines over one shared set of
// revision positions, the scores on a 0-100 % scale (left labels) and the crew on its own scale (right labels).
namespace corvalith::charts {

inline constexpr PlotMargins TREND_MARGINS{60, 60, 30, 50};

// Below this width or height of the plot only the card is drawn.
inline constexpr double TREND_MIN_PLOT = 20.0;

// One line of the chart: its legend title, the revision key it reads and its colour in a palette.
struct TrendSeries {
    const char* title;
    const char* key;
    QString Palette::*color;
};

// The lines in drawing (and legend) order.
inline const std::array<TrendSeries, 3> TREND_SERIES = {{
    {"DCMA score", "dcma_score", &Palette::ACCENT_GREEN},
    {"SQ score", "sq_score", &Palette::ACCENT_BLUE},
    {"Peak crew", "peak_crew", &Palette::ACCENT_AMBER},
}};

// The two lines shown instead of a chart while fewer than two revisions are loaded.
inline const QString TREND_HINT_FIRST = QStringLiteral("Add at least two revisions via File > Add Revision");
inline const QString TREND_HINT_SECOND = QStringLiteral("to see a trend chart.");

// What the chart draws, read once from a trend's `revisions` list.
struct TrendChartData {
    std::vector<QString> dates; // each revision's `data_date` ("" when missing)
    // Per series (TREND_SERIES order) one value a revision; a missing or non-numeric value reads as 0.
    std::array<std::vector<double>, 3> values;

    // The chart data of a revision list [{data_date, dcma_score, sq_score, peak_crew, ...}]; anything but a list
    // reads as no revisions.
    static TrendChartData from_revisions(const Doc& revisions);

    std::size_t count() const { return dates.size(); }
    // The largest peak crew of all revisions, or 1.0 when that is 0 (also with no revisions).
    double crew_top() const;
    // The value drawn at the plot's top: 100 for both scores, crew_top() for the crew.
    double scale_top(std::size_t series) const;
};

// Where everything lands inside a chart's bounds. Worked out without a paint device: texts are placed by their
// baseline's left end.
struct TrendChartLayout {
    QRectF bounds;         // the whole chart
    QRectF area;           // the bounds shrunk by 2 on every side: the card's inside
    QRectF plot;           // the bounds less TREND_MARGINS
    bool hint = false;     // fewer than two revisions: the two-line hint and nothing else
    bool drawable = false; // two or more revisions and a plot wider and higher than TREND_MIN_PLOT

    // The rest is filled only when drawable.
    std::array<double, 5> grid_y{};         // plot bottom, a quarter, half, three quarters, plot top
    std::array<QString, 5> left_labels;     // "0%" .. "100%", same order
    std::array<QString, 5> right_labels;    // crew top x i / 4, no decimals
    std::array<QPointF, 5> left_label_at{}; // x = 8 from the bounds' left edge, 3 below the line
    std::array<QPointF, 5> right_label_at{};
    std::vector<double> x;              // one per revision: plot left + i x plot width / (revisions - 1)
    std::vector<QString> tick_labels;   // `data_date`, or "#{i + 1}" when empty, cut to 10 characters
    std::vector<QPointF> tick_label_at; // 28 left of the tick, 18 below the base line
    struct Series {
        LinearScale scale;           // 0 at the plot bottom, the series' scale top at the plot top
        std::vector<QPointF> points; // one per revision
    };
    std::array<Series, 3> series;            // TREND_SERIES order
    std::array<QRectF, 3> swatches{};        // legend swatches (12 x 8), 110 apart from (plot left + 8, plot top + 8)
    std::array<QPointF, 3> legend_text_at{}; // each title 18 right of its swatch's left edge

    static TrendChartLayout of(const QRectF& bounds, const TrendChartData& data);
};

// Paints the chart in `bounds`: the card, then either the hint or grid, base line, revision ticks, the three lines
// with their dots and the legend.
void paint_trend_chart(QPainter& painter, const QRectF& bounds, const TrendChartData& data, const Palette& palette);

} // namespace corvalith::charts
