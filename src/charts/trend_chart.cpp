/*
 * Reads schedule revisions into a date and one value per series for each revision, turns them into
 * a layout of pixel positions, then paints that layout as a line chart. Two scales share the plot:
 * every series except index 2 runs from 0 to 100 % (left labels), and series 2 runs from 0 to the
 * largest crew value (right labels). TrendChartLayout::of holds all the geometry and decides
 * between the hint, nothing, or the full chart. paint_trend_chart only draws from that layout.
 */
#include "charts/trend_chart.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "common/numbers.h"

namespace corvalith::charts {

namespace {

// Anything that is not a string, including a missing member, reads as an empty text.
QString text_of(const Doc& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The first `count` characters, counted in code points as a reader sees them.
QString first_chars(const QString& text, int count)
{
    // Unlike the score bars' labels, nothing is appended when text is cut.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), count);
}

// Lines of one pixel sit on a pixel's centre, so antialiasing keeps them crisp.
double crisp(double coordinate)
{
    // For example, 100.3 and 100.9 both become 100.5.
    return std::floor(coordinate) + 0.5;
}

} // namespace

TrendChartData TrendChartData::from_revisions(const Doc& revisions)
{
    TrendChartData data;
    if (!revisions.is_array())
        return data;
    // Each revision adds one date and one value to every series, with missing values read as 0, so
    // all the lists stay as long as `dates`.
    for (const Doc& revision : revisions) {
        data.dates.push_back(text_of(member(revision, "data_date")));
        for (std::size_t series = 0; series < TREND_SERIES.size(); ++series)
            data.values[series].push_back(number_or(member(revision, TREND_SERIES[series].key), 0.0));
    }
    return data;
}

double TrendChartData::crew_top() const
{
    const std::vector<double>& crew = values[2];
    const double largest = crew.empty() ? 0.0 : *std::max_element(crew.begin(), crew.end());
    // If no crew value is above zero, the top is 1, so the right labels and the crew scale still
    // have a range.
    return largest == 0.0 ? 1.0 : largest;
}

double TrendChartData::scale_top(std::size_t series) const
{
    return series == 2 ? crew_top() : 100.0;
}

TrendChartLayout TrendChartLayout::of(const QRectF& bounds, const TrendChartData& data)
{
    TrendChartLayout layout;
    layout.bounds = bounds;
    layout.area = bounds.adjusted(2, 2, -2, -2);
    const PlotMargins& m = TREND_MARGINS;
    layout.plot = QRectF(bounds.left() + m.left, bounds.top() + m.top, bounds.width() - m.left - m.right,
                         bounds.height() - m.top - m.bottom);
    // Fewer than two revisions shows the hint. It also keeps the x spacing below from dividing by
    // count − 1 = 0.
    layout.hint = data.count() < 2;
    layout.drawable = !layout.hint && layout.plot.width() > TREND_MIN_PLOT && layout.plot.height() > TREND_MIN_PLOT;
    if (!layout.drawable)
        return layout;

    const QRectF& plot = layout.plot;
    const double crew_top = data.crew_top();
    // Five grid lines split the plot into quarters from the bottom up. The left labels read 0 % to
    // 100 %, and with a crew top of 8 the right labels read 0, 2, 4, 6, 8.
    for (int step = 0; step < 5; ++step) {
        const double y = plot.bottom() - plot.height() * step / 4.0;
        layout.grid_y[step] = y;
        layout.left_labels[step] = QStringLiteral("%1%").arg(step * 25);
        layout.right_labels[step] = QString::fromStdString(fixed(crew_top * step / 4.0, 0));
        layout.left_label_at[step] = QPointF(bounds.left() + 8, y + 3);
        layout.right_label_at[step] = QPointF(plot.right() + 6, y + 3);
    }

    const std::size_t count = data.count();
    for (std::size_t i = 0; i < count; ++i) {
        // The first revision sits on the plot's left and the last on its right; for example, 3
        // revisions over a 200-wide plot land 0, 100 and 200 in.
        const double x = plot.left() + static_cast<double>(i) * plot.width() / static_cast<double>(count - 1);
        layout.x.push_back(x);
        // An undated revision is labelled by its 1-based position, as "#2".
        const QString date = data.dates[i].isEmpty() ? QStringLiteral("#%1").arg(i + 1) : data.dates[i];
        // The label is cut to 10 characters, the length of "YYYY-MM-DD", and its baseline sits 28
        // left of the tick and 18 below the plot.
        layout.tick_labels.push_back(first_chars(date, 10));
        layout.tick_label_at.emplace_back(x - 28, plot.bottom() + 18);
    }

    for (std::size_t index = 0; index < TREND_SERIES.size(); ++index) {
        Series& series = layout.series[index];
        const double top = data.scale_top(index);
        series.scale.lo = 0.0;
        series.scale.hi = top;
        // The scale runs from 0 at the plot's bottom to `top` at its top, with a step of a quarter
        // of the top.
        series.scale.step = top / 4.0;
        series.scale.pixel_lo = plot.bottom();
        series.scale.pixel_hi = plot.top();
        for (std::size_t i = 0; i < count; ++i) {
            // A scale without a positive top has no height to spread values over: every point sits on the bottom.
            const double y = top > 0 ? series.scale.at(data.values[index][i]) : plot.bottom();
            series.points.emplace_back(layout.x[i], y);
        }
        // Legend entries sit 110 apart along the plot's top, with each text's baseline on its
        // swatch's bottom.
        const QRectF swatch(plot.left() + 8 + 110.0 * static_cast<double>(index), plot.top() + 8, 12, 8);
        layout.swatches[index] = swatch;
        layout.legend_text_at[index] = QPointF(swatch.left() + 18, swatch.bottom());
    }
    return layout;
}

void paint_trend_chart(QPainter& painter, const QRectF& bounds, const TrendChartData& data, const Palette& palette)
{
    const TrendChartLayout layout = TrendChartLayout::of(bounds, data);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(layout.area, QColor(palette.BG_CARD));
    // The card background is already filled, so the hint is drawn over it.
    if (layout.hint) {
        painter.setPen(QColor(palette.TEXT_SECONDARY));
        painter.setFont(chart_font(10));
        painter.drawText(layout.area, Qt::AlignCenter, TREND_HINT_FIRST + QLatin1Char('\n') + TREND_HINT_SECOND);
        painter.restore();
        return;
    }
    // A plot too small to draw leaves only the empty card.
    if (!layout.drawable) {
        painter.restore();
        return;
    }
    const QRectF& plot = layout.plot;

    QPen grid_pen{QColor(palette.BORDER), 1.0};
    grid_pen.setStyle(Qt::DotLine);
    painter.setPen(grid_pen);
    for (const double y : layout.grid_y)
        painter.drawLine(QPointF(plot.left(), crisp(y)), QPointF(plot.right(), crisp(y)));
    painter.setFont(chart_font(8));
    painter.setPen(QColor(palette.TEXT_SECONDARY));
    for (std::size_t step = 0; step < layout.grid_y.size(); ++step) {
        painter.drawText(layout.left_label_at[step], layout.left_labels[step]);
        painter.drawText(layout.right_label_at[step], layout.right_labels[step]);
    }

    // The axis line and the 4-pixel ticks below it are snapped to pixel centres, like the grid.
    const double base = crisp(plot.bottom());
    painter.setPen(QPen(QColor(palette.BORDER), 1.0));
    painter.drawLine(QPointF(plot.left(), base), QPointF(plot.right(), base));
    for (const double x : layout.x)
        painter.drawLine(QPointF(crisp(x), base), QPointF(crisp(x), base + 4));
    painter.setPen(QColor(palette.TEXT_SECONDARY));
    for (std::size_t i = 0; i < layout.tick_labels.size(); ++i)
        painter.drawText(layout.tick_label_at[i], layout.tick_labels[i]);

    for (std::size_t index = 0; index < TREND_SERIES.size(); ++index) {
        // Each series takes its colour from the palette member named in TREND_SERIES.
        const QColor color(palette.*TREND_SERIES[index].color);
        const std::vector<QPointF>& points = layout.series[index].points;
        QPen line{color, 2.0};
        line.setJoinStyle(Qt::RoundJoin);
        line.setCapStyle(Qt::RoundCap);
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        // The line is drawn before the dots, so each dot of radius 4 covers the line's joints. A
        // later series is painted over an earlier one.
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const QPointF& point : points)
            painter.drawEllipse(point, 4.0, 4.0);
    }

    // The legend is painted last, so no line covers it.
    for (std::size_t index = 0; index < TREND_SERIES.size(); ++index) {
        painter.fillRect(layout.swatches[index], QColor(palette.*TREND_SERIES[index].color));
        painter.setPen(QColor(palette.TEXT_PRIMARY));
        painter.drawText(layout.legend_text_at[index], QString::fromUtf8(TREND_SERIES[index].title));
    }
    painter.restore();
}

} // namespace corvalith::charts
