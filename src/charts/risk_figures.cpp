/*
 * Paints the risk report's figures into an image: a histogram of simulated finish dates, a
 * completion-probability curve, a bar chart of the top sensitivity drivers and a total-float
 * histogram. Each painter follows the same order: build the x and y Axis values, call place_plot
 * to fit the plot around their labels and bind the scales to pixels, then draw the grid, data,
 * axes and reference lines. Sizes are given in points and turned into pixels through the device's
 * logical DPI. risk_figure renders one figure on a white image at RISK_FIGURE_DPI and crops it to
 * the drawn content.
 */
#include "charts/risk_figures.h"

#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "charts/axes.h"
#include "charts/curve_chart.h"
#include "common/numbers.h"

namespace corvalith::charts {

namespace {

constexpr double TICK_POINTS = 9;
constexpr double AXIS_TITLE_POINTS = 10;
constexpr double NOTE_POINTS = 8; // the labels of the reference lines and the legend
constexpr double DRIVER_POINTS = 7;
constexpr double TICK_LENGTH = 3.5; // points, outward
constexpr double GAP = 4;           // points between the texts around the plot
constexpr double DATA_PAD = 0.05;   // share of the data range left free at either end of an axis
constexpr double BAR_HEIGHT = 0.8;  // of a driver's row

inline const QString SPINE_COLOR = QStringLiteral("#475569");

// Pixels per point on the painter's device.
double pt(const QPainter& painter)
{
    // Since risk_figure sets the image's dots per metre from RISK_FIGURE_DPI, point sizes scale
    // with the figure's resolution.
    return painter.device()->logicalDpiX() / 72.0;
}

QFont font(double points)
{
    // Starts from chart_font for its family and style, then overrides only the size.
    QFont face = chart_font(10);
    face.setPointSizeF(points);
    return face;
}

std::optional<qint64> day_of(const std::string& text)
{
    // Only the first 10 characters are parsed, so a timestamp with a time after the date reads as
    // its date.
    const QDate date = QDate::fromString(
        QString::fromLatin1(text.data(), std::min<qsizetype>(10, qsizetype(text.size()))), Qt::ISODate);
    // Texts shorter than 10 characters are rejected even if a shorter prefix parses. Days are
    // Julian day numbers, so they work as plain numbers on an axis.
    return text.size() >= 10 && date.isValid() ? std::optional<qint64>(date.toJulianDay()) : std::nullopt;
}

// An axis of a figure: the scale from values to pixels (set once the plot is known) and its labelled ticks.
struct Axis {
    // Its pixel ends stay unset until place_plot, so at must not be called before that.
    LinearScale scale;
    std::vector<double> ticks;
    // Painting reads labels[i] for each ticks[i], so every axis that is painted needs at least as
    // many labels as ticks.
    std::vector<QString> labels;
    QString title;
    double label_points = TICK_POINTS;

