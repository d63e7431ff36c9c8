/*
 * Provides the shared frame of the risk input dialogs: an intro label, a body layout for the
 * subclass's widgets, a button row ending in Cancel and Apply, and background loading of the
 * schedule's activities. A subclass builds its widgets and then calls start_loading. When the pool
 * job finishes, the result comes back through the mailbox; the handler enables Apply, runs the
 * subclass's show_activities, and then emits activities_loaded. The free functions are table
 * helpers the dialogs share.
 */
#include "ui/dialogs/risk_input_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui/session/pool.h"
#include "ui/widgets/prompts.h"

namespace corvalith::ui {

RiskInputDialog::RiskInputDialog(const QString& path, const QString& project, const QString& title,
                                 const QString& intro, bool with_estimates, bool apply_without_activities,
                                 QWidget* parent)
    : QDialog(parent), _path(path), _project(project), _with_estimates(with_estimates),
      _apply_without_activities(apply_without_activities), _mailbox(std::make_shared<Mailbox>(this))
{
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    auto* explanation = new QLabel(intro);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    _body = new QVBoxLayout;
    column->addLayout(_body, 1);

    _buttons_row = new QWidget;
    auto* row = new QHBoxLayout(_buttons_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    _cancel = new QPushButton(QStringLiteral("Cancel"));
    _cancel->setObjectName(QStringLiteral("secondary")); // Apply is the one primary button
    _apply = new QPushButton(QStringLiteral("Apply"));
    _apply->setDefault(true);
    // Apply is enabled only by start_loading's completion handler, so it stays off until the load
    // has ended.
    _apply->setEnabled(false);
    row->addWidget(_cancel);
    row->addWidget(_apply);
    column->addWidget(_buttons_row);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_apply, &QPushButton::clicked, this, &QDialog::accept);
}

RiskInputDialog::~RiskInputDialog()
{
    _mailbox->close();
}

void RiskInputDialog::add_to_buttons(QWidget* widget, bool stretch_after)
{
    if (qobject_cast<QPushButton*>(widget))
        widget->setObjectName(QStringLiteral("secondary"));
    auto* row = static_cast<QHBoxLayout*>(_buttons_row->layout());
    // _added counts the widgets and spacings inserted so far. Three buttons land at indexes 0, 1
    // and 2; with stretch_after, a 12-pixel spacing takes the next index.
    row->insertWidget(_added++, widget); // left of the stretch that pushes Cancel and Apply right
    if (stretch_after)
        row->insertSpacing(_added++, 12);
}

void RiskInputDialog::start_loading()
{
    _loading = true;
    setCursor(Qt::WaitCursor);
    // The path, options and flag are copied into the job by value, so the job never reaches into
    // the dialog from the pool thread.
    const std::filesystem::path path = _path.toStdString();
    xer::ReadOptions options;
    if (!_project.isEmpty())
        options.project = _project.toStdString();
    auto job = [path, options, with_estimates = _with_estimates] {
        if (with_estimates)
            return risk::load_default_estimates(path, options);
        // Without estimates, each activity is wrapped in a DefaultEstimate with zero durations, so
        // both branches return the same type.
        std::vector<risk::DefaultEstimate> rows;
        for (risk::SimActivity& activity : risk::load_sim_activities(path, options))
            rows.push_back({std::move(activity), 0.0, 0.0, 0.0});
        return rows;
    };
    run_on_pool(_mailbox, std::move(job), [this](Outcome<std::vector<risk::DefaultEstimate>> outcome) {
        _loading = false;
        unsetCursor();
        if (outcome.value) {
            _activities = std::move(*outcome.value);
        } else {
            _failed = true;
            prompts::message(this, QMessageBox::Warning, QStringLiteral("Could not load activities"), outcome.error);
        }
        // Apply comes on after a success, or after a failure when the subclass allows applying
        // without activities, as RiskDialog does.
        _apply->setEnabled(!_failed || _apply_without_activities);
        show_activities();
        emit activities_loaded();
    });
}

// Collects the rows of all selected cells, sorted ascending with duplicates removed, so a row with
// several selected cells appears once: cells in rows 4, 1 and 4 give {1, 4}.
std::vector<int> selected_rows(const QTableWidget& table)
{
    std::vector<int> rows;
    for (const QTableWidgetItem* item : table.selectedItems())
        rows.push_back(item->row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Stretched columns are skipped; each other column is sized to its content but never narrower than
// its header's size hint.
void fit_columns(QTableWidget* table)
{
    QHeaderView* header = table->horizontalHeader();
    for (int column = 0; column < table->columnCount(); ++column)
        if (header->sectionResizeMode(column) != QHeaderView::Stretch) {
            table->resizeColumnToContents(column);
            header->resizeSection(column, std::max(header->sectionSize(column), header->sectionSizeHint(column)));
        }
}

void set_activity_cells(QTableWidget* table, int row, const risk::SimActivity& activity)
{
    table->setItem(row, 0, fixed_cell(QString::fromStdString(activity.code)));
    table->setItem(row, 1, fixed_cell(QString::fromStdString(activity.name)));
    table->setItem(row, 2, fixed_cell(QString::fromStdString(activity.trade)));
}

QTableWidgetItem* fixed_cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QTableWidget* editor_table(const QStringList& headers, int stretch)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(stretch, QHeaderView::Stretch);
    header->setResizeContentsPrecision(200); // sizing to contents looks at the first rows only
    header->setMinimumSectionSize(90);
    return table;
}

// Case-insensitive substring match on code, name and trade joined by spaces, so a filter can span
// fields: "a100 pour" matches code A100 with a name starting "Pour". A blank filter matches
// everything.
bool matches_filter(const risk::SimActivity& activity, const QString& filter)
{
    const QString wanted = filter.trimmed().toLower();
    if (wanted.isEmpty())
        return true;
    const QString text = QString::fromStdString(activity.code + " " + activity.name + " " + activity.trade).toLower();
    return text.contains(wanted);
}

} // namespace corvalith::ui
