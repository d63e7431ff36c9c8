/*
 * Layout and painting shared by the daily curve charts. CurveLayout::of splits the plot width
 * evenly among the days and sets packed when a day gets under 2 pixels. slots_between and
 * month_marks then turn an exposed x range into bars and month marks, so work grows with the
 * range's width and not with the day count. The paint_ helpers draw the card, empty text, value
 * grid, base line and months from one layout, while first_day_of, daily_values and slot_peak turn
 * a record's lists into per-day values for the bars.
 */
#include "charts/curve_chart.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace corvalith::charts {

namespace {

// Lines of one pixel sit on a pixel's centre, so antialiasing keeps them crisp.
double crisp(double coordinate)
{
    // Example: 10.7 and 10.2 both become 10.5.
    return std::floor(coordinate) + 0.5;
}

// Months since the year 0 of the first of a month.
int month_index(const QDate& day)
{
    // Example: any day of March 2025 gives 2025 x 12 + 2 = 24302.
    return day.year() * 12 + day.month() - 1;
}

QDate month_start(int index)
{
    // The inverse of month_index for non-negative indexes: 24302 gives year 2025, month 3.
    return QDate(index / 12, index % 12 + 1, 1);
}

// The fewest months between marks that keeps marks `spacing` pixels apart even across a February.
int month_step(double day_width, double spacing)
{
    // 28 days is the shortest month, so a step that fits across a February fits across any month.
    const auto fits = [&](double months) { return months * 28.0 * day_width >= spacing; };
    // Example: 6-pixel days and 60-pixel spacing fit one month (168 pixels); at 0.1 pixel a day, 6
    // months give 16.8 and 1 year 33.6, so 2 years (67.2) are chosen.
    for (const int months : {1, 2, 3, 6})
        if (fits(months))
            return months;
    // Then whole years: 1, 2, 5, 10, 20, 50, ... (bounded: the range of a QDate holds far fewer years).
    for (int years = 1; years < 100'000'000; years *= 10)
        for (const int factor : {1, 2, 5})
            if (fits(12.0 * years * factor))
                return 12 * years * factor;
    // Used only if no tried step fits.
    return 12 * 100'000'000;
}

QPen dotted_pen(const QString& color, double width)
{
    QPen pen{QColor(color), width};
    pen.setStyle(Qt::DotLine);
    return pen;
}

} // namespace

int curve_min_width(qint64 days, int extra)
{
    // Days are clamped before the multiplication, so the product stays small for any day count;
    // 10,000 days ask 60,000 + extra and get 30,000.
    const qint64 wanted = PIXELS_PER_DAY * std::clamp<qint64>(days, 0, MAX_CURVE_WIDTH) + extra;
    return static_cast<int>(std::clamp<qint64>(wanted, MIN_CURVE_WIDTH, MAX_CURVE_WIDTH));
}

CurveLayout CurveLayout::of(const QRectF& bounds, const PlotMargins& margins, qint64 days)
{
    CurveLayout layout;
    layout.bounds = bounds;
    layout.area = bounds.adjusted(2, 2, -2, -2);
    layout.plot = QRectF(bounds.left() + margins.left, bounds.top() + margins.top,
                         bounds.width() - margins.left - margins.right, bounds.height() - margins.top - margins.bottom);
    // A negative day count reads as no days.
    layout.days = std::max<qint64>(days, 0);
    // bar_width stays 0 unless there are days and a plot, so no division by zero happens.
    if (layout.drawable()) {
        layout.bar_width = layout.plot.width() / static_cast<double>(layout.days);
        // Example: a 29,870-pixel plot over 20,000 days gives about 1.49 pixels a day, so the
        // layout is packed.
        layout.packed = layout.bar_width < 2.0;
    }
    return layout;
}

bool CurveLayout::drawable() const
{
    return days > 0 && plot.width() > 0 && plot.height() > 0;
}

double CurveLayout::x_of(qint64 day) const
{
    return plot.left() + static_cast<double>(day) * bar_width;
}

double CurveLayout::y_of(double value, double top) const
{
    return plot.bottom() - value / top * plot.height();
}

std::array<double, 5> CurveLayout::grid_y() const
{
    std::array<double, 5> heights{};
    for (int step = 0; step < 5; ++step)
        heights[step] = plot.bottom() - plot.height() * step / 4.0;
    return heights;
}

