#pragma once

#include <QFrame>
#include <optional>
#include <utility>

#include "common/doc.h"

class QLabel;
class QPushButton;
class QTableWidget;

// The panel under the dashboard (and the GAO view) that shows one check-shaped record: name, badge, figures,
// guidance and a sortable table of its flagged activities or relationships.
namespace corvalith::ui {

class DrillDownWidget : public QFrame
{
    Q_OBJECT
public:
    // The panel shares the dashboard's height through a splitter; it never shrinks below a few rows.
    static constexpr int MIN_HEIGHT = 200;
    // What the table says for a failed check that lists nothing.
    static inline const QString EMPTY_FAILED_TEXT =
        QStringLiteral("Nothing is listed: the check fails on its overall figure, not on single items");

    // Starts hidden; whoever loads it shows it.
    explicit DrillDownWidget(QWidget* parent = nullptr);

    // Any record of the check shape: name, passed (true, false or null), metric, threshold, description,
    // guidance, flagged. The first flagged entry decides whether the table lists relationships or activities.
    void load_check(const Doc& record);

    QTableWidget* table() const { return _table; }
    QPushButton* note_button() const { return _note_button; }

    // (code, name) of the one selected activity row, when exactly one row of an activity table is selected.
    std::optional<std::pair<QString, QString>> selected_activity() const;

signals:
    void edit_note_requested(const QString& code, const QString& name);

private:
    QWidget* _build_header();
    QWidget* _build_guidance();
    void _fill_table(const Doc& flagged, bool failed);
    void _fill_relationships(const Doc& flagged);
    void _fill_activities(const Doc& flagged);
    void _update_note_button();

    QLabel* _title = nullptr;
    QLabel* _badge = nullptr;
    QLabel* _metric = nullptr;
    QLabel* _guidance = nullptr;
    QPushButton* _note_button = nullptr;
    QTableWidget* _table = nullptr;
};

} // namespace corvalith::ui
