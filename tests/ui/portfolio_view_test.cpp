// The Portfolio tab: the empty state, subtitle and tiles, the colour-coded cells and their sorting, the double-click
// that opens a schedule, and the Excel export through the save dialog.
#include "ui/views/portfolio_view.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include "engine/portfolio.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/theme.h"
#include "ui_sample.h"

using corvalith::Doc;
using namespace corvalith::ui;

namespace {

// A summary row with plain figures; `changes` replaces some of them.
Doc project(const std::string& name, double dcma, const Doc& changes = Doc::object())
{
    // Path, file and name all derive from `name`; for example "Dock" gives "/plans/Dock.xer" and
    // "Dock.xer".
    Doc row{{"path", "/plans/" + name + ".xer"},
            {"file", name + ".xer"},
            {"name", name},
            {"data_date", "2025-07-01"},
            {"days_since_update", 10},
            {"stale", false},
            {"dcma_score", dcma},
            {"sq_score", 85.0},
            {"bei", 0.97},
            {"cpli", 1.0},
            {"finish", "2025-12-19"},
            {"finish_variance_days", 0},
            {"pct_complete", 42.5},
            {"activity_count", 1234},
            {"relationship_count", 1400},
            {"total_cost", 640.0},
            {"near_critical_count", 4},
            {"dcma_passed", 10},
            {"dcma_failed", 4},
            {"error", nullptr}};
    // Only an object is merged, and the default argument is an empty object, so a row with no
    // changes keeps every plain figure.
    if (changes.is_object())
        row.update(changes);
    return row;
}

// A roll-up of these rows (in this order) with their aggregates and `failed` unreadable files.
Doc portfolio(const std::vector<Doc>& rows, int failed = 0)
{
    // Each unreadable file becomes an error entry with its own numbered path; the view counts
    // these entries for its subtitle.
    Doc errors = Doc::array();
    for (int i = 0; i < failed; ++i)
        errors.push_back({{"path", "/plans/broken" + std::to_string(i) + ".xer"}, {"error", "unreadable"}});
    // The aggregates come from the engine's own function over the same rows, so the tiles are
    // checked against what the engine would report.
    return Doc{
        {"projects", rows}, {"aggregates", corvalith::engine::portfolio_aggregates(Doc(rows))}, {"errors", errors}};
}

// The row whose Project cell shows `name`.
int row_of(const QTableWidget& table, const QString& name)
{
    // The Project cell shows the name indented by two spaces; an unknown name returns -1, which
    // then gives a null item that the caller's ASSERT catches.
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, PortfolioView::PROJECT)->text() == "  " + name)
            return row;
    return -1;
}

QStringList column_texts(const QTableWidget& table, int column)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << table.item(row, column)->text();
    return texts;
}

// The cell's own text colour, or "" when it keeps the table's.
QString color_of(const QTableWidgetItem* cell)
{
    // ForegroundRole data is invalid when the cell sets no colour; otherwise QColor::name gives
    // the "#rrggbb" form used by the palette.
    const QVariant brush = cell->data(Qt::ForegroundRole);
    return brush.isValid() ? brush.value<QBrush>().color().name() : QString();
}

QStringList tile_texts(const PortfolioView& view)
{
    QStringList texts;
    // Each tile becomes "caption=value", for example "Projects=1".
    for (const QFrame* tile : view.tiles())
        texts << label_text(*tile, "tileCaption") + "=" + label_text(*tile, "tileValue");
    return texts;
}

} // namespace

TEST(PortfolioView, NoRowsShowsTheEmptyState)
{
    PortfolioView view;
    EXPECT_EQ(view.subtitle_text(), "Open multiple schedules to compare them side by side.");
    // Both an empty roll-up and a null document must give the empty state.
    for (const Doc& result : {portfolio({}), Doc()}) {
        SCOPED_TRACE(result.dump());
        // A row is loaded first, so each empty load has to clear what was already shown.
        view.load(portfolio({project("Dock", 70)})); // something to replace
        view.load(result);
        EXPECT_TRUE(view.tiles().isEmpty());
        EXPECT_TRUE(view.chart()->data().bars.empty());
        EXPECT_EQ(view.table()->rowCount(), 0);
        // After a load the subtitle counts schedules even when there are none, unlike the starting
        // hint that `clear` brings back.
        EXPECT_EQ(view.subtitle_text(), "0 schedules analyzed");
        EXPECT_FALSE(view.export_button()->isEnabled());
    }

    view.load(portfolio({project("Dock", 70)}));
    EXPECT_TRUE(view.export_button()->isEnabled());
    view.clear();
    EXPECT_TRUE(view.tiles().isEmpty());
    EXPECT_TRUE(view.chart()->data().bars.empty());
    EXPECT_EQ(view.table()->rowCount(), 0);
    EXPECT_FALSE(view.export_button()->isEnabled());
    EXPECT_EQ(view.subtitle_text(), "Open multiple schedules to compare them side by side.");
}

