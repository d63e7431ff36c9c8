#include "ui/views/gao_view.h"

#include <QVBoxLayout>

#include "ui/views/placeholder_view.h"
#include "ui/widgets/drilldown.h"

namespace corvalith::ui {

GaoView::GaoView(QWidget* parent) : ResultView(parent)
{
    auto* column = new QVBoxLayout(this);
    // TODO(#12): the practice tiles and the left card replace this page.
    column->addWidget(new PlaceholderView(QStringLiteral("GAO"), DocumentKind::ANALYSIS, this), 1);
    _drilldown = new DrillDownWidget(this);
    _drilldown->hide();
    column->addWidget(_drilldown);
    connect(_drilldown, &DrillDownWidget::edit_note_requested, this, &GaoView::edit_note_requested);
}

void GaoView::load(const SharedDoc&)
{
    _drilldown->hide();
}

void GaoView::clear()
{
    _drilldown->hide();
}

void GaoView::show_practice(const Doc& practice)
{
    _drilldown->load_check(practice_record(practice));
    _drilldown->show();
}

Doc GaoView::practice_record(const Doc& practice)
{
    Doc record = Doc::object();
    record["name"] = member(practice, "name");
    record["metric"] = member(practice, "metric");
    record["guidance"] = member(practice, "guidance");
    record["flagged"] = member(practice, "flagged");
    record["description"] = member(practice, "detail");
    record["threshold"] = "";
    const Doc& status = member(practice, "status");
    if (status == "pass")
        record["passed"] = true;
    else if (status == "fail")
        record["passed"] = false;
    return record;
}

} // namespace corvalith::ui
