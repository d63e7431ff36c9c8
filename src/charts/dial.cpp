/*
 * Lays out and paints a score dial. DialGeometry::of turns the bounds and score into the arc's
 * square, the score's share of the sweep and the two text boxes. paint_dial then draws the track,
 * the coloured score arc over it and the centred texts, and hands the painter back in the state it
 * found it.
 */
#include "charts/dial.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "common/numbers.h"

namespace corvalith::charts {

DialGeometry DialGeometry::of(const QRectF& bounds, double score)
{
    DialGeometry g;
    const double m = MARGIN;
    g.arc = bounds.adjusted(m, m, -m, -m);
    // NaN and infinities count as 0. For example, 50 gives -4320 × 50 / 100 = -2160, half the
    // clockwise sweep; the cast truncates, so any score under about 0.023 yields 0.
    const double clamped = std::isfinite(score) ? std::clamp(score, 0.0, 100.0) : 0.0;
    g.score_span = static_cast<int>(FULL_SPAN * clamped / 100.0);
    g.value_box = bounds.adjusted(0, 10, 0, -10);
    g.label_box = QRectF(bounds.left(), bounds.top() + bounds.height() / 2 + 14, bounds.width(), 24);
    return g;
}

QString dial_text(double score)
{
    return QString::fromStdString(fixed(score, 0)) + QStringLiteral("%");
}

void paint_dial(QPainter& painter, const QRectF& bounds, double score, const QString& label, const Palette& palette)
{
    const DialGeometry g = DialGeometry::of(bounds, score);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPen pen(QColor(palette.BORDER), DialGeometry::PEN_WIDTH);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(g.arc, DialGeometry::START_ANGLE, DialGeometry::FULL_SPAN);
    if (g.score_span != 0) { // a zero span would still leave a round cap dot
        pen.setColor(QColor(score_color(score, palette)));
        painter.setPen(pen);
        painter.drawArc(g.arc, DialGeometry::START_ANGLE, g.score_span);
    }

    painter.setPen(QColor(palette.TEXT_PRIMARY));
    painter.setFont(QFont(UI_FONT_FAMILY, 18, QFont::Bold));
    painter.drawText(g.value_box, Qt::AlignCenter, dial_text(score));
    painter.setPen(QColor(palette.TEXT_SECONDARY));
    painter.setFont(QFont(UI_FONT_FAMILY, 8));
    painter.drawText(g.label_box, Qt::AlignCenter, label);
    painter.restore();
}

} // namespace corvalith::charts
