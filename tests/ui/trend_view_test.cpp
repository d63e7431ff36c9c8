// The Trend tab: summary, delta rows and their colours, the baseline selector, the empty state, the buttons' signals
// and the CSV export of the deltas, over trends built by the trend engine from snapshot records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <iterator>
#include <memory>

#include "config/snapshots.h"
#include "engine/comparison.h"
#include "menu_export.h"
#include "ui/views/trend_view.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/theme.h"

using corvalith::Doc;
using namespace corvalith::ui;

namespace {

Doc snapshot(const char* date, double dcma, double sq, double crew, int neg_float)
{
    return Doc{{"captured_at", std::string(date) + "T09:00:00"},
               {"project_name", "North Tower"},
               {"data_date", date},
               {"activity_count", 120},
               {"dcma_score", dcma},
               {"sq_score", sq},
               {"peak_crew", crew},
               {"total_hours", 4000.0},
               {"total_cost", 0.0},
               {"neg_float", neg_float},
               {"slippage_pct", 0.0},
               {"path", ""}};
}

// Three revisions as the window builds them from the project's snapshots:
//   DCMA 70 -> 75 -> 72, SQ 60 -> 60 -> 60.03, negative float 4 -> 7 -> 7.
Doc trend(int baseline_index, std::size_t revisions = 3)
{
    std::vector<Doc> records = {snapshot("2026-01-05", 70.0, 60.0, 10.0, 4),
                                snapshot("2026-02-02", 75.0, 60.0, 14.0, 7),
                                snapshot("2026-03-02", 72.0, 60.03, 12.0, 7)};
    records.resize(revisions);
    return corvalith::engine::build_trend(corvalith::config::snapshots_to_analyses(records), baseline_index);
}

const QString JAN = "North Tower (2026-01-05)", FEB = "North Tower (2026-02-02)", MAR = "North Tower (2026-03-02)";

struct Cell {
    QString text;
    QString color; // empty: no colour of its own
};

// Each row's cells, and the colour of each delta cell.
void expect_rows(const QTableWidget& table, const std::vector<std::vector<Cell>>& rows)
{
    ASSERT_EQ(table.rowCount(), static_cast<int>(rows.size()));
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            const QTableWidgetItem* item = table.item(row, column);
            ASSERT_NE(item, nullptr);
            const Cell& expected = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            EXPECT_EQ(item->text(), expected.text);
            const QBrush foreground = item->data(Qt::ForegroundRole).value<QBrush>();
            if (expected.color.isEmpty()) {
                EXPECT_EQ(foreground.style(), Qt::NoBrush);
            } else {
                EXPECT_EQ(foreground.color().name(), QColor(expected.color).name());
            }
            // The score deltas are bold; the rest is plain.
            EXPECT_EQ(item->font().bold(), column == 2 || column == 3);
        }
    }
}

QStringList combo_items(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

// The summary as a reader sees it, and the colour a fragment of it is written in.
struct Summary {
    QTextDocument document;

    explicit Summary(const QLabel& label) { document.setHtml(label.text()); }
    QString plain() const { return document.toPlainText().replace(QChar(0xA0), QLatin1Char(' ')); }
    QString color_of(const QString& fragment) const
    {
        const QTextCursor found = document.find(fragment);
        return found.isNull() ? QStringLiteral("<missing>") : found.charFormat().foreground().color().name();
    }
};

} // namespace

// DCMA 70, 75, 72 with consecutive deltas: +5.0 in green, then -3.0 in red; the net change +2.0 goes up in green,
// and the SQ's +0.03 has no arrow but the colour of a rise.
TEST(TrendView, ThreeRevisionsGiveTwoColouredDeltaRows)
{
    const Palette& c = colors();
    TrendView view;
    view.load(trend(-1), -1);

    const Summary summary(*view.summary_label());
    EXPECT_EQ(summary.plain(), "3 revisions    DCMA: 70% → 72% ↑ +2.0    SQ: 60% → 60% · +0.0");
    EXPECT_EQ(summary.color_of("↑ +2.0"), QColor(c.ACCENT_GREEN).name());
    EXPECT_EQ(summary.color_of("· +0.0"), QColor(c.ACCENT_GREEN).name());
    EXPECT_TRUE(view.summary_label()->styleSheet().contains(c.TEXT_PRIMARY));

    expect_rows(*view.table(),
                {
                    {{JAN, ""}, {FEB, ""}, {"+5.0", c.ACCENT_GREEN}, {"+0.0", c.ACCENT_GRAY}, {"+3", c.ACCENT_RED}},
                    {{FEB, ""}, {MAR, ""}, {"-3.0", c.ACCENT_RED}, {"+0.0", c.ACCENT_GRAY}, {"+0", ""}},
                });
    EXPECT_EQ(combo_items(*view.baseline_combo()), QStringList({"(sequential — each vs previous)", JAN, FEB, MAR}));
    EXPECT_EQ(view.baseline_combo()->currentIndex(), 0);
    EXPECT_EQ(view.chart()->data().count(), 3u);
    EXPECT_EQ(view.chart()->data().values[0], (std::vector<double>{70.0, 75.0, 72.0}));
}

