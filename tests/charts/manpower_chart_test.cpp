/*
 * Exercises the manpower chart end to end. A record Doc of days, crew values, an average and dated
 * issues goes through ManpowerChartData::from_record. The resulting data is painted by
 * paint_manpower_chart, either onto a real image that is read back pixel by pixel, or onto
 * PaintedTexts, which is read back as text. CurveLayout::of, built from the same rectangle,
 * margins and day count as the painting, gives the x positions and plot edges that the pixel
 * checks aim at. Smaller checks cover each issue type's priority and colour, the gap line's ends,
 * the heading's rounding and records with missing keys.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include <QImage>
#include <QPainter>

#include "charts/manpower_chart.h"
#include "painted_texts.h"

using corvalith::Doc;
using namespace corvalith::charts;

namespace {

// Every issue shares the same peak, severity and empty label, so only its type and its inclusive
// start and end dates differ between cases.
Doc issue(const char* type, const char* start, const char* end)
{
    return Doc{{"type", type}, {"start", start}, {"end", end}, {"peak", 0.0}, {"severity", "med"}, {"label", ""}};
}

// A manpower record of one crew value a day from `first`.
Doc record(const QDate& first, const std::vector<double>& crew, const Doc& issues, double avg = 0.0)
{
    // One ISO date per crew value, counted on from the first day, so the days and manpower arrays
    // always have the same length.
    Doc days = Doc::array();
    for (std::size_t i = 0; i < crew.size(); ++i)
        days.push_back(first.addDays(static_cast<qint64>(i)).toString(Qt::ISODate).toStdString());
    return Doc{{"days", days}, {"manpower", crew}, {"avg_crew", avg}, {"issues", issues}};
}

//  day   0   1        2        3            4    5    6                   7     8
//  crew  5   5        5        5            0    0    5                   5     5
//        -   drop     overload spike+drop   gap  gap  resource_overload   drop  -
//            overload
const Doc MARKED =
    record(QDate(2025, 3, 3), {5, 5, 5, 5, 0, 0, 5, 5, 5},
           {issue("drop", "2025-03-04", "2025-03-04"), issue("overload", "2025-03-04", "2025-03-05"),
            issue("spike", "2025-03-06", "2025-03-06"), issue("drop", "2025-03-06", "2025-03-06"),
            issue("gap", "2025-03-07", "2025-03-08"), issue("resource_overload", "2025-03-09", "2025-03-09"),
            issue("drop", "2025-03-10", "2025-03-10"), issue("spike", "2024-01-01", "2024-01-05")});

// The image starts transparent, so a pixel that reads as the card colour was filled by the chart
// itself.
QImage paint(const ManpowerChartData& data, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint_manpower_chart(painter, QRectF(QPointF(0, 0), size), data, DARK_PALETTE);
    return image;
}

// The name of the reference colour nearest to a pixel.
QString nearest(const QColor& pixel, const std::vector<std::pair<QString, QString>>& references)
{
    QString best;
    int best_distance = INT_MAX;
    // Distance is the sum of the absolute red, green and blue differences, with alpha ignored. On
    // a tie the earlier reference wins, and with no references the result is empty.
    for (const auto& [name, color] : references) {
        const QColor c(color);
        const int d =
            std::abs(c.red() - pixel.red()) + std::abs(c.green() - pixel.green()) + std::abs(c.blue() - pixel.blue());
        if (d < best_distance) {
            best_distance = d;
            best = name;
        }
    }
    return best;
}

} // namespace

TEST(ManpowerChart, IssueOfHighestPriorityColoursTheDay)
{
    const ManpowerChartData data = ManpowerChartData::from_record(MARKED);
    ASSERT_EQ(data.days(), 9);
    const QSize size(640, 300);
    const QImage image = paint(data, size);
    // Built from the same rectangle and margins as the painting, so x_of and plot match where the
    // bars were drawn.
    const CurveLayout layout = CurveLayout::of(QRectF(QPointF(0, 0), size), MANPOWER_MARGINS, data.days());

    struct Case {
        qint64 day;
        IssueKind kind;
        QString color; // the bar's colour; empty: no bar
    };
    // Priority decides the day's issue, not record order. Day 1 has a drop (2) then an overload
    // (4), and day 3 has a spike (3) then a drop (2); the higher priority wins in both.
    const Case cases[] = {
        {0, IssueKind::NONE, NORMAL_BAR_COLOR},
        {1, IssueKind::OVERLOAD, DARK_PALETTE.ACCENT_RED}, // drop then overload: the overload wins
        {2, IssueKind::OVERLOAD, DARK_PALETTE.ACCENT_RED},
        {3, IssueKind::SPIKE, DARK_PALETTE.ACCENT_RED}, // spike then drop: the spike stays
        {4, IssueKind::GAP, ""},                        // no crew: marked, but no height
        {5, IssueKind::GAP, ""},
        {6, IssueKind::OTHER, DARK_PALETTE.ACCENT_RED}, // a resource's overload alone
        {7, IssueKind::DROP, DARK_PALETTE.ACCENT_AMBER},
        {8, IssueKind::NONE, NORMAL_BAR_COLOR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        EXPECT_EQ(data.day_issue[static_cast<std::size_t>(c.day)], c.kind);
        // Samples the middle of the day's bar, 20 pixels above the plot's bottom, where the test
        // expects a crew-5 bar to be painted.
        const QPoint centre(static_cast<int>(layout.x_of(c.day) + layout.bar_width / 2),
                            static_cast<int>(layout.plot.bottom() - 20));
        const QString expected = c.color.isEmpty() ? DARK_PALETTE.BG_CARD : c.color;
        EXPECT_EQ(image.pixelColor(centre).name().toStdString(), QColor(expected).name().toStdString());
    }
    // The one gap issue, spanning days 4 and 5, yields a single gap entry.
    EXPECT_EQ(data.gaps.size(), 1u);
}

TEST(ManpowerChart, PriorityAndColourOfEachType)
{
    struct Case {
        const char* type;
        int priority;
        QString cell;
    };
    // issue_color gives a colour only to the first three types. Any other type, known or not, gets
    // an empty optional, read here as an empty string.
    const Case cases[] = {
        {"overload", 4, DARK_PALETTE.ACCENT_RED},
        {"spike", 3, DARK_PALETTE.ACCENT_RED},
        {"drop", 2, DARK_PALETTE.ACCENT_AMBER},
        {"gap", 1, ""},
        {"resource_overload", 0, ""},
        {"anything", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(issue_priority(c.type), c.priority);
        EXPECT_EQ(issue_color(c.type, DARK_PALETTE).value_or("").toStdString(), c.cell.toStdString());
    }
}

// The dotted amber line runs under the empty stretch, from its first day's left edge to the next day's.
TEST(ManpowerChart, GapLineSpansItsDays)
{
    const ManpowerChartData data = ManpowerChartData::from_record(MARKED);
    const QSize size(640, 300);
    const CurveLayout layout = CurveLayout::of(QRectF(QPointF(0, 0), size), MANPOWER_MARGINS, data.days());
    ASSERT_EQ(data.gaps.size(), 1u);
    // The line ends at x_of(6), the left edge of the first day after the two-day gap, and sits 2
    // pixels above the plot's bottom.
    const QLineF line = gap_line(layout, data.gaps.front());
    EXPECT_EQ(line, QLineF(layout.x_of(4), layout.plot.bottom() - 2, layout.x_of(6), layout.plot.bottom() - 2));

    const QImage image = paint(data, size);
    const std::vector<std::pair<QString, QString>> references = {{"amber", DARK_PALETTE.ACCENT_AMBER},
                                                                 {"red", DARK_PALETTE.ACCENT_RED},
                                                                 {"card", DARK_PALETTE.BG_CARD},
                                                                 {"normal", NORMAL_BAR_COLOR},
                                                                 {"border", DARK_PALETTE.BORDER}};
    // Counts pixels in [from, to) on the line's row and the row above, each classed by its nearest
    // reference colour so that smoothed edges still count as amber.
    const auto amber_pixels = [&](double from, double to) {
        int count = 0;
        for (int x = static_cast<int>(from); x < static_cast<int>(to); ++x)
            for (const int y : {static_cast<int>(line.y1()) - 1, static_cast<int>(line.y1())})
                count += nearest(image.pixelColor(x, y), references) == "amber" ? 1 : 0;
        return count;
    };
    const int under_gap = amber_pixels(line.x1() + 1, line.x2() - 1);
    EXPECT_GT(under_gap, 10);
    // A solid line would make nearly every pixel of both rows amber; a dotted one must stay under
    // 70% of that.
    EXPECT_LT(under_gap, (line.x2() - line.x1()) * 2 * 0.7);        // dotted, not solid
    EXPECT_EQ(amber_pixels(layout.x_of(8), layout.x_of(9)), 0);     // a plain day
    // Stops one pixel short of the gap's first edge, where the line begins.
    EXPECT_EQ(amber_pixels(layout.x_of(3), layout.x_of(4) - 1), 0); // the red day before the gap
}

TEST(ManpowerChart, HeadingRoundsHalfToEven)
{
    struct Case {
        std::vector<double> crew;
        double avg;
        QString heading;
    };
    const Case cases[] = {
        {{2.5, 3.5, 0.0}, 2.25, "Peak 4  •  Avg 2.2"}, // 3.5 -> 4 and 2.25 -> 2.2 (exact halves to even)
        {{2.5}, 2.5, "Peak 2  •  Avg 2.5"},
        {{0.0, 0.0}, 0.0, "Peak 1  •  Avg 0.0"}, // no crew: the scale keeps a top of 1
        {{}, 0.0, "Peak 1  •  Avg 0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading.toStdString());
        const auto data = ManpowerChartData::from_record(record(QDate(2025, 1, 6), c.crew, Doc::array(), c.avg));
        EXPECT_EQ(manpower_heading(data), c.heading);
    }
}

TEST(ManpowerChart, MissingKeysReadAsEmpty)
{
    // A record with no keys, or with crew values but no days, has no days at all.
    EXPECT_EQ(ManpowerChartData::from_record(Doc()).days(), 0);
    EXPECT_EQ(ManpowerChartData::from_record(Doc{{"manpower", {1, 2}}}).days(), 0); // the days make the curve

    // Days without crew values still make a curve: every day reads crew 0, and the scale's top
    // falls back to 1.
    const auto data = ManpowerChartData::from_record(Doc{{"days", {"2025-01-06", "2025-01-07", "2025-01-08"}}});
    EXPECT_EQ(data.crew, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(data.first_day, QDate(2025, 1, 6));
    EXPECT_DOUBLE_EQ(data.scale_top(), 1.0);
}

// What the chart writes: the grid's values (9 x k / 4, half to even), the first day's month and each new month, the
// heading; without days only the two lines of the empty state.
TEST(ManpowerChart, WritesGridMonthsAndHeading)
{
    // Forty days from 20 January end on 28 February, so the chart writes two month labels. The
    // single 9 sets the peak and the grid's top, giving 0, 2.25, 4.5, 6.75 and 9.
    std::vector<double> crew(40, 3.0);
    crew[10] = 9.0;
    const auto data = ManpowerChartData::from_record(record(QDate(2025, 1, 20), crew, Doc::array(), 3.15));
    PaintedTexts device(QSize(640, 300));
    {
        // Scoped so that the painter ends before the texts are read.
        QPainter painter(&device);
        paint_manpower_chart(painter, QRectF(0, 0, 640, 300), data, DARK_PALETTE);
    }
    EXPECT_EQ(device.texts(), QStringList({"0", "2", "4", "7", "9", "Jan 2025", "Feb 2025", "Peak 9  •  Avg 3.1"}));

    PaintedTexts empty(QSize(640, 300));
    {
        QPainter painter(&empty);
        paint_manpower_chart(painter, QRectF(0, 0, 640, 300), ManpowerChartData::from_record(Doc::object()),
                             DARK_PALETTE);
    }
    EXPECT_EQ(empty.texts(), QStringList({"No labor assignments found in this schedule.",
                                          "Manpower curves require resource-loaded activities."}));
}
