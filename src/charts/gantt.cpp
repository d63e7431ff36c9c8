/*
 * Builds a Gantt scene from scheduled activities and paints any exposed part of it.
 * GanttLayout::of finds the chart's date range, sorts the activities into rows, gives each a bar
 * rectangle and a role, and counts the critical and near-critical ones; x is LABEL_WIDTH of label
 * column, then DAY_WIDTH per day. paint_gantt clips to the exposed rectangle and draws the header,
 * the month lines and labels, then only the rows that rectangle touches. It draws text through a
 * TextPainter that undoes a horizontal zoom on the letters. rows_in, bar_at and tooltip answer the
 * view's questions from the same row geometry.
 */
#include "charts/gantt.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "common/numbers.h"

namespace corvalith::charts {

namespace {

// Room is kept for the appended ellipsis, so a cut label is LABEL_MAX_CHARS − 1 characters long.
constexpr int LABEL_CUT_CHARS = LABEL_MAX_CHARS - 2;
constexpr double LABEL_GAP = 4; // between the longest label and day 0 of the axis
// Label text must end LABEL_GAP short of day 0, so it stops that far before LABEL_WIDTH.
constexpr double LABEL_COLUMN_TEXT_WIDTH = LABEL_WIDTH - LEFT_MARGIN - LABEL_GAP;
constexpr double SHORTEST_MONTH_DAYS = 28; // for spacing month labels
constexpr double MONTH_LABEL_GAP = 6;      // between two month labels, in text units
constexpr double MIN_MONTH_LINE_GAP = 12;  // pixels between month lines, below which only labelled months get one

QString from_utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

double x_of_days(std::int64_t days)
{
    // Day 0 of the chart starts at the right edge of the label column; negative days fall inside
    // it.
    return LABEL_WIDTH + static_cast<double>(DAY_WIDTH) * static_cast<double>(days);
}

BarRole role_of(const GanttActivity& activity, double near_critical_days)
{
    // The checks are ordered: completion wins over float, and float at or below 0 is critical
    // before the near-critical threshold is tried.
    if (activity.completed)
        return BarRole::COMPLETED;
    if (!activity.total_float_days)
        return BarRole::UNKNOWN_FLOAT;
    if (*activity.total_float_days <= 0)
        return BarRole::CRITICAL;
    if (*activity.total_float_days <= near_critical_days)
        return BarRole::NEAR_CRITICAL;
    return BarRole::NORMAL;
}

// The order rows are drawn in: by early start, an activity without one as if it started at the chart end, then by
// code (UTF-8 bytes order as code points do); equal keys keep the schedule's order.
std::vector<std::size_t> drawing_order(const std::vector<GanttActivity>& activities, DateTime chart_end)
{
    std::vector<std::size_t> order(activities.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const GanttActivity& x = activities[a];
        const GanttActivity& y = activities[b];
        // Sorting indices with stable_sort keeps the schedule's order for ties without moving any
        // activity.
        const DateTime xs = x.early_start.value_or(chart_end), ys = y.early_start.value_or(chart_end);
        if (xs != ys)
            return xs < ys;
        return x.code < y.code;
    });
    return order;
}

std::vector<MonthLine> month_lines(DateTime chart_start, DateTime chart_end)
{
    std::vector<MonthLine> months;
    const Civil start = chart_start.civil();
    int year = start.year, month = start.month;
    while (true) {
        const auto first = Date::from_ymd(year, month, 1);
        // Date::from_ymd gives no date past its range, which ends the walk even if chart_end lies
        // beyond it.
        if (!first)
            break; // past the year 9999
        const DateTime at = DateTime::at_midnight(*first);
        if (at > chart_end)
            break;
        // The first month's first day usually lies before the chart start; clamping at 0 puts that
        // line at the chart start.
        months.push_back({x_of_days(std::max<std::int64_t>(0, (at - chart_start).days())),
                          QString::fromStdString(format_date(*first, "%b %Y"))});
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    return months;
}

GanttRow make_row(GanttActivity activity, DateTime chart_start, double near_critical_days)
{
    GanttRow row;
    row.label = gantt_label(activity.code, activity.name);
    row.has_bar = activity.early_start && activity.early_finish;
    if (row.has_bar) {
        row.role = role_of(activity, near_critical_days);
        // The whole days between the two dates make the bar's length; the bar's y is 0 here, and
        // each row's offset is added when painting.
        const std::int64_t whole_days = (*activity.early_finish - *activity.early_start).days();
        // A same-day activity gets a half-day bar, so milestones stay visible.
        row.duration_days = std::max(0.5, static_cast<double>(whole_days));
        row.bar = QRectF(x_of_days((*activity.early_start - chart_start).days()), 0, DAY_WIDTH * row.duration_days,
                         BAR_HEIGHT);
    }
    // The label is built before the activity is moved into the row.
    row.activity = std::move(activity);
    return row;
}

// How a painter's transform stretches x against y: the factor text is squeezed back by so its letters keep their
// shape under a horizontal zoom.
double x_stretch(const QTransform& world)
{
    // Only a pure scale or translation is compensated; with rotation, shear or a zero scale the
    // text is left as is.
    if (world.m12() != 0 || world.m21() != 0 || world.m11() == 0 || world.m22() == 0)
        return 1.0;
    // Example: zoomed 2× in x and 1× in y, the stretch is 2, and text is drawn at half width to
    // cancel it.
    return std::abs(world.m11() / world.m22());
}

// Scene units per device pixel along x and y.
QPointF pixel_size(const QTransform& world)
{
    // A zero scale falls back to 1 instead of dividing by zero.
    const double sx = std::abs(world.m11()) > 0 ? 1.0 / std::abs(world.m11()) : 1.0;
    const double sy = std::abs(world.m22()) > 0 ? 1.0 / std::abs(world.m22()) : 1.0;
    return {sx, sy};
}

class TextPainter
{
public:
    // The transform is captured once, so the painter's transform must not change while this object
    // draws.
    TextPainter(QPainter& painter, double stretch) : _painter(painter), _base(painter.transform()), _stretch(stretch) {}

    // `text` with its top-left corner at `at` (scene units), cut with "…" to `max_width` scene units when above 0.
    void draw(const QPointF& at, const QString& text, const QFontMetricsF& metrics, double max_width = 0)
    {
        // Text units are 1/stretch scene units wide, so max_width scene units hold max_width ×
        // stretch text units.
        const QString shown = max_width > 0 ? metrics.elidedText(text, Qt::ElideRight, max_width * _stretch) : text;
        QTransform placed = _base;
        placed.translate(at.x(), at.y());
        placed.scale(1.0 / _stretch, 1.0);
        _painter.setTransform(placed);
        _painter.drawText(QPointF(0, metrics.ascent()), shown);
        // The captured transform is put back after every call, so each draw starts from it.
        _painter.setTransform(_base);
    }

    double stretch() const { return _stretch; }

private:
    QPainter& _painter;
    QTransform _base;
    double _stretch;
};

// A rectangle's fill and its 1-pixel outline drawn on its edge pixels, clipped to `area` grown by a few pixels so
// that neither a wide bar nor the header reach coordinates the rasteriser cannot hold.
void draw_box(QPainter& painter, const QRectF& box, const QRectF& area, QPointF pixel, const QColor& fill,
              const QColor& outline)
{
    // The 3-pixel margin lets edges just outside the exposed area still be drawn while far-off bar
    // parts are cut away.
    const QRectF reach = area.adjusted(-3 * pixel.x(), -3 * pixel.y(), 3 * pixel.x(), 3 * pixel.y());
    const QRectF filled = box.intersected(reach);
    if (filled.isEmpty())
        return;
    painter.fillRect(filled, fill);
    QPen pen(outline, 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Insetting by half a pixel puts the cosmetic line's centre inside the box's own edge pixels,
    // not across them.
    const QRectF edge = box.adjusted(pixel.x() / 2, pixel.y() / 2, -pixel.x() / 2, -pixel.y() / 2);
    painter.drawRect(edge.intersected(reach));
}

void paint_header(QPainter& painter, const GanttLayout& layout, const QRectF& area, QPointF pixel, TextPainter& text,
                  const Palette& palette)
{
    const QRectF header(0, 0, layout.scene_size.width(), HEADER_HEIGHT);
    // When the exposed strip is below the header, nothing of it is drawn.
    if (!header.intersects(area))
        return;
    draw_box(painter, header, area, pixel, QColor(palette.BG_HEADER), QColor(palette.BORDER));
    QFont font(UI_FONT_FAMILY, 9, QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor(palette.TEXT_SECONDARY));
    text.draw(QPointF(LEFT_MARGIN, 10), QStringLiteral("Activity"), QFontMetricsF(font, painter.device()),
              LABEL_COLUMN_TEXT_WIDTH);
}

// Which months get a label: every `step`-th calendar month (counted from January of year 1, so steps of 3 and 12
// fall on quarters and years), the fewest that keep labels apart. The first line sits at the chart start rather
// than at its month's first day; its label gives way when the next labelled line is too close.
struct MonthLabels {
    int step = 1;
    // With this, index i counts as month number first_number + i, since the lines run one per
    // calendar month.
    int first_number = 0; // year × 12 + month − 1 of the first line
    bool skip_first = false;

    bool labelled(std::size_t index) const
    {
        if (index == 0 && skip_first)
            return false;
        // Example: step 3 labels months with number % 3 == 0, namely January, April, July and
        // October; step 12 labels only Januarys.
        return (first_number + static_cast<int>(index)) % step == 0;
    }
};

MonthLabels month_labels(const GanttLayout& layout, double label_span)
{
    static constexpr std::array<int, 17> steps = {1,   2,    3,    6,    12,    24,    60,    120,   240,
                                                  600, 1200, 2400, 6000, 12000, 24000, 60000, 120000};
    MonthLabels labels;
    const Civil start = layout.chart_start.civil();
    labels.first_number = start.year * 12 + start.month - 1;
    labels.step = steps.back();
    for (int step : steps) {
        // The smallest step whose narrowest possible gap, 28-day months, still fits a label is
        // chosen; without a fit the largest step is used.
        if (SHORTEST_MONTH_DAYS * DAY_WIDTH * step >= label_span) {
            labels.step = step;
            break;
        }
    }
    // The next labelled line is at most step indices on, so the search stops there.
    for (std::size_t i = 1; i < layout.months.size() && i <= static_cast<std::size_t>(labels.step); ++i) {
        if (labels.labelled(i)) {
            // The first line may sit mid-month at the chart start, so a labelled line can follow
            // it closely; the first label then gives way.
            labels.skip_first = layout.months[i].x - layout.months[0].x < label_span;
            break;
        }
    }
    return labels;
}

void paint_months(QPainter& painter, const GanttLayout& layout, const QRectF& area, QPointF pixel, TextPainter& text,
                  const Palette& palette)
{
    const QFont font(UI_FONT_FAMILY, 8);
    const QFontMetricsF metrics(font, painter.device());
    // Scene units a label takes: text units are 1/stretch scene units wide.
    const double label_span =
        2 + (metrics.horizontalAdvance(QStringLiteral("Mmm 0000")) + MONTH_LABEL_GAP) / text.stretch();
    const MonthLabels labels = month_labels(layout, label_span);
    // Lines closer than a few pixels would only grey the chart: then only the labelled months keep theirs.
    const bool every_line = SHORTEST_MONTH_DAYS * DAY_WIDTH / pixel.x() >= MIN_MONTH_LINE_GAP;

    const auto by_x = [](const MonthLine& line, double x) { return line.x < x; };
    // The search starts a label's width left of the area, so a label whose line is just off-screen
    // but whose text reaches in is still drawn.
    const auto from = std::lower_bound(layout.months.begin(), layout.months.end(), area.left() - label_span, by_x);
    const auto to = std::lower_bound(from, layout.months.end(), area.right() + pixel.x(), by_x);

    QPen pen(QColor(palette.BORDER), 1, Qt::DotLine);
    pen.setCosmetic(true);
    // Dots start on a whole period from the header, so strips painted apart line up.
    const double period = 3 * pixel.y();
    // Snapping the dotted line's start to a whole 3-pixel period below the header keeps dots in
    // step across separately exposed strips.
    const double top = HEADER_HEIGHT + period * std::floor(std::max(0.0, area.top() - HEADER_HEIGHT) / period);
    // Lines stop 10 units above the scene's bottom edge.
    const double bottom = std::min(layout.scene_size.height() - 10, area.bottom());
    painter.setFont(font);
    for (auto it = from; it != to; ++it) {
        const auto index = static_cast<std::size_t>(it - layout.months.begin());
        const bool labelled = labels.labelled(index);
        // Lines left of the area are only in range for their labels, so they are skipped here.
        if (top < bottom && (every_line || labelled) && it->x >= area.left() - pixel.x()) {
            painter.setPen(pen);
            // Moving by half a pixel centres the 1-pixel cosmetic line on a pixel column.
            const double x = it->x + pixel.x() / 2;
            painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        }
        // Labels live in the header, so they are drawn only when the exposed area reaches it.
        if (labelled && area.top() < HEADER_HEIGHT) {
            painter.setPen(QColor(palette.TEXT_SECONDARY));
            text.draw(QPointF(it->x + 2 / text.stretch(), 14), it->label, metrics); // 2 pixels right of its line
        }
    }
}

void paint_rows(QPainter& painter, const GanttLayout& layout, RowSpan span, const QRectF& area, QPointF pixel,
                TextPainter& text, const Palette& palette)
{
    const QFont font(UI_FONT_FAMILY, 9);
    const QFontMetricsF metrics(font, painter.device());
    painter.setFont(font);
    const QColor primary(palette.TEXT_PRIMARY), secondary(palette.TEXT_SECONDARY);
    for (std::size_t i = span.first; i < span.end; ++i) {
        const GanttRow& row = layout.rows[i];
        const double y = GanttLayout::row_y(i);
        if (row.has_bar) {
            const BarColors colors = bar_colors(row.role, palette);
            draw_box(painter, row.bar.translated(0, y), area, pixel, colors.fill, colors.outline);
            painter.setPen(primary);
            // A row with a bar places its label 2 units higher than a row without one, and in the
            // primary colour instead of the secondary.
            text.draw(QPointF(LEFT_MARGIN, y - 2), row.label, metrics, LABEL_COLUMN_TEXT_WIDTH);
        } else {
            painter.setPen(secondary);
            text.draw(QPointF(LEFT_MARGIN, y), row.label, metrics, LABEL_COLUMN_TEXT_WIDTH);
        }
    }
}

} // namespace

BarColors bar_colors(BarRole role, const Palette& palette)
{
    switch (role) {
    case BarRole::COMPLETED:
        return {QColor(COMPLETED_BAR_COLOR), QColor("#495057")};
    case BarRole::UNKNOWN_FLOAT:
        return {QColor(palette.ACCENT_GRAY), QColor(palette.BORDER)};
    case BarRole::CRITICAL:
        return {QColor(palette.ACCENT_RED), QColor("#b53227")};
    case BarRole::NEAR_CRITICAL:
        return {QColor(palette.ACCENT_AMBER), QColor("#c47f10")};
    case BarRole::NORMAL:
        break;
    }
    return {QColor(NORMAL_BAR_COLOR), QColor(palette.BORDER)};
}

QString gantt_label(const std::string& code, const std::string& name)
{
    QString label = from_utf8(code) + QStringLiteral("  ") + from_utf8(name);
    // A QString of at most LABEL_MAX_CHARS UTF-16 units cannot hold more code points than that,
    // which avoids the UCS-4 conversion for most labels.
    if (label.size() <= LABEL_MAX_CHARS)
        return label; // never more characters than UTF-16 units
    const QList<uint> chars = label.toUcs4();
    // Surrogate pairs count as one character each, so a label can exceed the unit limit yet fit in
    // code points.
    if (chars.size() <= LABEL_MAX_CHARS)
        return label;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data()), LABEL_CUT_CHARS) + QChar(0x2026);
}