    double at(double value) const { return scale.at(value); }
};

// The multiples of `step` inside [lo, hi].
std::vector<double> ticks_within(double lo, double hi, double step)
{
    std::vector<double> ticks;
    // The 1e-9 tolerances keep a bound that is an exact multiple from being lost to rounding. For
    // lo = -0.3, hi = 1.3 and step 0.5 the ticks are 0, 0.5 and 1.0.
    for (double tick = std::ceil(lo / step - 1e-9) * step; tick <= hi + step * 1e-9; tick += step)
        ticks.push_back(std::abs(tick) < step * 1e-9 ? 0.0 : tick);
    return ticks;
}

// The data range [lo, hi] with DATA_PAD free at both ends and about six ticks at nice steps, whole ones when
// `whole_steps`.
Axis padded_axis(double lo, double hi, bool whole_steps, const QString& title)
{
    // An empty or reversed range is widened by half a unit each way, so the scale always has
    // width.
    if (hi <= lo) {
        lo -= 0.5;
        hi += 0.5;
    }
    // For lo = 10 and hi = 30 the pad is 1, giving a scale from 9 to 31.
    const double pad = (hi - lo) * DATA_PAD;
    Axis axis;
    axis.scale.lo = lo - pad;
    axis.scale.hi = hi + pad;
    // Only the step of the nice scale is used; the padded bounds stay as they are.
    axis.scale.step = LinearScale::nice(axis.scale.lo, axis.scale.hi, 6, 0, 1).step;
    if (whole_steps)
        axis.scale.step = std::max(1.0, std::ceil(axis.scale.step));
    axis.ticks = ticks_within(axis.scale.lo, axis.scale.hi, axis.scale.step);
    axis.title = title;
    return axis;
}

Axis date_axis(double lo, double hi)
{
    Axis axis = padded_axis(lo, hi, true, {});
    for (const double tick : axis.ticks)
        axis.labels.push_back(
            QLocale::c().toString(QDate::fromJulianDay(std::llround(tick)), QStringLiteral("MMM dd")));
    return axis;
}

QString number_label(double value)
{
    // Up to six significant digits in general notation.
    return QString::fromStdString(general(value, 6));
}

// From 0 to a little above the tallest bar, so the line labels near the top stay clear of it; whole steps.
Axis count_axis(int peak, const QString& title)
{
    Axis axis;
    // The 12% headroom leaves space for the day-line labels drawn near the top of the plot.
    axis.scale = LinearScale::nice(0, std::max(1.0, peak * 1.12), 5, 0, 1);
    axis.scale.step = std::ceil(axis.scale.step);
    axis.scale.lo = 0;
    // The top is rounded up to a whole number of steps. With a peak of 40 and a step of 10, 44.8
    // becomes 50.
    axis.scale.hi = std::max(1.0, std::ceil(peak * 1.12 / axis.scale.step)) * axis.scale.step;
    axis.ticks = axis.scale.ticks();
    for (const double tick : axis.ticks)
        axis.labels.push_back(QString::fromStdString(thousands(std::llround(tick))));
    axis.title = title;
    return axis;
}

Axis fixed_axis(double lo, double hi, double step, int places, const QString& title)
{
    Axis axis;
    axis.scale.lo = lo;
    axis.scale.hi = hi;
    axis.scale.step = step;
    axis.ticks = axis.scale.ticks();
    for (const double tick : axis.ticks)
        axis.labels.push_back(QString::fromStdString(fixed(tick, places)));
    axis.title = title;
    return axis;
}

double widest(const QFontMetricsF& metrics, const std::vector<QString>& texts)
{
    double width = 0;
    for (const QString& text : texts)
        width = std::max(width, metrics.horizontalAdvance(text));
    return width;
}

// Places the plot inside `bounds` so the tick labels and titles of both axes fit around it, and maps the axes onto
// it (y upward).
QRectF place_plot(const QPainter& painter, const QRectF& bounds, Axis& x, Axis& y)
{
    const double k = pt(painter);
    const QFontMetricsF x_labels(font(x.label_points), painter.device());
    const QFontMetricsF y_labels(font(y.label_points), painter.device());
    const QFontMetricsF titles(font(AXIS_TITLE_POINTS), painter.device());
    const double gap = GAP * k;
    // From the left: a gap, the rotated y title and a gap when there is a title, the widest y
    // label, a gap, then the outward tick.
    const double left = bounds.left() + gap + (y.title.isEmpty() ? 0 : titles.height() + gap) +
                        widest(y_labels, y.labels) + gap + TICK_LENGTH * k;
    const double bottom = bounds.bottom() - gap - (x.title.isEmpty() ? 0 : titles.height() + gap) - x_labels.height() -
                          gap - TICK_LENGTH * k;
    // Half a label height at the top keeps the top y label, centred on its tick, inside the
    // bounds.
    const double top = bounds.top() + gap + y_labels.height() / 2;
    // The last x label is centred on the right end, so half the widest label is kept free there,
    // and at least one gap.
    const double right = bounds.right() - gap - std::max(widest(x_labels, x.labels) / 2, gap);
    const QRectF plot(QPointF(left, top), QPointF(right, bottom));
    x.scale.pixel_lo = plot.left();
    x.scale.pixel_hi = plot.right();
    // Mapping the bottom to pixel_lo makes y values grow upward.
    y.scale.pixel_lo = plot.bottom();
    y.scale.pixel_hi = plot.top();
    return plot;
}

// Light grid lines across the plot at the ticks of `axis`, which runs along x when `vertical`.
void paint_grid(QPainter& painter, const QRectF& plot, const Axis& axis, bool vertical)
{
    // Without antialiasing and with positions rounded, thin grid lines fall on whole pixels and
    // stay sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(RISK_GRID), std::max(1.0, 0.8 * pt(painter))));
    for (const double tick : axis.ticks) {
        const double at = std::round(axis.at(tick));
        if (vertical)
            painter.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
        else
            painter.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
    }
}

// The left and bottom axis lines, the outward ticks with their labels, and the axis titles.
void paint_axes(QPainter& painter, const QRectF& plot, const Axis& x, const Axis& y)
{
    const double k = pt(painter);
    const double tick = TICK_LENGTH * k;
    const double gap = GAP * k;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(SPINE_COLOR), std::max(1.0, 0.8 * k)));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    // Ticks go outward, below the x axis and left of the y axis, so they do not cover the data.
    for (const double value : x.ticks)
        painter.drawLine(QPointF(x.at(value), plot.bottom()), QPointF(x.at(value), plot.bottom() + tick));
    for (const double value : y.ticks)
        painter.drawLine(QPointF(plot.left() - tick, y.at(value)), QPointF(plot.left(), y.at(value)));

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QColor(RISK_INK));
    painter.setFont(font(x.label_points));
    const QFontMetricsF x_metrics(painter.font(), painter.device());
    for (std::size_t i = 0; i < x.ticks.size(); ++i) {
        const double width = x_metrics.horizontalAdvance(x.labels[i]);
        // Each x label is centred under its tick, below the tick and a gap.
        painter.drawText(QPointF(x.at(x.ticks[i]) - width / 2, plot.bottom() + tick + gap + x_metrics.ascent()),
                         x.labels[i]);
    }
    painter.setFont(font(y.label_points));
    const QFontMetricsF y_metrics(painter.font(), painter.device());
    double label_width = 0;
    for (std::size_t i = 0; i < y.ticks.size(); ++i) {
        const double width = y_metrics.horizontalAdvance(y.labels[i]);
        label_width = std::max(label_width, width);
        // Shifting by half of ascent minus descent centres the text's visible height on the tick.
        const double middle = y.at(y.ticks[i]) + (y_metrics.ascent() - y_metrics.descent()) / 2;
        // Right-aligned against the tick. The widest label is recorded for placing the y title.
        painter.drawText(QPointF(plot.left() - tick - gap - width, middle), y.labels[i]);
    }

    painter.setFont(font(AXIS_TITLE_POINTS));
    const QFontMetricsF titles(painter.font(), painter.device());
    if (!x.title.isEmpty()) {
        const double top = plot.bottom() + tick + gap + x_metrics.height() + gap;
        painter.drawText(QPointF(plot.center().x() - titles.horizontalAdvance(x.title) / 2, top + titles.ascent()),
                         x.title);
    }
    if (!y.title.isEmpty()) {
        painter.save();
        // The rotated title sits one gap left of the widest label, with its descent as extra room;
        // after the −90° turn it reads from bottom to top.
        painter.translate(plot.left() - tick - gap - label_width - gap - titles.descent(), plot.center().y());
        painter.rotate(-90);
        painter.drawText(QPointF(-titles.horizontalAdvance(y.title) / 2, 0), y.title);
        painter.restore();
    }
}

