#pragma once

#include <QDate>
#include <QLineF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "charts/curve_chart.h"
#include "charts/palette.h"
#include "common/doc.h"

class QPainter;

// The daily crew histogram: one bar a day, coloured after the issue that covers the day, dotted lines under the
// gaps, value grid and month marks.
namespace corvalith::charts {

// The issue that decides a day's colour, in rising priority: when several cover a day the highest wins, and on
// equal priority the first listed stays. Every type not named here (a resource's overload) is OTHER.
enum class IssueKind : std::uint8_t { NONE, OTHER, GAP, DROP, SPIKE, OVERLOAD };

IssueKind issue_kind(const QString& type);
// overload 4, spike 3, drop 2, gap 1, any other type 0.
int issue_priority(const QString& type);
// The colour of an issue type: spike and overload ACCENT_RED, drop ACCENT_AMBER; nothing for other types (their bars
// are red, their table cells amber).
std::optional<QString> issue_color(const QString& type, const Palette& palette);
// The bar colour of a day: NORMAL_BAR_COLOR without an issue, else its issue's colour or ACCENT_RED.
QString bar_color(IssueKind kind, const Palette& palette);

inline constexpr PlotMargins MANPOWER_MARGINS{50, 10, 16, 36};

// max(640, 6 x days + 80), at most MAX_CURVE_WIDTH.
int manpower_min_width(qint64 days);

// What the chart draws, read once from a manpower record.
struct ManpowerChartData {
    QDate first_day;                  // day 0; invalid without days
    std::vector<double> crew;         // one value a day (the record's `manpower`; missing values are 0)
    std::vector<IssueKind> day_issue; // one a day: the highest-priority issue covering it
    struct Span {
        qint64 first = 0, last = 0; // days from the first day, both included
    };
    std::vector<Span> gaps; // the `gap` issues, in record order
    double avg_crew = 0.0;

    // The chart data of a manpower record {days, manpower, avg_crew, issues, ...}; missing keys read as empty or 0.
    // Issue days outside the curve are ignored.
    static ManpowerChartData from_record(const Doc& record);

    qint64 days() const { return static_cast<qint64>(crew.size()); }
    // The scale's top: the largest crew, or 1.0 when there is none above 0.
    double scale_top() const;
};

// "Peak {scale top, no decimals}  •  Avg {avg_crew, 1 decimal}".
QString manpower_heading(const ManpowerChartData& data);

// The dotted line under a gap: from the left edge of its first day to the left edge of the day after its last,
// 2 pixels above the plot's bottom.
QLineF gap_line(const CurveLayout& layout, const ManpowerChartData::Span& gap);

// Paints the chart in `bounds`. Only the part inside `exposed` (all of `bounds` when empty) is worked out and drawn.
void paint_manpower_chart(QPainter& painter, const QRectF& bounds, const ManpowerChartData& data,
                          const Palette& palette, const QRectF& exposed = QRectF());

} // namespace corvalith::charts
