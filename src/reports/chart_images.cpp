/*
 * Paints the workbook's manpower, cost and trend charts with QPainter onto white QImage sheets and
 * saves each as a temporary PNG. Every public painter runs the same order: check for a GUI
 * application and data, collect the texts the margins must hold into AxisTexts, let plot_area size
 * the plot from their measured widths, build the value scales on that plot, then paint the data,
 * the frame and the x labels. Tick texts are measured before the plot exists, so they come from a
 * scale on a unit rectangle. Picture owns the image and turns it into a file that is left on disk.
 */
#include "reports/chart_images.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "charts/axes.h"
#include "charts/curve_chart.h"
#include "charts/palette.h"
#include "charts/trend_chart.h"
#include "common/errors.h"
#include "common/numbers.h"

namespace corvalith::reports {

namespace {

constexpr int WIDTH = 1320;
constexpr int CURVE_HEIGHT = 480;
constexpr int TREND_HEIGHT = 540;
// The image's dots per metre and points_to_pixels both use this, so fonts measured on the image
// and pen widths given in points agree.
constexpr double DPI = 120;
constexpr double LABEL_ANGLE = 30; // degrees, rising to the right

const QColor TEXT_COLOR{0x26, 0x26, 0x26};
const QColor SPINE_COLOR{0x55, 0x55, 0x55};
const QColor GRID_COLOR{0x80, 0x80, 0x80, 0x80}; // grey at half opacity
const QColor BAR_COLOR{charts::NORMAL_BAR_COLOR};
const QColor RED{charts::LIGHT_PALETTE.ACCENT_RED};
const QColor AMBER{charts::LIGHT_PALETTE.ACCENT_AMBER};
const QColor GREEN{charts::LIGHT_PALETTE.ACCENT_GREEN};
const QColor BLUE{charts::LIGHT_PALETTE.ACCENT_BLUE};

// Fonts and text painting need a QGuiApplication; a plain QCoreApplication, or none at all, gives
// false and every chart returns nothing.
bool can_paint()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Example: a 2 pt pen is 2 * 120 / 72 = 3.33 px wide.
double points_to_pixels(double points)
{
    return points * DPI / 72.0;
}

// Takes the chart family and weight from chart_font at 10 points, then overrides only the size.
QFont font(double points, bool bold = false)
{
    QFont font = charts::chart_font(10, bold);
    font.setPointSizeF(points);
    return font;
}

// A value-axis label: whole numbers with thousands separators, others in their shortest general form.
QString tick_text(double value)
{
    // Below 1e15 every whole double converts exactly to int64, so llround cannot overflow; for
    // example 12500 goes through thousands and 2.5 through general with 6 digits.
    if (std::abs(value) < 1e15 && value == std::round(value))
        return QString::fromStdString(thousands(static_cast<std::int64_t>(std::llround(value))));
    return QString::fromStdString(general(value, 6));
}

// The "Mar 2025" label of a day given as "YYYY-MM-DD..."; the text itself when it is no such date.
QString day_label(const Doc& day)
{
    // Only the first ten characters are parsed, so "2025-03-14T08:00" still reads as a date; a
    // non-string day gives an empty label.
    const QString text = day.is_string() ? QString::fromStdString(day.get<std::string>()) : QString();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? charts::month_label(date) : text;
}

// The picture being painted: a white sheet at 120 dpi, so point sizes come out as on paper.
struct Picture {
    QImage image;
    explicit Picture(int height) : image(WIDTH, height, QImage::Format_RGB32)
    {
        // 120 / 0.0254 rounds to 4724 dots per metre; fonts measured against this image then
        // convert points to pixels at 120 dpi.
        image.setDotsPerMeterX(static_cast<int>(std::lround(DPI / 0.0254)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(DPI / 0.0254)));
        // A new QImage holds undefined pixels, so the sheet is filled before anything is painted.
        image.fill(Qt::white);
    }