void paint_bars(QPainter& painter, const Bins& bins, const Axis& x, const Axis& y,
                const std::function<QColor(std::size_t)>& color)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    // Bars rise from the pixel of a count of 0, which is the bottom of every count axis here.
    const double base = std::round(y.at(0));
    for (std::size_t bin = 0; bin < bins.counts.size(); ++bin) {
        // Empty bins draw nothing, not even a 1-pixel sliver.
        if (bins.counts[bin] == 0)
            continue;
        const double left = std::round(x.at(bins.left(bin)));
        // A pixel of white between neighbours, unless the bars are too thin to spare it.
        const double right = std::round(x.at(bins.left(bin + 1)));
        // A 10-pixel bar gets 9 pixels of fill; a 3-pixel bar keeps all 3.
        const double edge = right - left > 4 ? 1 : 0;
        const double top = std::round(y.at(bins.counts[bin]));
        painter.fillRect(QRectF(left, top, std::max(1.0, right - left - edge), base - top), color(bin));
    }
}

// A vertical line across the plot with a label.
struct DayLine {
    QString label;
    QString color;
    double value;
};

QPen line_pen(const QPainter& painter, const QString& color, double points, const QList<qreal>& dashes)
{
    // Flat caps keep the dash lengths exact, since round or square caps would lengthen each dash.
    QPen pen(QColor(color), points * pt(painter), Qt::SolidLine, Qt::FlatCap);
    if (!dashes.isEmpty())
        pen.setDashPattern(dashes); // in pen widths
    return pen;
}

