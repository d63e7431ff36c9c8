#pragma once

#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <string>
#include <vector>

#include "charts/axes.h"
#include "charts/curve_chart.h"
#include "charts/palette.h"

class QPainter;

// The Monte Carlo finish dates: how many iterations finished in each of 40 equal slices of the simulated range, with
// dashed lines at the baseline finish and the P50, P80 and P90 dates.
namespace corvalith::charts {

inline constexpr int FINISH_BINS = 40;

// Room for the title above the plot, the value labels and axis title left of it, and the slanted date labels with the
// axis title below it.
inline constexpr PlotMargins FINISH_MARGINS{72, 28, 40, 84};

// Below this width or height of the plot the placeholder shows instead.
inline constexpr double FINISH_MIN_PLOT = 20.0;

inline const QString FINISH_TITLE = QStringLiteral("Monte Carlo finish-date distribution");
inline const QString FINISH_X_TITLE = QStringLiteral("Forecast finish date");
inline const QString FINISH_Y_TITLE = QStringLiteral("Frequency");
inline const QString FINISH_PLACEHOLDER = QStringLiteral("Run Monte Carlo to see finish-date distribution");
// The placeholder's grey, the same in both themes.
inline const QString FINISH_PLACEHOLDER_COLOR = QStringLiteral("#777777");
// The bars' edges and the P50 line, the same in both themes.
inline const QString FINISH_BAR_EDGE_COLOR = QStringLiteral("#1a4970");
inline const QString FINISH_P50_COLOR = QStringLiteral("#888888");

// A dashed line across the plot: its title ("Baseline", "P50", ...), colour and day number (QDate::toJulianDay).
struct FinishMarker {
    QString label;
    QString color;
    std::optional<qint64> day; // absent when skipped
};

// What the chart draws, binned once from the simulated finish dates.
struct FinishDistributionData {
    std::vector<int> counts;             // FINISH_BINS bins, empty when the placeholder shows
    double first_day = 0, bin_width = 1; // day number of the first bin's left edge, width in days
    std::vector<FinishMarker> markers;   // Baseline, P50, P80, P90 in that order, only those with a date

    bool placeholder() const { return counts.empty(); }

    // samples: "YYYY-MM-DD..." texts, one an iteration (only the first 10 characters are read; empty texts are left
    // out). The bins split [earliest, latest] evenly, the latest day falling in the last bin; when every sample is one
    // day they split [day - 0.5, day + 0.5], so that day fills the middle bin. No non-empty sample, or one that does
    // not start with a date, leaves the data on the placeholder. p50/p80/p90/baseline: marker texts; one that does
    // not start with a date ("—") has no line.
    static FinishDistributionData from_samples(const std::vector<std::string>& samples, const QString& p50,
                                               const QString& p80, const QString& p90, const QString& baseline,
                                               const Palette& palette);
};

// Where the chart lands inside its bounds. Worked out without a paint device.
struct FinishDistributionLayout {
    QRectF area;           // the bounds shrunk by 2 on every side: the card's inside
    QRectF plot;           // the bounds less FINISH_MARGINS
    bool drawable = false; // data to draw and a plot wider and higher than FINISH_MIN_PLOT

    // The rest is filled only when drawable.
    double x_lo = 0, x_hi = 1; // day numbers at the plot's left and right edges: the bins and markers, 5 % either side
    LinearScale y;             // iterations, from 0 at the plot's bottom; steps of whole iterations
    std::vector<qint64> ticks; // the labelled days, about 6, inside [x_lo, x_hi]

    double x_of(double day) const;
    static FinishDistributionLayout of(const QRectF& bounds, const FinishDistributionData& data);
};

// Paints the chart (or the placeholder) over `bounds`: the title, the value grid, the bars, the axes with their
// labels, then the marker lines with their titles.
void paint_finish_distribution(QPainter& painter, const QRectF& bounds, const FinishDistributionData& data,
                               const Palette& palette);

} // namespace corvalith::charts
