#pragma once

#include "common/doc.h"
#include "ui/views/result_view.h"

// The Phase Analyzer tab: flagged activities per period. A cell opens the dashboard's drill-down with that
// period's activities (the window routes `cell_clicked`).
namespace corvalith::ui {

class PhaseView : public ResultView
{
    Q_OBJECT
public:
    explicit PhaseView(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::ANALYSIS; }
    void load(const SharedDoc&) override {}
    void clear() override {}

    // The check-shaped record of a cell's payload {check, period, period_label, activities}.
    static Doc cell_record(const Doc& payload);

signals:
    void cell_clicked(const corvalith::Doc& record);
};

} // namespace corvalith::ui
