#pragma once

#include <QDate>
#include <QRectF>

#include <vector>

// Plain data-to-pixel mappings the charts share, computed once per layout and tested without a screen.
namespace corvalith::charts {

// A value axis with "nice" ticks (steps of 1, 2, 2.5 or 5 times a power of ten) covering the data.
struct LinearScale {
    double lo = 0.0, hi = 1.0;             // the domain, widened to whole ticks
    double step = 1.0;                     // distance between ticks
    double pixel_lo = 0.0, pixel_hi = 1.0; // where lo and hi land (pixel_hi < pixel_lo for an upward y axis)

    // A scale over [min, max] with about `target_ticks` intervals. An empty or inverted range widens to one step
    // around its value; non-finite bounds read as 0.
    static LinearScale nice(double min, double max, int target_ticks, double pixel_lo, double pixel_hi);

    double at(double value) const;       // pixel of a value
    double value_at(double pixel) const; // the inverse, for hover and clicks
    std::vector<double> ticks() const;   // lo, lo + step, ..., hi
};

// Calendar days across a plot: each day a column of equal width, first day at the plot's left edge.
struct TimeAxis {
    QDate first, last; // the days shown, both included
    QRectF plot;

    double day_width() const;
    double x_of(const QDate& day) const; // left edge of the day's column
    QDate day_at(double x) const;        // the inverse, clamped to [first, last]
    // The first day of every month that starts inside the range (for month lines and labels).
    std::vector<QDate> month_starts() const;
};

} // namespace corvalith::charts
