/*
 * Exercises the GAO and phase views. GAOView turns an assessment document into a score dial,
 * per-characteristic groups of practice tiles and a drill-down. PhaseViewWidget turns the phase
 * document into a heat-map table of flagged counts per period and check. Each view is loaded
 * either from a hand-built document through load_result or load_results, which take the document
 * together with the shared pointer that owns it, or from the sample schedule's full bundle through
 * load. Clicks are simulated on tiles and table cells, then checked through the signals they emit
 * and the drill-down they fill.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include "engine/analysis.h"
#include "ui/views/gao_view.h"
#include "ui/views/phase_view.h"
#include "ui/widgets/drilldown.h"
#include "ui/widgets/score_dial.h"
#include "ui/widgets/theme.h"
#include "ui_sample.h"

using corvalith::Doc;
using corvalith::SharedDoc;
using namespace corvalith::ui;

namespace {

// The sample schedule's whole bundle, computed once.
const SharedDoc& sample_bundle()
{
    // The static is built on first use and shared by every test here; the analysis reads the
    // example file under the source tree, with an empty Doc as its second argument.
    static const SharedDoc bundle = std::make_shared<const Doc>(
        corvalith::engine::run_analysis(CORVALITH_SOURCE_DIR "/examples/sample-project.xer", Doc()).bundle);
    return bundle;
}

Doc practice(int num, const char* characteristic, const char* status, int flagged_count)
{
    // Builds one practice with an empty flagged list and a flagged_count set independently of it.
    // Only practice 2 has empty guidance, so only its tooltip lacks the "Do:" part.
    return Doc{{"num", num},
               {"name", "Practice " + std::to_string(num)},
               {"characteristic", characteristic},
               {"status", status},
               {"metric", "m"},
               {"detail", "why"},
               {"guidance", num == 2 ? "" : "do it"},
               {"flagged", Doc::array()},
               {"flagged_count", flagged_count}};
}

} // namespace

TEST(GaoView, TilesShowStatusCountsAndTints)
{
    // Three characteristic scores: a null one, a numeric one, and a key that no tile group uses.
    // The practices cover a fail with and without flagged entries, a pass with entries, a review,
    // and a status the view does not know, spread over characteristics with three, one or no
    // practices.
    const Doc gao = {
        {"project_name", ""},
        {"characteristics", Doc::array({{{"key", "credible"}, {"score", nullptr}},
                                        {{"key", "comprehensive"}, {"score", 67}},
                                        {{"key", "unknown"}, {"score", 5}}})},
        {"practices", Doc::array({practice(1, "comprehensive", "fail", 7), practice(2, "comprehensive", "fail", 0),
                                  practice(3, "comprehensive", "pass", 4), practice(8, "credible", "review", 0),
                                  practice(9, "controlled", "odd", 0)})},
        {"reliable_score", 62}};
    const auto owner = std::make_shared<const Doc>(gao);
    GAOView view;
    view.load_result(*owner, owner);

    EXPECT_EQ(view.title_text(), "GAO Schedule Assessment"); // no project: no dash
    EXPECT_EQ(view.meta_text(), "Data Date: —  •  0 activities");
    // The counts line reads 0 for every status even though the practices include two fails and a
    // pass, so the counts here do not come from the practices' statuses.
    EXPECT_EQ(view.counts_text(), "0 pass  •  0 fail  •  0 review  •  0 N/A");
    EXPECT_EQ(view.dial()->score_text(), "62%");
    // A numeric score shows as a whole percent; a null score and a characteristic absent from the
    // list both show the dash.
    EXPECT_EQ(view.score_text("comprehensive"), "67%");
    EXPECT_EQ(view.score_text("credible"), "—");
    EXPECT_EQ(view.score_text("controlled"), "—");

    struct Case {
        const char* characteristic;
        std::size_t index;
        const char* number;
        const char* status;
        QString tint;
        QString tooltip;
    };
    // The count follows FAIL, after two spaces, only when something is flagged; a pass with four
    // flagged entries still reads PASS. The tint depends on the status alone. An unknown status
    // reads N/A and gets the same tint that status_tint gives any unknown word.
    const Case cases[] = {
        {"comprehensive", 0, "BP #1", "FAIL  7", "#3a1a1a", "why\n\nDo: do it"},
        {"comprehensive", 1, "BP #2", "FAIL", "#3a1a1a", "why"}, // nothing flagged; no guidance
        {"comprehensive", 2, "BP #3", "PASS", "#1a3a28", "why\n\nDo: do it"},
        {"credible", 0, "BP #8", "REVIEW", "#16283f", "why\n\nDo: do it"},
        {"controlled", 0, "BP #9", "N/A", "#26262b", "why\n\nDo: do it"}, // unknown status
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const GaoTile* tile = view.tiles(c.characteristic)[c.index];
        EXPECT_FALSE(tile->isHidden());
        EXPECT_EQ(tile->number_text(), c.number);
        EXPECT_EQ(tile->status_text(), c.status);
        EXPECT_TRUE(tile->styleSheet().contains(c.tint)) << tile->styleSheet().toStdString();
        EXPECT_EQ(tile->toolTip(), c.tooltip);
    }
    EXPECT_TRUE(view.tiles("comprehensive")[3]->isHidden()); // three practices of four
    for (GaoTile* tile : view.tiles("well_constructed"))
        EXPECT_TRUE(tile->isHidden()); // a characteristic without practices hides its group
    // Controlled has a single practice, so its second tile stays hidden.
    EXPECT_TRUE(view.tiles("controlled")[1]->isHidden());
    EXPECT_EQ(GaoTile::status_tint("something"), "#26262b");
}

TEST(GaoView, ATileClickFillsTheTabsOwnDrillDown)
{
    GAOView view;
    view.resize(1400, 900);
    view.show();
    // A tile that was never loaded holds no record, and a click on it emits no clicked signal.
    GaoTile empty;
    QSignalSpy ignored(&empty, &GaoTile::clicked);
    QTest::mouseClick(&empty, Qt::LeftButton);
    EXPECT_EQ(ignored.size(), 0); // a tile never loaded emits nothing

    // Connecting the view's own signal to show_practice is what makes a tile click fill the
    // drill-down in this test.
    QObject::connect(&view, &GAOView::practice_clicked, &view, &GAOView::show_practice);
    view.load(sample_bundle());
    EXPECT_EQ(view.title_text(), "GAO Schedule Assessment — RVO-2026");
    EXPECT_EQ(view.meta_text(), "Data Date: 2026-03-02  •  99 activities");
    GaoTile* fail = view.tiles("comprehensive")[2]; // practice 3 fails with 14 flagged
    EXPECT_EQ(fail->status_text(), "FAIL  14");
    EXPECT_EQ(view.tiles("credible")[0]->status_text(), "REVIEW");
    EXPECT_EQ(view.score_text("credible"), "—");

    QSignalSpy clicked(&view, &GAOView::practice_clicked);
    EXPECT_FALSE(view.drilldown()->isVisible());
    // One click emits practice_clicked with the practice's record. Through the connection above,
    // it also shows the drill-down, whose first row is the practice's first flagged entry.
    QTest::mouseClick(fail, Qt::LeftButton);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<Doc>()["num"], 3);
    EXPECT_TRUE(view.drilldown()->isVisible());
    const Doc& first = (*sample_bundle())["gao"]["practices"][2]["flagged"][0];
    EXPECT_EQ(view.drilldown()->table()->item(0, 0)->text().toStdString(), first["id"].get<std::string>());

    // clear restores the bare title, hides the drill-down and unloads the tiles, so their records
    // become null.
    view.clear();
    EXPECT_EQ(view.title_text(), "GAO Schedule Assessment");
    EXPECT_FALSE(view.drilldown()->isVisible());
    EXPECT_TRUE(view.tiles("comprehensive")[0]->record().is_null());
}

TEST(PhaseView, HeatMapOfTheSampleWithTotalsAndTooltips)
{
    PhaseViewWidget view;
    QSignalSpy clicked(&view, &PhaseViewWidget::cell_clicked);
    // Before any data, set_granularity only toggles the two buttons and the table stays hidden.
    // Switching back to month makes the later load show the month document.
    view.set_granularity("quarter"); // nothing loaded: only the buttons change
    EXPECT_TRUE(view.quarter_button()->isChecked());
    EXPECT_FALSE(view.month_button()->isChecked());
    EXPECT_FALSE(view.table()->isVisibleTo(&view));
    view.set_granularity("month");

    // Rows are the month periods plus a TOTAL row. There is one column per check in the document's
    // order: column 0 is headed "#1", and column 14, the check at index 14, is headed "SQ1" with
    // its group named in the tooltip.
    view.load(sample_bundle());
    const Doc& month = (*sample_bundle())["phase"]["month"];
    QTableWidget* table = view.table();
    ASSERT_EQ(table->rowCount(), int(month["periods"].size()) + 1);
    ASSERT_EQ(table->columnCount(), 23);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "#1");
    EXPECT_EQ(table->horizontalHeaderItem(14)->text(), "SQ1");
    EXPECT_EQ(table->horizontalHeaderItem(14)->toolTip().toStdString(),
              "SQ-1 — " + month["checks"][14]["name"].get<std::string>() + "\nSchedule Quality Group");
    EXPECT_EQ(table->verticalHeaderItem(0)->text(), "Dec 2025");
    EXPECT_EQ(table->verticalHeaderItem(table->rowCount() - 1)->text(), "TOTAL");

    // Every column's TOTAL is the sum of its cells; a check that flags nothing shows "—".
    for (int col = 0; col < table->columnCount(); ++col) {
        int sum = 0;
        // An empty cell converts to 0, so the sum can run over every data row.
        for (int row = 0; row + 1 < table->rowCount(); ++row)
            sum += table->item(row, col)->text().toInt();
        const QString total = table->item(table->rowCount() - 1, col)->text();
        EXPECT_EQ(total, sum ? QString::number(sum) : QStringLiteral("—")) << col;
    }

    // The first cell with entries: its tooltip, and a click hands over its period's activities.
    int row = -1, col = -1;
    // Scans the data rows only, stopping at the first non-empty cell.
    for (int r = 0; r + 1 < table->rowCount() && row < 0; ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (!table->item(r, c)->text().isEmpty()) {
                row = r;
                col = c;
                break;
            }
    ASSERT_GE(row, 0);
    const QString count = table->item(row, col)->text();
    // The tooltip ends with the cell's count and a singular or plural noun to match it.
    EXPECT_TRUE(table->item(row, col)->toolTip().endsWith("\nFlagged: " + count +
                                                          (count == "1" ? " activity" : " activities")));
    EXPECT_TRUE(view.cell_payload(table->rowCount() - 1, col).is_null()); // TOTAL row
    // cellClicked is a signal of the table, so calling it emits it just as a real click would.
    view.table()->cellClicked(row, col);
    ASSERT_EQ(clicked.size(), 1);
    const Doc payload = clicked.at(0).at(0).value<Doc>();
    // The payload carries as many activities as the cell shows, and the period of the clicked row.
    EXPECT_EQ(payload["activities"].size(), std::size_t(count.toInt()));
    EXPECT_EQ(payload["period"], month["periods"][std::size_t(row)]);

    for (int c = 0; c < table->columnCount(); ++c)
        if (table->item(row, c)->text().isEmpty()) {
            view.table()->cellClicked(row, c); // an empty cell does nothing
            break;
        }
    // Still one emission: the empty cell added none.
    EXPECT_EQ(clicked.size(), 1);

    // Switching granularity after a load rebuilds the same table in place from the quarter
    // document.
    view.set_granularity("quarter");
    EXPECT_EQ(table->rowCount(), int((*sample_bundle())["phase"]["quarter"]["periods"].size()) + 1);
    EXPECT_EQ(table->verticalHeaderItem(0)->text(), "2025-Q4");
}

TEST(PhaseView, NothingFlaggedGivesAnEmptyTable)
{
    // A phase document with one check but no periods and nothing flagged, used for both month and
    // quarter.
    Doc empty = {{"granularity", "month"},
                 {"periods", Doc::array()},
                 {"period_labels", Doc::object()},
                 {"checks", Doc::array({{{"label", "DCMA #1"}, {"name", "Logic"}, {"by_period", Doc::object()}}})},
                 {"totals_by_period", Doc::object()},
                 {"max_count", 0}};
    const auto owner = std::make_shared<const Doc>(Doc{{"month", empty}, {"quarter", empty}});
    PhaseViewWidget view;
    view.load_results(*owner, owner);
    EXPECT_EQ(view.table()->rowCount(), 0); // no TOTAL row either
    EXPECT_EQ(view.table()->columnCount(), 0);
}