    std::string save() const
    {
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/corvalith-chart-XXXXXX.png"));
        // The file must outlive this QTemporaryFile; removing it is left to the caller.
        file.setAutoRemove(false);
        if (!file.open() || !image.save(&file, "PNG")) {
            const QString name = file.fileName();
            // A file that opened but could not be written is removed so no broken picture stays
            // behind, and its name goes into the error.
            file.remove();
            throw UserError("Could not write the chart picture " + name.toStdString() + " in " +
                            QDir::tempPath().toStdString());
        }
        return file.fileName().toStdString();
    }
};

// What the margins around the plot must hold.
struct AxisTexts {
    // An empty right_title tells plot_area there is no right axis, which shrinks the right margin
    // to 24 px.
    QString title, x_title, left_title, right_title;
    std::vector<QString> left_ticks, right_ticks, x_labels;
};

// The plot area that leaves room for the title, the axis titles, the value labels and the rotated x labels, so that
// none of them is cut.
QRectF plot_area(const QImage& image, const AxisTexts& texts)
{
    const QFontMetricsF title(font(12), &image);
    const QFontMetricsF axis(font(10), &image);
    const QFontMetricsF ticks(font(9), &image);
    const QFontMetricsF labels(font(8), &image);
    const auto widest = [](const QFontMetricsF& metrics, const std::vector<QString>& texts) {
        double width = 0;
        for (const QString& text : texts)
            width = std::max(width, metrics.horizontalAdvance(text));
        return width;
    };
    const double angle = LABEL_ANGLE * std::numbers::pi / 180;
    const double label_width = widest(labels, texts.x_labels);
    // Rotated by 30 degrees, a label drops by width * sin + height * cos; a 60 px wide, 13 px high
    // label needs 30 + 11.3 = 41.3 px.
    const double label_drop = label_width * std::sin(angle) + labels.height() * std::cos(angle);
    const double gap = 8;
    const double top = gap + title.height() + 2 * gap;
    // The 6 px leave room for the 5 px tick marks; the label itself starts 8 px below the plot.
    const double bottom = 6 + gap + label_drop + gap + axis.height() + gap;
    double left = gap + axis.height() + gap + widest(ticks, texts.left_ticks) + gap;
    // A long first label reaches left of its tick.
    left = std::max(left, gap + label_width * std::cos(angle));
    // The right margin reserves a gap, the widest right tick text, a gap and the rotated axis
    // title, matching where paint_frame puts them.
    const double right =
        texts.right_title.isEmpty() ? 3 * gap : gap + widest(ticks, texts.right_ticks) + gap + axis.height() + gap;
    return QRectF(left, top, image.width() - left - right, image.height() - top - bottom);
}

std::vector<QString> tick_texts(const charts::LinearScale& scale)
{
    std::vector<QString> texts;
    for (const double tick : scale.ticks())
        texts.push_back(tick_text(tick));
    return texts;
}

// Places `text` relative to `at`: left, centred or right by its advance, and with `at` as the top,
// the vertical middle of the ascent-descent box, or the bottom at the descent.
void paint_text(QPainter& painter, const QPointF& at, const QString& text, double points, const QColor& color,
                Qt::Alignment align)
{
    painter.setFont(font(points));
    painter.setPen(color);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double width = metrics.horizontalAdvance(text);
    double x = at.x();
    if (align & Qt::AlignHCenter)
        x -= width / 2;
    else if (align & Qt::AlignRight)
        x -= width;
    double y = at.y() + metrics.ascent();
    if (align & Qt::AlignVCenter)
        y = at.y() + (metrics.ascent() - metrics.descent()) / 2;
    else if (align & Qt::AlignBottom)
        y = at.y() - metrics.descent();
    painter.drawText(QPointF(x, y), text);
}

// The title above the plot, the axis titles beside it, the dotted value grid of the left scale and the frame.
void paint_frame(QPainter& painter, const QRectF& plot, const AxisTexts& texts, const charts::LinearScale& left,
                 const QColor& left_color, const charts::LinearScale* right, const QColor& right_color)
{
    // Without antialiasing the 1 px grid and frame fall on whole pixel rows, which is why each
    // grid y is rounded.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen grid(GRID_COLOR, 1, Qt::DotLine);
    for (const double tick : left.ticks()) {
        const double y = std::round(left.at(tick));
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        paint_text(painter, QPointF(plot.left() - 8, y), tick_text(tick), 9, left_color,
                   Qt::AlignRight | Qt::AlignVCenter);
    }
    // The right scale gets tick texts at its own positions but no grid lines; only the left scale
    // draws the grid.
    if (right)
        for (const double tick : right->ticks())
            paint_text(painter, QPointF(plot.right() + 8, right->at(tick)), tick_text(tick), 9, right_color,
                       Qt::AlignLeft | Qt::AlignVCenter);
    painter.setPen(QPen(SPINE_COLOR, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    // Assumes the painter paints on a QImage, as every caller here does; its size places the
    // titles at the sheet's edges.
    const QImage* image = static_cast<const QImage*>(painter.device());
    paint_text(painter, QPointF(plot.center().x(), 8), texts.title, 12, TEXT_COLOR, Qt::AlignHCenter | Qt::AlignTop);
    paint_text(painter, QPointF(plot.center().x(), image->height() - 8), texts.x_title, 10, TEXT_COLOR,
               Qt::AlignHCenter | Qt::AlignBottom);
    const auto vertical_title = [&painter](const QPointF& at, const QString& text, const QColor& color) {
        painter.save();
        painter.translate(at);
        // Turned by -90 degrees the text reads upward and, aligned to its top, lies to the right
        // of `at`: the left title spans x = 8 to 8 + text height, the right one ends 8 px from the
        // sheet's right edge.
        painter.rotate(-90);
        paint_text(painter, QPointF(0, 0), text, 10, color, Qt::AlignHCenter | Qt::AlignTop);
        painter.restore();
    };
    vertical_title(QPointF(8, plot.center().y()), texts.left_title, left_color);
    if (right) {
        const QFontMetricsF metrics(font(10), painter.device());
        vertical_title(QPointF(image->width() - 8 - metrics.height(), plot.center().y()), texts.right_title,
                       right_color);
    }
}

// A label under the x axis at `x`, rotated to rise to the right and ending at its tick.
void paint_x_label(QPainter& painter, const QRectF& plot, double x, const QString& text)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(SPINE_COLOR, 1));
    // The 5 px tick is drawn unsmoothed so it stays a sharp single column.
    painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 5));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.save();
    painter.translate(x, plot.bottom() + 8);
    painter.rotate(-LABEL_ANGLE);
    painter.setFont(font(8));
    painter.setPen(TEXT_COLOR);
    const QFontMetricsF metrics(painter.font(), painter.device());
    // Shifting by the full advance makes the text end at the origin, and ascent - height / 2
    // centres it vertically on the rotated line, so each label ends just below its tick.
    painter.drawText(QPointF(-metrics.horizontalAdvance(text), metrics.ascent() - metrics.height() / 2), text);
    painter.restore();
}

