#include "ui/views/phase_view.h"

#include <QVBoxLayout>

#include "ui/views/placeholder_view.h"
#include "ui/widgets/doc_text.h"

namespace corvalith::ui {

PhaseView::PhaseView(QWidget* parent) : ResultView(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // TODO(#12): the heat-map table with its Month/Quarter switch replaces this page.
    column->addWidget(new PlaceholderView(QStringLiteral("Phase Analyzer"), DocumentKind::ANALYSIS, this));
}

Doc PhaseView::cell_record(const Doc& payload)
{
    const auto text = [](const Doc& value) {
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    };
    const Doc& check = member(payload, "check");
    const Doc& activities = member(payload, "activities");
    QString period = text(member(payload, "period_label"));
    if (period.isEmpty())
        period = text(member(payload, "period"));
    const std::size_t count = activities.is_array() ? activities.size() : 0;
    Doc record = Doc::object();
    record["name"] = (text(member(check, "label")) + QStringLiteral(" – ") + text(member(check, "name"))).toStdString();
    record["description"] = ("Flagged activities for period: " + period).toStdString();
    const Doc& guidance = member(check, "guidance");
    record["guidance"] = guidance.is_string() ? guidance : Doc("");
    record["passed"] = member(check, "passed");
    record["flagged"] = activities.is_array() ? activities : Doc::array();
    record["flagged_count"] = count;
    record["metric"] = count;
    record["threshold"] = "0";
    return record;
}

} // namespace corvalith::ui