// Choosing the second revision asks for index 1; the trend rebuilt from it comes back with the selector on that
// revision and deltas from it to the two others. An index past the revisions shows the sequential item while the
// deltas come from the last revision. Loading never emits.
TEST(TrendView, BaselineChoiceAndRebuild)
{
    const Palette& c = colors();
    TrendView view;
    view.load(trend(-1), -1);
    QSignalSpy changed(&view, &TrendView::baseline_changed);

    view.baseline_combo()->setCurrentIndex(2);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    view.baseline_combo()->setCurrentIndex(0);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.at(1).at(0).toInt(), -1);

    view.load(trend(1), 1);
    EXPECT_EQ(view.baseline_combo()->currentIndex(), 2);
    EXPECT_EQ(view.baseline_index(), 1);
    expect_rows(*view.table(),
                {
                    {{FEB, ""}, {JAN, ""}, {"-5.0", c.ACCENT_RED}, {"+0.0", c.ACCENT_GRAY}, {"-3", c.ACCENT_GREEN}},
                    {{FEB, ""}, {MAR, ""}, {"-3.0", c.ACCENT_RED}, {"+0.0", c.ACCENT_GRAY}, {"+0", ""}},
                });
    // A reload of the document alone keeps the baseline in force.
    view.load(std::make_shared<const Doc>(trend(1)));
    EXPECT_EQ(view.baseline_combo()->currentIndex(), 2);

    view.load(trend(9), 9);
    EXPECT_EQ(view.baseline_combo()->currentIndex(), 0);
    ASSERT_EQ(view.table()->rowCount(), 2);
    EXPECT_EQ(view.table()->item(0, 0)->text(), MAR);
    EXPECT_EQ(view.table()->item(0, 1)->text(), JAN);
    EXPECT_EQ(view.table()->item(1, 1)->text(), FEB);
    EXPECT_EQ(changed.size(), 2);
}

// One revision is no trend yet: "1 revisions", the chart's hint and no delta rows. A revision without a label is
// listed by its data date, one without either as "?". clear() and a null document show the empty state.
TEST(TrendView, OneRevisionAndTheEmptyState)
{
    const Palette& c = colors();
    TrendView view;
    const QString empty = "No revisions loaded. Click \"Add Revision…\" to start a trend.";
    EXPECT_EQ(view.summary_label()->text(), empty);

    view.load(trend(-1, 1), -1);
    EXPECT_TRUE(Summary(*view.summary_label()).plain().startsWith("1 revisions    DCMA: 70% → 70% · +0.0"));
    EXPECT_EQ(view.table()->rowCount(), 0);
    EXPECT_EQ(view.chart()->data().count(), 1u);
    EXPECT_TRUE(corvalith::charts::TrendChartLayout::of(QRectF(view.chart()->rect()), view.chart()->data()).hint);

    view.populate_baseline_combo(Doc::array({Doc{{"data_date", "2026-04-06"}}, Doc{{"label", ""}}}), 1);
    EXPECT_EQ(combo_items(*view.baseline_combo()), QStringList({"(sequential — each vs previous)", "2026-04-06", "?"}));
    EXPECT_EQ(view.baseline_combo()->currentIndex(), 2);

    for (const bool by_clear : {true, false}) {
        SCOPED_TRACE(by_clear ? "clear()" : "null document");
        view.load(trend(1), 1);
        ASSERT_EQ(view.table()->rowCount(), 2);
        if (by_clear) {
            view.clear();
        } else {
            view.load(Doc(), 1);
        }
        EXPECT_EQ(view.summary_label()->text(), empty);
        EXPECT_TRUE(view.summary_label()->styleSheet().contains(c.TEXT_SECONDARY));
        EXPECT_EQ(view.table()->rowCount(), 0);
        EXPECT_EQ(view.chart()->data().count(), 0u);
        EXPECT_EQ(combo_items(*view.baseline_combo()), QStringList({"(sequential — each vs previous)"}));
        EXPECT_EQ(view.baseline_index(), 1);
    }
}

TEST(TrendView, ButtonsAskTheWindow)
{
    TrendView view;
    view.resize(1400, 900);
    view.show();
    struct Case {
        QPushButton* button;
        const char* text;
        void (TrendView::*signal)();
        bool secondary;
    };
    const Case cases[] = {
        {view.add_button(), "Add Revision…", &TrendView::add_revision_requested, false},
        {view.clear_button(), "Clear", &TrendView::clear_requested, true},
        {view.clear_snapshots_button(), "Clear Snapshots", &TrendView::clear_snapshots_requested, true},
    };
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const Case& c : cases)
        spies.push_back(std::make_unique<QSignalSpy>(&view, c.signal));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(cases[i].button->text(), cases[i].text);
        EXPECT_EQ(cases[i].button->objectName() == "secondary", cases[i].secondary);
        QTest::mouseClick(cases[i].button, Qt::LeftButton);
        for (std::size_t j = 0; j < spies.size(); ++j)
            EXPECT_EQ(spies[j]->size(), j <= i ? 1 : 0);
    }
    EXPECT_EQ(view.clear_snapshots_button()->toolTip(), "Delete this project's saved snapshot archive. Trend tab will "
                                                        "stop auto-populating until new analyses are run.");
}

// The right-click menu exports the deltas as "trend_deltas.csv".
TEST(TrendView, DeltasExportToCsv)
{
    TrendView view;
    view.load(trend(-1), -1);
    view.show();
    QTemporaryDir folder;
    const QString path = folder.filePath("trend_deltas.csv");
    EXPECT_EQ(export_through_menu(*view.table(), path), QStringList({"Export Table to CSV|trend_deltas.csv"}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "From,To,Δ DCMA,Δ SQ,Δ Neg Float\r\n"
                                         "North Tower (2026-01-05),North Tower (2026-02-02),+5.0,+0.0,+3\r\n"
                                         "North Tower (2026-02-02),North Tower (2026-03-02),-3.0,+0.0,+0\r\n"));
}
