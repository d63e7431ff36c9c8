#pragma once

#include <QWidget>

#include "common/shared_doc.h"

class QLabel;
class QTableWidget;

// The "Schedule integrity" page of the Diagnostics dialog: how far the dates and float P6 stored in the file agree
// with those recomputed from the file's own logic, calendars, progress and settings, why they differ where they do,
// and every activity that differs by more than a day.
namespace corvalith::ui {

class IntegrityPage : public QWidget
{
    Q_OBJECT
public:
    // Disagreements listed in the table; a file that agrees nowhere lists the first ones and says how many more.
    static constexpr int LISTED_ROWS = 2000;
    static inline const QString WAITING_TEXT =
        QStringLiteral("The integrity check runs after each analysis. Open a schedule to see its result.");

    explicit IntegrityPage(QWidget* parent = nullptr);

    // Shows the check's document; null shows the waiting text.
    void load(const SharedDoc& check);

    QLabel* headline() const { return _headline; }
    QLabel* details() const { return _details; }
    QTableWidget* table() const { return _table; }

    // "94.8 % of 3,471 compared activities agree with the dates and float P6 stored." (the rate with one decimal);
    // empty when nothing was compared.
    static QString rate_text(const Doc& check);
    // A cause key in words ("open_end" -> "Open end"); an unknown key as it is.
    static QString cause_label(const QString& cause);

private:
    QLabel* _headline = nullptr;
    QLabel* _details = nullptr;
    QTableWidget* _table = nullptr;
    SharedDoc _check;
};

} // namespace corvalith::ui
