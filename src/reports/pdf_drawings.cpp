/*
 * Turns schedule data into the vector drawings of the PDF report: manpower bars, cost bars with a
 * cumulative line, a float-coloured Gantt chart and a revision trend. Each public builder checks
 * its input, then reads it into a plain picture value (ManpowerPicture, CostPicture, GanttBar rows
 * or TrendChartData). It returns a Drawing whose callback owns that value and later paints it onto
 * any Canvas. Missing data gives a short message drawing, or a blank 10 x 10 drawing for the
 * trend. Unreadable dates throw std::invalid_argument while the drawing is built, before anything
 * is painted. All charts share the fixed width, the Plot margins, five gridlines and the light
 * background.
 */
#include "reports/pdf_drawings.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "charts/curve_chart.h"
#include "charts/palette.h"
#include "charts/trend_chart.h"
#include "common/dates.h"
#include "common/numbers.h"

namespace corvalith::reports::pdf {

namespace {

// Plot::inside subtracts the side margins from this width, so every plot width is fixed. For
// example, the manpower plot is 540 - 40 - 8 = 492 points wide.
constexpr double DRAWING_WIDTH = 540; // 7.5 in, the text width of a Letter page

// Printed drawings sit on paper, so they keep a light look of their own; the accents come from the palettes.
const QColor BACKGROUND{0xf8, 0xf9, 0xfa};
const QColor GRID{0xde, 0xe2, 0xe6};
const QColor AXIS_TEXT{0x6c, 0x75, 0x7d};
const QColor LABEL_TEXT{0x33, 0x33, 0x33};
const QColor AXIS_LINE{0x99, 0x99, 0x99};
// These are on/off lengths in points for Canvas::line. DOTTED is used for gridlines and DASHED for
// the manpower gap marks.
const std::vector<double> DOTTED{1, 2};
const std::vector<double> DASHED{2, 2};
// Size of the tick labels. The Gantt month and row labels use 6 points and the trend legend uses
// 8.
constexpr double AXIS_FONT = 7;
constexpr double MESSAGE_FONT = 10;

// The plot area of a drawing: its size less the four margins.
struct Plot {
    // Measured in points from the drawing's bottom-left corner with y growing upward. (left,
    // bottom) is the lower-left corner of the plot area.
    double left = 0, bottom = 0, width = 0, height = 0;

