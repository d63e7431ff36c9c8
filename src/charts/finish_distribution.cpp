/*
 * Turns simulated finish dates into a histogram of FINISH_BINS bars and paints it as a card.
 * FinishDistributionData::from_samples reads each date as a Julian day number, bins the days and
 * keeps the marker dates that read. FinishDistributionLayout::of then fixes the plot rectangle,
 * the padded day range, its date ticks and a whole-number count scale, or marks the chart
 * undrawable. paint_finish_distribution builds that layout itself and calls the painting helpers
 * in a fixed order, so the axes, then the marker lines and titles, lie over the bars.
 */
#include "charts/finish_distribution.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "common/numbers.h"

namespace corvalith::charts {

namespace {

// Day steps the date labels may stand apart: calendar-friendly below a year, then whole years.
constexpr qint64 DAY_STEPS[] = {1, 2, 3, 5, 7, 10, 14, 21, 30, 60, 91, 182, 365, 730, 1826, 3652, 7305, 18262};
// Upper bound on the date ticks: the smallest DAY_STEPS entry that keeps the padded span within
// this many steps is chosen.
constexpr int MAX_DAY_TICKS = 7;
constexpr double DATE_LABEL_ANGLE = 30.0;

// The day number (as QDate::toJulianDay) of a text starting with "YYYY-MM-DD". Read and counted by hand: a run
// hands over up to 100,000 samples, and going through QDate for each costs several times the rest of the binning.
std::optional<qint64> day_of(const char* text, std::size_t size)
{
    // The length check comes first so that reading text[4], text[7] and the digits never runs past
    // a short text; anything after the tenth character is ignored.
    if (size < 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto number = [text](int from, int count, int& out) {
        out = 0;
        for (int i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            // Only ASCII digits pass, so the year is 0 to 9999 and no sign is accepted.
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day))
        return std::nullopt;
    static constexpr int MONTH_DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 and 2024 are leap years, 1900 is not, so "1900-02-29" is rejected.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // QDate has no year 0 either.
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > MONTH_DAYS[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    // Gregorian date to Julian day (Fliegel and Van Flandern), the months counted from March.
    const int from_march = (14 - month) / 12;
    // January and February count as months 10 and 11 of the previous year, so the leap day falls
    // at the end of the counted year.
    const qint64 y = year + 4800 - from_march;
    const qint64 m = month + 12 * from_march - 3;
    // Worked example: "2024-03-01" gives from_march 0, y 6824 and m 0, so 1 + 0 + 2,490,760 + 1706
    // − 68 + 17 − 32045 = 2,460,371.
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

std::optional<qint64> day_of(const QString& text)
{
    // Marker texts may carry surrounding blanks, which are trimmed before the same byte-level
    // parse runs.
    const QByteArray utf8 = text.trimmed().toUtf8();
    return day_of(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QColor with_alpha(const QString& name, double alpha)
{
    QColor color(name);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

void paint_title(QPainter& painter, const FinishDistributionLayout& layout, const Palette& palette)
{
    painter.setFont(chart_font(11, true));
    painter.setPen(QColor(palette.TEXT_PRIMARY));
    // The title box spans the plot's width and fills the strip between the card's top and the
    // plot's top.
    const QRectF box(layout.plot.left(), layout.area.top(), layout.plot.width(), layout.plot.top() - layout.area.top());
    painter.drawText(box, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(FINISH_TITLE, Qt::ElideRight, int(box.width())));
}

// The faint grid, the value labels right-aligned left of the plot and the axis title turned upright.
void paint_value_axis(QPainter& painter, const FinishDistributionLayout& layout, const Palette& palette)
{
    const QRectF& plot = layout.plot;
    // Antialiasing is off and y is rounded so each 1-pixel grid line lands on one row of pixels
    // rather than smearing over two.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(with_alpha(palette.TEXT_SECONDARY, 0.3), 1.0));
    const std::vector<double> ticks = layout.y.ticks();
    for (const double tick : ticks) {
        const double y = std::round(layout.y.at(tick));
        // No grid line is drawn at 0, where the day axis's own line lies.
        if (tick > 0)
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setFont(chart_font(8));
    painter.setPen(QColor(palette.TEXT_SECONDARY));
    for (const double tick : ticks) {
        // Each label sits in a 16-high box centred on its tick and ends 6 pixels left of the plot.
        const QRectF box(layout.area.left(), layout.y.at(tick) - 8, plot.left() - 6 - layout.area.left(), 16);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(thousands(static_cast<std::int64_t>(std::llround(tick)))));
    }

    painter.save();
    painter.setFont(chart_font(10));
    painter.setPen(QColor(palette.TEXT_PRIMARY));
    // After the translation and the quarter turn, x runs up the plot, so a box of the plot's
    // height centred on 0 centres the title along the plot's left side.
    painter.translate(layout.area.left() + 12, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, -10, plot.height(), 20), Qt::AlignCenter, FINISH_Y_TITLE);
    painter.restore();
}

void paint_bars(QPainter& painter, const FinishDistributionLayout& layout, const FinishDistributionData& data,
                const Palette& palette)
{
    // Bar edges are snapped to whole pixels, with antialiasing off, so neighbouring bars share
    // crisp edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(FINISH_BAR_EDGE_COLOR), 1.0));
    painter.setBrush(with_alpha(palette.ACCENT_BLUE, 0.7));
    const double bottom = std::round(layout.plot.bottom());
    for (std::size_t bin = 0; bin < data.counts.size(); ++bin) {
        // Empty bins draw nothing, not even a 1-pixel sliver at the bottom.
        if (data.counts[bin] == 0)
            continue;
        const double left_day = data.first_day + static_cast<double>(bin) * data.bin_width;
        const double left = std::round(layout.x_of(left_day));
        // A bin narrower than a pixel still gets a bar at least 1 pixel wide.
        const double right = std::max(left + 1, std::round(layout.x_of(left_day + data.bin_width)));
        const double top = std::round(layout.y.at(data.counts[bin]));
        painter.drawRect(QRectF(left, top, right - left, bottom - top));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing);
}

// The axis lines, a tick under each labelled day and its date slanted up to the tick, then the axis title.
void paint_day_axis(QPainter& painter, const FinishDistributionLayout& layout, const Palette& palette)
{
    const QRectF& plot = layout.plot;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(palette.TEXT_MUTED), 1.0));
    // The bottom edge is rounded the same way as in paint_bars, so the axis line meets the bars'
    // bottoms.
    const double bottom = std::round(plot.bottom());
    painter.drawLine(QPointF(plot.left(), bottom), QPointF(plot.right(), bottom));
    painter.drawLine(QPointF(std::round(plot.left()), plot.top()), QPointF(std::round(plot.left()), bottom));
    for (const qint64 tick : layout.ticks) {
        const double x = std::round(layout.x_of(static_cast<double>(tick)));
        painter.drawLine(QPointF(x, bottom), QPointF(x, bottom + 4));
    }
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setFont(chart_font(8));
    painter.setPen(QColor(palette.TEXT_SECONDARY));
    for (const qint64 tick : layout.ticks) {
        painter.save();
        // The label's right end, half its height down, sits just under the tick.
        painter.translate(layout.x_of(static_cast<double>(tick)), bottom + 12);
        painter.rotate(-DATE_LABEL_ANGLE);
        // The box lies wholly left of the origin and right-aligned; turned by -30 degrees, the
        // text rises towards its end at the tick.
        painter.drawText(QRectF(-200, -10, 200, 20), Qt::AlignRight | Qt::AlignVCenter,
                         QDate::fromJulianDay(tick).toString(Qt::ISODate));
        painter.restore();
    }

    painter.setFont(chart_font(10));
    painter.setPen(QColor(palette.TEXT_PRIMARY));
    painter.drawText(QRectF(plot.left(), bottom + 56, plot.width(), 22), Qt::AlignHCenter | Qt::AlignTop,
                     FINISH_X_TITLE);
}

// Each marker's dashed line and its title at 95 % of the value axis. A title that would run past the card goes left
// of its line instead, and one that would cover an earlier title moves down a line, so close percentiles stay
// readable.
void paint_markers(QPainter& painter, const FinishDistributionLayout& layout, const FinishDistributionData& data,
                   const Palette& palette)
{
    const QColor veil = with_alpha(palette.BG_CARD, 0.75);
    const QRectF& plot = layout.plot;
    painter.setFont(chart_font(9));
    const QFontMetricsF metrics = painter.fontMetrics();
    const double blanks = metrics.horizontalAdvance(QStringLiteral("  "));
    // Every title starts on the same line near the top of the value axis; the loop below shifts
    // overlapping ones down.
    const double baseline = layout.y.at(0.95 * layout.y.hi);
    std::vector<QRectF> taken;
    for (const FinishMarker& marker : data.markers) {
        const double x = layout.x_of(static_cast<double>(*marker.day));
        QPen line(with_alpha(marker.color, 0.9), 2.0);
        line.setStyle(Qt::DashLine);
        painter.setPen(line);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.top()));

        const double width = blanks + metrics.horizontalAdvance(marker.label);
        // The test is against the card's right edge, not the plot's, so a title may run into the
        // right margin before it flips.
        const bool flipped = x + width > layout.area.right();
        const QString text = flipped ? marker.label + QStringLiteral("  ") : QStringLiteral("  ") + marker.label;
        QRectF box(flipped ? x - width : x, baseline - metrics.ascent(), width, metrics.height());
        // Titles are placed in marker order, so Baseline keeps its place and later titles step
        // down one line height at a time until clear of all earlier ones.
        while (std::any_of(taken.begin(), taken.end(), [&box](const QRectF& other) { return other.intersects(box); }))
            box.translate(0, metrics.height());
        taken.push_back(box);
        // Over a bar the word keeps a veil of the card behind it; the blanks before it leave the line uncovered.
        painter.fillRect(flipped ? box.adjusted(0, 0, -blanks, 0) : box.adjusted(blanks, 0, 0, 0), veil);
        painter.setPen(QColor(marker.color));
        painter.drawText(QPointF(box.left(), box.top() + metrics.ascent()), text);
    }
}

} // namespace

FinishDistributionData FinishDistributionData::from_samples(const std::vector<std::string>& samples, const QString& p50,
                                                            const QString& p80, const QString& p90,
                                                            const QString& baseline, const Palette& palette)
{
    FinishDistributionData data;
    // The order here fixes the markers' order in the data and so the order in which their titles
    // claim space.
    const std::pair<const QString*, FinishMarker> markers[] = {
        {&baseline, {QStringLiteral("Baseline"), palette.ACCENT_GREEN, std::nullopt}},
        {&p50, {QStringLiteral("P50"), FINISH_P50_COLOR, std::nullopt}},
        {&p80, {QStringLiteral("P80"), palette.ACCENT_AMBER, std::nullopt}},
        {&p90, {QStringLiteral("P90"), palette.ACCENT_RED, std::nullopt}},
    };
    for (const auto& [text, marker] : markers) {
        // A marker whose text does not start with a valid date is left out, so later code can
        // dereference each kept marker's day.
        if (const std::optional<qint64> day = day_of(*text)) {
            data.markers.push_back(marker);
            data.markers.back().day = day;
        }
    }

    std::vector<qint64> days;
    days.reserve(samples.size());
    for (const std::string& sample : samples) {
        if (sample.empty())
            continue;
        const std::optional<qint64> day = day_of(sample.data(), sample.size());
        // One non-empty sample that is not a date discards the whole histogram; the markers
        // already found stay, but counts stays empty, so the placeholder shows.
        if (!day)
            return data;
        days.push_back(*day);
    }
    if (days.empty())
        return data;

    const auto [earliest, latest] = std::minmax_element(days.begin(), days.end());
    double lo = static_cast<double>(*earliest);
    double hi = static_cast<double>(*latest);
    // A single day would give a zero range and a division by zero; widening it by half a day
    // either side keeps that day in the middle bin.
    if (lo == hi) {
        lo -= 0.5;
        hi += 0.5;
    }
    data.first_day = lo;
    // Worked example: with days 100 to 140, each bin is 1 day wide, and day 120 gives (20) × 40 /
    // 40 = bin 20.
    data.bin_width = (hi - lo) / FINISH_BINS;
    data.counts.assign(FINISH_BINS, 0);
    for (const qint64 day : days) {
        // Scaled before dividing, so a day on a bin's edge lands in that bin whatever the width's rounding.
        const auto bin = static_cast<int>((static_cast<double>(day) - lo) * FINISH_BINS / (hi - lo));
        // Only the latest day reaches index FINISH_BINS, e.g. 140 → 40 above, and is folded into
        // the last bin.
        ++data.counts[static_cast<std::size_t>(std::min(bin, FINISH_BINS - 1))];
    }
    return data;
}

double FinishDistributionLayout::x_of(double day) const
{
    return plot.left() + (day - x_lo) / (x_hi - x_lo) * plot.width();
}

FinishDistributionLayout FinishDistributionLayout::of(const QRectF& bounds, const FinishDistributionData& data)
{
    FinishDistributionLayout layout;
    layout.area = bounds.adjusted(2, 2, -2, -2);
    const PlotMargins& m = FINISH_MARGINS;
    layout.plot = QRectF(bounds.left() + m.left, bounds.top() + m.top, bounds.width() - m.left - m.right,
                         bounds.height() - m.top - m.bottom);
    // The layout never reads the bins when the data is a placeholder, or when the margins leave no
    // room for a plot.
    layout.drawable =
        !data.placeholder() && layout.plot.width() > FINISH_MIN_PLOT && layout.plot.height() > FINISH_MIN_PLOT;
    if (!layout.drawable)
        return layout;

    // The range covers the bins' full extent and every kept marker, so a marker outside the
    // simulated dates still gets its line.
    double lo = data.first_day;
    double hi = data.first_day + FINISH_BINS * data.bin_width;
    for (const FinishMarker& marker : data.markers) {
        lo = std::min(lo, static_cast<double>(*marker.day));
        hi = std::max(hi, static_cast<double>(*marker.day));
    }
    // The 5 % padding keeps the outermost bar edge and marker line off the plot's borders; the
    // range is never empty here, so the pad is always positive.
    const double pad = (hi - lo) * 0.05;
    layout.x_lo = lo - pad;
    layout.x_hi = hi + pad;

    const double span = layout.x_hi - layout.x_lo;
    // Worked example: a 44-day span fails steps 1 to 5 (44 / 5 = 8.8 > 7) and takes 7, giving 6 or
    // 7 ticks.
    const qint64* fitting = std::find_if(std::begin(DAY_STEPS), std::end(DAY_STEPS), [span](qint64 days) {
        return span / static_cast<double>(days) <= MAX_DAY_TICKS;
    });
    // Centuries apart (a stray marker date) the steps grow by the value axes' rule instead.
    const qint64 step = fitting != std::end(DAY_STEPS)
                            ? *fitting
                            : std::llround(std::ceil(LinearScale::nice(layout.x_lo, layout.x_hi, 6, 0, 1).step));
    // Ticks sit on whole multiples of the step counted from day number 0. For example, x_lo
    // 2,460,369.8 with step 7 starts at 351,482 × 7 = 2,460,374.
    for (auto tick = static_cast<qint64>(std::ceil(layout.x_lo / static_cast<double>(step))) * step;
         static_cast<double>(tick) <= layout.x_hi; tick += step)
        layout.ticks.push_back(tick);

    // Iterations come whole: the value steps do too (2.5 becomes 3).
    const int peak = *std::max_element(data.counts.begin(), data.counts.end());
    // The peak is at least 1 here, because a drawable layout has at least one counted day.
    layout.y = LinearScale::nice(0, peak, 5, layout.plot.bottom(), layout.plot.top());
    layout.y.step = std::ceil(layout.y.step);
    layout.y.lo = 0;
    // The top is the first whole step at or above the peak. For example, a 2.5 step for a peak of
    // 13 becomes 3, and the top becomes ceil(13 / 3) × 3 = 15.
    layout.y.hi = std::ceil(peak / layout.y.step) * layout.y.step;
    return layout;
}

void paint_finish_distribution(QPainter& painter, const QRectF& bounds, const FinishDistributionData& data,
                               const Palette& palette)
{
    const FinishDistributionLayout layout = FinishDistributionLayout::of(bounds, data);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The card background is filled in both cases; the placeholder text is centred over the whole
    // card.
    painter.fillRect(layout.area, QColor(palette.BG_CARD));
    if (!layout.drawable) {
        painter.setFont(chart_font(11));
        painter.setPen(QColor(FINISH_PLACEHOLDER_COLOR));
        painter.drawText(layout.area, Qt::AlignCenter, FINISH_PLACEHOLDER);
        painter.restore();
        return;
    }
    // The order matters: grid under bars, axes over the bars' bottoms, marker lines and their
    // veiled titles on top of everything.
    paint_title(painter, layout, palette);
    paint_value_axis(painter, layout, palette);
    paint_bars(painter, layout, data, palette);
    paint_day_axis(painter, layout, palette);
    paint_markers(painter, layout, data, palette);
    painter.restore();
}

} // namespace corvalith::charts
