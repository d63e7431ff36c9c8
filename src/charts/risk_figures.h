#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/doc.h"

class QPainter;

// The pictures of the stand-alone risk report, in the plain look of a printed figure: a white ground, a value axis
// on the left and one below, no title (the report prints the title above the picture). Text sizes and line widths
// are points of the paint device, so a picture painted at any resolution reads as on paper. Day numbers are
// QDate::toJulianDay.
namespace corvalith::charts {

inline const QString RISK_GREEN = QStringLiteral("#16a34a");  // on or before the P50 date
inline const QString RISK_YELLOW = QStringLiteral("#eab308"); // after P50, up to the P80 date
inline const QString RISK_RED = QStringLiteral("#dc2626");    // beyond P80; the P90 line; zero float
inline const QString RISK_TEAL = QStringLiteral("#0d9488");
inline const QString RISK_BLUE = QStringLiteral("#2563eb"); // the planned finish
inline const QString RISK_AMBER = QStringLiteral("#f59e0b");
inline const QString RISK_INK = QStringLiteral("#0f172a");
inline const QString RISK_GRID = QStringLiteral("#e2e8f0");

inline constexpr int RISK_FINISH_BINS = 35;
inline constexpr int RISK_FLOAT_BINS = 30;
inline constexpr std::size_t RISK_MAX_DRIVERS = 15;
inline constexpr qsizetype RISK_DRIVER_NAME_CHARS = 28;
inline constexpr double RISK_FIGURE_DPI = 130;

// `count` equal bins over the range of some values: the lowest value on the first bin's left edge, the highest in
// the last bin. When every value is the same the bins split [value - 0.5, value + 0.5]. No values, no bins.
struct Bins {
    std::vector<int> counts;
    double lo = 0, width = 1;

    static Bins of(const std::vector<double>& values, int count);
    double left(std::size_t bin) const { return lo + static_cast<double>(bin) * width; }
    double center(std::size_t bin) const { return left(bin) + width / 2; }
    double hi() const { return left(counts.size()); }
};

// The simulated finish dates, with the percentile dates and the planned finish drawn against them.
struct FinishSample {
    std::vector<qint64> days; // sorted; empty when the sample holds no date
    std::optional<qint64> p50, p80, p90, baseline;

    // `sample`: "YYYY-MM-DD" texts (what follows the date is ignored, a text without a date left out). The other
    // dates are ISO texts; one without a date (empty, "—") is absent.
    static FinishSample of(const std::vector<std::string>& sample, const std::string& p50, const std::string& p80,
                           const std::string& p90, const std::string& baseline);

    // RISK_FINISH_BINS bins over the days.
    Bins bins() const;
    // The colour of a bar by the day of its centre, cut to a whole day: RISK_GREEN on or before P50, RISK_YELLOW on
    // or before P80, RISK_RED after (and against a percentile that is absent).
    QString bar_color(double center_day) const;
};

// One bar of the drivers chart.
struct RiskDriver {
    QString label; // the activity code, a blank and the first RISK_DRIVER_NAME_CHARS characters of the name
    double ssi = 0;
};

// The records of `top_by_ssi` (task_code, name, ssi) with an SSI above 0, at most the first RISK_MAX_DRIVERS, in
// reverse: the largest comes last, so it is drawn at the top.
std::vector<RiskDriver> risk_drivers(const Doc& top_by_ssi);

// The first `count` characters of a text, counted in code points (a character outside the basic plane stays whole):
// how the figures and the report's tables shorten activity names.
QString first_chars(const QString& text, qsizetype count);

// Each paints its chart over `bounds`.
// Iterations per bin, each bar in its bar_color(), dashed lines at P50, P80 and P90 labelled at 95 % of the height;
// dates below as "Mar 04", "Simulated runs" beside. Nothing without days.
void paint_finish_histogram(QPainter& painter, const QRectF& bounds, const FinishSample& sample);
// The sorted days against evenly spaced shares from 0 to 100 % in teal, dotted lines at P50, P80 and P90, and a
// solid blue line at the planned finish with its legend entry "Planned finish"; "Chance of finishing by date (%)".
// Nothing without days.
void paint_completion_curve(QPainter& painter, const QRectF& bounds, const FinishSample& sample);
// One amber bar per driver on a sensitivity axis from 0 to 1, the first driver at the bottom, labels in 7 pt.
void paint_risk_drivers(QPainter& painter, const QRectF& bounds, const std::vector<RiskDriver>& drivers);
// Activities per each of RISK_FLOAT_BINS bins of total float (working days) in teal, a red line at 0 with
// " zero float" at 90 % of the height. Nothing without values.
void paint_float_histogram(QPainter& painter, const QRectF& bounds, const std::vector<double>& floats);

// A picture of `width_inches` x `height_inches` at RISK_FIGURE_DPI, white, painted over its whole area by `paint`,
// then cut to what was painted with a tenth of an inch of white around it. Needs a GUI application for the text.
QImage risk_figure(double width_inches, double height_inches,
                   const std::function<void(QPainter&, const QRectF&)>& paint);
// The part of an RGB32 image that is not white, with `margin` pixels of white kept around it as far as the image
// reaches; an image that is all white comes back whole.
QImage cropped_to_content(const QImage& image, int margin);

} // namespace corvalith::charts
