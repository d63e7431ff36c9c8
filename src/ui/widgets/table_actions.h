#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QMenu;
class QPoint;
class QTableWidget;
class QWidget;

// The right-click menu any table can opt into (copy a cell or a row, edit the note of the row's activity, export
// the table) and the CSV export behind it.
namespace corvalith::ui {

using EditNote = std::function<void(const QString& code, const QString& name)>;

// Gives `table` the menu. `on_edit_note` (may be empty) gets the activity code and name of the row;
// `csv_filename` is the name the export offers.
void attach_table_actions(QTableWidget* table, QWidget* parent, EditNote on_edit_note = {},
                          const QString& csv_filename = "export.csv");

// The menu for a request at `point` (viewport coordinates), not yet shown; the caller owns it.
QMenu* build_table_menu(QTableWidget* table, QWidget* parent, const QPoint& point, const EditNote& on_edit_note,
                        const QString& csv_filename);

// Asks for a file and writes the table there. The written path, or nothing when cancelled or failed (a failure
// has been shown in an "Export Error" box).
std::optional<QString> export_table_to_csv(QTableWidget* table, QWidget* parent,
                                           const QString& default_name = "table_export.csv");

// CSV file bytes: UTF-8 with a byte-order mark, commas, CR LF after every line; a field is quoted only when it holds
// a comma, a double quote, CR or LF (quotes doubled inside); a line whose only field is empty reads "". A field that
// starts with =, +, -, @, a tab or a carriage return and is not a number gets a leading apostrophe, so that no
// spreadsheet runs it as a formula; every other field keeps its exact text.
QByteArray csv_bytes(const QStringList& header, const QList<QStringList>& rows);

// The header texts ("col{n}" for a column without one) and the rows that are not hidden, in the table's current
// order, missing cells empty.
QStringList table_header(const QTableWidget& table);
QList<QStringList> table_rows(const QTableWidget& table);

// The cell texts of one row joined by TAB, missing cells empty.
QString row_text(const QTableWidget& table, int row);

} // namespace corvalith::ui
