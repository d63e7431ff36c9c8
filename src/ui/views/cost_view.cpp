/*
 * Shows a bundle's cost record as summary figures, a cost chart and a table of cost per resource
 * type. `load` picks the record and `load_record` decides between showing it and the empty state.
 * A record with no `days` clears everything. Otherwise the figures are filled, the whole record is
 * passed to the chart, and `_fill_table` sums each type's array into a row sorted by size.
 */
#include "ui/views/cost_view.h"

#include <QHeaderView>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "charts/cost_chart.h"
#include "common/numbers.h"
#include "ui/widgets/curve_charts.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/figures_bar.h"
#include "ui/widgets/table_actions.h"
#include "ui/widgets/table_cell.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

QString money(const Doc& value)
{
    // A missing or non-numeric amount is formatted as 0.
    return charts::money_text(number_or(value, 0.0));
}

} // namespace

CostView::CostView(QWidget* parent) : ResultView(parent)
{
    setObjectName("costView");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#costView { background: %1; }").arg(colors().BG_BASE));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    _figures = new FiguresBar({"Total cost", "Peak daily", "Avg daily", "Active days", "Resource types"});
    column->addWidget(_figures);

    _chart = new CostChart;
    _scroll = chart_scroll_area(_chart);
    column->addWidget(_scroll, 1);

    _table = curve_table({"Resource Type", "Total Cost", "Share of Project"});
    _table->setMinimumHeight(120);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    attach_table_actions(_table, this, {}, QStringLiteral("cost_by_type.csv"));
    column->addWidget(_table);
}

void CostView::load(const SharedDoc& bundle)
{
    load_record(record_member(*bundle, "cost"));
}

void CostView::load_record(const Doc& cost)
{
    const Doc& days = member(cost, "days");
    // A missing or empty `days` list clears the view even when the record has totals.
    if (!days.is_array() || days.empty()) {
        clear();
        return;
    }
    // Active days are the entries of `daily_cost` that `count_positive` counts.
    const std::int64_t active_days = count_positive(member(cost, "daily_cost"));
    const Doc& by_type = member(cost, "by_type");
    // Only an object counts its types; any other `by_type` gives 0.
    const std::int64_t types = by_type.is_object() ? static_cast<std::int64_t>(by_type.size()) : 0;

    _figures->set_values({money(member(cost, "total_cost")), money(member(cost, "peak_daily")),
                          money(member(cost, "avg_daily")), QString::fromStdString(thousands(active_days)),
                          QString::fromStdString(thousands(types))});
    _chart->load(cost);
    _fill_table(by_type, number_or(member(cost, "total_cost"), 0.0));
}

void CostView::clear()
{
    // An empty object gives the chart nothing to draw, which `load_record` relies on for its empty
    // state.
    _chart->load(Doc::object());
    _figures->reset();
    _table->setRowCount(0);
}

void CostView::_fill_table(const Doc& by_type, double total_cost)
{
    struct Subtotal {
        QString type;
        double amount = 0.0;
    };
    std::vector<Subtotal> subtotals;
    // Each type's subtotal is the sum of its array; a type whose value is not an array is still
    // listed, with 0.
    if (by_type.is_object())
        for (const auto& entry : by_type.items()) {
            double amount = 0.0;
            if (entry.value().is_array())
                for (const Doc& value : entry.value())
                    amount += number_or(value, 0.0);
            subtotals.push_back({QString::fromStdString(entry.key()), amount});
        }
    // Largest first; equal subtotals keep the record's order of types.
    std::stable_sort(subtotals.begin(), subtotals.end(),
                     [](const Subtotal& a, const Subtotal& b) { return a.amount > b.amount; });

    // A zero total is replaced by 1 to avoid dividing by zero; otherwise a total of 2000 and a
    // subtotal of 500 give "25.0%".
    const double share_base = total_cost == 0.0 ? 1.0 : total_cost;
    _table->setRowCount(static_cast<int>(subtotals.size()));
    for (int row = 0; row < static_cast<int>(subtotals.size()); ++row) {
        const Subtotal& subtotal = subtotals[static_cast<std::size_t>(row)];
        const double share = subtotal.amount / share_base * 100.0;
        _table->setItem(row, 0, new TableCell(subtotal.type));
        _table->setItem(row, 1, new TableCell(charts::money_text(subtotal.amount)));
        _table->setItem(row, 2, new TableCell(QString::fromStdString(fixed(share, 1)) + QStringLiteral("%")));
    }
}

} // namespace corvalith::ui