TEST(PortfolioView, SubtitleAndTilesSumUpTheRun)
{
    PortfolioView view;
    // A stale project with a cost of 2,345,678 and two unreadable files.
    view.load(portfolio({project("Depot", 72.5, {{"stale", true}, {"total_cost", 2345678.0}})}, 2));
    EXPECT_EQ(view.subtitle_text(), "1 schedule analyzed  ·  2 could not be parsed");
    // 72.5 rounds half to even to 72, and the cost is shown in millions to two decimals.
    EXPECT_EQ(tile_texts(view),
              QStringList({"Projects=1", "Avg DCMA=72", "Avg Schedule Quality=85", "At Risk (DCMA < 60)=0",
                           "Stale (> 30d)=1", "Total Activities=1,234", "Total Cost=$2.35M"}));
    // Amber for a warning score and for stale schedules; no red while none is at risk.
    const QList<QFrame*> tiles = view.tiles();
    const auto value_style = [&](int tile) { return tiles[tile]->findChild<QLabel*>("tileValue")->styleSheet(); };
    EXPECT_TRUE(value_style(1).contains(colors().ACCENT_AMBER));
    EXPECT_TRUE(value_style(3).contains(colors().TEXT_PRIMARY));
    EXPECT_TRUE(value_style(4).contains(colors().ACCENT_AMBER));

    // 55 is below 60, so one project is at risk and that tile turns red; the average of 55, 100
    // and 100 is 85, which is green.
    view.load(portfolio({project("Depot", 55), project("Quay", 100), project("Yard", 100)}));
    EXPECT_EQ(view.subtitle_text(), "3 schedules analyzed");
    EXPECT_EQ(label_text(*view.tiles()[3], "tileValue"), "1");
    EXPECT_TRUE(view.tiles()[3]->findChild<QLabel*>("tileValue")->styleSheet().contains(colors().ACCENT_RED));
    EXPECT_TRUE(view.tiles()[1]->findChild<QLabel*>("tileValue")->styleSheet().contains(colors().ACCENT_GREEN));
    EXPECT_EQ(view.tiles().size(), 7);
}

TEST(PortfolioView, CellsCarryTheirColoursAndTexts)
{
    const Palette& c = colors();
    struct Case {
        const char* name;
        Doc changes;
        int column;
        QString text, color, tooltip;
    };
    const Case cases[] = {
        {"stale",
         {{"stale", true}, {"days_since_update", 45}},
         PortfolioView::DATA_DATE,
         "2025-07-01  ⚠",
         c.ACCENT_AMBER,
         "Data date is 45 days old"},
        {"fresh", {}, PortfolioView::DATA_DATE, "2025-07-01", "", ""},
        {"var +3", {{"finish_variance_days", 3}}, PortfolioView::VARIANCE, "+3", "", ""},
        {"var +6", {{"finish_variance_days", 6}}, PortfolioView::VARIANCE, "+6", c.ACCENT_RED, ""},
        {"var -2", {{"finish_variance_days", -2}}, PortfolioView::VARIANCE, "-2", c.ACCENT_GREEN, ""},
        {"var 0", {}, PortfolioView::VARIANCE, "0", "", ""},
        {"var null", {{"finish_variance_days", nullptr}}, PortfolioView::VARIANCE, "—", "", ""},
        {"bei 0.95", {{"bei", 0.95}}, PortfolioView::BEI, "0.95", c.ACCENT_GREEN, ""},
        {"bei 0.90", {{"bei", 0.9}}, PortfolioView::BEI, "0.90", c.ACCENT_AMBER, ""},
        {"bei 0.84", {{"bei", 0.84}}, PortfolioView::BEI, "0.84", c.ACCENT_RED, ""},
        {"bei null", {{"bei", nullptr}}, PortfolioView::BEI, "—", c.ACCENT_GRAY, ""},
        {"cpli 0.85", {{"cpli", 0.85}}, PortfolioView::CPLI, "0.85", c.ACCENT_AMBER, ""},
        {"dcma 59.9", {{"dcma_score", 59.9}}, PortfolioView::DCMA, "60", c.ACCENT_RED, ""},
        {"sq 62.5", {{"sq_score", 62.5}}, PortfolioView::SQ, "62", c.ACCENT_AMBER, ""},
        {"cost 0", {{"total_cost", 0.0}}, PortfolioView::COST, "—", "", ""},
        {"cost 999", {{"total_cost", 999.0}}, PortfolioView::COST, "$999", "", ""},
        {"cost 1250", {{"total_cost", 1250.0}}, PortfolioView::COST, "$1.2k", "", ""},
        {"cost 2345678", {{"total_cost", 2345678.0}}, PortfolioView::COST, "$2.35M", "", ""},
        {"pct", {{"pct_complete", 42.5}}, PortfolioView::PCT_COMPLETE, "42%", "", ""},
        {"count", {{"activity_count", 52340}}, PortfolioView::ACTIVITIES, "52,340", "", ""},
    };
    // Each case becomes its own row, named after the case, with every other figure plain.
    std::vector<Doc> rows;
    for (const Case& c : cases)
        rows.push_back(project(c.name, 75, c.changes));
    PortfolioView view;
    view.load(portfolio(rows));
    const QTableWidget& table = *view.table();
    ASSERT_EQ(table.rowCount(), static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are looked up by name because loading sorts by DCMA and every case has the same
        // score of 75.
        const QTableWidgetItem* cell = table.item(row_of(table, c.name), c.column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(), c.text);
        // Colour follows the value, not the text: 59.9 is shown as "60" but is red because it is
        // below 60.
        EXPECT_EQ(color_of(cell), c.color);
        EXPECT_EQ(cell->toolTip(), c.tooltip);
        EXPECT_EQ(cell->textAlignment(), Qt::AlignCenter);
    }
    const QTableWidgetItem* project_cell = table.item(row_of(table, "stale"), PortfolioView::PROJECT);
    EXPECT_EQ(project_cell->toolTip(), "/plans/stale.xer");
    // The DCMA column is bold.
    EXPECT_TRUE(table.item(0, PortfolioView::DCMA)->font().bold());
    EXPECT_EQ(table.horizontalHeaderItem(PortfolioView::VARIANCE)->toolTip(),
              "Finish variance in days = forecast finish − planned finish. Positive = behind plan (slip), negative = "
              "ahead of plan.");
}

