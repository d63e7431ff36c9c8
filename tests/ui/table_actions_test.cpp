/*
 * Tests the table helpers: csv_bytes turns a header and rows into exact file bytes, table_header
 * and table_rows read a QTableWidget as the user sees it, and build_table_menu builds a context
 * menu for a point in the table. The CSV checks fix every byte: a three-byte prefix, CRLF line
 * ends, quoting, and the apostrophe put in front of text a spreadsheet would evaluate. The menu
 * test triggers the built actions and checks the clipboard and the note callback.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTableWidget>

#include "ui/widgets/table_actions.h"

using namespace corvalith::ui;

TEST(CsvExport, BytesFollowTheQuotingRules)
{
    // The last two rows differ: two empty fields give a lone comma, while one empty field is
    // written as a pair of quotes so the line is not blank.
    const QByteArray bytes = csv_bytes({"ID", "Note"}, {
                                                           {"A1", "a, b"},
                                                           {"A2", "say \"hi\""},
                                                           {"A3", "two\nlines"},
                                                           {"A4", "Zürich"},
                                                           {"", ""},
                                                           {""},
                                                       });
    // Quotes inside a field are doubled, and a line break inside a quoted field stays a bare
    // newline while each record ends in CRLF.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "ID,Note\r\n"
                                "A1,\"a, b\"\r\n"
                                "A2,\"say \"\"hi\"\"\"\r\n"
                                "A3,\"two\nlines\"\r\n"
                                "A4,Z\xC3\xBCrich\r\n"
                                ",\r\n"
                                "\"\"\r\n";
    EXPECT_EQ(bytes, expected);
}

// A schedule's text comes from outside parties: what a spreadsheet would run as a formula is written as text, with a
// leading apostrophe; numbers, negative ones included, and all other text keep their exact bytes.
TEST(CsvExport, TextThatWouldRunAsAFormulaIsWrittenAsText)
{
    struct Case {
        QString cell;
        QByteArray field;
    };
    // Only the first character decides: a leading =, @, +, -, tab or carriage return gets the
    // apostrophe unless the whole cell is a number such as -12.5, +3, -0.5% or -1e-07. "-2+3" and
    // "-" are not numbers, and a leading space leaves " =x" alone. Quoting still applies on top,
    // as for the commas in "-1,234.50" or the carriage return.
    const Case cases[] = {
        {"=HYPERLINK(\"http://x.example\",\"Open\")", "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"Open\"\")\""},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"-", "'-"},
        {"\t=1+1", "'\t=1+1"},
        {"\r=1+1", "\"'\r=1+1\""},
        {"-12.5", "-12.5"},
        {"-1,234.50", "\"-1,234.50\""},
        {"+3", "+3"},
        {"-0.5%", "-0.5%"},
        {"-1e-07", "-1e-07"},
        {"-.5", "-.5"},
        {"Pour = cure", "Pour = cure"},
        {"A-100", "A-100"},
        {" =x", " =x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        // Each cell goes out as a one-column table, so the field must sit alone between the header
        // line and the final CRLF.
        EXPECT_EQ(csv_bytes({"Name"}, {{c.cell}}), QByteArray("\xEF\xBB\xBFName\r\n") + c.field + "\r\n");
    }
}

namespace {

// Three activity rows, one without a header on its third column, one cell missing.
void fill(QTableWidget& table)
{
    table.setColumnCount(3);
    table.setRowCount(3);
    table.setHorizontalHeaderItem(0, new QTableWidgetItem("Activity ID"));
    table.setHorizontalHeaderItem(1, new QTableWidgetItem("Activity Name"));
    // The nullptr leaves A1's third cell without an item; it is exported and copied as an empty
    // field.
    const char* cells[3][3] = {{"B2", "Pour, cure", "7"}, {"A1", "Excavate", nullptr}, {"C3", "Roof \"dry-in\"", "1"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (cells[row][column])
                table.setItem(row, column, new QTableWidgetItem(cells[row][column]));
}

QStringList action_texts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

QAction* action_named(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

} // namespace

TEST(CsvExport, TableRowsInTheirShownOrderWithoutHiddenRows)
{
    QTableWidget table;
    fill(table);
    // After sorting by ID the rows are A1, B2, C3, so hiding row 2 hides C3; the export follows
    // this shown order, writes col3 for the column without a header, and leaves the hidden row
    // out.
    table.sortItems(0, Qt::AscendingOrder);
    table.setRowHidden(2, true); // C3 after the sort
    EXPECT_EQ(csv_bytes(table_header(table), table_rows(table)), QByteArray("\xEF\xBB\xBF"
                                                                            "Activity ID,Activity Name,col3\r\n"
                                                                            "A1,Excavate,\r\n"
                                                                            "B2,\"Pour, cure\",7\r\n"));
}

TEST(TableMenu, EntriesDependOnWhereTheRequestIs)
{
    QTableWidget table;
    fill(table);
    table.resize(600, 400);
    table.show();
    QStringList noted;
    // Records the code and name the menu passes, so the test can see which row the note was for.
    const EditNote on_note = [&](const QString& code, const QString& name) { noted << code << name; };

    // The table is unsorted here, so row 1 is A1 and the note entry is named after it.
    const QPoint on_cell = table.visualItemRect(table.item(1, 1)).center();
    std::unique_ptr<QMenu> menu(build_table_menu(&table, nullptr, on_cell, on_note, "x.csv"));
    EXPECT_EQ(action_texts(*menu), QStringList({"Copy Cell", "Copy Row", "Edit Note for A1…", "Export Table to CSV…"}));
    action_named(*menu, "Copy Row")->trigger();
    // Copy Row joins the cells with tabs; the missing third cell leaves a trailing tab.
    EXPECT_EQ(QApplication::clipboard()->text(), "A1\tExcavate\t");
    action_named(*menu, "Copy Cell")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Excavate");
    action_named(*menu, "Edit Note for A1…")->trigger();
    EXPECT_EQ(noted, QStringList({"A1", "Excavate"}));

    // Without a note callback the note entry is left out.
    menu.reset(build_table_menu(&table, nullptr, on_cell, {}, "x.csv")); // no note callback
    EXPECT_EQ(action_texts(*menu), QStringList({"Copy Cell", "Copy Row", "Export Table to CSV…"}));

    // A point near the bottom of the viewport lies below all three rows, so only the export entry
    // remains.
    const QPoint below_rows(10, table.viewport()->height() - 5);
    menu.reset(build_table_menu(&table, nullptr, below_rows, on_note, "x.csv"));
    EXPECT_EQ(action_texts(*menu), QStringList({"Export Table to CSV…"}));

    // With the first header renamed, the note entry is dropped while both copy entries stay.
    table.horizontalHeaderItem(0)->setText("Predecessor ID"); // not an activity table
    menu.reset(build_table_menu(&table, nullptr, on_cell, on_note, "x.csv"));
    EXPECT_EQ(action_texts(*menu), QStringList({"Copy Cell", "Copy Row", "Export Table to CSV…"}));
}
