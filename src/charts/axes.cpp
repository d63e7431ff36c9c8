/*
 * Maps data values and calendar days to pixel positions. LinearScale::nice picks a tick step with
 * nice_step, widens the data range outward to whole steps and stores the pixel ends; at, value_at
 * and ticks then read only those fields. TimeAxis gives each day from first to last an equal
 * column of the plot and converts between days and x both ways.
 */
#include "charts/axes.h"

#include <algorithm>
#include <cmath>

namespace corvalith::charts {

namespace {

// Example: a span of 7 over 5 ticks gives raw 1.4 and magnitude 1; 1.4 is above 1 but not above 2,
// so the step is 2.
double nice_step(double span, int target_ticks)
{
    const double raw = span / std::max(target_ticks, 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0})
        if (raw <= factor * magnitude * (1 + 1e-9))
            return factor * magnitude;
    // Reached when raw lies above 5 times its magnitude, e.g. raw 7 gives a step of 10.
    return 10.0 * magnitude;
}

} // namespace

LinearScale LinearScale::nice(double min, double max, int target_ticks, double pixel_lo, double pixel_hi)
{
    if (!std::isfinite(min))
        min = 0.0;
    if (!std::isfinite(max))
        max = 0.0;
    if (max < min)
        std::swap(min, max);
    // Example: min = max = 4 pads by 2 to [2, 6]; zero pads by 1 to [-1, 1], so the span is never
    // zero.
    if (max == min) { // one value: a step either side of it
        const double pad = min == 0.0 ? 1.0 : std::abs(min) * 0.5;
        min -= pad;
        max += pad;
    }
    LinearScale scale;
    // Example: [3, 17] over 5 ticks gives raw 2.8 and step 5, so lo becomes 0 and hi 20.
    scale.step = nice_step(max - min, target_ticks);
    // A small tolerance keeps a bound that is already a tick from growing by a whole step through rounding noise.
    scale.lo = std::floor(min / scale.step + 1e-9) * scale.step;
    scale.hi = std::ceil(max / scale.step - 1e-9) * scale.step;
    scale.pixel_lo = pixel_lo;
    scale.pixel_hi = pixel_hi;
    return scale;
}

double LinearScale::at(double value) const
{
    return pixel_lo + (value - lo) / (hi - lo) * (pixel_hi - pixel_lo);
}

double LinearScale::value_at(double pixel) const
{
    return lo + (pixel - pixel_lo) / (pixel_hi - pixel_lo) * (hi - lo);
}

std::vector<double> LinearScale::ticks() const
{
    std::vector<double> ticks;
    // Rounding keeps a quotient such as 3.9999 from dropping the last tick; [0, 20] by 5 gives 0,
    // 5, 10, 15, 20.
    const auto count = static_cast<long>(std::llround((hi - lo) / step));
    for (long i = 0; i <= count; ++i)
        ticks.push_back(lo + static_cast<double>(i) * step);
    return ticks;
}

double TimeAxis::day_width() const
{
    const qint64 days = first.daysTo(last) + 1;
    // With last before first the count is not positive, and the whole width becomes one column.
    return days > 0 ? plot.width() / static_cast<double>(days) : plot.width();
}

double TimeAxis::x_of(const QDate& day) const
{
    return plot.left() + static_cast<double>(first.daysTo(day)) * day_width();
}

QDate TimeAxis::day_at(double x) const
{
    const auto offset = static_cast<qint64>(std::floor((x - plot.left()) / day_width()));
    // The upper bound is kept at 0 or more, because std::clamp needs lo <= hi even when last
    // precedes first.
    return first.addDays(std::clamp<qint64>(offset, 0, std::max<qint64>(first.daysTo(last), 0)));
}

std::vector<QDate> TimeAxis::month_starts() const
{
    std::vector<QDate> starts;
    if (!first.isValid() || !last.isValid() || last < first)
        return starts;
    QDate month(first.year(), first.month(), 1);
    // A range that starts after the 1st only marks the following month.
    if (month < first)
        month = month.addMonths(1);
    for (; month <= last; month = month.addMonths(1))
        starts.push_back(month);
    return starts;
}

} // namespace corvalith::charts