TEST(PortfolioView, ColumnsSortByTheirNumbers)
{
    PortfolioView view;
    // BEI and cost mix nulls and zero with values whose texts would sort differently from their
    // numbers.
    view.load(portfolio({project("a", 91, {{"bei", nullptr}, {"total_cost", 2345678.0}}),
                         project("b", 9.5, {{"bei", 1.2}, {"total_cost", 999.0}}),
                         project("c", 55, {{"bei", 0.84}, {"total_cost", 0.0}}),
                         project("d", 100, {{"bei", nullptr}, {"total_cost", 1250.0}})}));
    QTableWidget& table = *view.table();
    // Loading sorts by DCMA ascending; 9.5 is below 55 although its text "10" sorts after "100".
    EXPECT_EQ(column_texts(table, PortfolioView::DCMA), QStringList({"10", "55", "91", "100"}));

    table.sortItems(PortfolioView::BEI, Qt::AscendingOrder);
    // Both null BEIs shown as "—" sort after every number.
    EXPECT_EQ(column_texts(table, PortfolioView::BEI), QStringList({"0.84", "1.20", "—", "—"}));
    // "—" for no cost counts as 0; "$2.35M" is the most although "$999" is the larger text.
    table.sortItems(PortfolioView::COST, Qt::AscendingOrder);
    EXPECT_EQ(column_texts(table, PortfolioView::COST), QStringList({"—", "$999", "$1.2k", "$2.35M"}));
    table.sortItems(PortfolioView::COST, Qt::DescendingOrder);
    EXPECT_EQ(column_texts(table, PortfolioView::COST), QStringList({"$2.35M", "$1.2k", "$999", "—"}));
}

TEST(PortfolioView, DoubleClickOnARowAsksForItsSchedule)
{
    PortfolioView view;
    // The window is large enough for the CPLI cell to be visible, and it is exposed before mouse
    // events are sent to it.
    view.resize(1200, 700);
    view.load(portfolio({project("Quay", 90), project("Depot", 40)}));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy opened(&view, &PortfolioView::project_activated);
    QTableWidget& table = *view.table();
    // A cell outside the Project column is used, so the double-click opens the schedule from any
    // cell of its row.
    const QRect cell = table.visualItemRect(table.item(row_of(table, "Quay"), PortfolioView::CPLI));
    // A real double-click: the first click selects the row, the second arrives as the double-click.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), "/plans/Quay.xer");
}

TEST(PortfolioView, ExportWritesTheWorkbookWhereTheDialogSays)
{
    QTemporaryDir folder;
    PortfolioView view;
    view.load(portfolio({project("Quay", 90), project("Depot", 40)}));

    {
        prompts::Script cancelled; // no answer: the dialog is cancelled
        view.export_button()->click();
        // A cancelled dialog still records its title and suggested file name, and no message
        // follows.
        EXPECT_EQ(cancelled.saves, QStringList({"Export Portfolio|Corvalith_Portfolio.xlsx"}));
        EXPECT_TRUE(cancelled.messages.isEmpty());
    }
    const QString path = folder.filePath("triage.xlsx");
    {
        prompts::Script script;
        script.answer(path);
        view.export_button()->click();
        // After a save, the written path is reported in a completion message.
        EXPECT_EQ(script.messages, QStringList({"Export Complete|Saved:\n" + path}));
    }
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // An .xlsx file is a zip container, so its first two bytes are "PK".
    EXPECT_TRUE(written.read(2) == "PK") << "a zip container";

    // A folder that does not exist makes the export fail with an error message that names both the
    // path and that folder.
    const QString nowhere = folder.filePath("missing/triage.xlsx");
    prompts::Script failing;
    failing.answer(nowhere);
    view.export_button()->click();
    EXPECT_EQ(failing.messages, QStringList({"Export Error|Could not write the workbook " + nowhere + ": the folder " +
                                             folder.filePath("missing") + " does not exist"}));
}
