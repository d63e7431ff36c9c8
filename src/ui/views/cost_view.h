#pragma once

#include "common/doc.h"
#include "ui/views/result_view.h"

class QScrollArea;
class QTableWidget;

// The Cost tab: summary figures, the daily cost chart with its cumulative S-curve, and the cost of each resource type.
namespace corvalith::ui {

class CostChart;
class FiguresBar;

class CostView : public ResultView
{
    Q_OBJECT
public:
    explicit CostView(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::ANALYSIS; }
    // The bundle's `cost` record (an empty record when it has none).
    void load(const SharedDoc& bundle) override;
    // Shows a cost record, or the empty state (every figure "—", empty chart and table) when it has no days.
    void load_record(const Doc& cost);
    void clear() override;

    FiguresBar* figures() const { return _figures; }
    CostChart* chart() const { return _chart; }
    QScrollArea* scroll_area() const { return _scroll; }
    QTableWidget* table() const { return _table; }

private:
    void _fill_table(const Doc& by_type, double total_cost);

    FiguresBar* _figures = nullptr;
    CostChart* _chart = nullptr;
    QScrollArea* _scroll = nullptr;
    QTableWidget* _table = nullptr;
};

} // namespace corvalith::ui
