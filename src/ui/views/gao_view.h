#pragma once

#include "common/doc.h"
#include "ui/views/result_view.h"

// The GAO tab: the GAO re-scoring of the bundle, with a drill-down panel of its own that a practice opens without
// leaving the tab.
namespace corvalith::ui {

class DrillDownWidget;

class GaoView : public ResultView
{
    Q_OBJECT
public:
    explicit GaoView(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::ANALYSIS; }
    void load(const SharedDoc& bundle) override;
    void clear() override;

    // Opens the tab's drill-down on a GAO practice.
    void show_practice(const Doc& practice);
    DrillDownWidget* drilldown() const { return _drilldown; }

    // The check-shaped record of a GAO practice: pass and fail become `passed`; review and n/a leave it out.
    static Doc practice_record(const Doc& practice);

signals:
    void edit_note_requested(const QString& code, const QString& name);

private:
    DrillDownWidget* _drilldown = nullptr;
};

} // namespace corvalith::ui