// The lines, then their labels in NOTE_POINTS at `height` (a share of the plot's height, from its bottom), starting
// at the line. A label that would run past the plot goes left of its line; one that would cover an earlier label
// moves down a line. Labels keep a veil of white behind them over the bars.
void paint_day_lines(QPainter& painter, const QRectF& plot, const Axis& x, const std::vector<DayLine>& lines,
                     double points, const QList<qreal>& dashes, double height)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    // All lines are drawn before any label, so every label's veil lies over the lines, including
    // lines other than its own.
    for (const DayLine& line : lines) {
        painter.setPen(line_pen(painter, line.color, points, dashes));
        painter.drawLine(QPointF(x.at(line.value), plot.bottom()), QPointF(x.at(line.value), plot.top()));
    }
    painter.setFont(font(NOTE_POINTS));
    const QFontMetricsF metrics(painter.font(), painter.device());
    // A height of 0.95 places the labels' baseline 95% of the way up the plot.
    const double baseline = plot.bottom() - height * plot.height();
    // A blank's width separates each label from its line.
    const double blank = metrics.horizontalAdvance(QStringLiteral(" "));
    std::vector<QRectF> taken;
    for (const DayLine& line : lines) {
        if (line.label.isEmpty())
            continue;
        const double at = x.at(line.value);
        const double width = metrics.horizontalAdvance(line.label);
        const bool flipped = at + width > plot.right();
        QRectF box(flipped ? at - width - blank : at + blank, baseline - metrics.ascent(), width, metrics.height());
        // Each overlap moves the box down one line height until it is clear of every label placed
        // before it, so labels are stacked in list order.
        while (std::any_of(taken.begin(), taken.end(), [&box](const QRectF& other) { return other.intersects(box); }))
            box.translate(0, metrics.height());
        taken.push_back(box);
        // Semi-transparent white, 200 of 255, so the bars and lines beneath stay faintly visible.
        painter.fillRect(box, QColor(255, 255, 255, 200));
        painter.setPen(QColor(line.color));
        painter.drawText(QPointF(box.left(), box.top() + metrics.ascent()), line.label);
    }
}

std::vector<DayLine> percentile_lines(const FinishSample& sample, bool labelled)
{
    std::vector<DayLine> lines;
    // Order sets both the drawing order and which label is placed first when labels collide.
    const std::pair<const std::optional<qint64>*, DayLine> all[] = {
        {&sample.p50, {QStringLiteral("P50"), RISK_GREEN, 0}},
        {&sample.p80, {QStringLiteral("P80"), RISK_YELLOW, 0}},
        {&sample.p90, {QStringLiteral("P90"), RISK_RED, 0}},
    };
    for (const auto& [day, line] : all)
        if (*day) {
            lines.push_back(line);
            lines.back().value = static_cast<double>(**day);
            // Unlabelled lines still draw but are skipped in the label pass.
            if (!labelled)
                lines.back().label.clear();
        }
    return lines;
}

// The first and last day of the sample, widened to the given lines.
std::pair<double, double> day_range(double lo, double hi, const std::vector<DayLine>& lines)
{
    // Widening lets a percentile or baseline outside the sampled days still land on the axis.
    for (const DayLine& line : lines) {
        lo = std::min(lo, line.value);
        hi = std::max(hi, line.value);
    }
    return {lo, hi};
}