// The days a bar of the daily charts stands for. While every day gets a pixel or more, each bar is one day;
// otherwise each pixel column of the plot is one bar for the days that fall into it.
struct Slot {
    std::size_t first, last; // days, both included
    int x0, x1;              // pixel columns [x0, x1)
};

std::vector<Slot> day_slots(const QRectF& plot, std::size_t days)
{
    // Example: a plot 1000.7 px wide gives 1000 columns; 30 days give 30 slots of about 33 px,
    // 2500 days give 1000 slots with slot 0 covering days 0-1 and slot 1 days 2-4.
    const auto width = static_cast<std::size_t>(std::max(1.0, std::floor(plot.width())));
    const std::size_t count = std::min(days, width);
    std::vector<Slot> bars;
    bars.reserve(count);
    const auto edge = [&](std::size_t slot) {
        // Edges are rounded from the exact fractional position, so slot widths differ by at most a
        // pixel and together fill the plot; callers return earlier when there are no days, since
        // zero slots would divide by zero here.
        return static_cast<int>(
            std::lround(plot.left() + static_cast<double>(slot) * plot.width() / static_cast<double>(count)));
    };
    for (std::size_t slot = 0; slot < count; ++slot)
        bars.push_back({slot * days / count, (slot + 1) * days / count - 1, edge(slot), edge(slot + 1)});
    return bars;
}

// The tallest day of a slot (the first of equals).
std::size_t tallest(const std::vector<double>& values, const Slot& slot)
{
    std::size_t best = slot.first;
    for (std::size_t day = slot.first; day <= slot.last; ++day)
        if (values[day] > values[best])
            best = day;
    return best;
}

