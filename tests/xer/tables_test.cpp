/*
 * Exercises read_xer_tables on tab-separated text, where %T starts a table, %F sets its columns
 * and %R adds a row. The cases pin down odd layouts, line endings, the header and end flags, and
 * the wanted-table filter. The dump helper flattens each result into one string to compare.
 * RowLookupByColumn checks lookup by name across blocks with different columns. The last test
 * feeds a huge line and random bytes passed through decode.
 */
#include <gtest/gtest.h>

#include <random>

#include "xer/decoding.h"
#include "xer/tables.h"

using namespace corvalith::xer;

namespace {

// Writes each table as its name, a colon and one {column=value,...} group per row, one line per
// table, so a padded short row shows its missing columns with empty values.
std::string dump(const XerTables& tables)
{
    std::string out;
    for (const auto& table : tables.tables()) {
        out += table->name() + ":";
        for (const XerRow row : *table) {
            out += " {";
            for (std::size_t i = 0; i < row.size(); ++i)
                out += std::string(row.column(i)) + "=" + std::string(row.at(i)) + (i + 1 < row.size() ? "," : "");
            out += "}";
        }
        out += "\n";
    }
    return out;
}

} // namespace

TEST(ReadXerTables, ReadsLayoutQuirksAsDefined)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // The expected dumps show the rules: short rows pad with empty values and extra values are
    // dropped. Rows under an unnamed table or before any %F are lost. A repeated column keeps its
    // first position but its last value.
    const Case cases[] = {
        {"short and long rows", "%T\tA\n%F\ta\tb\n%R\t1\n%R\t1\t2\t3\n", "A: {a=1,b=} {a=1,b=2}\n"},
        {"trailing tab gives one more value, dropped", "%T\tA\n%F\ta\n%R\tx\t\n", "A: {a=x}\n"},
        {"CR LF and blanks kept", "ERMHDR\t8.0\r\n%T\tA\r\n%F\ta\r\n%R\t x \r\r\n%E\r\n", "A: {a= x }\n"},
        {"unnamed table drops rows", "%T\n%F\ta\n%R\t1\n%T\tB\n%F\tb\n%R\t2\n", "B: {b=2}\n"},
        {"row before its %F line", "%T\tA\n%R\t1\n%F\ta\n%R\t2\n", "A: {a=2}\n"},
        {"rows before the first table", "%F\ta\n%R\t1\n%T\tA\n", "A:\n"},
        {"duplicate columns: first position, last value", "%T\tA\n%F\ta\tb\ta\n%R\t1\t2\t3\n", "A: {a=3,b=2}\n"},
        {"table twice collects both blocks", "%T\tA\n%F\ta\n%R\t1\n%T\tB\n%T\tA\n%F\tz\n%R\t2\n",
         "A: {a=1} {z=2}\nB:\n"},
        {"other tags and empty lines skipped", "%T\tA\n\n%X\tq\n%F\ta\n%RR\t9\n%R\t1\n", "A: {a=1}\n"},
        {"empty text", "", ""},
        {"no final newline", "%T\tA\n%F\ta\n%R\tlast", "A: {a=last}\n"},
        {"%R without fields", "%T\tA\n%F\ta\tb\n%R\n", "A: {a=,b=}\n"},
        {"CR-only line ends", "ERMHDR\t8.0\r%T\tA\r%F\ta\tb\r\r%R\t1\t2\r%T\tB\r%F\tb\r%R\t3\r%E\r",
         "A: {a=1,b=2}\nB: {b=3}\n"},
        {"a CR inside a value of an LF file stays", "%T\tA\n%F\ta\tb\n%R\tx\ry\tz\n", "A: {a=x\ry,b=z}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dump(read_xer_tables(c.text)), c.expected);
    }
}

