#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "ui/dialogs/risk_input_dialog.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// The risk register editor and the activity picker it maps risks with.
namespace corvalith::ui {

// A checklist of the simulated activities, "{code}  —  {name}", with a filter.
class ActivityPicker : public QDialog
{
    Q_OBJECT
public:
    ActivityPicker(const std::vector<risk::SimActivity>& rows, const std::vector<std::string>& selected,
                   QWidget* parent = nullptr);

    // The keys of every checked item in list order, hidden ones included.
    std::vector<std::string> selected_ids() const;

    QLineEdit* filter_field() const { return _filter; }
    QListWidget* list() const { return _list; }

private:
    std::vector<risk::SimActivity> _rows;
    QLineEdit* _filter = nullptr;
    QListWidget* _list = nullptr;
};

class RiskDialog : public RiskInputDialog
{
    Q_OBJECT
public:
    RiskDialog(const QString& path, const std::vector<risk::RiskEntry>& existing, QWidget* parent = nullptr,
               const QString& project = {});

    // One risk per row in table order, renumbered R1..Rn; a probability typed in percent is stored as a fraction
    // clamped to 0..1; a cell that is empty or not a number reads 0. A risk's note is kept from the register it came
    // from.
    std::vector<risk::Risk> get_risks() const;

    QTableWidget* table() const { return _table; }
    QPushButton* add_button() const { return _add; }
    QPushButton* remove_button() const { return _remove; }
    QPushButton* map_button() const { return _map; }
    // The picker open for the first selected row, null when none is.
    ActivityPicker* picker() const { return _picker; }

protected:
    void show_activities() override;

private:
    void _add_row(const risk::Risk& risk);
    void _remove_selected();
    void _map_selected();

    QTableWidget* _table = nullptr;
    QPushButton* _add = nullptr;
    QPushButton* _remove = nullptr;
    QPushButton* _map = nullptr;
    QPointer<ActivityPicker> _picker;
};

} // namespace corvalith::ui
