/*
 * Exercises the drill-down panel and its sortable table cells through their public API. Each test
 * loads a check record (name, passed, metric, threshold and a flagged list) and then reads back
 * header labels, cell texts, colours, alignment and row counts. Columns are chosen from the keys
 * of the first flagged entry, and an empty list yields a single status row. TableCell sort keys
 * are checked on their own and again through header sorting on a loaded table. The note test
 * drives row selection and a click, then reads the id and name carried by the emitted signal.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "ui/widgets/drilldown.h"
#include "ui/widgets/table_cell.h"
#include "ui/widgets/theme.h"
#include "ui_sample.h"

using corvalith::Doc;
using namespace corvalith::ui;

namespace {

// Collects the horizontal header labels in column order, so a whole column set can be compared in
// one expectation.
QStringList headers(const QTableWidget& table)
{
    QStringList texts;
    for (int column = 0; column < table.columnCount(); ++column)
        texts << table.horizontalHeaderItem(column)->text();
    return texts;
}

// Wraps a flagged list in a failing check record with metric 1 and threshold "0", so a test
// controls only the entries.
Doc record_with(Doc flagged)
{
    return Doc{
        {"name", "Check"}, {"passed", false}, {"metric", 1}, {"threshold", "0"}, {"flagged", std::move(flagged)}};
}

// Returns a check from the shared sample results: "dcma" selects the dcma group and any other name
// selects sq; the index must exist in that group's checks array.
const Doc& check(const char* group, int index)
{
    const SampleResults& sample = sample_results();
    return (std::string(group) == "dcma" ? sample.dcma : sample.sq)["checks"][static_cast<std::size_t>(index)];
}

} // namespace

TEST(DrillDown, ColumnsFollowTheKindOfEntries)
{
    // The near-critical list sits in the sample statistics rather than in a check, so it is
    // wrapped with record_with below.
    const Doc near_critical = sample_results().stats["near_critical"];
    // Each case carries its own name, so a failure message says which record produced the wrong
    // headers.
    const struct {
        const char* what;
        Doc record;
        QStringList expected;
    } cases[] = {
        {"relationship check", check("dcma", 1), {"Predecessor ID", "Successor ID", "Rel Type", "Lag / Lead (days)"}},
        {"first entry decides",
         record_with(Doc::array({Doc{{"pred_id", "A"}, {"succ_id", "B"}, {"type", "PR_FS"}, {"lag_days", 2.0}},
                                 Doc{{"id", "C"}, {"name", "Cee"}, {"duration", 3.0}}})),
         {"Predecessor ID", "Successor ID", "Rel Type", "Lag / Lead (days)"}},
        {"activity check", check("dcma", 0), {"Activity ID", "Activity Name", "Duration (days)", "Total Float (days)"}},
        {"near-critical list",
         record_with(near_critical),
         {"Activity ID", "Activity Name", "Duration (days)", "Total Float (days)"}},
        {"slippage",
         check("dcma", 10),
         {"Activity ID", "Activity Name", "Duration (days)", "Total Float (days)", "Target Finish", "Forecast Finish",
          "Slip (days)"}},
        {"merge hotspots",
         check("sq", 8),
         {"Activity ID", "Activity Name", "Duration (days)", "Total Float (days)", "Predecessor Count"}},
        {"invalid dates",
         record_with(Doc::array(
             {Doc{{"id", "A1"}, {"name", "One"}, {"issue", "Actual start after data date"}, {"date", "2026-04-01"}}})),
         {"Activity ID", "Activity Name", "Issue"}},
        {"nothing flagged", check("dcma", 8), {"Status"}},
    };
    // A fresh panel per case keeps one case's columns from carrying into the next.
    for (const auto& c : cases) {
        DrillDownWidget panel;
        panel.load_check(c.record);
        // Expected rows are one per flagged entry, or a single status row when the list is empty,
        // as in the nothing-flagged case with its lone Status column.
        EXPECT_EQ(headers(*panel.table()), c.expected) << c.what;
        EXPECT_EQ(panel.table()->rowCount(), c.record["flagged"].empty() ? 1 : int(c.record["flagged"].size()))
            << c.what;
    }
}

TEST(DrillDown, CellsKeepListOrderAndMarkLateOrNegativeValues)
{
    // The list is out of code order (Z9, A1, M5). It mixes absent fields, negative float, zero and
    // positive slip, and whole and fractional durations.
    const Doc record = record_with(Doc::array({
        Doc{{"id", "Z9"}, {"name", "Last by code"}, {"duration", 10.0}, {"tf_days", -5.0}, {"slip_days", 0}},
        Doc{{"id", "A1"},
            {"name", "First by code"},
            {"tf_days", 3.0},
            {"target_finish", "2026-01-02"},
            {"forecast_finish", "2026-01-09"},
            {"slip_days", 5}},
        Doc{{"id", "M5"}, {"name", "Middle"}, {"duration", 9.5}, {"tf_days", 0}},
    }));
    DrillDownWidget panel;
    panel.load_check(record);
    QTableWidget& table = *panel.table();
    // The finish dates and slip in the second entry widen the set to the seven slippage columns,
    // even though the other entries lack those keys.
    ASSERT_EQ(headers(table), QStringList({"Activity ID", "Activity Name", "Duration (days)", "Total Float (days)",
                                           "Target Finish", "Forecast Finish", "Slip (days)"}));
    // Red marks negative total float and positive slip; the expectations below check both sides of
    // each rule.
    const QColor red(colors().ACCENT_RED);
    EXPECT_EQ(table.item(0, 0)->text(), "Z9");
    EXPECT_EQ(table.item(0, 2)->text(), "10.0");
    EXPECT_EQ(table.item(0, 3)->foreground().color(), red);
    EXPECT_NE(table.item(0, 6)->foreground().color(), red); // no slip
    // Column 4 holds text, so an absent value is blank, while an absent number in column 2 shows
    // the dash.
    EXPECT_EQ(table.item(0, 4)->text(), "");                // missing text
    EXPECT_EQ(table.item(1, 2)->text(), "—");               // missing number
    EXPECT_NE(table.item(1, 3)->foreground().color(), red);
    EXPECT_EQ(table.item(1, 6)->foreground().color(), red);
    // Integer 0 in a float column still prints as 0.0, while the slip column prints whole numbers
    // such as 5.
    EXPECT_EQ(table.item(2, 3)->text(), "0.0"); // one number format per column
    EXPECT_EQ(table.item(1, 6)->text(), "5");
    EXPECT_EQ(table.item(1, 6)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(table.item(1, 1)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));

    // A header click sorts numbers by value, with the missing one last.
    table.sortByColumn(2, Qt::AscendingOrder);
    // Sorted by value, 9.5 comes before 10.0, an order a plain text comparison would reverse, and
    // A1's dash row goes to the end.
    EXPECT_EQ(table.item(0, 2)->text(), "9.5");
    EXPECT_EQ(table.item(1, 2)->text(), "10.0");
    EXPECT_EQ(table.item(2, 2)->text(), "—");
    // Sorting descending by float puts 3.0 first and -5.0 last, with the 0.0 row between them.
    table.sortByColumn(3, Qt::DescendingOrder);
    EXPECT_EQ(table.item(0, 3)->text(), "3.0");
    EXPECT_EQ(table.item(2, 3)->text(), "-5.0");

    // A reload shows the new list in its own order, whatever the last sort was.
    panel.load_check(record);
    // load_check rebuilds the rows in list order even though the table is still sorted by column 3
    // from above.
    EXPECT_EQ(table.item(0, 0)->text(), "Z9");
    EXPECT_EQ(table.item(2, 0)->text(), "M5");
}

TEST(DrillDown, HeaderBadgeAndGuidance)
{
    // passed takes three forms, true, false and null, each mapped to its own badge text.
    const struct {
        Doc passed;
        const char* badge;
    } badges[] = {{true, "PASS"}, {false, "FAIL"}, {nullptr, "N/A"}};
    // One panel is reused for all three loads, so each reload must replace the badge text rather
    // than keep the previous one.
    DrillDownWidget panel;
    // The panel stays hidden until something is loaded.
    EXPECT_TRUE(panel.isHidden());
    for (const auto& b : badges) {
        // Sample sq check 7 is the leads check with one flagged relationship, which the metric
        // line and guidance texts below depend on.
        Doc record = check("sq", 7);
        record["passed"] = b.passed;
        panel.load_check(record);
        // Labels are gathered by type rather than by object name, so each expectation only asks
        // that some label carries the text.
        const auto labels = panel.findChildren<QLabel*>();
        QStringList texts;
        for (const QLabel* label : labels)
            texts << label->text();
        EXPECT_TRUE(texts.contains(b.badge)) << b.badge;
        EXPECT_TRUE(texts.contains("Leads (Negative Lag)"));
        EXPECT_TRUE(texts.contains("Metric: 1   Threshold: 0   Flagged: 1"));
        EXPECT_TRUE(texts.contains("Remove leads; use Start-to-Start relationships to model the correct overlap."));
    }
    // The table still holds the last sq check, whose one relationship has a lead shown in column 3
    // as -2.0.
    EXPECT_EQ(panel.table()->item(0, 3)->text(), "-2.0"); // a lead reads as the negative lag it is

    // This record has no name, passed, metric, threshold or flagged key, so it exercises the
    // defaults: the fallback title, dashes for metric and threshold, a flagged count of 0 and the
    // check-mark empty row.
    Doc bare = Doc{{"description", "Only a description"}, {"guidance", ""}};
    panel.load_check(bare);
    QStringList texts;
    for (const QLabel* label : panel.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Check Detail"));
    EXPECT_TRUE(texts.contains("Only a description"));
    EXPECT_TRUE(texts.contains("Metric: —   Threshold: —   Flagged: 0"));
    EXPECT_EQ(panel.table()->item(0, 0)->text(), "✓  No flagged items for this check");

    // A failed check that lists nothing keeps its verdict and says why in a neutral colour.
    panel.load_check(Doc{{"name", "BEI"}, {"passed", false}, {"flagged", Doc::array()}});
    // An empty list on a failing record shows EMPTY_FAILED_TEXT instead of the check-mark text,
    // coloured TEXT_SECONDARY.
    EXPECT_EQ(panel.table()->item(0, 0)->text(), DrillDownWidget::EMPTY_FAILED_TEXT);
    EXPECT_EQ(panel.table()->item(0, 0)->foreground().color(), QColor(colors().TEXT_SECONDARY));
}

TEST(DrillDown, RelationshipsShowShortTypesAndLeadsAsNegativeLags)
{
    DrillDownWidget panel;
    // Two relationships: an SS link with a three-day lead and an FS link with zero lag.
    panel.load_check(record_with(Doc::array({
        Doc{{"pred_id", "A"}, {"succ_id", "B"}, {"type", "PR_SS"}, {"lag_days", -3.0}},
        Doc{{"pred_id", "C"}, {"succ_id", "D"}, {"type", "PR_FS"}, {"lag_days", 0}},
    })));
    const QTableWidget& table = *panel.table();
    // The part of the type up to the underscore is dropped, so PR_SS reads SS and PR_FS reads FS.
    EXPECT_EQ(table.item(0, 2)->text(), "SS");
    EXPECT_EQ(table.item(1, 2)->text(), "FS");
    EXPECT_EQ(table.item(0, 3)->text(), "-3.0");
    // A zero lag prints with one decimal like the other lag values.
    EXPECT_EQ(table.item(1, 3)->text(), "0.0");

    // Names take the spare width; figures keep their own.
    panel.load_check(check("dcma", 0));
    // The name column stretches to take spare width, while figure columns such as column 2 stay
    // Interactive at their own width.
    EXPECT_EQ(panel.table()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    EXPECT_EQ(panel.table()->horizontalHeader()->sectionResizeMode(2), QHeaderView::Interactive);
}

TEST(TableCell, SortKeys)
{
    // Each case gives the expected rank (0 for blank or dash, 1 for a number, 2 for text) and the
    // parsed number, which stays 0 for ranks 0 and 2. Commas, a percent sign and surrounding
    // spaces are accepted in numbers, but a date string counts as text.
    const struct {
        const char* text;
        int rank;
        double number;
    } cases[] = {{"1,234", 1, 1234.0}, {"-2.5", 1, -2.5}, {"45.5%", 1, 45.5}, {"  7 ", 1, 7.0},
                 {"—", 0, 0.0},        {"", 0, 0.0},      {"A1010", 2, 0.0},  {"2026-03-02", 2, 0.0}};
    for (const auto& c : cases) {
        const TableCell::SortKey key = TableCell::sort_key(QString::fromUtf8(c.text));
        EXPECT_EQ(key.rank, c.rank) << c.text;
        EXPECT_EQ(key.number, c.number) << c.text;
    }
    // 2.0 sorts before 10.0 by value, not by text.
    EXPECT_TRUE(TableCell("2.0") < TableCell("10.0"));
    EXPECT_TRUE(TableCell("999") < TableCell("A1")); // numbers before text
    // Blanks have the lowest rank, yet the comparison places them after text; the reversed
    // comparison below confirms the order is strict.
    EXPECT_TRUE(TableCell("Zulu") < TableCell("—")); // blanks last
    EXPECT_FALSE(TableCell("—") < TableCell("Zulu"));
}

TEST(DrillDown, NoteButtonFollowsTheSelectedActivity)
{
    DrillDownWidget panel;
    // The spy is attached before loading, so every emission of edit_note_requested is counted.
    QSignalSpy spy(&panel, &DrillDownWidget::edit_note_requested);
    panel.load_check(check("dcma", 0));
    // The panel is shown so the mouse click below reaches the button.
    panel.show();
    // With no row selected, the note button stays hidden.
    EXPECT_TRUE(panel.note_button()->isHidden());

    // Selecting row 1 of an activity check reveals the button for that entry.
    panel.table()->selectRow(1);
    EXPECT_FALSE(panel.note_button()->isHidden());
    QTest::mouseClick(panel.note_button(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the id and then the name of flagged entry 1, both read straight from the
    // record that was loaded.
    EXPECT_EQ(spy.at(0).at(0).toString(),
              QString::fromStdString(check("dcma", 0)["flagged"][1]["id"].get<std::string>()));
    EXPECT_EQ(spy.at(0).at(1).toString(),
              QString::fromStdString(check("dcma", 0)["flagged"][1]["name"].get<std::string>()));

    panel.load_check(check("dcma", 1)); // relationships have no activity
    panel.table()->selectRow(0);
    // A relationship row has no activity id, so selecting it hides the button again.
    EXPECT_TRUE(panel.note_button()->isHidden());
}