void paint_bars(QPainter& painter, const QRectF& plot, const charts::LinearScale& scale,
                const std::vector<double>& values, const std::vector<Slot>& bars, const std::vector<QColor>* colors)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Pixel y grows downward, so a bar reaches from the zero line up to the smaller y of its
    // value.
    const double base = scale.at(0);
    for (const Slot& slot : bars) {
        const std::size_t day = tallest(values, slot);
        const double top = std::clamp(scale.at(values[day]), plot.top(), plot.bottom());
        // Zero, negative and NaN values produce no bar because their top is not above the zero
        // line.
        if (top >= base)
            continue;
        // A bar is at least one pixel wide and takes the colour of the day chosen as tallest.
        painter.fillRect(QRectF(slot.x0, top, std::max(1, slot.x1 - slot.x0), base - top),
                         colors ? (*colors)[day] : BAR_COLOR);
    }
}

void paint_day_labels(QPainter& painter, const QRectF& plot, const Doc& days, std::size_t count)
{
    // Labels sit at day centres on an even day width, not at slot edges; with 31 days the step is
    // 3, so days 0, 3, ..., 30 are labelled.
    const double day_width = plot.width() / static_cast<double>(count);
    for (const std::size_t day : date_label_days(count))
        paint_x_label(painter, plot, plot.left() + (static_cast<double>(day) + 0.5) * day_width, day_label(days[day]));
}

// Yields the same labels paint_day_labels paints, so the measured margin matches what is drawn.
std::vector<QString> day_label_texts(const Doc& days, std::size_t count)
{
    std::vector<QString> texts;
    for (const std::size_t day : date_label_days(count))
        texts.push_back(day_label(days[day]));
    return texts;
}

double largest(const std::vector<double>& values)
{
    // Starting at 0 and skipping NaN and infinities, the result is never negative and an empty
    // list gives 0.
    double top = 0;
    for (const double value : values)
        if (std::isfinite(value))
            top = std::max(top, value);
    return top;
}

// A scale from 0 to the largest value (at least 1) with about six ticks, the plot's bottom at 0.
charts::LinearScale value_scale(double top, const QRectF& plot)
{
    // A top of 0 becomes 1 so the scale still has a range; pixel values map bottom to top so
    // larger values sit higher.
    return charts::LinearScale::nice(0, top > 0 ? top : 1, 6, plot.bottom(), plot.top());
}

} // namespace

std::vector<std::size_t> date_label_days(std::size_t days)
{
    // Example: 20 days step 2 and label 0, 2, ..., 18; 7 days label each day; 100 days step 12 and
    // label 0, 12, ..., 96.
    const std::size_t step = std::max<std::size_t>(1, days / 8);
    std::vector<std::size_t> labelled;
    for (std::size_t day = 0; day < days; day += step)
        labelled.push_back(day);
    return labelled;
}

std::vector<QColor> manpower_day_colors(const Doc& manpower)
{
    const Doc& days = member(manpower, "days");
    const std::size_t count = days.is_array() ? days.size() : 0;
    std::vector<QColor> colors(count, BAR_COLOR);
    const QDate first = charts::first_day_of(days);
    const Doc& issues = member(manpower, "issues");
    // Without a readable first day there is nothing to count dates from, and every bar stays grey.
    if (!first.isValid() || !issues.is_array())
        return colors;
    for (const Doc& issue : issues) {
        const Doc& type = member(issue, "type");
        const std::string kind = type.is_string() ? type.get<std::string>() : std::string();
        QColor color;
        if (kind == "spike" || kind == "overload")
            color = RED;
        else if (kind == "drop")
            color = AMBER;
        else
            continue;
        const auto day_of = [&](const char* key) {
            const Doc& value = member(issue, key);
            const QDate date = value.is_string()
                                   ? QDate::fromString(QString::fromStdString(value.get<std::string>()).left(10),
                                                       QStringLiteral("yyyy-MM-dd"))
                                   : QDate();
            return date.isValid() ? std::optional<qint64>(first.daysTo(date)) : std::nullopt;
        };
        // An issue missing a readable start or end colours nothing.
        const std::optional<qint64> from = day_of("start"), to = day_of("end");
        if (!from || !to)
            continue;
        const qint64 start = std::max<qint64>(0, *from);
        // Clamping to the curve's days means an issue wholly before or after the curve leaves an
        // empty range, and a later issue overwrites an earlier one on shared days.
        const qint64 end = std::min<qint64>(static_cast<qint64>(count) - 1, *to);
        for (qint64 day = start; day <= end; ++day)
            colors[static_cast<std::size_t>(day)] = color;
    }
    return colors;
}