    // The argument order (height, left, right, top, bottom) differs from the field order, so it is
    // easy to swap values by mistake. For example, inside(187.2, 40, 8, 20, 28) gives left 40,
    // bottom 28, width 492 and height 139.2.
    static Plot inside(double drawing_height, double left, double right, double top, double bottom)
    {
        return {left, bottom, DRAWING_WIDTH - left - right, drawing_height - top - bottom};
    }
    double right() const { return left + width; }
    double top() const { return bottom + height; }
    // The k-th of the five value gridlines, k = 0 (the bottom) to 4 (the top).
    double grid_y(int k) const { return bottom + height * k / 4.0; }
};

// Stands in for a chart when there is nothing to plot. It is a single line of grey text at x = 0
// with no background.
Drawing message_drawing(double height, double baseline, const QString& message)
{
    // The [=] capture copies the message into the callback, so the drawing stays valid after the
    // caller's QString is gone.
    return {DRAWING_WIDTH, height, [=](Canvas& canvas) { canvas.text(0, baseline, message, MESSAGE_FONT, AXIS_TEXT); }};
}

void fill_background(Canvas& canvas, double height)
{
    // Covers the margins as well as the plot. It is painted first so that every later shape lies
    // on top of it.
    canvas.rect(0, 0, DRAWING_WIDTH, height, BACKGROUND);
}

QString text_of(const std::string& text)
{
    // fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(text);
}

// The first `count` characters as a reader counts them (code points, not UTF-16 units).
QString first_chars(const QString& text, qsizetype count)
{
    // Cutting at UTF-16 units could split a surrogate pair, so the text is converted to code
    // points first. For example, count 3 on "ab😀c" keeps "ab😀".
    const QList<uint> points = text.toUcs4();
    if (points.size() <= count)
        return text;
    // The uint code points are reinterpreted as the char32_t that fromUcs4 takes, and only the
    // first `count` are kept.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), count);
}

// A whole number as the axes print it: half to even, no separators.
QString whole(double value)
{
    // Example: a peak of 13 gives gridline values 0, 3.25, 6.5, 9.75 and 13, which print as "0",
    // "3", "6", "10" and "13".
    return text_of(fixed(value, 0));
}

// Accepts only a string that parse_datetime reads with "%Y-%m-%d". A number, null or badly formed
// text throws, and the message names the record, names the field and shows the value as JSON.
Date day_of(const Doc& value, const char* record, const char* what)
{
    std::optional<DateTime> parsed;
    if (value.is_string())
        parsed = parse_datetime(value.get_ref<const std::string&>(), "%Y-%m-%d");
    if (!parsed)
        throw std::invalid_argument(std::string(record) + " record: " + what +
                                    " is not a date: " + dump_json(value, -1));
    // Only the calendar day is kept; any time of day is dropped.
    return parsed->date();
}

// About ten date labels whatever the span: one under every (days // 10)-th day, starting with the first.
struct DayLabel {
    // Index into the days array, which is also the bar slot that the label sits under.
    std::size_t day = 0;
    QString text;
};

std::vector<DayLabel> day_labels(const Doc& days, const char* record, const char* pattern)
{
    std::vector<DayLabel> labels;
    // Uses integer division. For example, 95 days give a step of 9 and 11 labels (days 0, 9, ...,
    // 90). With fewer than 20 days the step is 1 and every day gets a label.
    const std::size_t step = std::max<std::size_t>(1, days.size() / 10);
    for (std::size_t day = 0; day < days.size(); day += step)
        labels.push_back({day, text_of(format_date(day_of(days[day], record, "a day"), pattern))});
    return labels;
}

void draw_day_labels(Canvas& canvas, const std::vector<DayLabel>& labels, double plot_left, double bar_width)
{
    // Left-anchored at the left edge of the day's slot, with the baseline 4 points up inside the
    // bottom margin.
    for (const DayLabel& label : labels)
        canvas.text(plot_left + static_cast<double>(label.day) * bar_width, 4, label.text, AXIS_FONT, AXIS_TEXT);
}

// A bar leaves a hairline of background to its neighbour while there is room for one.
double bar_body(double bar_width)
{
    // Examples: a 5-point slot gives a 4.7-point bar. A 0.6-point slot still gives 0.5, so very
    // narrow bars overlap their neighbours.
    return std::max(0.5, bar_width - 0.3);
}

double largest(const std::vector<double>& values)
{
    // Returns 0 for an empty list. The callers turn a zero peak into 1 so that the divisions stay
    // defined.
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// ---- Manpower ----

// Which issue colours a day, in rising rank; a day keeps the first issue of the highest rank covering it.
enum DayRank : int { NORMAL = 0, DROP = 2, SPIKE = 3, OVERLOAD = 4 };

// Any value other than the three strings, including a non-string value, counts as NORMAL.
DayRank rank_of(const Doc& type)
{
    if (type == "drop")
        return DROP;
    if (type == "spike")
        return SPIKE;
    if (type == "overload")
        return OVERLOAD;
    return NORMAL; // gaps are marked under the bars, a resource's overload in the issue table only
}

// DROP is drawn in amber. SPIKE and OVERLOAD both take the same red, so on paper only the rank
// that won a day differs between them, not the colour.
QColor rank_color(DayRank rank)
{
    if (rank == NORMAL)
        return QColor(charts::NORMAL_BAR_COLOR);
    // The bright accents of the window's dark theme stand out against grey bars on paper.
    return QColor(rank == DROP ? charts::DARK_PALETTE.ACCENT_AMBER : charts::DARK_PALETTE.ACCENT_RED);
}

struct ManpowerPicture {
    // Daily crew counts, one bar per entry.
    std::vector<double> crew;
    // One rank per day, all NORMAL until an issue raises them.
    std::vector<DayRank> ranks;
    // Not clamped to the span, so an offset can be negative or lie past the last day.
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps; // first and last slot, from the first day
    // Filled in by manpower_drawing after read_manpower returns.
    std::vector<DayLabel> labels;
};

// Needs a non-empty days array because of days.front(); manpower_drawing checks this before
// calling.
ManpowerPicture read_manpower(const Doc& manpower, const Doc& days)
{
    ManpowerPicture picture;
    picture.crew = charts::daily_values(member(manpower, "manpower"), days.size());
    picture.ranks.assign(days.size(), NORMAL);
    const Date first_day = day_of(days.front(), "Manpower", "the first day");
    // Signed, so that issue offsets before the first day compare correctly against it.
    const auto last_slot = static_cast<std::int64_t>(days.size()) - 1;

    const Doc& issues = member(manpower, "issues");
    // With no array of issues, every bar stays in the normal colour and no gaps are marked.
    if (!issues.is_array())
        return picture;
    for (const Doc& issue : issues) {
        const Doc& type = member(issue, "type");
        const DayRank rank = rank_of(type);
        // Issues of any type other than drop, spike, overload or gap are ignored.
        if (rank == NORMAL && type != "gap")
            continue;
        // Offsets count from days[0]. An issue starting three days after it gets first = 3.
        const std::int64_t first = day_of(member(issue, "start"), "Manpower", "an issue's start").days - first_day.days;
        const std::int64_t last = day_of(member(issue, "end"), "Manpower", "an issue's end").days - first_day.days;
        if (rank == NORMAL) {
            picture.gaps.emplace_back(first, last);
            continue;
        }
        // Clamping means an issue that runs past either end colours only the visible days. An
        // issue entirely outside the span colours nothing.
        for (std::int64_t slot = std::max<std::int64_t>(first, 0); slot <= std::min(last, last_slot); ++slot) {
            DayRank& held = picture.ranks[static_cast<std::size_t>(slot)];
            // The higher rank wins. For example, a drop over days 2 to 6 and a spike over days 5
            // to 8 leave days 2 to 4 amber and days 5 to 8 red.
            held = std::max(held, rank);
        }
    }
    return picture;
}

void draw_manpower(Canvas& canvas, const ManpowerPicture& picture, double height)
{
    // The left margin makes room for the right-anchored crew numbers. The bottom margin holds the
    // date labels.
    const Plot plot = Plot::inside(height, 40, 8, 20, 28);
    const double found = largest(picture.crew);
    // With no crew at all, the axis runs from 0 to 1 and its labels read "0", "0", "0", "1", "1".
    const double peak = found == 0.0 ? 1.0 : found;
    // For example, 60 days on the 492-point plot give 8.2 points per day.
    const double bar_width = plot.width / static_cast<double>(picture.crew.size());

    fill_background(canvas, height);
    for (int k = 0; k <= 4; ++k) {
        const double y = plot.grid_y(k);
        canvas.line(plot.left, y, plot.right(), y, 0.5, GRID, DOTTED);
        // The label sits 4 points left of the plot and its baseline is 3 points below the
        // gridline, which roughly centres the 7-point text on the line.
        canvas.text(plot.left - 4, y - 3, whole(peak * k / 4.0), AXIS_FONT, AXIS_TEXT, Anchor::RIGHT);
    }
    for (std::size_t day = 0; day < picture.crew.size(); ++day) {
        const double crew = picture.crew[day];
        const DayRank rank = picture.ranks[day];
        // A day is skipped only when it has no crew and no issue.
        if (crew <= 0 && rank == NORMAL)
            continue;
        // The tallest day reaches exactly the top gridline.
        canvas.rect(plot.left + static_cast<double>(day) * bar_width, plot.bottom, bar_body(bar_width),
                    crew / peak * plot.height, rank_color(rank));
    }
    const QColor gap_color(charts::DARK_PALETTE.ACCENT_AMBER);
    // Each line runs from the left edge of the gap's first slot to the right edge of its last
    // (last + 1), one point above the axis. With 8.2-point slots, a gap over days 3 to 5 runs from
    // x = 64.6 to x = 89.2.
    for (const auto& [first, last] : picture.gaps)
        canvas.line(plot.left + static_cast<double>(first) * bar_width, plot.bottom + 1,
                    plot.left + static_cast<double>(last + 1) * bar_width, plot.bottom + 1, 1.5, gap_color, DASHED);
    draw_day_labels(canvas, picture.labels, plot.left, bar_width);
    // Drawn last so that it covers the feet of the bars.
    canvas.line(plot.left, plot.bottom, plot.right(), plot.bottom, 0.7, GRID);
}

// ---- Cost ----

QString daily_axis_text(double value)
{
    // Thousands are rounded to whole numbers: 12,345 prints as "$12k". Values under 1000 print as
    // whole dollars.
    if (value >= 1000)
        return "$" + whole(value / 1000) + "k";
    return "$" + whole(value);
}

QString cumulative_axis_text(double value)
{
    // One decimal place in millions, so 3,400,000 prints as "$3.4M". Smaller values fall back to
    // the daily format.
    if (value >= 1'000'000)
        return "$" + text_of(fixed(value / 1'000'000, 1)) + "M";
    return daily_axis_text(value);
}

struct CostPicture {
    std::vector<double> daily;
    // May be shorter than `daily`, and is empty when the document has no cumulative array.
    std::vector<double> cumulative;
    std::vector<DayLabel> labels;
};

void draw_cost(Canvas& canvas, const CostPicture& picture, double height)
{
    // The wide right margin holds the cumulative scale, which is labelled on the right-hand side.
    const Plot plot = Plot::inside(height, 50, 60, 18, 30);
    const double daily_found = largest(picture.daily);
    const double daily_peak = daily_found == 0.0 ? 1.0 : daily_found;
    // The last running total is taken as the top of the right-hand scale. The bars and the line
    // use two independent scales.
    const double total = picture.cumulative.empty() ? 0.0 : picture.cumulative.back();
    const double cumulative_peak = total == 0.0 ? 1.0 : total;
    const double bar_width = plot.width / static_cast<double>(picture.daily.size());

    fill_background(canvas, height);
    for (int k = 0; k <= 4; ++k) {
        const double y = plot.grid_y(k);
        canvas.line(plot.left, y, plot.right(), y, 0.4, GRID, DOTTED);
        canvas.text(plot.left - 4, y - 3, daily_axis_text(daily_peak * k / 4.0), AXIS_FONT, AXIS_TEXT, Anchor::RIGHT);
        // The right-hand scale labels are left-anchored 4 points outside the plot.
        canvas.text(plot.right() + 4, y - 3, cumulative_axis_text(cumulative_peak * k / 4.0), AXIS_FONT, AXIS_TEXT);
    }
    const QColor bar_color(charts::NORMAL_BAR_COLOR);
    // Only days with a positive cost get a bar.
    for (std::size_t day = 0; day < picture.daily.size(); ++day)
        if (picture.daily[day] > 0)
            canvas.rect(plot.left + static_cast<double>(day) * bar_width, plot.bottom, bar_body(bar_width),
                        picture.daily[day] / daily_peak * plot.height, bar_color);
    // A polyline needs at least two points, so a cumulative series of zero or one value draws no
    // line.
    if (picture.cumulative.size() >= 2) {
        std::vector<QPointF> points;
        points.reserve(picture.cumulative.size());
        for (std::size_t day = 0; day < picture.cumulative.size(); ++day)
            points.emplace_back(plot.left + (static_cast<double>(day) + 0.5) * bar_width,
                                plot.bottom + picture.cumulative[day] / cumulative_peak * plot.height);
        canvas.polyline(points, 1.5, QColor(charts::LIGHT_PALETTE.ACCENT_GREEN));
    }
    draw_day_labels(canvas, picture.labels, plot.left, bar_width);
    canvas.line(plot.left, plot.bottom, plot.right(), plot.bottom, 0.5, AXIS_LINE);
}

// ---- Gantt ----

constexpr double HOURS_PER_FLOAT_DAY = 8; // whatever the calendar: the legend speaks of days of 8 hours
// A float above 0 and up to 10 days, that is up to 80 hours, counts as near-critical.
constexpr double NEAR_CRITICAL_DAYS = 10;

struct GanttBar {
    int bucket = 2; // 0 critical, 1 near-critical, 2 the others (also an unknown float)
    // The activity's early start and early finish.
    Date start, finish;
    QString label;
};

// Examples: 0 or negative hours give 0 (critical). 40 hours is 5 days and gives 1. Exactly 80
// hours is still 1. 120 hours gives 2, and so does a missing float.
int float_bucket(const std::optional<double>& total_float_hours)
{
    if (!total_float_hours)
        return 2;
    const double float_days = *total_float_hours / HOURS_PER_FLOAT_DAY;
    if (float_days <= 0)
        return 0;
    return float_days <= NEAR_CRITICAL_DAYS ? 1 : 2;
}

QString row_label(const engine::Activity& activity)
{
    const QString name = first_chars(QString::fromUtf8(activity.task_name.data(), activity.task_name.size()), 18);
    // The name is cut to 18 code points first, then the whole label to 22, so a long code takes
    // room from the name. For example, a 5-character code plus a space plus an 18-character name
    // loses the name's last two characters.
    return first_chars(QString::fromUtf8(activity.task_code.data(), activity.task_code.size()) + " " + name, 22);
}

// Uses the light palette's accents, unlike the manpower bars.
QColor bucket_color(int bucket)
{
    if (bucket == 0)
        return QColor(charts::LIGHT_PALETTE.ACCENT_RED);
    if (bucket == 1)
        return QColor(charts::LIGHT_PALETTE.ACCENT_AMBER);
    return QColor(charts::NORMAL_BAR_COLOR);
}

// Needs at least one bar because of bars.front(); gantt_drawing returns a message before this can
// be reached with none.
void draw_gantt(Canvas& canvas, const std::vector<GanttBar>& bars, double height)
{
    const Plot plot = Plot::inside(height, 120, 8, 22, 30);
    Date start = bars.front().start, end = bars.front().finish;
    for (const GanttBar& bar : bars) {
        start = std::min(start, bar.start);
        end = std::max(end, bar.finish);
    }
    // Counts days inclusively, so a span that starts and ends on the same day is 1 day. The max
    // guards against a finish earlier than the start.
    const double span_days = static_cast<double>(std::max<std::int64_t>(1, end.days - start.days + 1));
    const double points_per_day = plot.width / span_days;
    // Each row is an even share of the plot height less 2 points of spacing, but never under 4
    // points. For example, 20 bars on the 207.2-point plot get 8.36 points each.
    const double row_height = std::max(4.0, plot.height / static_cast<double>(bars.size()) - 2);
    const auto x_of = [&](Date day) { return plot.left + static_cast<double>(day.days - start.days) * points_per_day; };

    fill_background(canvas, height);
    const Civil first = start.civil();
    // Starts at the 1st of the first month, which can lie left of the plot; the check below skips
    // it. The loop also stops if from_ymd returns no date.
    for (auto month = Date::from_ymd(first.year, first.month, 1); month && *month <= end;) {
        const double x = x_of(*month);
        if (x >= plot.left) {
            canvas.line(x, plot.bottom, x, plot.top(), 0.4, GRID, DOTTED);
            canvas.text(x + 2, 6, text_of(format_date(*month, "%b %y")), 6, AXIS_TEXT);
        }
        const Civil at = month->civil();
        // December rolls over to January of the next year.
        month = at.month == 12 ? Date::from_ymd(at.year + 1, 1, 1) : Date::from_ymd(at.year, at.month + 1, 1);
    }
    for (std::size_t row = 0; row < bars.size(); ++row) {
        const GanttBar& bar = bars[row];
        // Rows go down from the top. Row 0's lower edge is row_height + 2 below the plot top.
        const double y = plot.top() - static_cast<double>(row + 1) * (row_height + 2);
        const double length_days = static_cast<double>(bar.finish.days - bar.start.days + 1);
        // The bar is at least one point wide, so a one-day activity stays visible on a long span.
        canvas.rect(x_of(bar.start), y, std::max(1.0, length_days * points_per_day), row_height,
                    bucket_color(bar.bucket));
        // The label sits in the left margin at x = 4, with its baseline just under the top of the
        // bar.
        canvas.text(4, y + row_height - 1, bar.label, 6, LABEL_TEXT);
    }
    canvas.line(plot.left, plot.bottom, plot.right(), plot.bottom, 0.5, AXIS_LINE);
}

// ---- Trend ----

void draw_trend(Canvas& canvas, const charts::TrendChartData& data, double height)
{
    const Plot plot = Plot::inside(height, 50, 50, 28, 36);
    // Spreads the revisions evenly, with the first at the plot's left edge and the last at its
    // right edge. trend_drawing only draws when there are two or more revisions.
    const double step = plot.width / static_cast<double>(std::max<std::size_t>(1, data.count() - 1));
    const auto x_of = [&](std::size_t revision) { return plot.left + static_cast<double>(revision) * step; };
    static const char* const PERCENTS[] = {"0%", "25%", "50%", "75%", "100%"};

    fill_background(canvas, height);
    for (int k = 0; k <= 4; ++k) {
        const double y = plot.grid_y(k);
        canvas.line(plot.left, y, plot.right(), y, 0.4, GRID, DOTTED);
        canvas.text(plot.left - 4, y - 3, PERCENTS[k], AXIS_FONT, AXIS_TEXT, Anchor::RIGHT);
        canvas.text(plot.right() + 4, y - 3, whole(data.crew_top() * k / 4.0), AXIS_FONT, AXIS_TEXT);
    }
    for (std::size_t series = 0; series < charts::TREND_SERIES.size(); ++series) {
        const QColor color(charts::LIGHT_PALETTE.*charts::TREND_SERIES[series].color);
        // Each series has its own scale. A scale of zero or below pins the whole series to the
        // bottom line.
        const double scale = data.scale_top(series);
        const auto y_of = [&](double value) {
            return scale <= 0 ? plot.bottom : plot.bottom + value / scale * plot.height;
        };
        const std::vector<double>& values = data.values[series];
        for (std::size_t revision = 1; revision < values.size(); ++revision)
            canvas.line(x_of(revision - 1), y_of(values[revision - 1]), x_of(revision), y_of(values[revision]), 2,
                        color);
        // The dots are drawn after all the segments so that they cover the joins.
        for (std::size_t revision = 0; revision < values.size(); ++revision)
            canvas.circle(x_of(revision), y_of(values[revision]), 3, color);
    }
    // The legend sits just under the top gridline, over the plot's upper band.
    const double legend_y = 28 + plot.height + 4;
    // Swatches are spaced 90 points apart from x = 54, so the third one starts at 234. With the
    // 187.2-point height, the plot is 123.2 points high and legend_y is 155.2, four points below
    // the top gridline at 159.2.
    for (std::size_t series = 0; series < charts::TREND_SERIES.size(); ++series) {
        const double x = 54 + 90 * static_cast<double>(series);
        canvas.rect(x, legend_y, 10, 7, QColor(charts::LIGHT_PALETTE.*charts::TREND_SERIES[series].color));
        canvas.text(x + 14, legend_y, charts::TREND_SERIES[series].title, 8, LABEL_TEXT);
    }
    for (std::size_t revision = 0; revision < data.count(); ++revision) {
        const QString& date = data.dates[revision];
        // An empty date becomes the 1-based revision number, such as "#3". Other dates are cut to
        // 10 code points and shifted 22 points left to sit roughly under the point.
        const QString label = date.isEmpty() ? "#" + QString::number(revision + 1) : first_chars(date, 10);
        canvas.text(x_of(revision) - 22, 24, label, AXIS_FONT, AXIS_TEXT);
    }
}

} // namespace

Drawing manpower_drawing(const Doc& manpower)
{
    const Doc& days = member(manpower, "days");
    const Doc& crew = member(manpower, "manpower");
    // Both days and the crew series must be non-empty arrays; otherwise a 30-point-high message is
    // returned.
    if (!days.is_array() || days.empty() || !crew.is_array() || crew.empty())
        return message_drawing(30, 12, "No labor assignments found in this schedule.");
    // Being constexpr, it can be read inside the lambda without a capture.
    constexpr double HEIGHT = 187.2;
    // All dates are read here, so a malformed date throws while the drawing is built, not when it
    // is painted.
    ManpowerPicture picture = read_manpower(manpower, days);
    // Uses a four-digit year, while the cost chart uses a two-digit one.
    picture.labels = day_labels(days, "Manpower", "%b %Y");
    return {DRAWING_WIDTH, HEIGHT,
            [picture = std::move(picture)](Canvas& canvas) { draw_manpower(canvas, picture, HEIGHT); }};
}

Drawing cost_drawing(const Doc& cost)
{
    const Doc& days = member(cost, "days");
    const Doc& daily = member(cost, "daily_cost");
    // Only days and the daily cost are required; the cumulative series is optional.
    if (!days.is_array() || days.empty() || !daily.is_array() || daily.empty())
        return message_drawing(24, 8, "No cost data in this schedule.");
    const Doc& cumulative = member(cost, "cumulative");
    CostPicture picture;
    picture.daily = charts::daily_values(daily, days.size());
    // Capped at the number of days. A missing cumulative array gives no line, and the right-hand
    // scale then reads from $0 to $1.
    picture.cumulative =
        charts::daily_values(cumulative, cumulative.is_array() ? std::min(cumulative.size(), days.size()) : 0);
    picture.labels = day_labels(days, "Cost", "%b %y");
    constexpr double HEIGHT = 201.6;
    return {DRAWING_WIDTH, HEIGHT,
            [picture = std::move(picture)](Canvas& canvas) { draw_cost(canvas, picture, HEIGHT); }};
}

Drawing gantt_drawing(const engine::ScheduleReader& reader)
{
    std::vector<GanttBar> bars;
    for (const engine::Activity& activity : reader.activities()) {
        // Activities missing either early date are left off the chart.
        if (!activity.early_start_date || !activity.early_end_date)
            continue;
        bars.push_back({float_bucket(activity.total_float_hr_cnt), activity.early_start_date->date(),
                        activity.early_end_date->date(), row_label(activity)});
    }
    // stable_sort keeps the reader's order among activities with the same bucket and start.
    std::stable_sort(bars.begin(), bars.end(), [](const GanttBar& a, const GanttBar& b) {
        return std::tie(a.bucket, a.start) < std::tie(b.bucket, b.start);
    });
    // Truncating after sorting keeps critical bars first, then near-critical ones, then the
    // earliest starters of the rest.
    if (bars.size() > MAX_BARS)
        bars.resize(MAX_BARS);
    if (bars.empty())
        return message_drawing(24, 8, "No date-bearing activities to plot.");
    constexpr double HEIGHT = 259.2;
    return {DRAWING_WIDTH, HEIGHT, [bars = std::move(bars)](Canvas& canvas) { draw_gantt(canvas, bars, HEIGHT); }};
}

Drawing trend_drawing(const Doc& trend)
{
    charts::TrendChartData data = charts::TrendChartData::from_revisions(member(trend, "revisions"));
    // With fewer than two revisions there is no line to draw, so a blank 10 x 10 drawing is
    // returned instead of a message.
    if (data.count() < 2)
        return {10, 10, [](Canvas&) {}};
    constexpr double HEIGHT = 187.2;
    return {DRAWING_WIDTH, HEIGHT, [data = std::move(data)](Canvas& canvas) { draw_trend(canvas, data, HEIGHT); }};
}

// Examples: 1,500,000 prints as "$1.50M", 12,300 as "$12.3k", and 950 as "$950". Negative amounts
// take the last branch.
std::string money_text(double value)
{
    if (value >= 1'000'000)
        return "$" + fixed(value / 1'000'000, 2) + "M";
    if (value >= 1000)
        return "$" + fixed(value / 1000, 1) + "k";
    return "$" + thousands_fixed(value, 0);
}

} // namespace corvalith::reports::pdf
