/*
 * Reads a manpower record once into a per-day crew series, a per-day issue kind and a list of gap
 * spans, then paints them as a histogram. ManpowerChartData::from_record fills the arrays that
 * paint_manpower_chart reads, and the enum order of IssueKind serves as the priority in both.
 * Painting relies on the shared curve-chart helpers for layout, grid, months and the slots of the
 * exposed strip.
 */
#include "charts/manpower_chart.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

#include "common/numbers.h"

namespace corvalith::charts {

namespace {

const QString EMPTY_FIRST = QStringLiteral("No labor assignments found in this schedule.");
const QString EMPTY_SECOND = QStringLiteral("Manpower curves require resource-loaded activities.");

// Any non-string value, including a missing member, reads as an empty string.
QString text_of(const Doc& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// An empty or non-ISO text gives an invalid QDate, which callers use to skip the entry.
QDate date_of(const Doc& value)
{
    return QDate::fromString(text_of(value), Qt::ISODate);
}

QString number_text(double value, int places)
{
    return QString::fromStdString(fixed(value, places));
}

} // namespace

// Matching is exact and case-sensitive, so any other spelling falls to OTHER.
IssueKind issue_kind(const QString& type)
{
    if (type == QLatin1String("overload"))
        return IssueKind::OVERLOAD;
    if (type == QLatin1String("spike"))
        return IssueKind::SPIKE;
    if (type == QLatin1String("drop"))
        return IssueKind::DROP;
    if (type == QLatin1String("gap"))
        return IssueKind::GAP;
    return IssueKind::OTHER;
}

int issue_priority(const QString& type)
{
    // The priority is the enum's distance from OTHER, so the enum order sets it: OVERLOAD is 5 − 1
    // = 4, and an unknown type is OTHER and gets 0.
    return static_cast<int>(issue_kind(type)) - static_cast<int>(IssueKind::OTHER);
}

std::optional<QString> issue_color(const QString& type, const Palette& palette)
{
    const IssueKind kind = issue_kind(type);
    if (kind == IssueKind::SPIKE || kind == IssueKind::OVERLOAD)
        return palette.ACCENT_RED;
    if (kind == IssueKind::DROP)
        return palette.ACCENT_AMBER;
    return std::nullopt;
}

// The default branch covers OTHER, GAP, SPIKE and OVERLOAD, so all of them paint red.
QString bar_color(IssueKind kind, const Palette& palette)
{
    switch (kind) {
    case IssueKind::NONE:
        return NORMAL_BAR_COLOR;
    case IssueKind::DROP:
        return palette.ACCENT_AMBER;
    default:
        return palette.ACCENT_RED;
    }
}

int manpower_min_width(qint64 days)
{
    return curve_min_width(days, 80);
}

ManpowerChartData ManpowerChartData::from_record(const Doc& record)
{
    ManpowerChartData data;
    const Doc& days = member(record, "days");
    // A record without a days array gives zero days, so the chart shows its empty text.
    const std::size_t count = days.is_array() ? days.size() : 0;
    data.first_day = first_day_of(days);
    data.crew = daily_values(member(record, "manpower"), count);
    // Every day starts unmarked, so a day that no issue covers keeps NORMAL_BAR_COLOR.
    data.day_issue.assign(count, IssueKind::NONE);
    data.avg_crew = number_or(member(record, "avg_crew"), 0.0);

    const Doc& issues = member(record, "issues");
    // Without a valid first day, issue dates cannot be turned into day offsets, so the record's
    // issues are not read at all.
    if (!data.first_day.isValid() || !issues.is_array())
        return data;
    const auto last_day = static_cast<qint64>(count) - 1;
    for (const Doc& issue : issues) {
        const QDate start = date_of(member(issue, "start"));
        const QDate end = date_of(member(issue, "end"));
        if (!start.isValid() || !end.isValid())
            continue;
        const QString type = text_of(member(issue, "type"));
        const IssueKind kind = issue_kind(type);
        // Offsets may be negative or past the last day. An issue from two days before day 0 to day
        // 1 gives {-2, 1}.
        const Span span{data.first_day.daysTo(start), data.first_day.daysTo(end)};
        // Gaps keep their full span for the dotted line, while the day marks below are clamped to
        // the curve.
        if (kind == IssueKind::GAP)
            data.gaps.push_back(span);
        // A later issue takes a day only with a strictly higher priority: on a tie the first one stays.
        for (qint64 day = std::max<qint64>(span.first, 0); day <= std::min(span.last, last_day); ++day) {
            IssueKind& held = data.day_issue[static_cast<std::size_t>(day)];
            // Because IssueKind is ordered by priority, std::max keeps the higher one; on equal
            // kinds nothing changes.
            held = std::max(held, kind);
        }
    }
    return data;
}

double ManpowerChartData::scale_top() const
{
    // A crew of all zeros or negatives also falls back to 1.0, so bar heights never divide by
    // zero.
    const double peak = crew.empty() ? 0.0 : *std::max_element(crew.begin(), crew.end());
    return peak > 0 ? peak : 1.0;
}

QString manpower_heading(const ManpowerChartData& data)
{
    return QStringLiteral("Peak %1  •  Avg %2").arg(number_text(data.scale_top(), 0), number_text(data.avg_crew, 1));
}

QLineF gap_line(const CurveLayout& layout, const ManpowerChartData::Span& gap)
{
    const double y = layout.plot.bottom() - 2;
    return {layout.x_of(gap.first), y, layout.x_of(gap.last + 1), y};
}

void paint_manpower_chart(QPainter& painter, const QRectF& bounds, const ManpowerChartData& data,
                          const Palette& palette, const QRectF& exposed)
{
    const CurveLayout layout = CurveLayout::of(bounds, MANPOWER_MARGINS, data.days());
    // Each early return below restores the painter first, so the caller's state is left as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paint_card(painter, layout, palette);
    if (data.days() == 0) {
        paint_empty_text(painter, layout, EMPTY_FIRST, EMPTY_SECOND, palette);
        painter.restore();
        return;
    }
    if (!layout.drawable()) {
        painter.restore();
        return;
    }
    const auto [x0, x1] = exposed_span(bounds, exposed);
    const double top = data.scale_top();

    std::array<QString, 5> labels;
    // Five labels evenly spaced from 0 to the scale top: with a top of 40 they are 0, 10, 20, 30
    // and 40.
    for (int step = 0; step < 5; ++step)
        labels[step] = number_text(top * step / 4.0, 0);
    paint_value_grid(painter, layout, x0, x1, labels, nullptr, palette);

    painter.setPen(Qt::NoPen);
    // A slot may cover several days when the chart is packed. Its colour is the highest issue on
    // any of those days and its height comes from slot_peak.
    for (const DaySlot& slot : layout.slots_between(x0, x1)) {
        const double crew = slot_peak(data.crew, slot);
        IssueKind kind = IssueKind::NONE;
        for (qint64 day = slot.first; day <= slot.last; ++day)
            kind = std::max(kind, data.day_issue[static_cast<std::size_t>(day)]);
        // A slot with neither an issue nor crew is left as background.
        if (kind == IssueKind::NONE && crew <= 0)
            continue;
        // A marked day with no crew keeps its colour but has no height.
        const double height = crew / top * layout.plot.height();
        // Unpacked bars lose half a pixel so neighbours stay apart, but never drop below 1 pixel.
        const double width = layout.packed ? slot.width : std::max(1.0, slot.width - 0.5);
        painter.fillRect(QRectF(slot.x, layout.plot.bottom() - height, width, height),
                         QColor(bar_color(kind, palette)));
    }

    // Drawn after the bars so the base line and month marks lie over them.
    paint_base_and_months(painter, layout, data.first_day, x0, x1, palette);

    QPen gap_pen{QColor(palette.ACCENT_AMBER), 1.5};
    gap_pen.setStyle(Qt::DotLine);
    painter.setPen(gap_pen);
    for (const ManpowerChartData::Span& gap : data.gaps) {
        const QLineF line = gap_line(layout, gap);
        // Only gap lines that overlap the exposed strip are drawn, matching the exposed-only
        // painting of the bars.
        if (line.x2() >= x0 && line.x1() <= x1)
            painter.drawLine(line);
    }

    painter.setPen(QColor(palette.TEXT_PRIMARY));
    painter.setFont(chart_font(9, true));
    // The heading is anchored 200 pixels left of the plot's right edge, just above the plot.
    painter.drawText(QPointF(layout.plot.right() - 200, layout.plot.top() - 4), manpower_heading(data));
    painter.restore();
}

} // namespace corvalith::charts
