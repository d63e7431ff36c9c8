#pragma once

#include <QString>

#include <vector>

#include "common/doc.h"
#include "ui/views/result_view.h"

class QLabel;
class QPushButton;
class QTableWidget;

// The Phase Analyzer tab: a heat map of flagged entries, one row per period (month or quarter) and one column per
// DCMA and Schedule Quality check. A cell opens the dashboard's drill-down with that period's entries (the window
// routes `cell_clicked`).
namespace corvalith::ui {

class PhaseViewWidget : public ResultView
{
    Q_OBJECT
public:
    explicit PhaseViewWidget(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::ANALYSIS; }
    // The bundle's `phase`; a bundle without one leaves the view as it is.
    void load(const SharedDoc& bundle) override;
    void clear() override;
    // The phase record {month, quarter}, kept shared with `owner`; shows the current granularity.
    void load_results(const Doc& phase, const SharedDoc& owner);

    // "month" or "quarter"; switching re-renders the loaded record.
    void set_granularity(const QString& granularity);
    const QString& granularity() const { return _granularity; }

    QTableWidget* table() const { return _table; }
    QPushButton* month_button() const { return _month; }
    QPushButton* quarter_button() const { return _quarter; }

    // The payload of a cell {check, period, period_label, activities}; null for an empty cell or the TOTAL row.
    Doc cell_payload(int row, int column) const;

    // The check-shaped record of a cell's payload, for the drill-down panel.
    static Doc cell_record(const Doc& payload);

signals:
    void cell_clicked(const corvalith::Doc& payload);

private:
    QWidget* _build_toolbar();
    QWidget* _build_legend();
    void _style_buttons();
    void _render();

    SharedDoc _owner;
    const Doc* _phase = nullptr;
    const Doc* _shown = nullptr; // the PhaseResult on show
    std::vector<std::string> _periods;
    QString _granularity = QStringLiteral("month");
    QPushButton* _month = nullptr;
    QPushButton* _quarter = nullptr;
    QLabel* _placeholder = nullptr;
    QTableWidget* _table = nullptr;
};

} // namespace corvalith::ui
