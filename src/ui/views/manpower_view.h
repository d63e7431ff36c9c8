#pragma once

#include "common/doc.h"
#include "ui/views/result_view.h"

class QScrollArea;
class QTableWidget;

// The Manpower tab: summary figures, a colour legend, the daily crew histogram with the detected issues drawn over it,
// and the table of the issues.
namespace corvalith::ui {

class FiguresBar;
class ManpowerChart;

class ManpowerView : public ResultView
{
    Q_OBJECT
public:
    explicit ManpowerView(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::ANALYSIS; }
    // The bundle's `manpower` record (an empty record when it has none).
    void load(const SharedDoc& bundle) override;
    // Shows a manpower record: figures, chart and one table row per issue; missing keys read as 0 or empty.
    void load_record(const Doc& manpower);
    // Empties the chart and the table; every figure reads "—".
    void clear() override;

    FiguresBar* figures() const { return _figures; }
    ManpowerChart* chart() const { return _chart; }
    QScrollArea* scroll_area() const { return _scroll; }
    QTableWidget* table() const { return _table; }

private:
    QWidget* _build_legend();
    void _fill_table(const Doc& issues);

    FiguresBar* _figures = nullptr;
    ManpowerChart* _chart = nullptr;
    QScrollArea* _scroll = nullptr;
    QTableWidget* _table = nullptr;
};

} // namespace corvalith::ui