GanttLayout GanttLayout::of(std::vector<GanttActivity> activities, std::optional<double> near_critical_days)
{
    GanttLayout layout;
    layout.activity_count = activities.size();
    // A missing or zero threshold keeps the layout's default near_critical_days.
    if (near_critical_days && *near_critical_days != 0)
        layout.near_critical_days = *near_critical_days;

    std::optional<DateTime> start, end;
    for (const GanttActivity& a : activities) {
        if (a.early_start && (!start || *a.early_start < *start))
            start = a.early_start;
        if (a.early_finish && (!end || *a.early_finish > *end))
            end = a.early_finish;
    }
    // Without any early start or early finish there is no range; the layout is returned before
    // missing_dates is cleared.
    if (!start || !end)
        return layout;
    layout.missing_dates = false;
    layout.chart_start = *start;
    layout.chart_end = *end;
    // Days are counted inclusively and never fewer than 1; for example, a start and finish on the
    // same day give 1.
    layout.total_days = std::max<std::int64_t>(1, (*end - *start).days() + 1);
    // The scene adds 40 units right of the last day, plus a header, one ROW_STEP per activity and
    // 20 units below.
    layout.scene_size = QSizeF(x_of_days(layout.total_days) + 40,
                               HEADER_HEIGHT + static_cast<double>(activities.size()) * ROW_STEP + 20);
    layout.months = month_lines(*start, *end);

    // Activities without an early start sort as if starting at the chart end, after the dated
    // ones.
    const std::vector<std::size_t> order = drawing_order(activities, *end);
    layout.rows.reserve(activities.size());
    for (std::size_t index : order) {
        GanttRow row = make_row(std::move(activities[index]), *start, layout.near_critical_days);
        // The counts look only at the float of rows with bars, so a completed activity with float
        // at or below 0 is counted as critical even though its bar is drawn as completed.
        if (row.has_bar && row.activity.total_float_days) {
            const double float_days = *row.activity.total_float_days;
            if (float_days <= 0)
                ++layout.critical;
            else if (float_days <= layout.near_critical_days)
                ++layout.near_critical;
        }
        layout.rows.push_back(std::move(row));
    }
    return layout;
}

