#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "charts/trend_chart.h"
#include "painted_texts.h"

using corvalith::Doc;
using namespace corvalith::charts;

namespace {

Doc revision(const char* date, const Doc& dcma, const Doc& sq, const Doc& crew)
{
    return Doc{{"label", "P"}, {"data_date", date}, {"dcma_score", dcma}, {"sq_score", sq}, {"peak_crew", crew}};
}

// 600 x 400 leaves a plot of 480 x 320 from (60, 30): its bottom at 350, a quarter of its height 80.
const QRectF BOUNDS(0, 0, 600, 400);

//  revision   0     1         2
//  DCMA       100   0         75
//  SQ         50    missing   "n/a"
//  crew       12    6         0
const Doc THREE = Doc::array({revision("2026-01-05", 100.0, 50.0, 12.0), revision("2026-02-02", 0.0, nullptr, 6),
                              revision("2026-03-02", 75.0, "n/a", 0.0)});

QImage paint(const TrendChartData& data)
{
    QImage image(BOUNDS.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint_trend_chart(painter, BOUNDS, data, DARK_PALETTE);
    return image;
}

QStringList painted_texts(const TrendChartData& data, const QRectF& bounds)
{
    PaintedTexts device(bounds.size().toSize());
    {
        QPainter painter(&device);
        paint_trend_chart(painter, bounds, data, DARK_PALETTE);
    }
    return device.texts();
}

} // namespace

// A score of 100 and the largest peak crew both land on the top grid line; a missing or unreadable value counts as 0
// and lands on the base line. Each dot is painted in its series' colour.
TEST(TrendChart, PointsSitOnTheirScales)
{
    const TrendChartData data = TrendChartData::from_revisions(THREE);
    const TrendChartLayout layout = TrendChartLayout::of(BOUNDS, data);
    ASSERT_TRUE(layout.drawable);
    EXPECT_EQ(layout.plot, QRectF(60, 30, 480, 320));
    EXPECT_EQ(layout.x, (std::vector<double>{60, 300, 540}));
    EXPECT_EQ(layout.grid_y, (std::array<double, 5>{350, 270, 190, 110, 30}));

    struct Case {
        std::size_t series, revision;
        double y;
        bool dot_visible; // not covered by a later series' dot
    };
    const Case cases[] = {
        {0, 0, 30, false},  // DCMA 100: the top grid line, under the crew's dot
        {0, 1, 350, false}, // DCMA 0, under the missing SQ's dot
        {0, 2, 110, true},  // DCMA 75: three quarters up
        {1, 0, 190, true},  // SQ 50: half way
        {1, 1, 350, true},  // missing SQ: the bottom
        {1, 2, 350, false}, // unreadable SQ: the bottom, under the crew's 0
        {2, 0, 30, true},   // the largest crew: the top grid line too
        {2, 1, 190, true},  // crew 6 of 12: half way
        {2, 2, 350, true},
    };
    const QImage image = paint(data);
    const QString colors[] = {DARK_PALETTE.ACCENT_GREEN, DARK_PALETTE.ACCENT_BLUE, DARK_PALETTE.ACCENT_AMBER};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "series " << c.series << ", revision " << c.revision);
        const QPointF point = layout.series[c.series].points[c.revision];
        EXPECT_EQ(point, QPointF(layout.x[c.revision], c.y));
        if (c.dot_visible) {
            EXPECT_EQ(image.pixelColor(point.toPoint()).name(), QColor(colors[c.series]).name());
        }
    }
}

