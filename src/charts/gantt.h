#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "charts/palette.h"
#include "common/dates.h"

class QPainter;

// The Gantt chart: one bar per activity on a calendar-day axis, coloured by total float and status, under a header
// band of month labels and beside a column of activity labels. The layout is computed once per schedule; painting
// draws only the rows that reach into the rectangle asked for, so a schedule of 50,000 activities scrolls as fast as
// one of fifty. Scene units: 1 unit is 1 pixel at zoom 1.
namespace corvalith::charts {

inline constexpr int NEAR_CRITICAL_DAYS = 10; // threshold when the statistics give none; the legend's figure
inline constexpr int ROW_HEIGHT = 22;         // a row; bars are 2 less
inline constexpr int ROW_PADDING = 2;         // between rows
inline constexpr int ROW_STEP = ROW_HEIGHT + ROW_PADDING;
inline constexpr int BAR_HEIGHT = ROW_HEIGHT - 2;
inline constexpr int LABEL_WIDTH = 280; // the label column; day 0 of the time axis starts here
inline constexpr int HEADER_HEIGHT = 40;
inline constexpr int LEFT_MARGIN = 8; // left edge of the labels
inline constexpr int DAY_WIDTH = 4;   // one calendar day
inline constexpr int FIRST_ROW_Y = HEADER_HEIGHT + 4;
inline constexpr int LABEL_MAX_CHARS = 40; // longer labels keep their first 38 characters and "…"

// The text shown instead of a chart when the schedule has no early dates to place bars by.
inline const QString GANTT_MISSING_DATES = QStringLiteral("Cannot render Gantt: missing dates.");

// One activity as the chart needs it.
struct GanttActivity {
    std::string code, name; // UTF-8
    std::optional<DateTime> early_start, early_finish;
    std::optional<double> total_float_days; // absent when unknown
    bool completed = false;
};

// What a bar's colours say, decided in this order.
enum class BarRole { COMPLETED, UNKNOWN_FLOAT, CRITICAL, NEAR_CRITICAL, NORMAL };

struct BarColors {
    QColor fill, outline;
};
BarColors bar_colors(BarRole role, const Palette& palette);

// The fill of completed bars (the legend shows it too; normal bars are NORMAL_BAR_COLOR).
inline const QString COMPLETED_BAR_COLOR = QStringLiteral("#6c757d");

struct GanttRow {
    GanttActivity activity;
    bool has_bar = false; // both early dates known
    QRectF bar;           // scene units; empty without a bar
    BarRole role = BarRole::UNKNOWN_FLOAT;
    double duration_days = 0; // whole days from early start to early finish, at least 0.5
    QString label;            // "{code}  {name}", cut to LABEL_MAX_CHARS
};

struct MonthLine {
    double x = 0;  // the first of the month, clamped to the chart start
    QString label; // "Mar 2024"
};

// Rows [first, end) in drawing order.
struct RowSpan {
    std::size_t first = 0, end = 0;
    std::size_t size() const { return end - first; }
};

struct GanttLayout {
    // No activity has an early start, or none has an early finish: nothing is drawn.
    bool missing_dates = true;
    DateTime chart_start, chart_end; // earliest early start, latest early finish
    double near_critical_days = NEAR_CRITICAL_DAYS;
    std::int64_t total_days = 0; // whole days from chart start to chart end plus 1, at least 1
    QSizeF scene_size;
    std::vector<MonthLine> months;
    std::vector<GanttRow> rows; // by early start (none: as at the chart end), then by code
    std::size_t activity_count = 0, critical = 0, near_critical = 0;

    // The chart of `activities`. `near_critical_days` is the statistics' threshold; absent or 0 stands for
    // NEAR_CRITICAL_DAYS.
    static GanttLayout of(std::vector<GanttActivity> activities, std::optional<double> near_critical_days);

    // "{n} activities  •  {c} critical  •  {m} near-critical", or GANTT_MISSING_DATES.
    QString count_text() const;
    // Top of a row's bar (the label sits 2 above it).
    static double row_y(std::size_t row) { return FIRST_ROW_Y + static_cast<double>(row) * ROW_STEP; }
    // The rows whose label or bar reaches into `rect`.
    RowSpan rows_in(const QRectF& rect) const;
    // The row whose bar holds the scene point, if any.
    std::optional<std::size_t> bar_at(QPointF point) const;
    // "{code}  {name}", Start, Finish, Duration and, when the float is known, Total Float: one line each.
    QString tooltip(std::size_t row) const;
};

// "{code}  {name}", its first 38 characters and "…" when it is longer than 40.
QString gantt_label(const std::string& code, const std::string& name);

// Paints what of the chart lies in `exposed` (scene units, mapped to the device by the painter's transform): the
// header band, the month lines and labels, and the rows that reach into it, nothing outside it. Text keeps its shape
// when the transform stretches the x axis (a horizontal zoom). Returns the rows painted.
RowSpan paint_gantt(QPainter& painter, const GanttLayout& layout, const QRectF& exposed, const Palette& palette);

} // namespace corvalith::charts
