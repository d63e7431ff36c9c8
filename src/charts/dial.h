#pragma once

#include <QRectF>
#include <QString>

#include "charts/palette.h"

class QPainter;

// The score dial: a 270-degree arc of a 0-100 score with its percentage and a caption, as the dashboard and the GAO
// view show it and the reports draw it.
namespace corvalith::charts {

struct DialGeometry {
    static constexpr double MARGIN = 14.0; // between the bounds and the arc's centre line
    static constexpr double PEN_WIDTH = 10.0;
    static constexpr int START_ANGLE = 225 * 16; // sixteenths of a degree, counter-clockwise from three o'clock
    static constexpr int FULL_SPAN = -270 * 16;  // clockwise

    QRectF arc;         // the square the arc is drawn in
    int score_span = 0; // sixteenths of a degree of the score's arc (negative: clockwise); 0 draws no score arc
    QRectF value_box;   // where the percentage is centred
    QRectF label_box;   // where the caption is centred

    // The layout inside `bounds` for `score` (clamped to 0-100 for the arc only).
    static DialGeometry of(const QRectF& bounds, double score);
};

// "{score rounded half to even}%", as painted.
QString dial_text(double score);

// Draws the dial in `bounds`: the track in BORDER, the score's arc in its score colour, the percentage and `label`.
void paint_dial(QPainter& painter, const QRectF& bounds, double score, const QString& label, const Palette& palette);

} // namespace corvalith::charts