TEST(ReadXerTables, TellsTheFramesHeaderEndAndRepeatedTables)
{
    struct Case {
        const char* name;
        std::string text;
        bool header, end;
        std::string starts; // "name×count" of every table, in order of first appearance
    };
    // A header counts only when a line begins with ERMHDR followed by a tab, a line end or the end
    // of text, and the end flag needs an %E line. table_starts counts every %T of each name,
    // including tables outside the wanted set.
    const Case cases[] = {
        {"whole export", "ERMHDR\t8.0\r\n%T\tTASK\r\n%F\ta\r\n%E\r\n", true, true, "TASK×1"},
        {"cut short", "ERMHDR\t8.0\n%T\tTASK\n%F\ta\n%R\t1", true, false, "TASK×1"},
        {"header in CR-only text", "ERMHDR\t8.0\r%T\tTASK\r%E\r", true, true, "TASK×1"},
        {"header word inside a line is none", "xERMHDR\nERMHDRx\n%T\tTASK\n", false, false, "TASK×1"},
        {"bare header", "ERMHDR", true, false, ""},
        {"table twice, unwanted tables counted too", "%T\tTASK\n%T\tMEMO\n%T\tTASK\n%T\tMEMO\n%T\tTASK\n", false, false,
         "TASK×3 MEMO×2"},
        {"stray %T inside a line", "x%Ty\n%E\n", false, true, ""},
    };
    const std::set<std::string> wanted = {"TASK"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tables = read_xer_tables(c.text, &wanted);
        EXPECT_EQ(tables.has_header(), c.header);
        EXPECT_EQ(tables.has_end(), c.end);
        std::string starts;
        for (const auto& start : tables.table_starts())
            starts += (starts.empty() ? "" : " ") + start.name + "×" + std::to_string(start.count);
        EXPECT_EQ(starts, c.starts);
    }
}

TEST(ReadXerTables, WantedKeepsListedTablesEvenWithoutRows)
{
    const std::set<std::string> wanted = {"B", "C"};
    // A is read but filtered out by the wanted set. B has columns and no rows, yet it is kept. C,
    // wanted but never in the text, does not appear in the dump.
    const auto tables = read_xer_tables(std::string("%T\tA\n%F\ta\n%R\t1\n%T\tB\n%F\tb\n"), &wanted);
    EXPECT_EQ(dump(tables), "B:\n");
    EXPECT_EQ(tables.find("A"), nullptr);
    ASSERT_NE(tables.find("B"), nullptr);
    EXPECT_TRUE(tables.find("B")->empty());
}

TEST(ReadXerTables, RowLookupByColumn)
{
    const auto tables =
        read_xer_tables(std::string("%T\tTASK\n%F\ttask_id\tname\n%R\t7\tPour\n%T\tTASK\n%F\tx\n%R\t9\n"));
    const XerTable* task = tables.find("TASK");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->row(0).get("name"), std::optional<std::string_view>("Pour"));
    // A row of the second TASK block carries only that block's columns, so get gives nullopt where
    // value gives an empty string. The table's columns are the union in order of first appearance.
    EXPECT_EQ(task->row(1).get("name"), std::nullopt); // the second block has no such column
    EXPECT_EQ(task->row(1).value("name"), "");
    const std::vector<std::string_view> expected_columns = {"task_id", "name", "x"};
    EXPECT_EQ(task->columns(), expected_columns);
    // The index later passed to get or value picks a name from this list, so 0 means x and 1 means
    // task_id.
    XerColumns columns({"x", "task_id"});
    EXPECT_EQ(columns.get(task->row(0), 0), std::nullopt);
    EXPECT_EQ(columns.value(task->row(0), 1), "7");
    EXPECT_EQ(columns.value(task->row(1), 0), "9");
}

TEST(ReadXerTables, SurvivesHugeLinesAndRandomBytes)
{
    std::string huge = "%T\tA\n%F\ta\tb\n%R\t" + std::string(10 * 1024 * 1024, 'x') + "\tend\n%R\t1\t2\n";
    const auto tables = read_xer_tables(huge);
    ASSERT_EQ(tables.find("A")->size(), 2u);
    EXPECT_EQ(tables.find("A")->row(0).value("a").size(), 10u * 1024 * 1024);
    EXPECT_EQ(tables.find("A")->row(0).value("b"), "end");

    std::mt19937 random(7);
    std::string noise(1 << 16, '\0');
    for (auto& c : noise)
        c = static_cast<char>(random() % 7 == 0 ? "%TFR\t\n\r"[random() % 8] : random());
    const auto decoded = decode(noise);
    EXPECT_NO_THROW(read_xer_tables(decoded));
}
