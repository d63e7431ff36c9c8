/*
 * Draws a score gauge through charts::paint_dial and keeps the score's colour for callers to read.
 */
#include "ui/widgets/score_dial.h"

#include <QPainter>

#include "charts/dial.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

ScoreDial::ScoreDial(const QString& label, QWidget* parent)
    : QWidget(parent), _label(label), _color(colors().ACCENT_RED)
{
    // The size is fixed so the painted dial always gets the same square.
    setFixedSize(SIZE, SIZE);
}

void ScoreDial::set_score(double score)
{
    _score = score;
    // Until set_score is first called the colour stays ACCENT_RED and the score 0.
    _color = score_color(score);
    update();
}

QString ScoreDial::score_text() const
{
    return charts::dial_text(_score);
}

void ScoreDial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    charts::paint_dial(painter, QRectF(rect()), _score, _label, colors());
}

} // namespace corvalith::ui