// The crew scale's top is the largest peak crew (1.0 when that is 0); the right labels are its quarters rounded half
// to even. A top of 0 or less leaves every crew point on the base line.
TEST(TrendChart, CrewScaleTopAndRightLabels)
{
    struct Case {
        std::vector<double> crew;
        double top;
        std::array<QString, 5> labels; // only for a positive top
    };
    const Case cases[] = {
        {{0.0, 0.0}, 1.0, {"0", "0", "0", "1", "1"}},    // 0.5 -> 0, 0.75 -> 1
        {{3.0, 10.0}, 10.0, {"0", "2", "5", "8", "10"}}, // 2.5 -> 2, 7.5 -> 8
        {{12.5, 4.0}, 12.5, {"0", "3", "6", "9", "12"}}, // 3.125, 6.25, 9.375, 12.5 -> 12
        {{-2.0, -1.0}, -1.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        Doc revisions = Doc::array();
        for (const double crew : c.crew)
            revisions.push_back(revision("2026-01-05", 80.0, 80.0, crew));
        const TrendChartData data = TrendChartData::from_revisions(revisions);
        EXPECT_DOUBLE_EQ(data.crew_top(), c.top);
        EXPECT_DOUBLE_EQ(data.scale_top(0), 100.0);
        const TrendChartLayout layout = TrendChartLayout::of(BOUNDS, data);
        EXPECT_EQ(layout.left_labels, (std::array<QString, 5>{"0%", "25%", "50%", "75%", "100%"}));
        if (c.top > 0) {
            EXPECT_EQ(layout.right_labels, c.labels);
        } else {
            for (const QPointF& point : layout.series[2].points)
                EXPECT_EQ(point.y(), layout.plot.bottom());
        }
    }
    EXPECT_DOUBLE_EQ(TrendChartData::from_revisions(Doc::array()).crew_top(), 1.0);
}

// Under each revision its data date, or "#n" without one, cut to 10 characters, from 28 left of the tick and 18
// below the base line.
TEST(TrendChart, RevisionLabels)
{
    const Doc revisions = Doc::array({revision("2026-03-01 08:00", 1.0, 1.0, 1.0), revision("", 1.0, 1.0, 1.0),
                                      Doc{{"dcma_score", 1.0}}, revision("Révision 1é", 1.0, 1.0, 1.0)});
    const TrendChartLayout layout = TrendChartLayout::of(BOUNDS, TrendChartData::from_revisions(revisions));
    EXPECT_EQ(layout.tick_labels, (std::vector<QString>{"2026-03-01", "#2", "#3", "Révision 1"}));
    EXPECT_EQ(layout.tick_label_at[1], QPointF(layout.x[1] - 28, 368));
}

// With fewer than two revisions only the two-line hint is written; a plot of 20 pixels or less in either direction
// leaves the card empty.
TEST(TrendChart, HintOrEmptyCard)
{
    const QStringList hint = {TREND_HINT_FIRST, TREND_HINT_SECOND};
    const Doc one = Doc::array({THREE[0]});
    const Doc two = Doc::array({THREE[0], THREE[1]});
    struct Case {
        const char* name;
        Doc revisions;
        QRectF bounds;
        bool hint, drawable;
    };
    const Case cases[] = {
        {"no revisions", Doc::array(), BOUNDS, true, false},
        {"not a list", Doc(), BOUNDS, true, false},
        {"one revision", one, BOUNDS, true, false},
        {"plot 20 wide", two, QRectF(0, 0, 140, 400), false, false},
        {"plot 21 wide", two, QRectF(0, 0, 141, 400), false, true},
        {"plot 20 high", two, QRectF(0, 0, 600, 100), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrendChartData data = TrendChartData::from_revisions(c.revisions);
        const TrendChartLayout layout = TrendChartLayout::of(c.bounds, data);
        EXPECT_EQ(layout.hint, c.hint);
        EXPECT_EQ(layout.drawable, c.drawable);
        const QStringList texts = painted_texts(data, c.bounds);
        if (c.hint) {
            EXPECT_EQ(texts, hint);
        } else if (!c.drawable) {
            EXPECT_TRUE(texts.isEmpty());
        } else {
            EXPECT_EQ(texts.size(), 10 + 2 + 3); // grid labels, revision labels, legend
        }
    }
}

// What the chart writes, in painting order: each grid line's labels, the revision labels, then the legend, whose
// swatches stand 110 apart inside the plot's top-left corner.
TEST(TrendChart, WritesGridRevisionsAndLegend)
{
    const TrendChartData data = TrendChartData::from_revisions(THREE);
    EXPECT_EQ(painted_texts(data, BOUNDS),
              QStringList({"0%", "0", "25%", "3", "50%", "6", "75%", "9", "100%", "12", "2026-01-05", "2026-02-02",
                           "2026-03-02", "DCMA score", "SQ score", "Peak crew"}));

    const TrendChartLayout layout = TrendChartLayout::of(BOUNDS.translated(100, 50), data);
    EXPECT_EQ(layout.swatches,
              (std::array<QRectF, 3>{QRectF(168, 88, 12, 8), QRectF(278, 88, 12, 8), QRectF(388, 88, 12, 8)}));
    EXPECT_EQ(layout.legend_text_at[2], QPointF(406, 96));
    EXPECT_EQ(layout.left_label_at[4], QPointF(108, 83));   // 8 from the left edge, 3 below the top line
    EXPECT_EQ(layout.right_label_at[0], QPointF(646, 403)); // 6 right of the plot, 3 below the base line
}