std::vector<DaySlot> CurveLayout::slots_between(double x0, double x1) const
{
    std::vector<DaySlot> out;
    if (!drawable())
        return out;
    // The range is cut to the plot, because slots exist only inside it.
    x0 = std::max(x0, plot.left());
    x1 = std::min(x1, plot.right());
    if (x1 <= x0)
        return out;
    // drawable guarantees days >= 1, so [0, days - 1] is a valid clamp range.
    const auto clamp_day = [this](double day) { return std::clamp<qint64>(static_cast<qint64>(day), 0, days - 1); };
    if (!packed) {
        const qint64 first = clamp_day(std::floor((x0 - plot.left()) / bar_width));
        // Example: 6-pixel days, plot left 60, range [90, 130): first = floor(30 / 6) = 5, last =
        // ceil(70 / 6) - 1 = 11; day 11 spans [126, 132) and so meets x1.
        const qint64 last = clamp_day(std::ceil((x1 - plot.left()) / bar_width) - 1);
        for (qint64 day = first; day <= last; ++day)
            out.push_back({x_of(day), bar_width, day, day});
        return out;
    }
    // Column c covers [c, c + 1) from the plot's left edge; its days are those whose own span meets it.
    const auto columns = static_cast<qint64>(std::ceil(plot.width()));
    const qint64 from = std::clamp<qint64>(static_cast<qint64>(std::floor(x0 - plot.left())), 0, columns - 1);
    const qint64 to = std::clamp<qint64>(static_cast<qint64>(std::ceil(x1 - plot.left())) - 1, 0, columns - 1);
    for (qint64 column = from; column <= to; ++column) {
        const qint64 first = clamp_day(std::floor(static_cast<double>(column) / bar_width));
        // Example: at 1.5 pixels a day, column 4 covers [4, 5), giving first = floor(2.67) = 2 and
        // last = ceil(3.33) - 1 = 3, so days 2 and 3 share it.
        const qint64 last = clamp_day(std::ceil(static_cast<double>(column + 1) / bar_width) - 1);
        // The max keeps last no smaller than first, so every slot holds at least one day.
        out.push_back({plot.left() + static_cast<double>(column), 1.0, first, std::max(first, last)});
    }
    return out;
}

std::vector<MonthMark> CurveLayout::month_marks(const QDate& first_day, double x0, double x1, double label_width) const
{
    std::vector<MonthMark> marks;
    if (!drawable() || !first_day.isValid())
        return marks;
    // 8 pixels of gap separate one label from the next.
    const double spacing = label_width + 8.0;
    const int step = month_step(bar_width, spacing);
    // A line left of x0 may still show part of its label.
    const auto lo = static_cast<qint64>(std::floor((x0 - label_width - 2.0 - plot.left()) / bar_width));
    const auto hi = static_cast<qint64>(std::ceil((x1 - plot.left()) / bar_width));
    // The widened range lies wholly before day 0 or past the last day.
    if (hi < 0 || lo >= days)
        return marks;
    // Day 0 carries its own mark, labelled with its date, whenever the range reaches it.
    if (lo <= 0)
        marks.push_back({x_of(0), first_day, true});

    // The first day's month counts as marked: the next mark is the first first-of-month after it.
    const QDate from = first_day.addDays(std::clamp<qint64>(lo, 1, days));
    // Example: starting from 2025-03-15, the index moves on to April 2025.
    int index = month_index(from) + (from.day() == 1 ? 0 : 1);
    // Rounding up to a multiple of step aligns marks to the calendar: step 3 lands on January,
    // April, July and October, and step 24 on January of even years.
    index = (index + step - 1) / step * step;
    const qint64 last = std::min(hi, days - 1);
    for (;; index += step) {
        const QDate month = month_start(index);
        const qint64 day = first_day.daysTo(month);
        // Very large indexes can give an invalid QDate, which ends the loop as surely as passing
        // the last day does.
        if (!month.isValid() || day > last)
            break;
        // Only the first mark after the first day can come closer than the spacing: it then goes without a label, as
        // does a mark too close to the card's right edge for its label.
        const double x = x_of(day);
        // This holds only for the first mark after day 0, because the previous step's month start
        // lies at or before the first day.
        const bool after_first = month_start(index - step) <= first_day;
        const bool room = (!after_first || x - x_of(0) >= spacing) && x + 2.0 + label_width <= area.right();
        marks.push_back({x, month, room});
    }
    return marks;
}

QDate first_day_of(const Doc& days)
{
    if (!days.is_array() || days.empty() || !days.front().is_string())
        return {};
    // A text that is not ISO yields an invalid date, which month_marks then treats as having no
    // marks.
    return QDate::fromString(QString::fromStdString(days.front().get<std::string>()), Qt::ISODate);
}

std::vector<double> daily_values(const Doc& values, std::size_t count)
{
    // The result always holds `count` entries, so callers may index it by any day of the curve.
    std::vector<double> out(count, 0.0);
    if (!values.is_array())
        return out;
    const std::size_t known = std::min(count, values.size());
    for (std::size_t day = 0; day < known; ++day)
        out[day] = number_or(values[day], 0.0);
    return out;
}

