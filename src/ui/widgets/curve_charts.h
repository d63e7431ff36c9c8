#pragma once

#include <QWidget>

#include "charts/cost_chart.h"
#include "charts/manpower_chart.h"
#include "charts/palette.h"
#include "common/doc.h"

class QScrollArea;
class QTableWidget;

// The chart widgets of the Manpower and Cost tabs and the parts both tabs are built from. The charts paint through
// the same functions as the report pictures, only over the rectangle a paint event exposes, so a chart thousands of
// pixels wide scrolls as lightly as a small one.
namespace corvalith::ui {

// A chart card: a 1-pixel BORDER frame with corner radius 6 around a chart painted on BG_CARD, in the theme's colours
// at the time it was built (a theme switch builds the tabs anew).
class CurveChart : public QWidget
{
    Q_OBJECT
public:
    explicit CurveChart(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Paints the chart over `bounds`, working out only what falls inside `exposed`.
    virtual void paint_chart(QPainter& painter, const QRectF& bounds, const QRectF& exposed) const = 0;

    charts::Palette _palette;
};

// The daily crew histogram with its issues.
class ManpowerChart : public CurveChart
{
    Q_OBJECT
public:
    using CurveChart::CurveChart;

    // Rebuilds the day-to-issue map and the minimum width from a manpower record, and repaints.
    void load(const Doc& record);
    const charts::ManpowerChartData& data() const { return _data; }

protected:
    void paint_chart(QPainter& painter, const QRectF& bounds, const QRectF& exposed) const override;

private:
    charts::ManpowerChartData _data;
};

// The daily cost bars with the cumulative S-curve.
class CostChart : public CurveChart
{
    Q_OBJECT
public:
    using CurveChart::CurveChart;

    // Keeps the cost record's curve, sets the minimum width and repaints.
    void load(const Doc& record);
    const charts::CostChartData& data() const { return _data; }

protected:
    void paint_chart(QPainter& painter, const QRectF& bounds, const QRectF& exposed) const override;

private:
    charts::CostChartData _data;
};

// A frameless scroll area on BG_BASE that stretches `chart` to its size and scrolls when the chart is wider or taller.
QScrollArea* chart_scroll_area(QWidget* chart);

// A read-only table with these column headers: whole rows selected, alternating row colours, no row numbers.
QTableWidget* curve_table(const QStringList& headers);

} // namespace corvalith::ui
