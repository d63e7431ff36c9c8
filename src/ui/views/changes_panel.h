#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "common/shared_doc.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

// The Changes panel of the Comparison tab: what changed from the baseline's file to the current one, activity by
// activity, and why the finish moved. A paragraph on the finish movement on top; below, the kinds of change with
// their counts, and the table of the one selected (copy and CSV export from its menu or the button).
namespace corvalith::ui {

class ChangesPanel : public QWidget
{
    Q_OBJECT
public:
    static inline const QString EMPTY_TEXT = QStringLiteral(
        "No baseline loaded. Open the previous update via File > Open Baseline to see what changed and why the "
        "finish moved.");

    explicit ChangesPanel(QWidget* parent = nullptr);

    // Shows an update diff (kept, not copied); null shows the empty state.
    void load(const SharedDoc& changes);

    QLabel* explanation() const { return _explanation; }
    QListWidget* kinds() const { return _kinds; }
    QTableWidget* table() const { return _table; }
    // Shows the kind of change whose list entry starts with `title` ("Logic removed"); false when there is none.
    bool select_kind(const QString& title);

private:
    void _show_kind(int index);

    QLabel* _explanation = nullptr;
    QLabel* _finish = nullptr;
    QListWidget* _kinds = nullptr;
    QLabel* _table_title = nullptr;
    QPushButton* _export = nullptr;
    QTableWidget* _table = nullptr;
    SharedDoc _changes;
};

} // namespace corvalith::ui
