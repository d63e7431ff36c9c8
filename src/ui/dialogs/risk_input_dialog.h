#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

#include "risk/mc_inputs.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;

// The frame the three Monte Carlo input editors share: title, size and explanation, the simulated activities loaded
// on a pool thread (a wait cursor over the dialog meanwhile), and Cancel / Apply. Apply stays off until the
// activities are in; when they cannot be loaded a warning says why and an editor whose result depends on them keeps
// Apply off, so the stored inputs are never replaced by an empty list.
namespace corvalith::ui {

class Mailbox;

class RiskInputDialog : public QDialog
{
    Q_OBJECT
public:
    ~RiskInputDialog() override;

    // Whether the activities are still being loaded.
    bool loading() const { return _loading; }
    // The load failed: the dialog has no activities.
    bool load_failed() const { return _failed; }
    QPushButton* apply_button() const { return _apply; }
    QPushButton* cancel_button() const { return _cancel; }

signals:
    // The activities are in (or their load failed) and the editor shows them.
    void activities_loaded();

protected:
    // `with_estimates`: load the default estimates too (else they read 0). `apply_without_activities`: Apply stays
    // possible after a failed load (the editor's result does not depend on the activities).
    RiskInputDialog(const QString& path, const QString& project, const QString& title, const QString& intro,
                    bool with_estimates, bool apply_without_activities, QWidget* parent);

    // The editor's own widgets go here, between the explanation and the buttons row.
    QVBoxLayout* body() const { return _body; }
    // Adds a widget to the buttons row, left of Cancel and Apply.
    void add_to_buttons(QWidget* widget, bool stretch_after = false);
    // Starts loading; call once the editor's widgets exist.
    void start_loading();
    // Called on the window thread with the loaded activities (empty after a failure).
    virtual void show_activities() = 0;

    const std::vector<risk::DefaultEstimate>& activities() const { return _activities; }

private:
    QString _path;
    QString _project;
    bool _with_estimates;
    bool _apply_without_activities;
    bool _loading = false;
    bool _failed = false;
    std::vector<risk::DefaultEstimate> _activities;
    std::shared_ptr<Mailbox> _mailbox;
    QVBoxLayout* _body = nullptr;
    QWidget* _buttons_row = nullptr;
    int _added = 0; // widgets and spaces added to the buttons row
    QPushButton* _cancel = nullptr;
    QPushButton* _apply = nullptr;
};

// The read-only code, name and trade cells of an activity's row (columns 0 to 2).
void set_activity_cells(QTableWidget* table, int row, const risk::SimActivity& activity);
// A read-only cell.
QTableWidgetItem* fixed_cell(const QString& text);
// A table for an editor: these headers, no row numbers, column `stretch` stretching.
QTableWidget* editor_table(const QStringList& headers, int stretch);
// The rows that hold a selected cell, top to bottom.
std::vector<int> selected_rows(const QTableWidget& table);
// Widens every column that does not stretch to its header and its first rows.
void fit_columns(QTableWidget* table);
// Whether a row's code, name and trade, joined by blanks and lower-cased, contain the trimmed, lower-cased `filter`.
bool matches_filter(const risk::SimActivity& activity, const QString& filter);

} // namespace corvalith::ui
