#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "charts/dial.h"

using namespace corvalith::charts;

TEST(Dial, ArcSpanFollowsTheScore)
{
    const QRectF bounds(0, 0, 140, 140);
    struct Case {
        double score;
        int span;
    };
    for (const Case c : {Case{0.0, 0}, Case{50.0, -2160}, Case{100.0, -4320}, Case{250.0, -4320}, Case{-5.0, 0}}) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(DialGeometry::of(bounds, c.score).score_span, c.span);
    }
    EXPECT_EQ(DialGeometry::of(bounds, 50).arc, QRectF(14, 14, 112, 112));
    EXPECT_EQ(dial_text(62.5), "62%"); // half to even
    EXPECT_EQ(dial_text(63.5), "64%");
}

// The same function paints the widget and the report pictures: the score's arc shows in its score colour, and
// the part of the track beyond the score keeps the border colour.
TEST(Dial, PaintsTheScoreArcInItsColour)
{
    QImage image(140, 140, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint_dial(painter, QRectF(0, 0, 140, 140), 50.0, QStringLiteral("DCMA"), DARK_PALETTE);
    }
    // Arc centre (70, 70), radius 56: the start at 225 degrees (lower left) is inside the score's arc, the end at
    // -45 degrees (lower right) is beyond it.
    const QColor start = image.pixelColor(70 - 40, 70 + 40);
    const QColor end = image.pixelColor(70 + 40, 70 + 40);
    EXPECT_EQ(start.name(), QColor(DARK_PALETTE.ACCENT_RED).name()); // 50 is a failing score
    EXPECT_EQ(end.name(), QColor(DARK_PALETTE.BORDER).name());
}