// A legend with one solid line, inside the plot's upper left corner, or its lower right one when the line it
// explains would run through it there.
void paint_legend(QPainter& painter, const QRectF& plot, const QString& text, const QColor& color, double points,
                  double line_x)
{
    const double k = pt(painter);
    painter.setFont(font(NOTE_POINTS));
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double sample_width = 20 * k;
    const QSizeF size(3 * GAP * k + sample_width + metrics.horizontalAdvance(text), metrics.height() + 2 * GAP * k);
    QRectF box(plot.topLeft() + QPointF(2 * GAP * k, 2 * GAP * k), size);
    // The test compares against the box's horizontal span widened by a point on each side; when
    // the line passes through the top-left box, the box moves to the bottom-right corner.
    if (line_x >= box.left() - k && line_x <= box.right() + k)
        box.moveBottomRight(plot.bottomRight() - QPointF(2 * GAP * k, 2 * GAP * k));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(RISK_GRID), k));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(box, 2 * k, 2 * k);
    painter.setBrush(Qt::NoBrush);
    const double middle = box.center().y();
    painter.setPen(QPen(color, points * k, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(box.left() + GAP * k, middle), QPointF(box.left() + GAP * k + sample_width, middle));
    painter.setPen(QColor(RISK_INK));
    painter.drawText(
        QPointF(box.left() + 2 * GAP * k + sample_width, middle + (metrics.ascent() - metrics.descent()) / 2), text);
}

// Dash and gap lengths in pen widths, as QPen::setDashPattern takes them.
const QList<qreal> DASHED{3.7, 1.6};
const QList<qreal> DOTTED{1, 1.65};

} // namespace

QString first_chars(const QString& text, qsizetype count)
{
    // Counting in UCS-4 code points means a character outside the basic plane is never split in
    // half.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), count);
}

Bins Bins::of(const std::vector<double>& values, int count)
{
    Bins bins;
    // Empty input or a non-positive count gives a Bins with no counts, which callers check before
    // drawing.
    if (values.empty() || count <= 0)
        return bins;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    double lo = *low;
    double hi = *high;
    // When every value is equal, the range is widened by half a unit each way so the bins have
    // width and the values fall in the middle bin.
    if (lo == hi) {
        lo -= 0.5;
        hi += 0.5;
    }
    bins.lo = lo;
    bins.width = (hi - lo) / count;
    bins.counts.assign(static_cast<std::size_t>(count), 0);
    for (const double value : values) {
        // Scaled before dividing, so a value on a bin's edge lands in that bin whatever the width's rounding.
        const auto bin = static_cast<int>((value - lo) * count / (hi - lo));
        // The maximum value computes to index count and is clamped into the last bin. For values
        // from 0 to 10 in 5 bins, 10 lands in bin 4 and 4 lands in bin 2.
        ++bins.counts[static_cast<std::size_t>(std::clamp(bin, 0, count - 1))];
    }
    return bins;
}

FinishSample FinishSample::of(const std::vector<std::string>& sample, const std::string& p50, const std::string& p80,
                              const std::string& p90, const std::string& baseline)
{
    FinishSample out;
    out.days.reserve(sample.size());
    // Entries that do not parse as dates are dropped, so days may be shorter than sample.
    for (const std::string& text : sample)
        if (const std::optional<qint64> day = day_of(text))
            out.days.push_back(*day);
    // Sorted ascending, which the completion curve relies on: front and back are the range and
    // each index is a rank.
    std::sort(out.days.begin(), out.days.end());
    out.p50 = day_of(p50);
    out.p80 = day_of(p80);
    out.p90 = day_of(p90);
    out.baseline = day_of(baseline);
    return out;
}

Bins FinishSample::bins() const
{
    return Bins::of(std::vector<double>(days.begin(), days.end()), RISK_FINISH_BINS);
}

QString FinishSample::bar_color(double center_day) const
{
    // The bin centre is floored to its day before being compared with the percentile days.
    const auto day = static_cast<qint64>(std::floor(center_day));
    // The checks run in order, so a bin up to P50 is green even when P80 is absent. With neither
    // percentile present, every bin is red.
    if (p50 && day <= *p50)
        return RISK_GREEN;
    if (p80 && day <= *p80)
        return RISK_YELLOW;
    return RISK_RED;
}

std::vector<RiskDriver> risk_drivers(const Doc& top_by_ssi)
{
    std::vector<RiskDriver> drivers;
    // Anything but an array gives no drivers.
    if (!top_by_ssi.is_array())
        return drivers;
    for (const Doc& record : top_by_ssi) {
        const Doc& ssi = member(record, "ssi");
        // Records without a positive numeric ssi are skipped and do not count toward
        // RISK_MAX_DRIVERS.
        if (!ssi.is_number() || ssi.get<double>() <= 0)
            continue;
        const Doc& code = member(record, "task_code");
        const Doc& name = member(record, "name");
        // A missing code or name reads as empty, so a label can be just a space or start with one.
        const QString label = QString::fromStdString(code.is_string() ? code.get<std::string>() : std::string()) +
                              QLatin1Char(' ') +
                              first_chars(QString::fromStdString(name.is_string() ? name.get<std::string>() : ""),
                                          RISK_DRIVER_NAME_CHARS);
        drivers.push_back({label, ssi.get<double>()});
        if (drivers.size() == RISK_MAX_DRIVERS)
            break;
    }
    // Row i is drawn at height i on an upward y axis, so reversing puts the first record in the
    // top row.
    std::reverse(drivers.begin(), drivers.end());
    return drivers;
}

