#pragma once

#include <QString>

#include "ui/dialogs/risk_input_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The correlation groups editor: a group label typed beside activities makes them share one productivity draw per
// iteration.
namespace corvalith::ui {

class CorrelationDialog : public RiskInputDialog
{
    Q_OBJECT
public:
    CorrelationDialog(const QString& path, const risk::OrderedMap<std::vector<std::string>>& existing,
                      QWidget* parent = nullptr, const QString& project = {});

    // Label -> activity keys, labels in order of first use down the table; rows with a blank label belong to none.
    risk::OrderedMap<std::vector<std::string>> get_groups() const;

    QTableWidget* table() const { return _table; }
    QLineEdit* filter_field() const { return _filter; }
    QLabel* count_label() const { return _count; }
    QPushButton* set_button() const { return _set; }
    QPushButton* clear_button() const { return _clear; }

protected:
    void show_activities() override;

private:
    void _apply_filter();
    void _set_on_selected();
    void _refresh_count();

    risk::OrderedMap<std::vector<std::string>> _existing;
    QLineEdit* _filter = nullptr;
    QTableWidget* _table = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _set = nullptr;
    QPushButton* _clear = nullptr;
};

} // namespace corvalith::ui