QString GanttLayout::count_text() const
{
    if (missing_dates)
        return GANTT_MISSING_DATES;
    const auto count = [](std::size_t n) { return QString::fromStdString(thousands(static_cast<std::int64_t>(n))); };
    return QStringLiteral("%1 activities  •  %2 critical  •  %3 near-critical")
        .arg(count(activity_count), count(critical), count(near_critical));
}

RowSpan GanttLayout::rows_in(const QRectF& rect) const
{
    // Row i reaches from its label's top (2 above the bar) to the end of its 22 high row.
    const auto n = static_cast<double>(rows.size());
    // This is the first row whose bottom lies below rect's top.
    const double first = std::floor((rect.top() - FIRST_ROW_Y - ROW_HEIGHT) / ROW_STEP) + 1;
    // This is one past the last row whose label top, 2 units above the row, lies above rect's
    // bottom.
    const double end = std::ceil((rect.bottom() - FIRST_ROW_Y + 2) / ROW_STEP);
    const double lo = std::clamp(first, 0.0, n);
    // Clamping hi to at least lo keeps the span non-negative when the rectangle lies above or
    // below every row.
    const double hi = std::clamp(end, lo, n);
    return {static_cast<std::size_t>(lo), static_cast<std::size_t>(hi)};
}

std::optional<std::size_t> GanttLayout::bar_at(QPointF point) const
{
    // The row comes from y alone; the bar's own rectangle, shifted to that row, then decides the
    // hit.
    const double index = std::floor((point.y() - FIRST_ROW_Y) / ROW_STEP);
    if (index < 0 || index >= static_cast<double>(rows.size()))
        return std::nullopt;
    const auto row = static_cast<std::size_t>(index);
    if (!rows[row].has_bar || !rows[row].bar.translated(0, row_y(row)).contains(point))
        return std::nullopt;
    return row;
}

