/*
 * Lets the user attach a free-text group label to each activity of a risk model, then turns those
 * labels back into label-to-keys groups. show_activities builds the table from activities() and
 * seeds it from the groups passed in. Every later edit, whether a typed cell, Set on selected rows
 * or Clear all groups, ends in _refresh_count, which rebuilds the groups with get_groups to show
 * their totals. Table rows and activities() share one order, so a row index is also an activity
 * index. The filter only hides rows and never removes them.
 */
#include "ui/dialogs/correlation_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

#include "common/string_map.h"
#include "ui/widgets/prompts.h"

namespace corvalith::ui {

namespace {

// Column of "Correlation Group" in the editor table; the three columns before it hold the
// activity's ID, name and trade.
constexpr int GROUP = 3;

} // namespace

CorrelationDialog::CorrelationDialog(const QString& path, const risk::OrderedMap<std::vector<std::string>>& existing,
                                     QWidget* parent, const QString& project)
    : RiskInputDialog(path, project, QStringLiteral("Correlation Groups — Monte Carlo"),
                      QStringLiteral("Type the same group label on activities that should move together (e.g. "
                                     "\"Crane\", \"Permit window\", \"Sub: Acme\"). Grouped activities share one "
                                     "productivity draw each iteration; leave the column blank to keep the default "
                                     "trade correlation."),
                      false, false, parent),
      _existing(existing)
{
    resize(820, 560);
    auto* filter_row = new QHBoxLayout;
    filter_row->addWidget(new QLabel(QStringLiteral("Filter:")));
    _filter = new QLineEdit;
    _filter->setPlaceholderText(QStringLiteral("type to filter by ID, name, or trade"));
    filter_row->addWidget(_filter, 1);
    body()->addLayout(filter_row);
    _table = editor_table({"Activity ID", "Name", "Trade", "Correlation Group"}, 1);
    body()->addWidget(_table);

    _set = new QPushButton(QStringLiteral("Set group on selected rows…"));
    _clear = new QPushButton(QStringLiteral("Clear all groups"));
    _count = new QLabel;
    add_to_buttons(_set);
    add_to_buttons(_clear);
    add_to_buttons(_count);
    // Both buttons stay disabled until show_activities finds at least one activity.
    _set->setEnabled(false);
    _clear->setEnabled(false);

    connect(_filter, &QLineEdit::textChanged, this, [this] { _apply_filter(); });
    // Any cell edit triggers a recount, since a typed label may start, grow or empty a group.
    connect(_table, &QTableWidget::itemChanged, this, [this] { _refresh_count(); });
    connect(_set, &QPushButton::clicked, this, [this] { _set_on_selected(); });
    connect(_clear, &QPushButton::clicked, this, [this] {
        {
            // Signals are blocked while every label is blanked, so itemChanged does not recount
            // once per row. The count is refreshed once, after the blocker leaves scope.
            const QSignalBlocker quiet(_table);
            for (int row = 0; row < _table->rowCount(); ++row)
                _table->item(row, GROUP)->setText(QString());
        }
        _refresh_count();
    });
    // Called last, once the filter, table, buttons and label that show_activities uses all exist.
    start_loading();
}

void CorrelationDialog::show_activities()
{
    // An activity listed under several labels shows the last one.
    StringMap<std::string> label_of;
    // Inverts label-to-keys into key-to-label. For example, {"Crane": [A, B], "Permit": [B]} marks
    // A as Crane and B as Permit.
    for (const auto& [label, keys] : _existing)
        for (const std::string& key : keys)
            label_of[key] = label;
    {
        // Signals are blocked while rows are created, so filling the cells does not trigger a
        // recount for each item.
        const QSignalBlocker quiet(_table);
        _table->setRowCount(static_cast<int>(activities().size()));
        int row = 0;
        for (const risk::DefaultEstimate& estimate : activities()) {
            const risk::SimActivity& activity = estimate.activity;
            set_activity_cells(_table, row, activity);
            const auto found = label_of.find(activity.key);
            _table->setItem(
                row, GROUP,
                new QTableWidgetItem(found != label_of.end() ? QString::fromStdString(found->second) : QString()));
            ++row;
        }
        fit_columns(_table);
    }
    _set->setEnabled(!activities().empty());
    _clear->setEnabled(!activities().empty());
    // The filter is applied again so the current filter text also holds for the freshly built
    // rows.
    _apply_filter();
    _refresh_count();
}

void CorrelationDialog::_apply_filter()
{
    const QString filter = _filter->text();
    // The loop is bounded by both counts, so it never reads past the end of activities().
    for (int row = 0; row < _table->rowCount() && row < static_cast<int>(activities().size()); ++row)
        _table->setRowHidden(row, !matches_filter(activities()[static_cast<std::size_t>(row)].activity, filter));
}

void CorrelationDialog::_set_on_selected()
{
    const std::vector<int> rows = selected_rows(*_table);
    if (rows.empty()) {
        prompts::message(this, QMessageBox::Information, QStringLiteral("No selection"),
                         QStringLiteral("Select one or more rows first."));
        return;
    }
    // A cancelled prompt returns nothing and leaves the table unchanged. An empty label is still
    // applied and clears the selected rows.
    const auto label =
        prompts::line_text(this, QStringLiteral("Correlation group"), QStringLiteral("Group label (blank to clear):"));
    if (!label)
        return;
    {
        const QSignalBlocker quiet(_table);
        for (const int row : rows)
            _table->item(row, GROUP)->setText(label->trimmed());
    }
    _refresh_count();
}

risk::OrderedMap<std::vector<std::string>> CorrelationDialog::get_groups() const
{
    risk::OrderedMap<std::vector<std::string>> groups;
    for (int row = 0; row < _table->rowCount() && row < static_cast<int>(activities().size()); ++row) {
        const QTableWidgetItem* item = _table->item(row, GROUP);
        // A missing item counts as blank. Labels are compared after trimming but with letter case
        // kept, so "crane" and "Crane" form two groups.
        const QString label = item != nullptr ? item->text().trimmed() : QString();
        if (!label.isEmpty())
            groups[label.toStdString()].push_back(activities()[static_cast<std::size_t>(row)].activity.key);
    }
    return groups;
}

void CorrelationDialog::_refresh_count()
{
    const auto groups = get_groups();
    std::size_t members = 0;
    for (const auto& [label, keys] : groups)
        members += keys.size();
    // For example, Crane with 2 keys and Permit with 1 key read "2 groups · 3 activities". With no
    // groups the label is left empty.
    _count->setText(groups.empty() ? QString()
                                   : QStringLiteral("%1 group%2 · %3 activities")
                                         .arg(groups.size())
                                         .arg(groups.size() == 1 ? "" : "s")
                                         .arg(members));
}

} // namespace corvalith::ui
