/*
 * Builds the chart cards of the Manpower and Cost tabs, and the scroll area and table those tabs
 * place them in. CurveChart paints the card frame and passes the painter, the whole card rectangle
 * and the exposed rectangle to the subclass's paint_chart. Each load turns a record into chart
 * data, raises the minimum width to fit its days and schedules a repaint. A chart wider than the
 * viewport then makes its scroll area scroll.
 */
#include "ui/widgets/curve_charts.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTableWidget>

#include "ui/widgets/theme.h"

namespace corvalith::ui {

CurveChart::CurveChart(QWidget* parent) : QWidget(parent), _palette(colors())
{
    setMinimumSize(charts::MIN_CURVE_WIDTH, charts::MIN_CURVE_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CurveChart::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(_palette.BORDER), 1.0));
    painter.setBrush(QColor(_palette.BG_CARD));
    const QRectF bounds(rect());
    // The half-pixel inset keeps the 1-pixel pen inside the widget; a stroke centred on the rect's
    // edge would lose half its width to clipping.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // The chart gets the whole card as bounds but only the event's rect as exposed, so it can skip
    // work outside the visible strip.
    paint_chart(painter, bounds, QRectF(event->rect()));
}

void ManpowerChart::load(const Doc& record)
{
    _data = charts::ManpowerChartData::from_record(record);
    // This minimum width is what makes chart_scroll_area scroll: a resizable scroll area stretches
    // the chart to the viewport but never below it.
    setMinimumWidth(charts::manpower_min_width(_data.days()));
    update();
}

void ManpowerChart::paint_chart(QPainter& painter, const QRectF& bounds, const QRectF& exposed) const
{
    charts::paint_manpower_chart(painter, bounds, _data, _palette, exposed);
}

void CostChart::load(const Doc& record)
{
    _data = charts::CostChartData::from_record(record);
    setMinimumWidth(charts::cost_min_width(_data.days()));
    update();
}

void CostChart::paint_chart(QPainter& painter, const QRectF& bounds, const QRectF& exposed) const
{
    charts::paint_cost_chart(painter, bounds, _data, _palette, exposed);
}

QScrollArea* chart_scroll_area(QWidget* chart)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QString("QScrollArea { background: %1; }").arg(colors().BG_BASE));
    scroll->setWidget(chart);
    return scroll;
}

QTableWidget* curve_table(const QStringList& headers)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    return table;
}

} // namespace corvalith::ui
