/*
 * Gives a table its right-click menu and CSV export. attach_table_actions wires the table's
 * context-menu signal to build_table_menu, whose actions copy a cell or a tab-joined row, call the
 * caller's note editor for an activity row, or run export_table_to_csv. The export asks for a path
 * through prompts::save_file, reads the header and the visible rows, turns them into bytes with
 * csv_bytes and writes them with write_file_atomic, showing any thrown error in a message box.
 * Every field is made harmless to spreadsheets before quoting.
 */
#include "ui/widgets/table_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableWidget>
#include <filesystem>

#include "common/files.h"
#include "ui/widgets/prompts.h"

namespace corvalith::ui {

namespace {

QString cell_text(const QTableWidget& table, int row, int column)
{
    const QTableWidgetItem* item = table.item(row, column);
    // A cell with no item reads as empty text.
    return item ? item->text() : QString();
}

bool first_column_is_activity(const QTableWidget& table)
{
    const QTableWidgetItem* header = table.horizontalHeaderItem(0);
    // The edit-note action depends on this: only a table whose first header mentions "Activity"
    // offers it.
    return header && header->text().contains("Activity");
}

// A number as the tables show one: a sign, digits (thousands grouped by commas or not), decimals, an exponent, a
// percent sign. A spreadsheet reads it as the number it is.
bool is_number_text(const QString& text)
{
    static const QRegularExpression NUMBER(
        QStringLiteral(R"(^[+-]?(([0-9]{1,3}(,[0-9]{3})+|[0-9]+)(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?%?\z)"));
    return NUMBER.match(text).hasMatch();
}

// Schedules come from outside parties: a name such as "=HYPERLINK(...)" or "@SUM(...)" would run as a formula once
// the file is opened in a spreadsheet. Text that starts like a formula, and is not a number, gets a leading
// apostrophe, which spreadsheets read as "this is text".
QString defused(const QString& field)
{
    if (field.isEmpty())
        return field;
    const QChar first = field.front();
    const bool formula_like =
        first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
    // E.g. "-12.5" stays as it is, while "-abc" and "=SUM(A1)" gain a leading apostrophe.
    return formula_like && !is_number_text(field) ? QLatin1Char('\'') + field : field;
}

QByteArray csv_field(const QString& text)
{
    const QString field = defused(text);
    // Quoting looks at the text after the apostrophe is added, so both steps apply to the same
    // field.
    const bool quote = field.contains(',') || field.contains('"') || field.contains('\r') || field.contains('\n');
    if (!quote)
        return field.toUtf8();
    QString doubled = field;
    doubled.replace("\"", "\"\"");
    return "\"" + doubled.toUtf8() + "\"";
}

void append_line(QByteArray& out, const QStringList& fields)
{
    // A line whose single field is empty would otherwise be a blank line, which a reader can skip
    // or read as no fields at all.
    if (fields.size() == 1 && fields.front().isEmpty()) {
        out += "\"\"";
    } else {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ',';
            out += csv_field(fields[i]);
        }
    }
    out += "\r\n";
}

} // namespace

QByteArray csv_bytes(const QStringList& header, const QList<QStringList>& rows)
{
    // Starts with the UTF-8 byte-order mark so spreadsheets read the text as UTF-8.
    QByteArray out("\xEF\xBB\xBF");
    append_line(out, header);
    for (const QStringList& row : rows)
        append_line(out, row);
    return out;
}

QStringList table_header(const QTableWidget& table)
{
    QStringList header;
    for (int column = 0; column < table.columnCount(); ++column) {
        const QTableWidgetItem* item = table.horizontalHeaderItem(column);
        // A missing or empty header becomes "col" plus the 1-based column, e.g. "col3" for column
        // 2.
        header << (item && !item->text().isEmpty() ? item->text() : QString("col%1").arg(column + 1));
    }
    return header;
}

QList<QStringList> table_rows(const QTableWidget& table)
{
    QList<QStringList> rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        // Hidden rows are left out, so the export matches what the table shows; row_text does not
        // check this.
        if (table.isRowHidden(row))
            continue;
        QStringList fields;
        for (int column = 0; column < table.columnCount(); ++column)
            fields << cell_text(table, row, column);
        rows << fields;
    }
    return rows;
}

QString row_text(const QTableWidget& table, int row)
{
    QStringList fields;
    for (int column = 0; column < table.columnCount(); ++column)
        fields << cell_text(table, row, column);
    return fields.join('\t');
}

std::optional<QString> export_table_to_csv(QTableWidget* table, QWidget* parent, const QString& default_name)
{
    const QString path = prompts::save_file(parent, "Export Table to CSV", default_name, "CSV (*.csv)");
    // An empty path means the user cancelled; nothing is written.
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray bytes = csv_bytes(table_header(*table), table_rows(*table));
    try {
        // The UTF-16 path hands non-ASCII file names to std::filesystem without a local 8-bit
        // conversion.
        write_file_atomic(std::filesystem::path(path.toStdU16String()), bytes.toStdString());
    } catch (const std::exception& e) {
        prompts::message(parent, QMessageBox::Critical, "Export Error", QString::fromStdString(e.what()));
        return std::nullopt;
    }
    return path;
}

QMenu* build_table_menu(QTableWidget* table, QWidget* parent, const QPoint& point, const EditNote& on_edit_note,
                        const QString& csv_filename)
{
    auto* menu = new QMenu(parent);
    const QTableWidgetItem* item = table->itemAt(point);
    // The index can be valid where no item exists; Copy Cell then copies an empty text.
    const QModelIndex index = table->indexAt(point);
    if (index.isValid()) {
        const int row = index.row();
        const QString text = item ? item->text() : QString();
        // The cell text is captured when the menu is built, while Copy Row reads the row when the
        // action fires.
        QObject::connect(menu->addAction("Copy Cell"), &QAction::triggered, menu,
                         [text] { QApplication::clipboard()->setText(text); });
        QObject::connect(menu->addAction("Copy Row"), &QAction::triggered, menu,
                         [table, row] { QApplication::clipboard()->setText(row_text(*table, row)); });
        const QString code = cell_text(*table, row, 0);
        // The note action needs an activity table, a non-empty code in column 0 and a callback;
        // column 1 gives the name.
        if (first_column_is_activity(*table) && !code.isEmpty()) {
            menu->addSeparator();
            if (on_edit_note) {
                const QString name = cell_text(*table, row, 1);
                QObject::connect(menu->addAction(QString("Edit Note for %1…").arg(code)), &QAction::triggered, menu,
                                 [on_edit_note, code, name] { on_edit_note(code, name); });
            }
        }
    }
    menu->addSeparator();
    // Export is offered even when the click hits no cell.
    QObject::connect(menu->addAction("Export Table to CSV…"), &QAction::triggered, menu,
                     [table, parent, csv_filename] { export_table_to_csv(table, parent, csv_filename); });
    return menu;
}

void attach_table_actions(QTableWidget* table, QWidget* parent, EditNote on_edit_note, const QString& csv_filename)
{
    // CustomContextMenu makes the table emit customContextMenuRequested instead of showing Qt's
    // own menu.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QWidget::customContextMenuRequested, table,
                     [table, parent, on_edit_note = std::move(on_edit_note), csv_filename](const QPoint& point) {
                         QMenu* menu = build_table_menu(table, parent, point, on_edit_note, csv_filename);
                         // exec blocks until the menu closes, and the menu is shown at the cursor,
                         // not at the request point.
                         menu->exec(QCursor::pos());
                         // Deleted once control is back in the event loop rather than at once.
                         menu->deleteLater();
                     });
}

} // namespace corvalith::ui