QFont chart_font(int points, bool bold)
{
    return QFont(UI_FONT_FAMILY, points, bold ? QFont::Bold : QFont::Normal);
}

QString month_label(const QDate& day)
{
    // The C locale keeps month names in English whatever the system locale is.
    return QLocale::c().toString(day, QStringLiteral("MMM yyyy"));
}

void paint_card(QPainter& painter, const CurveLayout& layout, const Palette& palette)
{
    painter.fillRect(layout.area, QColor(palette.BG_CARD));
}

void paint_empty_text(QPainter& painter, const CurveLayout& layout, const QString& first, const QString& second,
                      const Palette& palette)
{
    painter.setPen(QColor(palette.TEXT_SECONDARY));
    painter.setFont(chart_font(10));
    painter.drawText(layout.area, Qt::AlignCenter, first + QLatin1Char('\n') + second);
}

void paint_value_grid(QPainter& painter, const CurveLayout& layout, double x0, double x1,
                      const std::array<QString, 5>& left_labels, const std::array<QString, 5>* right_labels,
                      const Palette& palette)
{
    const double from = std::max(x0, layout.plot.left());
    const double to = std::min(x1, layout.plot.right());
    const std::array<double, 5> heights = layout.grid_y();
    painter.setPen(dotted_pen(palette.BORDER, 1.0));
    // A range wholly outside the plot draws no grid lines, but the labels below are still drawn.
    if (from < to)
        for (const double y : heights)
            painter.drawLine(QPointF(from, crisp(y)), QPointF(to, crisp(y)));

    painter.setPen(QColor(palette.TEXT_SECONDARY));
    painter.setFont(chart_font(8));
    for (std::size_t step = 0; step < heights.size(); ++step) {
        // The labels are drawn whatever the exposed range, so scale text is never clipped to a
        // partial repaint.
        painter.drawText(QPointF(layout.bounds.left() + 2, heights[step] + 4), left_labels[step]);
        if (right_labels)
            painter.drawText(QPointF(layout.plot.right() + 4, heights[step] + 4), (*right_labels)[step]);
    }
}

void paint_base_and_months(QPainter& painter, const CurveLayout& layout, const QDate& first_day, double x0, double x1,
                           const Palette& palette)
{
    const double from = std::max(x0, layout.plot.left());
    const double to = std::min(x1, layout.plot.right());
    const double base = crisp(layout.plot.bottom());
    painter.setPen(QPen(QColor(palette.BORDER), 1.0));
    if (from < to)
        painter.drawLine(QPointF(from, base), QPointF(to, base));

    const QFont font = chart_font(8);
    // The metrics are taken on the painter's device, so the widths match what is drawn.
    const QFontMetricsF metrics(font, painter.device());
    double label_width = 0.0;
    // The widest of the twelve month labels in a four-digit year serves as the spacing for every
    // mark.
    for (int month = 1; month <= 12; ++month)
        label_width = std::max(label_width, metrics.horizontalAdvance(month_label(QDate(2000, month, 1))));
    const std::vector<MonthMark> marks = layout.month_marks(first_day, x0, x1, label_width);

    painter.setPen(dotted_pen(palette.BORDER, 1.0));
    for (const MonthMark& mark : marks)
        painter.drawLine(QPointF(crisp(mark.x), layout.plot.top()), QPointF(crisp(mark.x), layout.plot.bottom()));
    painter.setPen(QColor(palette.TEXT_SECONDARY));
    painter.setFont(font);
    for (const MonthMark& mark : marks)
        if (mark.labelled)
            painter.drawText(QPointF(mark.x + 2, layout.plot.bottom() + 14), month_label(mark.month));
}

double slot_peak(const std::vector<double>& values, const DaySlot& slot)
{
    double peak = 0.0;
    // The end is cut at the vector's size, and peak starts at 0, so missing days and negative
    // values both read as 0.
    const auto end = std::min<qint64>(slot.last + 1, static_cast<qint64>(values.size()));
    for (qint64 day = slot.first; day < end; ++day)
        peak = std::max(peak, values[static_cast<std::size_t>(day)]);
    return peak;
}

std::pair<double, double> exposed_span(const QRectF& bounds, const QRectF& exposed)
{
    // An empty exposed rectangle stands for a full repaint.
    if (exposed.isEmpty())
        return {bounds.left(), bounds.right()};
    // An exposed rectangle outside the bounds gives first >= second, and slots_between and the
    // grid then draw nothing.
    return {std::max(bounds.left(), exposed.left()), std::min(bounds.right(), exposed.right())};
}

} // namespace corvalith::charts
