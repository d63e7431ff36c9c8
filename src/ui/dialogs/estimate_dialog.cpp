/*
 * Edits three-point duration estimates for each activity of a risk model. The table starts from
 * trade defaults overlaid with previously saved overrides, and only rows that differ from the
 * defaults are given back. _fill writes the table from an overrides object, and _values reads one
 * row back, using defaults for unreadable cells. get_estimates compares those values with the
 * defaults to build the overrides, and _refresh_count reruns it after each change. Export and
 * import move the same three numbers through a workbook matched by activity code.
 */
#include "ui/dialogs/estimate_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <string>

#include "common/numbers.h"
#include "reports/estimates_workbook.h"
#include "ui/widgets/prompts.h"

namespace corvalith::ui {

namespace {

// FIRST_VALUE + k, for k from 0 to 2, addresses the optimistic, most likely and pessimistic
// columns, in the same order as KEYS and the default arrays.
constexpr int FIRST_VALUE = 3; // the optimistic column
constexpr const char* KEYS[] = {"optimistic", "most_likely", "pessimistic"};
// A value within 0.01 days of its default counts as unchanged, so a difference of a few
// thousandths is not stored as an override.
constexpr double TOLERANCE = 0.01;

QString number_text(double value)
{
    return QString::fromStdString(general(value));
}

} // namespace

EstimateDialog::EstimateDialog(const QString& path, const Doc& existing, QWidget* parent, const QString& project)
    : RiskInputDialog(path, project, QStringLiteral("Duration Estimates — Monte Carlo"),
                      QStringLiteral("Optimistic / Most Likely / Pessimistic durations in days. Edit the activities "
                                     "that carry real risk; unchanged rows keep the trade default. Use Export to "
                                     "Excel to have your crews or subs fill these in, then Import."),
                      true, false, parent),
      _existing(existing.is_object() ? existing : Doc::object())
{
    resize(900, 580);
    _table = editor_table({"Activity ID", "Name", "Trade", "Optimistic", "Most Likely", "Pessimistic"}, 1);
    body()->addWidget(_table);
    _export = new QPushButton(QStringLiteral("Export to Excel…"));
    _import = new QPushButton(QStringLiteral("Import from Excel…"));
    _reset = new QPushButton(QStringLiteral("Reset to defaults"));
    _count = new QLabel;
    add_to_buttons(_export);
    add_to_buttons(_import);
    add_to_buttons(_reset);
    add_to_buttons(_count);
    // The buttons stay disabled until show_activities finds at least one activity.
    for (QPushButton* button : {_export, _import, _reset})
        button->setEnabled(false);

    connect(_table, &QTableWidget::itemChanged, this, [this] { _refresh_count(); });
    // Reset also forgets the loaded overrides, so a later _fill cannot bring them back.
    connect(_reset, &QPushButton::clicked, this, [this] {
        _existing = Doc::object();
        _fill(_existing);
    });
    connect(_export, &QPushButton::clicked, this, [this] {
        const QString path =
            prompts::save_file(this, QStringLiteral("Export estimates"), QStringLiteral("duration_estimates.xlsx"),
                               QStringLiteral("Excel (*.xlsx)"));
        // An empty path is ignored and nothing is written.
        if (!path.isEmpty())
            export_to(path);
    });
    connect(_import, &QPushButton::clicked, this, [this] {
        const QString path =
            prompts::open_file(this, QStringLiteral("Import estimates"), QStringLiteral("Excel (*.xlsx)"));
        if (!path.isEmpty())
            import_from(path);
    });
    start_loading();
}

void EstimateDialog::show_activities()
{
    _fill(_existing);
    for (QPushButton* button : {_export, _import, _reset})
        button->setEnabled(!activities().empty());
}

void EstimateDialog::_fill(const Doc& overrides)
{
    // Signals are blocked while cells go in, so itemChanged does not recount for each cell. The
    // count is refreshed once at the end.
    const QSignalBlocker quiet(_table);
    _table->setRowCount(0);
    _table->setRowCount(static_cast<int>(activities().size()));
    int row = 0;
    for (const risk::DefaultEstimate& estimate : activities()) {
        const risk::SimActivity& activity = estimate.activity;
        set_activity_cells(_table, row, activity);
        // Overrides are looked up by activity key. Each of the three values comes from the
        // override only when it is a number, so {"most_likely": 12} changes that column alone.
        const Doc& record = member(overrides, activity.key.c_str());
        const double defaults[] = {estimate.optimistic, estimate.most_likely, estimate.pessimistic};
        for (int k = 0; k < 3; ++k) {
            const Doc& stored = member(record, KEYS[k]);
            const double value = stored.is_number() ? stored.get<double>() : defaults[k];
            _table->setItem(row, FIRST_VALUE + k, new QTableWidgetItem(number_text(value)));
        }
        ++row;
    }
    fit_columns(_table);
    _refresh_count();
}

std::array<double, 3> EstimateDialog::_values(int row) const
{
    const risk::DefaultEstimate& estimate = activities()[static_cast<std::size_t>(row)];
    // Starting from the defaults means a missing, unparsable, infinite or NaN cell yields its
    // default value rather than 0.
    std::array<double, 3> values{estimate.optimistic, estimate.most_likely, estimate.pessimistic};
    for (int k = 0; k < 3; ++k) {
        const QTableWidgetItem* item = _table->item(row, FIRST_VALUE + k);
        double number = 0.0;
        if (item != nullptr && parse_number(item->text().toStdString(), number) && std::isfinite(number))
            values[static_cast<std::size_t>(k)] = number;
    }
    return values;
}

Doc EstimateDialog::get_estimates() const
{
    Doc overrides = Doc::object();
    const int rows = std::min(_table->rowCount(), static_cast<int>(activities().size()));
    for (int row = 0; row < rows; ++row) {
        const risk::DefaultEstimate& estimate = activities()[static_cast<std::size_t>(row)];
        const auto [o, m, p] = _values(row);
        // A row is skipped only when all three values sit within TOLERANCE of their defaults; one
        // changed value stores the whole triple.
        if (std::abs(o - estimate.optimistic) <= TOLERANCE && std::abs(m - estimate.most_likely) <= TOLERANCE &&
            std::abs(p - estimate.pessimistic) <= TOLERANCE)
            continue;
        // The stored triple is put in order. Most likely is raised to at least 0, optimistic is
        // capped at it, pessimistic is raised to it, and each is rounded to 3 decimals. For
        // example, typing 8, 5, 4 stores 5, 5, 5, and a most likely of -2 becomes 0.
        const double likely = std::max(m, 0.0);
        overrides[estimate.activity.key] = Doc{{"optimistic", round_half_even(std::min(o, likely), 3)},
                                               {"most_likely", round_half_even(likely, 3)},
                                               {"pessimistic", round_half_even(std::max(p, likely), 3)}};
    }
    return overrides;
}

void EstimateDialog::_refresh_count()
{
    // The count is the number of activities in the override object, not the number of edited
    // cells.
    const std::size_t n = get_estimates().size();
    _count->setText(n == 0 ? QString() : QStringLiteral("%1 custom estimate%2").arg(n).arg(n == 1 ? "" : "s"));
}

void EstimateDialog::export_to(const QString& path)
{
    // The export holds what the table shows, rows still at their defaults included, and any
    // unreadable cell is written as its default.
    std::vector<reports::EstimateRow> rows;
    for (int row = 0; row < _table->rowCount() && row < static_cast<int>(activities().size()); ++row) {
        const risk::SimActivity& activity = activities()[static_cast<std::size_t>(row)].activity;
        const auto [o, m, p] = _values(row);
        rows.push_back({activity.code, activity.name, activity.trade, o, m, p});
    }
    // A failed write is reported in a warning box and skips the success message.
    try {
        reports::write_estimates_workbook(path.toStdString(), rows);
    } catch (const std::exception& error) {
        prompts::message(this, QMessageBox::Warning, QStringLiteral("Export failed"), QString::fromUtf8(error.what()));
        return;
    }
    prompts::message(this, QMessageBox::Information, QStringLiteral("Exported"),
                     QStringLiteral("Saved %1 activities to:\n%2\n\nHave your crews fill in the three day columns, "
                                    "then use Import.")
                         .arg(rows.size())
                         .arg(path));
}

void EstimateDialog::import_from(const QString& path)
{
    std::map<std::string, reports::EstimateCells> sheet;
    try {
        // A workbook that cannot be read leaves the table untouched.
        sheet = reports::read_estimates_workbook(path.toStdString());
    } catch (const std::exception& error) {
        prompts::message(this, QMessageBox::Warning, QStringLiteral("Import failed"), QString::fromUtf8(error.what()));
        return;
    }
    int applied = 0;
    {
        const QSignalBlocker quiet(_table);
        for (int row = 0; row < _table->rowCount() && row < static_cast<int>(activities().size()); ++row) {
            // Sheet rows are matched by activity code, not by key. A cell that holds no value in
            // the sheet leaves that column as it was.
            const auto found = sheet.find(activities()[static_cast<std::size_t>(row)].activity.code);
            if (found == sheet.end())
                continue;
            for (int k = 0; k < 3; ++k)
                if (const auto& value = found->second[static_cast<std::size_t>(k)])
                    _table->item(row, FIRST_VALUE + k)->setText(number_text(*value));
            // applied counts every matched activity, even one whose three sheet cells were all
            // empty.
            ++applied;
        }
    }
    // The writes ran with signals blocked, so the count has to be refreshed here by hand.
    _refresh_count();
    prompts::message(this, QMessageBox::Information, QStringLiteral("Imported"),
                     QStringLiteral("Applied estimates for %1 activities.").arg(applied));
}

} // namespace corvalith::ui