void paint_finish_histogram(QPainter& painter, const QRectF& bounds, const FinishSample& sample)
{
    // With no parsed days nothing is drawn, and the painter's state is not touched.
    if (sample.days.empty())
        return;
    const Bins bins = sample.bins();
    const std::vector<DayLine> lines = percentile_lines(sample, true);
    // The x range spans every bin and every percentile line, even one outside the bins.
    const auto [lo, hi] = day_range(bins.lo, bins.hi(), lines);
    Axis x = date_axis(lo, hi);
    Axis y = count_axis(*std::max_element(bins.counts.begin(), bins.counts.end()), QStringLiteral("Simulated runs"));
    painter.save();
    const QRectF plot = place_plot(painter, bounds, x, y);
    paint_grid(painter, plot, y, false);
    // Each bar's colour depends on where its centre falls relative to P50 and P80.
    paint_bars(painter, bins, x, y, [&](std::size_t bin) { return QColor(sample.bar_color(bins.center(bin))); });
    paint_axes(painter, plot, x, y);
    std::vector<DayLine> labelled = lines;
    for (DayLine& line : labelled)
        line.label = QLatin1Char(' ') + line.label;
    // Drawn last, so the dashed lines and their labels lie over the bars and axes.
    paint_day_lines(painter, plot, x, labelled, 1.3, DASHED, 0.95);
    painter.restore();
}

void paint_completion_curve(QPainter& painter, const QRectF& bounds, const FinishSample& sample)
{
    if (sample.days.empty())
        return;
    const std::vector<DayLine> lines = percentile_lines(sample, false);
    std::vector<DayLine> planned;
    // A baseline that is missing or cannot be parsed adds no line and no legend.
    if (sample.baseline)
        planned.push_back({{}, RISK_BLUE, static_cast<double>(*sample.baseline)});
    std::vector<DayLine> reached = lines;
    reached.insert(reached.end(), planned.begin(), planned.end());
    // The range covers the sampled days, the percentiles and the baseline, so all of them are in
    // view.
    const auto [lo, hi] =
        day_range(static_cast<double>(sample.days.front()), static_cast<double>(sample.days.back()), reached);
    Axis x = date_axis(lo, hi);
    // The y axis is a fixed 0–100% in steps of 20.
    Axis y = fixed_axis(0, 100, 20, 0, QStringLiteral("Chance of finishing by date (%)"));
    painter.save();
    const QRectF plot = place_plot(painter, bounds, x, y);
    paint_grid(painter, plot, y, false);
    paint_day_lines(painter, plot, x, lines, 1.1, DOTTED, 0);
    paint_day_lines(painter, plot, x, planned, 1.6, {}, 0);

    QPolygonF curve;
    const std::size_t n = sample.days.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Rank i of n sorted days is placed at i ÷ (n − 1) of 100%. For 5 days the shares are 0,
        // 25, 50, 75 and 100; a single day is plotted at 0%.
        const double share = n > 1 ? 100.0 * static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        curve << QPointF(x.at(static_cast<double>(sample.days[i])), y.at(share));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(RISK_TEAL), 2 * pt(painter), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The curve is drawn after the reference lines so it lies over them, and the axes and legend
    // are drawn after the curve.
    painter.drawPolyline(curve);
    paint_axes(painter, plot, x, y);
    if (!planned.empty())
        paint_legend(painter, plot, QStringLiteral("Planned finish"), QColor(RISK_BLUE), 1.6, x.at(planned[0].value));
    painter.restore();
}

