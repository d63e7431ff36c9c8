#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

#include "common/doc.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace corvalith::engine {
class ScheduleReader;
}

// Find Activity: every activity of the loaded schedule with its status, duration, float and early dates, narrowed as
// the user types an activity ID, name or WBS name. A double-clicked activity becomes a check-shaped record for the
// drill-down panel.
namespace corvalith::ui {

// One activity as the dialog lists it; texts are empty where the schedule has nothing.
struct SearchRow {
    QString id;     // task_code
    QString name;   // task_name
    QString wbs;    // the name of its WBS element
    QString status; // "Not Started", "In Progress", "Complete", else the raw status code
    Doc duration;   // planned days of its own calendar, 1 decimal; the whole number 0 without hours
    Doc tf_days;    // total float in days of its own calendar, 1 decimal; null without a total float
    QString start;  // early start "YYYY-MM-DD"
    QString finish; // early finish "YYYY-MM-DD"
};

// One row per activity, in the reader's order.
std::vector<SearchRow> search_rows(const engine::ScheduleReader& reader);

// The indices of the rows whose ID, name or WBS name holds `query` (trimmed, any letter case), in row order; every
// row for a blank query.
std::vector<int> matches(const std::vector<SearchRow>& rows, const QString& query);

// The drill-down record of one activity: name "Activity: {id} - {name}", WBS and status as description, no verdict,
// duration and float as metric, and the activity as the one flagged entry.
Doc activity_record(const SearchRow& row);

class ActivitySearchDialog : public QDialog
{
    Q_OBJECT
public:
    // The float up to which a row is near-critical (amber); at 0 or below it is critical (red, bold).
    static constexpr double NEAR_CRITICAL_DAYS = 10.0;
    // From this many activities on, the list follows the search text once typing pauses (FILTER_PAUSE_MS) instead
    // of at every keystroke: filling a table of tens of thousands of rows takes a moment.
    static constexpr std::size_t LARGE_LIST = 5000;
    static constexpr int FILTER_PAUSE_MS = 250;

    // A null reader lists nothing.
    ActivitySearchDialog(std::shared_ptr<const engine::ScheduleReader> reader, QWidget* parent = nullptr);

    QLineEdit* search_field() const { return _search; }
    QLabel* count_label() const { return _count; }
    // The activities that match the search.
    QTableWidget* table() const { return _table; }
    const std::vector<SearchRow>& rows() const { return _rows; }

signals:
    // A double-clicked activity as a check-shaped record; the dialog closes right after.
    void activity_selected(const corvalith::Doc& record);

private:
    QWidget* _build_search_row();
    QTableWidget* _build_table();
    void _show_rows(const std::vector<int>& shown);
    void _choose(int row);

    std::vector<SearchRow> _rows;
    QLineEdit* _search = nullptr;
    QPushButton* _close = nullptr;
    QLabel* _count = nullptr;
    QTableWidget* _table = nullptr;
    QTimer* _filter_later = nullptr;
};

} // namespace corvalith::ui