std::optional<std::string> manpower_png(const Doc& manpower)
{
    const Doc& days = member(manpower, "days");
    if (!can_paint() || !days.is_array() || days.empty())
        return std::nullopt;
    const std::size_t count = days.size();
    const std::vector<double> crew = charts::daily_values(member(manpower, "manpower"), count);
    const std::vector<QColor> colors = manpower_day_colors(manpower);

    Picture picture(CURVE_HEIGHT);
    AxisTexts texts{"Daily Manpower", "Day", "Workers", {}, {}, {}, day_label_texts(days, count)};
    // Only the tick texts of this scale are used: their width decides the left margin, and the
    // plot area is not known until it is measured.
    texts.left_ticks = tick_texts(value_scale(largest(crew), QRectF(0, 0, 1, 1)));
    const QRectF plot = plot_area(picture.image, texts);
    const charts::LinearScale scale = value_scale(largest(crew), plot);

    QPainter painter(&picture.image);
    // Bars are painted before the frame, so the dotted grid lies over them.
    paint_bars(painter, plot, scale, crew, day_slots(plot, count), &colors);
    paint_frame(painter, plot, texts, scale, TEXT_COLOR, nullptr, {});
    paint_day_labels(painter, plot, days, count);
    painter.end();
    return picture.save();
}

