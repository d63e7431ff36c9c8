#pragma once

#include <QDate>
#include <QFont>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

#include "charts/palette.h"
#include "common/doc.h"

class QPainter;

// What the daily curves (manpower and cost) share: one bar per calendar day across the plot, a value grid, month
// marks under the base line, and the width such a chart asks for.
//
// A chart gives every day 6 pixels up to MAX_CURVE_WIDTH. A longer range (more than about 13 years: a cost-loaded
// export can hold assignments dated in the 4600s, close to a million days) keeps that width, and the days then share
// pixel columns: whenever a day gets less than 2 pixels, each pixel column of the plot is one bar that stands for
// every day touching the column, as high as the highest of them (the manpower chart colours it after the most
// important issue among them). Painting only walks the days inside the exposed rectangle, so a scroll or repaint
// costs the same whatever the range.
namespace corvalith::charts {

inline constexpr int MIN_CURVE_WIDTH = 640;
inline constexpr int MAX_CURVE_WIDTH = 30000;
inline constexpr int MIN_CURVE_HEIGHT = 280;
inline constexpr int PIXELS_PER_DAY = 6;

// max(MIN_CURVE_WIDTH, PIXELS_PER_DAY x days + extra), at most MAX_CURVE_WIDTH.
int curve_min_width(qint64 days, int extra);

struct PlotMargins {
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
};

// Days drawn as one bar: a single day while days get 2 pixels or more, otherwise one pixel column with every day
// that touches it. Days count from 0 at the first day of the curve.
struct DaySlot {
    double x = 0.0;     // left edge
    double width = 0.0; // the slot's whole width (a single day's bar is drawn a little narrower)
    qint64 first = 0, last = 0;
};

// A dotted month line with its "%b %Y" label; `labelled` is false when the label has no room.
struct MonthMark {
    double x = 0.0;
    QDate month; // the marked day (the first day of the curve or a first of a month)
    bool labelled = true;
};

// Where each day of a daily curve lands inside a chart's bounds.
struct CurveLayout {
    QRectF bounds;          // the whole chart
    QRectF area;            // the bounds shrunk by 2 on every side: the card's inside
    QRectF plot;            // the bounds less the margins
    qint64 days = 0;        // days on the curve
    double bar_width = 0.0; // plot width / days: every day's share of the plot
    bool packed = false;    // under 2 pixels a day: days share pixel columns

    static CurveLayout of(const QRectF& bounds, const PlotMargins& margins, qint64 days);

    // False when there is no day or the plot has no width or height: nothing but the card is drawn.
    bool drawable() const;
    // Left edge of a day's column; `day` may be `days` for the right end of the last day.
    double x_of(qint64 day) const;
    // The y of `value` on a scale from 0 (plot bottom) to `top` (plot top).
    double y_of(double value, double top) const;
    // The five grid heights: plot bottom, a quarter, half, three quarters and the plot top.
    std::array<double, 5> grid_y() const;
    // The bars that meet the x range [x0, x1), left to right: at most one a pixel column, so their number is bounded
    // by the range's width whatever the number of days.
    std::vector<DaySlot> slots_between(double x0, double x1) const;
    // The month marks whose line or label meets [x0, x1): the first day, then every first of a month, or of every
    // n-th month when months are too narrow for their labels (n from 1, 2, 3, 6, 12, 24, 60, 120, ...), so marks
    // stand at least `label_width` + 8 pixels apart. A label that would run into the previous one or past the card's
    // right edge is left out (its line stays).
    std::vector<MonthMark> month_marks(const QDate& first_day, double x0, double x1, double label_width) const;
};

// Day 0 of a record's `days` list ("YYYY-MM-DD" texts, one a calendar day); invalid when the list is empty or its
// first entry is no such date.
QDate first_day_of(const Doc& days);
// `count` values of a record's list, one a day; missing and non-numeric ones read as 0.
std::vector<double> daily_values(const Doc& values, std::size_t count);

// "Segoe UI" at `points`.
QFont chart_font(int points, bool bold = false);

// "%b %Y" in English: "Mar 2025".
QString month_label(const QDate& day);

// Paints the card's inside (the layout's area) in BG_CARD.
void paint_card(QPainter& painter, const CurveLayout& layout, const Palette& palette);
// Two centred lines in TEXT_SECONDARY: the empty state.
void paint_empty_text(QPainter& painter, const CurveLayout& layout, const QString& first, const QString& second,
                      const Palette& palette);
// Five dotted BORDER lines across the plot (within [x0, x1)), each labelled with its text at the bounds' left edge
// (x = 2, 4 below the line) and, when `right_labels` is given, 4 pixels right of the plot; TEXT_SECONDARY, 8 point.
void paint_value_grid(QPainter& painter, const CurveLayout& layout, double x0, double x1,
                      const std::array<QString, 5>& left_labels, const std::array<QString, 5>* right_labels,
                      const Palette& palette);
// The solid base line and the month marks within [x0, x1).
void paint_base_and_months(QPainter& painter, const CurveLayout& layout, const QDate& first_day, double x0, double x1,
                           const Palette& palette);

// The largest of values[first..last] (values past the end read as 0).
double slot_peak(const std::vector<double>& values, const DaySlot& slot);

// The exposed x range of a paint: `exposed` (the whole bounds when it is empty) within `bounds`.
std::pair<double, double> exposed_span(const QRectF& bounds, const QRectF& exposed);

} // namespace corvalith::charts