void paint_risk_drivers(QPainter& painter, const QRectF& bounds, const std::vector<RiskDriver>& drivers)
{
    Axis x = fixed_axis(0, 1, 0.2, 1, QStringLiteral("Sensitivity (how much it moves the finish)"));
    Axis y;
    // With no drivers the scale still spans one row, so the empty frame and x grid keep a usable
    // shape.
    const double rows = static_cast<double>(std::max<std::size_t>(drivers.size(), 1));
    // Rows run from −0.5 to rows − 0.5, so each row is one unit tall and centred on its
    // whole-number tick, with DATA_PAD of the row count added at both ends.
    y.scale.lo = -0.5 - rows * DATA_PAD;
    y.scale.hi = rows - 0.5 + rows * DATA_PAD;
    y.label_points = DRIVER_POINTS;
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        y.ticks.push_back(static_cast<double>(i));
        y.labels.push_back(drivers[i].label);
    }
    painter.save();
    const QRectF plot = place_plot(painter, bounds, x, y);
    paint_grid(painter, plot, x, true);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Half the pixel height of BAR_HEIGHT of a row. It is positive because y.at(0) lies below
    // y.at(0.8) on the upward axis.
    const double half = (y.at(0) - y.at(BAR_HEIGHT)) / 2;
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        const double middle = y.at(static_cast<double>(i));
        // The ssi is clamped to the axis's 0–1 range, so larger values stop at the right edge.
        const double right = x.at(std::clamp(drivers[i].ssi, 0.0, 1.0));
        painter.fillRect(QRectF(QPointF(x.at(0), std::round(middle - half)), QPointF(right, std::round(middle + half))),
                         QColor(RISK_AMBER));
    }
    paint_axes(painter, plot, x, y);
    painter.restore();
}

void paint_float_histogram(QPainter& painter, const QRectF& bounds, const std::vector<double>& floats)
{
    if (floats.empty())
        return;
    const Bins bins = Bins::of(floats, RISK_FLOAT_BINS);
    // The range is stretched to include 0, so the zero-float line is always on the axis.
    Axis x = padded_axis(std::min(bins.lo, 0.0), std::max(bins.hi(), 0.0), false,
                         QStringLiteral("Total float (working days)"));
    for (const double tick : x.ticks)
        x.labels.push_back(number_label(tick));
    Axis y = count_axis(*std::max_element(bins.counts.begin(), bins.counts.end()), QStringLiteral("Activities"));
    painter.save();
    const QRectF plot = place_plot(painter, bounds, x, y);
    paint_grid(painter, plot, y, false);
    paint_bars(painter, bins, x, y, [](std::size_t) { return QColor(RISK_TEAL); });
    paint_axes(painter, plot, x, y);
    // One labelled red line at 0 float, with its label near the top of the plot.
    paint_day_lines(painter, plot, x, {{QStringLiteral(" zero float"), RISK_RED, 0}}, 1.4, {}, 0.9);
    painter.restore();
}

QImage risk_figure(double width_inches, double height_inches,
                   const std::function<void(QPainter&, const QRectF&)>& paint)
{
    const int width = static_cast<int>(std::lround(width_inches * RISK_FIGURE_DPI));
    const int height = static_cast<int>(std::lround(height_inches * RISK_FIGURE_DPI));
    QImage image(width, height, QImage::Format_RGB32);
    const int dots_per_meter = static_cast<int>(std::lround(RISK_FIGURE_DPI / 0.0254));
    // Setting dots per metre makes the image's logical DPI match RISK_FIGURE_DPI, so pt() and the
    // fonts scale with it.
    image.setDotsPerMeterX(dots_per_meter);
    image.setDotsPerMeterY(dots_per_meter);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paint(painter, QRectF(0, 0, width, height));
    }
    // The figure is cropped to its drawn content with a margin of a tenth of an inch.
    return cropped_to_content(image, static_cast<int>(std::lround(0.1 * RISK_FIGURE_DPI)));
}

QImage cropped_to_content(const QImage& image, int margin)
{
    // Converted to RGB32 so each pixel is read as one QRgb per column.
    const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    const QRgb white = qRgb(255, 255, 255);
    int left = rgb.width(), right = -1, top = rgb.height(), bottom = -1;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] | 0xff000000) != white) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    // An all-white image has no content and is returned as it was, uncropped.
    if (right < 0)
        return image;
    const QRect content = QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-margin, -margin, margin, margin);
    // The margin is clipped to the image, so content near an edge gets a smaller margin on that
    // side.
    return rgb.copy(content.intersected(rgb.rect()));
}

} // namespace corvalith::charts