std::optional<std::string> cost_png(const Doc& cost)
{
    const Doc& days = member(cost, "days");
    if (!can_paint() || !days.is_array() || days.empty())
        return std::nullopt;
    const std::size_t count = days.size();
    const std::vector<double> daily = charts::daily_values(member(cost, "daily_cost"), count);
    // Both series are read at `count` entries, one per day, so slots index them the same way.
    const std::vector<double> cumulative = charts::daily_values(member(cost, "cumulative"), count);

    Picture picture(CURVE_HEIGHT);
    AxisTexts texts{"Daily Cost & Cumulative S-Curve", "Day", "Daily $", "Cumulative $", {}, {},
                    day_label_texts(days, count)};
    texts.left_ticks = tick_texts(value_scale(largest(daily), QRectF(0, 0, 1, 1)));
    texts.right_ticks = tick_texts(value_scale(largest(cumulative), QRectF(0, 0, 1, 1)));
    const QRectF plot = plot_area(picture.image, texts);
    const charts::LinearScale left = value_scale(largest(daily), plot);
    const charts::LinearScale right = value_scale(largest(cumulative), plot);
    const std::vector<Slot> bars = day_slots(plot, count);

    QPainter painter(&picture.image);
    paint_bars(painter, plot, left, daily, bars, nullptr);
    QPolygonF line;
    // Each slot adds one line point at its centre, at the cumulative value of its last day, so the
    // line reaches the total the bar period ends with.
    for (const Slot& slot : bars)
        line << QPointF((slot.x0 + slot.x1) / 2.0, right.at(cumulative[slot.last]));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(GREEN, points_to_pixels(2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    // The axis texts take the series colours: the bar colour for the daily scale, green for the
    // cumulative one.
    paint_frame(painter, plot, texts, left, BAR_COLOR, &right, GREEN);
    paint_day_labels(painter, plot, days, count);
    painter.end();
    return picture.save();
}

std::optional<std::string> trend_png(const Doc& trend)
{
    const charts::TrendChartData data = charts::TrendChartData::from_revisions(member(trend, "revisions"));
    // Two revisions are required because x_of divides by count - 1.
    if (!can_paint() || data.count() < 2)
        return std::nullopt;
    const std::size_t count = data.count();
    const std::vector<double>& crew = data.values[2];

    Picture picture(TREND_HEIGHT);
    AxisTexts texts{"Schedule Score Trend", "Revision", "Score %", "Peak crew", {}, {}, {}};
    for (std::size_t i = 0; i < count; ++i)
        texts.x_labels.push_back(data.dates[i].isEmpty() ? "#" + QString::number(i + 1) : data.dates[i]);
    // The fixed score scale's widest tick text stands in for all its ticks when the left margin is
    // measured.
    texts.left_ticks = {"100"};
    texts.right_ticks = tick_texts(value_scale(largest(crew), QRectF(0, 0, 1, 1)));
    const QRectF plot = plot_area(picture.image, texts);
    // The score axis is fixed at 0 to 100 in steps of 20 instead of fitting the data.
    charts::LinearScale left;
    left.lo = 0;
    left.hi = 100;
    left.step = 20;
    left.pixel_lo = plot.bottom();
    left.pixel_hi = plot.top();
    const charts::LinearScale right = value_scale(largest(crew), plot);
    // Revisions keep a twentieth of the width free at both ends, so the end markers stay whole.
    const double pad = plot.width() * 0.05;
    const auto x_of = [&](std::size_t i) {
        // Example: a plot 1000 px wide with 5 revisions pads 50 px and places them at left + 50,
        // 275, 500, 725 and 950.
        return plot.left() + pad + static_cast<double>(i) * (plot.width() - 2 * pad) / static_cast<double>(count - 1);
    };

    QPainter painter(&picture.image);
    paint_frame(painter, plot, texts, left, TEXT_COLOR, &right, AMBER);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Markers are 3 pt (5 px) from centre to edge, a 10 px box.
    const double marker = points_to_pixels(3);
    struct Line {
        const std::vector<double>& values;
        const charts::LinearScale& scale;
        QColor color;
        double width;
        Qt::PenStyle style;
        bool square;
    };
    // Scores use the left scale as round markers on solid lines; the crew uses the right scale,
    // with squares on a thinner dashed line.
    const Line lines[] = {{data.values[0], left, GREEN, 2, Qt::SolidLine, false},
                          {data.values[1], left, BLUE, 2, Qt::SolidLine, false},
                          {crew, right, AMBER, 1.5, Qt::DashLine, true}};
    const auto paint_marker = [&](const QPointF& at, const Line& line) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(line.color);
        const QRectF box(at.x() - marker, at.y() - marker, 2 * marker, 2 * marker);
        if (line.square)
            painter.drawRect(box);
        else
            painter.drawEllipse(box);
    };
    for (const Line& line : lines) {
        QPolygonF points;
        for (std::size_t i = 0; i < count; ++i)
            points << QPointF(x_of(i), line.scale.at(line.values[i]));
        // The frame is already painted, so these lines and markers cover the grid; markers follow
        // the line so they sit on top of it.
        painter.setPen(QPen(line.color, points_to_pixels(line.width), line.style, Qt::FlatCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(points);
        for (const QPointF& point : points)
            paint_marker(point, line);
    }

    // Two legends inside the plot: the scores at the upper left, the crew at the upper right.
    const auto legend = [&](std::vector<std::pair<QString, const Line*>> entries, bool at_right) {
        painter.setFont(font(9));
        const QFontMetricsF metrics(painter.font(), painter.device());
        double text_width = 0;
        for (const auto& entry : entries)
            text_width = std::max(text_width, metrics.horizontalAdvance(entry.first));
        const double row = metrics.height() + 4;
        // Width is 12 px padding, a 36 px line sample, 8 px, the widest title and 12 px; each row
        // is the text height plus 4.
        const QSizeF size(12 + 36 + 8 + text_width + 12, 8 + row * static_cast<double>(entries.size()) + 4);
        const QPointF corner(at_right ? plot.right() - 10 - size.width() : plot.left() + 10, plot.top() + 10);
        painter.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 1));
        // A mostly opaque white fill lets the legend stay readable over lines that pass beneath
        // it.
        painter.setBrush(QColor(255, 255, 255, 0xcc));
        painter.drawRoundedRect(QRectF(corner, size), 4, 4);
        double y = corner.y() + 8 + row / 2;
        for (const auto& [title, line] : entries) {
            const double x = corner.x() + 12;
            painter.setPen(QPen(line->color, points_to_pixels(line->width), line->style, Qt::FlatCap, Qt::RoundJoin));
            painter.drawLine(QPointF(x, y), QPointF(x + 36, y));
            // The marker is centred on the 36 px sample and the title starts 8 px after it, at x +
            // 44.
            paint_marker(QPointF(x + 18, y), *line);
            paint_text(painter, QPointF(x + 44, y), title, 9, TEXT_COLOR, Qt::AlignLeft | Qt::AlignVCenter);
            y += row;
        }
    };
    legend({{QStringLiteral("DCMA"), &lines[0]}, {QStringLiteral("SQ"), &lines[1]}}, false);
    legend({{QStringLiteral("Peak crew"), &lines[2]}}, true);
    // The revision labels use the same x_of as the points, so each label ends under its revision's
    // markers.
    for (std::size_t i = 0; i < count; ++i)
        paint_x_label(painter, plot, x_of(i), texts.x_labels[i]);
    painter.end();
    return picture.save();
}

} // namespace corvalith::reports
