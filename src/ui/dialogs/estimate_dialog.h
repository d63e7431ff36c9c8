#pragma once

#include <QString>

#include <array>

#include "common/doc.h"
#include "ui/dialogs/risk_input_dialog.h"

class QLabel;
class QPushButton;
class QTableWidget;

// The duration estimates editor: every simulated activity with its trade-derived optimistic, most likely and
// pessimistic durations, the rows the user changes becoming hand estimates. The table goes out to a workbook for
// crews to fill in and comes back from one.
namespace corvalith::ui {

class EstimateDialog : public RiskInputDialog
{
    Q_OBJECT
public:
    // `existing`: activity key -> {optimistic, most_likely, pessimistic}, as stored.
    EstimateDialog(const QString& path, const Doc& existing, QWidget* parent = nullptr, const QString& project = {});

    // The rows that differ from their defaults by more than 0.01 in any value, as override records (most likely at
    // least 0, optimistic at most and pessimistic at least the most likely, each rounded to 3 decimals).
    Doc get_estimates() const;

    QTableWidget* table() const { return _table; }
    QLabel* count_label() const { return _count; }
    QPushButton* export_button() const { return _export; }
    QPushButton* import_button() const { return _import; }
    QPushButton* reset_button() const { return _reset; }

    // The file dialogs' work, also for tests: write the table to `path`; read `path` into the table.
    void export_to(const QString& path);
    void import_from(const QString& path);

protected:
    void show_activities() override;

private:
    void _fill(const Doc& overrides);
    std::array<double, 3> _values(int row) const; // cells as numbers, the defaults where they do not read
    void _refresh_count();

    Doc _existing;
    QTableWidget* _table = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _export = nullptr;
    QPushButton* _import = nullptr;
    QPushButton* _reset = nullptr;
};

} // namespace corvalith::ui