QString GanttLayout::tooltip(std::size_t row) const
{
    // at() throws std::out_of_range for a row index past the end.
    const GanttRow& r = rows.at(row);
    const GanttActivity& a = r.activity;
    QString text = from_utf8(a.code) + QStringLiteral("  ") + from_utf8(a.name);
    // A row without a bar has no dates, so its tooltip stops at the code and name.
    if (!r.has_bar)
        return text;
    text += QStringLiteral("\nStart: ") + QString::fromStdString(a.early_start->date().iso());
    text += QStringLiteral("\nFinish: ") + QString::fromStdString(a.early_finish->date().iso());
    text += QStringLiteral("\nDuration: ") + QString::fromStdString(fixed(r.duration_days, 0)) + QStringLiteral("d");
    if (a.total_float_days)
        text += QStringLiteral("\nTotal Float: ") + QString::fromStdString(fixed(*a.total_float_days, 1)) +
                QStringLiteral("d");
    return text;
}

RowSpan paint_gantt(QPainter& painter, const GanttLayout& layout, const QRectF& exposed, const Palette& palette)
{
    if (layout.missing_dates)
        return {};
    // Painting is limited to the part of the exposed rectangle inside the scene; nothing outside
    // it is drawn.
    const QRectF area = exposed.intersected(QRectF(QPointF(0, 0), layout.scene_size));
    if (area.isEmpty())
        return {};
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    const QPointF pixel = pixel_size(painter.worldTransform());
    // The returned span tells the caller which rows this call painted.
    const RowSpan span = layout.rows_in(area);
    {
        // The TextPainter is made after clipping, which leaves the transform it captures
        // unchanged, and is scoped to end before restore().
        TextPainter text(painter, x_stretch(painter.worldTransform()));
        paint_header(painter, layout, area, pixel, text, palette);
        paint_months(painter, layout, area, pixel, text, palette);
        paint_rows(painter, layout, span, area, pixel, text, palette);
    }
    painter.restore();
    return span;
}

} // namespace corvalith::charts
