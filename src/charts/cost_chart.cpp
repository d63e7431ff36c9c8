/*
 * Draws the daily cost chart from data read once out of a record. from_record turns the record's
 * lists into two vectors of equal length, which fixes the day count. paint_cost_chart builds a
 * CurveLayout, paints the card and then either the empty text or the grid, bars, S-curve, base
 * line, months and heading, working only over the exposed x span. The two tops scale the bars and
 * the curve, and they label the left and right grids.
 */
#include "charts/cost_chart.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

#include "common/numbers.h"

namespace corvalith::charts {

namespace {

const QString EMPTY_FIRST = QStringLiteral("No cost data found in this schedule.");
const QString EMPTY_SECOND = QStringLiteral("Cost analysis requires either target_cost or rate-loaded resources.");
const QString HEADING = QStringLiteral("Bars: daily cost    Line: cumulative $");

} // namespace

// Example: 200 days ask for 6 x 200 + 100 = 1300 pixels; 50 days ask for 400, which rises to 640.
int cost_min_width(qint64 days)
{
    return curve_min_width(days, 100);
}

QString money_text(double amount)
{
    std::string text;
    // Amounts under 1,000, negatives included, fall through to whole units; 1,250,000 becomes 1.25
    // with "M".
    if (amount >= 1'000'000)
        text = thousands_fixed(amount / 1'000'000, 2) + "M";
    else if (amount >= 1'000)
        text = thousands_fixed(amount / 1'000, 1) + "k";
    else
        text = thousands_fixed(amount, 0);
    return QStringLiteral("$") + QString::fromStdString(text);
}

CostChartData CostChartData::from_record(const Doc& record)
{
    CostChartData data;
    const Doc& days = member(record, "days");
    // The days list alone sets the length: both value lists are padded or cut to it. This lets
    // s_curve_points index cumulative by any slot's day.
    const std::size_t count = days.is_array() ? days.size() : 0;
    data.first_day = first_day_of(days);
    data.daily_cost = daily_values(member(record, "daily_cost"), count);
    data.cumulative = daily_values(member(record, "cumulative"), count);
    return data;
}

double CostChartData::daily_top() const
{
    const double peak = daily_cost.empty() ? 0.0 : *std::max_element(daily_cost.begin(), daily_cost.end());
    // The 1.0 fallback keeps every division by the top finite.
    return peak > 0 ? peak : 1.0;
}

double CostChartData::cumulative_top() const
{
    const double last = cumulative.empty() ? 0.0 : cumulative.back();
    return last > 0 ? last : 1.0;
}

std::vector<QPointF> s_curve_points(const CurveLayout& layout, const CostChartData& data, double x0, double x1)
{
    std::vector<QPointF> points;
    // The range grows by one slot on each side; packed slots are 1 pixel wide.
    const double step = layout.packed ? 1.0 : layout.bar_width;
    const double top = data.cumulative_top();
    for (const DaySlot& slot : layout.slots_between(x0 - step, x1 + step)) {
        // A packed slot stands for several days, and its point takes the cumulative cost at the
        // last of them.
        const double cumulative = data.cumulative[static_cast<std::size_t>(slot.last)];
        points.emplace_back(slot.x + slot.width / 2, layout.y_of(cumulative, top));
    }
    return points;
}

void paint_cost_chart(QPainter& painter, const QRectF& bounds, const CostChartData& data, const Palette& palette,
                      const QRectF& exposed)
{
    const CurveLayout layout = CurveLayout::of(bounds, COST_MARGINS, data.days());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paint_card(painter, layout, palette);
    // This is tested before drawable, which is also false with no days, so an empty record still
    // shows its text.
    if (data.days() == 0) {
        paint_empty_text(painter, layout, EMPTY_FIRST, EMPTY_SECOND, palette);
        painter.restore();
        return;
    }
    // No room for a plot: only the card stays.
    if (!layout.drawable()) {
        painter.restore();
        return;
    }
    const auto [x0, x1] = exposed_span(bounds, exposed);
    const double daily_top = data.daily_top();
    const double cumulative_top = data.cumulative_top();

    std::array<QString, 5> left, right;
    for (int step = 0; step < 5; ++step) {
        // The five labels sit at quarters of each top, matching grid_y's five heights; a daily top
        // of 10,000 labels the second line with money_text(2,500).
        left[step] = money_text(daily_top * step / 4.0);
        right[step] = money_text(cumulative_top * step / 4.0);
    }
    paint_value_grid(painter, layout, x0, x1, left, &right, palette);

    painter.setPen(Qt::NoPen);
    const QColor bar(NORMAL_BAR_COLOR);
    for (const DaySlot& slot : layout.slots_between(x0, x1)) {
        // For a packed slot this is the highest daily cost among its days.
        const double cost = slot_peak(data.daily_cost, slot);
        if (cost <= 0)
            continue;
        // The tallest bar equals daily_top, so it fills the plot height.
        const double height = cost / daily_top * layout.plot.height();
        // Single-day bars lose 0.4 pixels to leave a gap between days, but keep at least 1 pixel.
        const double width = layout.packed ? slot.width : std::max(1.0, slot.width - 0.4);
        painter.fillRect(QRectF(slot.x, layout.plot.bottom() - height, width, height), bar);
    }

    // The curve is drawn after the bars so that it lies on top of them.
    const std::vector<QPointF> points = s_curve_points(layout, data, x0, x1);
    painter.setPen(QPen(QColor(palette.ACCENT_GREEN), 2.0));
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));

    // Drawn after the bars, so the base line and month lines lie over the bar bottoms.
    paint_base_and_months(painter, layout, data.first_day, x0, x1, palette);

    painter.setPen(QColor(palette.TEXT_PRIMARY));
    painter.setFont(chart_font(9, true));
    painter.drawText(QPointF(layout.plot.left() + 8, layout.plot.top() + 14), HEADING);
    // Every return path restores the painter state saved at the start.
    painter.restore();
}

} // namespace corvalith::charts
