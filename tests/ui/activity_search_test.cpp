/*
 * Checks the activity finder against a six-activity schedule parsed from text. search_rows turns
 * the schedule's tasks into display rows, and matches filters those rows by a query.
 * activity_record wraps one row as a check-style record for DrillDownWidget. ActivitySearchDialog
 * ties these together with a search field, a count label and a sortable table. The dialog tests
 * drive it through its accessors and simulated keys and clicks, read the on-screen order through
 * shown_ids, and in the last test wait on the real event loop for a delayed refill.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "engine/parser.h"
#include "ui/dialogs/activity_search.h"
#include "ui/widgets/drilldown.h"
#include "ui/widgets/theme.h"

using corvalith::Doc;
using namespace corvalith::ui;

namespace {

// Two calendars (8 h default, 10 h) and two WBS elements; the float of each activity is chosen to land on one side
// of a colour boundary once converted with its own calendar.
const std::string SCHEDULE =
    "ERMHDR\t19.12\n"
    "%T\tCALENDAR\n%F\tclndr_id\tclndr_name\tday_hr_cnt\tdefault_flag\n%R\t1\tStandard\t8\tY\n%R\t2\tTen\t10\tN\n"
    "%T\tPROJWBS\n%F\twbs_id\twbs_name\n%R\tW1\tSite Works\n%R\tW2\tBlock a10 Fit-out\n"
    "%T\tTASK\n%F\ttask_id\ttask_code\ttask_name\twbs_id\tstatus_code\tclndr_id\ttotal_float_hr_cnt\t"
    "target_drtn_hr_cnt\tearly_start_date\tearly_end_date\n"
    "%R\t1\tA1000\tExcavate\tW1\tTK_Complete\t1\t0\t40\t2024-01-08 08:00\t2024-01-12 17:00\n"
    "%R\t2\tA1010\tPour footings\tW1\tTK_Active\t2\t100\t0\t2024-01-15\t\n"
    "%R\t3\tB2000\tFrame walls\tW2\tTK_NotStart\t1\t81\t\t\t\n"
    "%R\t4\tB2010\tRoof\tW9\t\t2\t\t50\t\t\n"
    "%R\t5\tC3000\tLift A10 panels\t\tTK_Hold\t1\t-8\t16\t\t\n"
    "%R\t6\tC3010\tSnag list\tW1\tTK_NotStart\t1\t8\t8\t\t\n"
    "%E\n";

// Parses SCHEDULE afresh on each call, so every test and dialog gets its own reader behind a
// shared pointer to const.
std::shared_ptr<const corvalith::engine::ScheduleReader> schedule()
{
    return std::make_shared<const corvalith::engine::ScheduleReader>(
        corvalith::engine::ScheduleReader::from_text(SCHEDULE));
}

QStringList shown_ids(const ActivitySearchDialog& dialog)
{
    QStringList ids;
    // Reads column 0 row by row in the table's current order, so after a sort or a refilter the
    // list matches what is on screen.
    for (int row = 0; row < dialog.table()->rowCount(); ++row)
        ids << dialog.table()->item(row, 0)->text();
    return ids;
}

} // namespace

TEST(ActivitySearch, RowsFromTheSchedule)
{
    struct Expected {
        const char *id, *wbs, *status, *duration, *tf_days, *start, *finish;
    };
    // Durations and floats are hours divided by the task's calendar day. A1000 is 40 h / 8 = 5.0,
    // B2010 is 50 h / 10 = 5.0, A1010 is 100 h / 10 = 10.0, and C3000 is -8 h / 8 = -1.0. An empty
    // or zero duration prints as the integer 0. Status codes map to words, except TK_Hold, which
    // passes through unchanged. Dates keep only the day.
    const Expected expected[] = {
        {"A1000", "Site Works", "Complete", "5.0", "0.0", "2024-01-08", "2024-01-12"},
        {"A1010", "Site Works", "In Progress", "0", "10.0", "2024-01-15", ""},
        {"B2000", "Block a10 Fit-out", "Not Started", "0", "10.1", "", ""}, // 10.125 days
        {"B2010", "", "", "5.0", "—", "", ""},                              // unknown WBS, no status, no float
        {"C3000", "", "TK_Hold", "2.0", "-1.0", "", ""},
        {"C3010", "Site Works", "Not Started", "1.0", "1.0", "", ""},
    };
    const auto rows = search_rows(*schedule());
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].wbs, expected[i].wbs);
        EXPECT_EQ(rows[i].status, expected[i].status);
        EXPECT_EQ(corvalith::dump_json(rows[i].duration), expected[i].duration);
        // A null tf_days is mapped to the dash here only so that the table of expectations can
        // hold every value as text.
        EXPECT_EQ(rows[i].tf_days.is_null() ? "—" : corvalith::dump_json(rows[i].tf_days), expected[i].tf_days);
        EXPECT_EQ(rows[i].start, expected[i].start);
        EXPECT_EQ(rows[i].finish, expected[i].finish);
    }
}

TEST(ActivitySearch, MatchesIdNameOrWbsInAnyCase)
{
    const auto rows = search_rows(*schedule());
    struct Case {
        const char* query;
        std::vector<int> expected;
    };
    // The query is trimmed and compared without regard to case against the ID, the name and the
    // WBS name. A blank query matches every row. Inner blanks are kept, so "a 10" finds nothing.
    // Results are row indices in schedule order.
    const Case cases[] = {
        {"a10", {0, 1, 2, 4}}, // two IDs, a WBS name ("Block a10") and a name ("Lift A10 panels")
        {"  ROOF ", {3}},      {"   ", {0, 1, 2, 3, 4, 5}}, {"site works", {0, 1, 5}}, {"a 10", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(matches(rows, c.query), c.expected);
    }
}

// The record reads like a check in the drill-down: no verdict, the activity as its one flagged entry.
TEST(ActivitySearch, RecordOfAnActivity)
{
    const auto rows = search_rows(*schedule());
    // The whole record is compared as text, so its key order, the null verdict and the integer 0
    // duration are all fixed by this expectation.
    EXPECT_EQ(corvalith::dump_json(activity_record(rows[1]), -1),
              R"({"name": "Activity: A1010 - Pour footings", "description": "WBS: Site Works   Status: In Progress", )"
              R"("guidance": "", "passed": null, "metric": "Duration 0d, Float 10.0d", "threshold": "", )"
              R"("flagged": [{"id": "A1010", "name": "Pour footings", "duration": 0, "tf_days": 10.0}], )"
              R"("flagged_count": 1})");
    // Row 3, B2010, has a WBS id that names no element and no status code, so the description
    // fills both with "-".
    const Doc without_float = activity_record(rows[3]);
    EXPECT_EQ(without_float["description"], "WBS: -   Status: -");
    EXPECT_EQ(without_float["metric"], "Duration 5.0d, Float d");

    // Loading the record the way a check is loaded gives one row of four columns: the duration
    // shows as 5.0 in column 2 and the null float as the dash in column 3.
    DrillDownWidget drilldown;
    drilldown.load_check(without_float);
    const QTableWidget& table = *drilldown.table();
    ASSERT_EQ(table.rowCount(), 1);
    ASSERT_EQ(table.columnCount(), 4);
    EXPECT_EQ(table.item(0, 0)->text(), "B2010");
    EXPECT_EQ(table.item(0, 2)->text(), "5.0");
    EXPECT_EQ(table.item(0, 3)->text(), "—");
}

TEST(ActivitySearch, FloatColours)
{
    // Column 4 of the dialog is the float in days. Zero and negative floats are red and bold, 1.0
    // through 10.0 are amber, and 10.125 (shown as 10.1) takes no colour. A1010's 100 h is amber
    // while B2000's 81 h is plain, so the colour follows the value converted with each task's own
    // calendar, not the raw hours.
    const Palette& c = colors();
    struct Case {
        const char* id;
        const char* text;
        QString color; // empty: the table's own
        bool bold;
    };
    const Case cases[] = {{"A1000", "0.0", c.ACCENT_RED, true},
                          {"C3000", "-1.0", c.ACCENT_RED, true},
                          {"C3010", "1.0", c.ACCENT_AMBER, false},
                          {"A1010", "10.0", c.ACCENT_AMBER, false},
                          {"B2000", "10.1", {}, false},
                          {"B2010", "", {}, false}};
    ActivitySearchDialog dialog(schedule());
    const QStringList ids = shown_ids(dialog);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        // Rows are looked up by ID because the dialog's order may differ from the schedule's. A
        // missing ID gives index -1, whose item is null, and the next assertion catches that.
        const QTableWidgetItem* cell = dialog.table()->item(static_cast<int>(ids.indexOf(k.id)), 4);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(), k.text);
        const QVariant foreground = cell->data(Qt::ForegroundRole);
        // An unset foreground role means the table's default colour, compared as an empty name.
        EXPECT_EQ(foreground.isValid() ? foreground.value<QBrush>().color().name() : QString(), k.color);
        EXPECT_EQ(cell->font().bold(), k.bold);
    }
}

TEST(ActivitySearch, TypingFiltersAndCounts)
{
    ActivitySearchDialog dialog(schedule());
    EXPECT_EQ(dialog.windowTitle(), "Find Activity");
    EXPECT_EQ(dialog.count_label()->text(), "6 matches");
    EXPECT_EQ(shown_ids(dialog), QStringList({"A1000", "A1010", "B2000", "B2010", "C3000", "C3010"}));

    // The matches keep a chosen sort order.
    dialog.table()->sortByColumn(0, Qt::DescendingOrder);
    QLineEdit& search = *dialog.search_field();
    // The table was sorted by ID descending before typing, and the refill keeps that order: the
    // four A10 matches come back as C3000, B2000, A1010, A1000.
    search.setText("A10");
    EXPECT_EQ(shown_ids(dialog), QStringList({"C3000", "B2000", "A1010", "A1000"}));
    EXPECT_EQ(dialog.count_label()->text(), "4 matches");
    search.setText("roof");
    // The count label uses the singular for exactly one match.
    EXPECT_EQ(dialog.count_label()->text(), "1 match");
    search.setText("nothing like it");
    EXPECT_EQ(dialog.count_label()->text(), "0 matches");
    EXPECT_EQ(dialog.table()->rowCount(), 0);

    // A null schedule gives a working but empty dialog: 0 matches and no rows.
    ActivitySearchDialog empty(nullptr);
    EXPECT_EQ(empty.count_label()->text(), "0 matches");
    EXPECT_EQ(empty.table()->rowCount(), 0);
}

// Return in the search field keeps the dialog open; a double-click on a sorted row picks that row's activity.
TEST(ActivitySearch, DoubleClickEmitsTheRecordAndCloses)
{
    ActivitySearchDialog dialog(schedule());
    std::vector<Doc> selected;
    QObject::connect(&dialog, &ActivitySearchDialog::activity_selected,
                     [&selected](const Doc& record) { selected.push_back(record); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Showing the dialog puts the focus in the search field, and Return there leaves the dialog
    // visible.
    EXPECT_EQ(QApplication::focusWidget(), dialog.search_field());
    QTest::keyClick(dialog.search_field(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());

    dialog.search_field()->setText("site");
    dialog.table()->sortByColumn(1, Qt::AscendingOrder); // Excavate, Pour footings, Snag list
    QTableWidget& table = *dialog.table();
    // In the three "site" matches sorted by name, row 2 is Snag list, C3010. The click point is
    // the centre of that row's column 3 cell.
    const QPoint point = table.visualItemRect(table.item(2, 3)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, point); // a real double-click starts with a click
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, point);

    // Exactly one record is emitted, the one for the row under the sorted order, and the dialog
    // then closes by accepting.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]["name"], "Activity: C3010 - Snag list");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// On a large schedule the list follows the search text once typing pauses, not at every keystroke.
TEST(ActivitySearch, ALargeListFiltersWhenTypingPauses)
{
    std::string text = "ERMHDR\t19.12\n%T\tCALENDAR\n%F\tclndr_id\tclndr_name\tday_hr_cnt\tdefault_flag\n"
                       "%R\t1\tStandard\t8\tY\n%T\tTASK\n%F\ttask_id\ttask_code\ttask_name\tclndr_id\n";
    // LARGE_LIST rows with IDs from K100000 upward put the dialog on its delayed-refill path. The
    // query "k10499" then matches the ten IDs K104990 to K104999.
    const std::size_t count = ActivitySearchDialog::LARGE_LIST;
    for (std::size_t i = 0; i < count; ++i)
        text += "%R\t" + std::to_string(i) + "\tK" + std::to_string(100000 + i) + "\tWork\t1\n";
    text += "%E\n";
    ActivitySearchDialog dialog(
        std::make_shared<const corvalith::engine::ScheduleReader>(corvalith::engine::ScheduleReader::from_text(text)));
    EXPECT_EQ(dialog.count_label()->text(), QString("%1 matches").arg(count));
    QTest::keyClicks(dialog.search_field(), "k10499");
    // keyClicks delivers every key before returning, so an unchanged row count here means no
    // keystroke refilled the table.
    EXPECT_EQ(dialog.table()->rowCount(), int(count)); // nothing refilled while typing
    // Spins the event loop in 50 ms steps for up to 5 s until the row count changes, giving the
    // pause timer time to fire.
    for (int waited = 0; waited < 5000 && dialog.table()->rowCount() == int(count); waited += 50)
        QTest::qWait(50);
    EXPECT_EQ(dialog.count_label()->text(), "10 matches");
    EXPECT_EQ(shown_ids(dialog).front(), "K104990");
    EXPECT_EQ(shown_ids(dialog).back(), "K104999");
}
