// The Comparison tab: the summary card's lines and colours, the check rows, the detail panel of a selected row, the
// empty state, and a comparison computed from the sample schedule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include "engine/analysis.h"
#include "engine/comparison.h"
#include "forensics/update_diff.h"
#include "menu_export.h"
#include "test_paths.h"
#include "ui/views/changes_panel.h"
#include "ui/views/comparison_view.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/theme.h"
#include "ui_sample.h"

using corvalith::Doc;
using corvalith::SharedDoc;
using namespace corvalith::ui;

namespace {

// One stretch of the summary as it is drawn: its text, its colour ("" when it has none of its own) and weight.
struct Span {
    QString text;
    QString color;
    bool bold;
};

std::vector<Span> runs(const QString& html)
{
    // QTextDocument parses the summary's HTML, and each block is walked fragment by fragment. A
    // fragment is a run of text with one character format, so each Span is one stretch of uniform
    // colour and weight.
    QTextDocument document;
    document.setHtml(html);
    std::vector<Span> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            found.push_back(
                {it.fragment().text(),
                 format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name() : QString(),
                 format.fontWeight() >= QFont::Bold});
        }
    return found;
}

// The first stretch with visible text after the bold label `label`, without the blanks around it.
Span value_after(const QString& html, const QString& label)
{
    const std::vector<Span> all = runs(html);
    // Only a bold fragment whose whole text equals the label qualifies. Blank fragments after it,
    // such as spacing, are skipped before the value is taken.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].bold || all[i].text != label)
            continue;
        for (std::size_t j = i + 1; j < all.size(); ++j)
            if (!all[j].text.trimmed().isEmpty())
                return {all[j].text.trimmed(), all[j].color, all[j].bold};
    }
    // A missing label yields placeholder text naming it, so a failed expectation shows which label
    // was absent.
    return {"<no " + label + ">", {}, false};
}

// The summary as a reader sees it: one line per line, non-breaking spaces as blanks.
QString plain_summary(const ComparisonView& view)
{
    QTextDocument document;
    document.setHtml(view.summary_text());
    // Non-breaking spaces (U+00A0) and line separators (U+2028) become ordinary blanks and
    // newlines, so expectations can be written as plain strings.
    return document.toPlainText().replace(QChar(0x00a0), ' ').replace(QChar(0x2028), '\n');
}

QStringList row_cells(const QTableWidget& table, int row)
{
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column)
        cells << table.item(row, column)->text();
    return cells;
}

QString foreground(const QTableWidgetItem& item)
{
    // Empty when no foreground was set on the item, which separates the table's default colour
    // from an explicit one.
    return item.data(Qt::ForegroundRole).isValid() ? item.foreground().color().name() : QString();
}

Doc activities(const char* prefix, int count)
{
    // IDs are the prefix plus 1..count, and names restart at Activity 1 on each call, so lists
    // made with different prefixes share names.
    Doc list = Doc::array();
    for (int i = 1; i <= count; ++i)
        list.push_back({{"id", prefix + std::to_string(i)}, {"name", "Activity " + std::to_string(i)}});
    return list;
}

Doc check_row(const char* number_key, int number, const char* name, Doc baseline_passed, Doc current_passed,
              const char* baseline_metric, const char* current_metric, int baseline_flagged, int current_flagged,
              const char* transition, Doc newly = Doc::array(), Doc gone = Doc::array())
{
    // number_key is "check" for DCMA rows and "sq_check" for SQ rows; the table heads the first as
    // "#n" and the second as "SQ-n".
    return Doc{{number_key, number},
               {"name", name},
               {"baseline_passed", std::move(baseline_passed)},
               {"current_passed", std::move(current_passed)},
               {"baseline_metric", baseline_metric},
               {"current_metric", current_metric},
               {"baseline_flagged", baseline_flagged},
               {"current_flagged", current_flagged},
               {"transition", transition},
               {"newly_flagged", std::move(newly)},
               {"no_longer_flagged", std::move(gone)}};
}

// Two DCMA rows that moved, one that did not, one computable on one side only; two SQ rows of which one exists only
// in the current analysis (with 40 newly flagged activities) and one has a transition the view does not know.
Doc sample_diff()
{
    // Two lead relationships with no id or name; the detail panel writes each as pred->succ.
    const Doc leads = Doc::array({{{"pred_id", "A1010"}, {"succ_id", "A1020"}, {"type", "FS"}, {"lag_days", -2.0}},
                                  {{"pred_id", "A1030"}, {"succ_id", "A1040"}, {"type", "SS"}, {"lag_days", -1.0}}});
    return Doc{{"baseline",
                {{"project_name", "Tower <A>"},
                 {"data_date", "2026-01-05"},
                 {"activity_count", 90},
                 {"dcma_score", 82.5}, // an exact half: to the even 82
                 {"sq_score", 71.5}}}, // and to the even 72
               {"current",
                {{"project_name", "Tower <A>"},
                 {"data_date", "2026-03-02"},
                 {"activity_count", 99},
                 {"dcma_score", 85.7},
                 {"sq_score", 69.0}}},
               {"score_delta", {{"dcma", 3.2}, {"sq", -2.5}}},
               {"dcma_checks",
                {check_row("check", 2, "Leads", true, false, "0.0%", "1.2%", 0, 2, "regressed", leads),
                 check_row("check", 5, "Hard Constraints", true, true, "0.0%", "0.0%", 0, 0, "still_passing"),
                 check_row("check", 7, "Negative Float", false, false, "12", "9", 12, 9, "still_failing",
                           activities("N", 1), activities("G", 4)),
                 check_row("check", 14, "BEI", nullptr, true, "N/A", "0.97", 0, 0, "na")}},
               {"sq_checks",
                {check_row("sq_check", 3, "Open Ends", nullptr, false, "-", "40", 0, 40, "na", activities("A", 40)),
                 check_row("sq_check", 5, "Odd", false, true, "3", "1", 3, 1, "sideways")}},
               {"summary", {{"improved", 0}, {"regressed", 1}, {"still_passing", 1}, {"still_failing", 1}}}};
}

// The sample schedule's bundle, computed once.
const Doc& sample_bundle()
{
    static const Doc bundle =
        corvalith::engine::run_analysis(CORVALITH_SOURCE_DIR "/examples/sample-project.xer", Doc()).bundle;
    return bundle;
}

} // namespace

TEST(ComparisonView, ScoreDeltasTakeTheirSignAndColour)
{
    const Palette& c = colors();
    struct Case {
        double delta;
        const char* text;
        QString color;
    };
    // A delta that rounds to zero prints as +0.0% even when it is negative. The colour is grey up
    // to a magnitude of 0.1, green above it and red below its negative.
    const Case cases[] = {
        {0.0, "+0.0%", c.ACCENT_GRAY},   {0.04, "+0.0%", c.ACCENT_GRAY}, // rounds to nothing
        {-0.04, "+0.0%", c.ACCENT_GRAY}, {0.1, "+0.1%", c.ACCENT_GRAY},  // only beyond 0.1 is coloured
        {-0.1, "-0.1%", c.ACCENT_GRAY},  {0.2, "+0.2%", c.ACCENT_GREEN},
        {-2.4, "-2.4%", c.ACCENT_RED},   {12.25, "+12.2%", c.ACCENT_GREEN}, // half to even
    };
    // One view is reloaded for every case. Each document holds only score_delta.dcma, so load_diff
    // must cope with missing fields, and the SQ delta falls back to zero.
    ComparisonView view;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.delta);
        view.load_diff(Doc{{"score_delta", {{"dcma", t.delta}}}});
        const Span dcma = value_after(view.summary_text(), "Δ DCMA:");
        EXPECT_EQ(dcma.text, t.text);
        EXPECT_EQ(dcma.color, t.color);
        const Span sq = value_after(view.summary_text(), "Δ SQ:"); // missing: no change
        EXPECT_EQ(sq.text, "+0.0%");
        EXPECT_EQ(sq.color, c.ACCENT_GRAY);
    }
}

TEST(ComparisonView, SummaryCardShowsBothSidesDeltasAndCounts)
{
    const Palette& c = colors();
    ComparisonView view;
    view.load_diff(sample_diff());
    EXPECT_EQ(view.summary()->textFormat(), Qt::RichText);
    EXPECT_TRUE(view.summary()->styleSheet().contains(c.TEXT_PRIMARY));
    // Scores print as whole percents (85.7 becomes 86). The project name keeps its angle brackets
    // in the plain text, so the summary escapes it in the HTML instead of letting it read as a
    // tag.
    EXPECT_EQ(plain_summary(view), "Baseline:   Tower <A> (2026-01-05)   DCMA 82%   SQ 72%\n"
                                   "Current:   Tower <A> (2026-03-02)   DCMA 86%   SQ 69%\n"
                                   "\n"
                                   "Δ DCMA: +3.2%   Δ SQ: -2.5%\n"
                                   "Improved: 0   Regressed: 1   Still failing: 1   Still passing: 1");

    // The labels and the scores are bold; the scores keep the text colour, the deltas and counts carry their own.
    const QString html = view.summary_text();
    // No bold run carries a colour of its own, and the list fixes the order of labels and scores
    // across the card.
    QStringList bold;
    for (const Span& run : runs(html))
        if (run.bold) {
            bold << run.text;
            EXPECT_EQ(run.color, "") << run.text.toStdString();
        }
    EXPECT_EQ(bold, QStringList({"Baseline:", "82", "72", "Current:", "86", "69",
                                 "Δ DCMA:", "Δ SQ:", "Improved:", "Regressed:", "Still failing:", "Still passing:"}));
    struct Case {
        const char* label;
        const char* value;
        QString color;
    };
    // Each value is the first non-blank run after its label. Deltas take sign colours, Improved is
    // green even at 0, Regressed is red, Still failing is amber, and Still passing has no colour
    // of its own.
    const Case cases[] = {
        {"Δ DCMA:", "+3.2%", c.ACCENT_GREEN},    {"Δ SQ:", "-2.5%", c.ACCENT_RED},
        {"Improved:", "0", c.ACCENT_GREEN},      {"Regressed:", "1", c.ACCENT_RED},
        {"Still failing:", "1", c.ACCENT_AMBER}, {"Still passing:", "1", {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.label);
        const Span run = value_after(html, t.label);
        EXPECT_EQ(run.text, t.value);
        EXPECT_EQ(run.color, t.color);
    }
}

TEST(ComparisonView, OneRowPerCheckWithStatusAndColours)
{
    const Palette& c = colors();
    ComparisonView view;
    view.load_diff(sample_diff());
    const QTableWidget& table = *view.table();
    QStringList headers;
    for (int column = 0; column < table.columnCount(); ++column)
        headers << table.horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers, QStringList({"Check", "Name", "Baseline", "Current", "Flagged Δ", "Status", "Transition"}));
    // Sorting is off, rows are selected whole and cannot be edited; rows follow the document, DCMA
    // rows first, then SQ rows.
    EXPECT_FALSE(table.isSortingEnabled());
    EXPECT_EQ(table.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table.editTriggers(), QAbstractItemView::NoEditTriggers);

    struct Case {
        QStringList cells;
        QString flagged_color;
        QString transition_color;
    };
    // Flagged Δ is current minus baseline flagged, signed: a rise is red, a fall green, zero
    // uncoloured. A null passed shows N/A in the status. Transitions map as follows: regressed
    // becomes REGRESSED in red, still_passing becomes OK in grey, and still_failing becomes STILL
    // FAIL in amber. na and any unknown transition show N/A in grey.
    const Case cases[] = {
        {{"#2", "Leads", "0.0%", "1.2%", "+2", "PASS → FAIL", "REGRESSED"}, c.ACCENT_RED, c.ACCENT_RED},
        {{"#5", "Hard Constraints", "0.0%", "0.0%", "0", "PASS → PASS", "OK"}, {}, c.ACCENT_GRAY},
        {{"#7", "Negative Float", "12", "9", "-3", "FAIL → FAIL", "STILL FAIL"}, c.ACCENT_GREEN, c.ACCENT_AMBER},
        {{"#14", "BEI", "N/A", "0.97", "0", "N/A → PASS", "N/A"}, {}, c.ACCENT_GRAY},
        {{"SQ-3", "Open Ends", "-", "40", "+40", "N/A → FAIL", "N/A"}, c.ACCENT_RED, c.ACCENT_GRAY},
        {{"SQ-5", "Odd", "3", "1", "-2", "FAIL → PASS", "N/A"}, c.ACCENT_GREEN, c.ACCENT_GRAY}, // unknown: as na
    };
    ASSERT_EQ(table.rowCount(), int(std::size(cases)));
    for (int row = 0; row < table.rowCount(); ++row) {
        const Case& t = cases[row];
        SCOPED_TRACE(t.cells.first().toStdString());
        EXPECT_EQ(row_cells(table, row), t.cells);
        EXPECT_EQ(foreground(*table.item(row, 4)), t.flagged_color);
        EXPECT_EQ(foreground(*table.item(row, 6)), t.transition_color);
        EXPECT_TRUE(table.item(row, 6)->font().bold());
    }
    // With no row selected, the detail panel shows the hint.
    EXPECT_EQ(view.detail_text(), ComparisonView::HINT_TEXT);
}

TEST(ComparisonView, SelectedRowListsWhatEnteredAndLeftTheFlaggedList)
{
    ComparisonView view;
    view.load_diff(sample_diff());
    // The 40-entry case has a five-line header with its blank line, the heading, the first 15
    // entries, a line counting the other 25, and a trailing empty line.
    QStringList forty = {
        "SQ-3  -  Open Ends", "Transition: NA", "Baseline: -  (flagged=0)", "Current : 40  (flagged=40)", "",
        "NEWLY FLAGGED (40):"};
    for (int i = 1; i <= 15; ++i)
        forty << QString("  + A%1  Activity %1").arg(i);
    forty << "  ... and 25 more"
          << "";

    struct Case {
        int row;
        QString text;
    };
    // The detail's Transition line upper-cases the raw value with underscores as blanks, unlike
    // the table: still_passing reads STILL PASSING here but OK in the table, and sideways keeps
    // its own word. When neither list has entries, the panel says so instead of listing.
    const Case cases[] = {
        {0, "#2  -  Leads\nTransition: REGRESSED\nBaseline: 0.0%  (flagged=0)\nCurrent : 1.2%  (flagged=2)\n\n"
            "NEWLY FLAGGED (2):\n  + A1010->A1020  \n  + A1030->A1040  \n"}, // relationships have no name
        {1, "#5  -  Hard Constraints\nTransition: STILL PASSING\nBaseline: 0.0%  (flagged=0)\n"
            "Current : 0.0%  (flagged=0)\n\nNo change in flagged items."},
        {2, "#7  -  Negative Float\nTransition: STILL FAILING\nBaseline: 12  (flagged=12)\nCurrent : 9  (flagged=9)\n\n"
            "NEWLY FLAGGED (1):\n  + N1  Activity 1\n\nNO LONGER FLAGGED (4):\n  - G1  Activity 1\n"
            "  - G2  Activity 2\n  - G3  Activity 3\n  - G4  Activity 4"},
        {4, forty.join('\n')},
        {5, "SQ-5  -  Odd\nTransition: SIDEWAYS\nBaseline: 3  (flagged=3)\nCurrent : 1  (flagged=1)\n\n"
            "No change in flagged items."},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.row);
        // Selecting a row programmatically updates the detail panel without any click.
        view.table()->selectRow(t.row);
        EXPECT_EQ(view.detail_text(), t.text);
    }

    // Forty entries that left the list: the same cut.
    Doc gone = sample_diff();
    gone["sq_checks"][0]["no_longer_flagged"] = activities("B", 40);
    gone["sq_checks"][0]["newly_flagged"] = Doc::array();
    // Loading a new diff drops the previous selection, so the hint returns.
    view.load_diff(gone);
    EXPECT_EQ(view.detail_text(), ComparisonView::HINT_TEXT);
    view.table()->selectRow(4);
    const QStringList lines = view.detail_text().split('\n');
    // Header of five lines, the heading, 15 entries and the "more" line make 22, with no trailing
    // empty line after this section.
    ASSERT_EQ(lines.size(), 5 + 1 + 15 + 1);
    EXPECT_EQ(lines[5], "NO LONGER FLAGGED (40):");
    EXPECT_EQ(lines[20], "  - B15  Activity 15");
    EXPECT_EQ(lines[21], "  ... and 25 more");
}

TEST(ComparisonView, ClearReturnsToTheEmptyState)
{
    ComparisonView view;
    // The empty state is the placeholder as plain text in the secondary colour, no rows, and an
    // empty detail panel rather than the hint shown after a load.
    const auto expect_empty = [&view] {
        EXPECT_EQ(view.summary_text(), ComparisonView::EMPTY_TEXT);
        EXPECT_EQ(view.summary()->textFormat(), Qt::PlainText);
        EXPECT_TRUE(view.summary()->styleSheet().contains(colors().TEXT_SECONDARY));
        EXPECT_EQ(view.table()->rowCount(), 0);
        EXPECT_EQ(view.detail_text(), "");
    };
    expect_empty(); // as built
    view.load_diff(sample_diff());
    view.table()->selectRow(2);
    ASSERT_TRUE(view.detail_text().startsWith("#7"));
    view.clear();
    expect_empty();
    // Selecting a row of an empty table leaves the detail empty.
    view.table()->selectRow(2); // no rows: nothing to show
    EXPECT_EQ(view.detail_text(), "");
    // kind still reports COMPARISON after clear.
    EXPECT_EQ(view.kind(), DocumentKind::COMPARISON);
}

// The sample schedule against a baseline in which one failing DCMA check passed with other flagged entries, and
// against itself; the table exports under the tab's file name.
TEST(ComparisonView, ComparisonOfTheSampleSchedule)
{
    const Doc& current = sample_bundle();
    Doc baseline = current;
    // The baseline copies the current bundle with its DCMA health score 4 lower, so the DCMA delta
    // reads +4.0%.
    baseline["dcma"]["health_score"] = current["dcma"]["health_score"].get<double>() - 4.0;
    std::size_t changed = 0;
    const Doc& checks = current["dcma"]["checks"];
    // Finds the first DCMA check that fails in the current bundle with more than one flagged
    // entry. Its index is also its row in the diff table, as the later lookups assume.
    while (changed < checks.size() && !(checks[changed]["passed"] == false && checks[changed]["flagged"].size() > 1))
        ++changed;
    ASSERT_LT(changed, checks.size()) << "the sample has no failing check with flagged entries";
    Doc& check = baseline["dcma"]["checks"][changed];
    // In the baseline this check passed, and its flagged list lacks the current first entry but
    // holds GONE-1. The diff therefore calls it regressed, with one entry newly flagged and one no
    // longer flagged.
    check["passed"] = true;
    check["flagged"].erase(0);
    check["flagged"].push_back({{"id", "GONE-1"}, {"name", "Removed activity"}});

    const auto diff = std::make_shared<const Doc>(corvalith::engine::compare_results(baseline, current));
    ComparisonView view;
    view.load(diff);
    const QString summary = plain_summary(view);
    // Both sides show the same project name and data date, because the baseline is a copy of the
    // current bundle.
    EXPECT_TRUE(summary.startsWith("Baseline:   RVO-2026 (2026-03-02)   DCMA ")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("Δ DCMA: +4.0%")) << summary.toStdString();
    EXPECT_EQ(value_after(view.summary_text(), "Regressed:").text, "1");

    QTableWidget& table = *view.table();
    const Doc& dcma_rows = (*diff)["dcma_checks"];
    const Doc& sq_rows = (*diff)["sq_checks"];
    // The table holds every DCMA row followed by every SQ row, the first SQ row headed SQ-n from
    // its number.
    ASSERT_EQ(table.rowCount(), int(dcma_rows.size() + sq_rows.size()));
    ASSERT_GE(sq_rows.size(), 1u);
    EXPECT_EQ(table.item(int(dcma_rows.size()), 0)->text(), "SQ-" + QString::number(sq_rows[0]["sq_check"].get<int>()));
    const int row = int(changed);
    const Doc& moved = dcma_rows[changed];
    EXPECT_EQ(row_cells(table, row).mid(0, 2), QStringList({"#" + QString::number(moved["check"].get<int>()),
                                                            QString::fromStdString(moved["name"].get<std::string>())}));
    EXPECT_EQ(table.item(row, 5)->text(), "PASS → FAIL");
    EXPECT_EQ(table.item(row, 6)->text(), "REGRESSED");
    table.selectRow(row);
    const Doc& entry = current["dcma"]["checks"][changed]["flagged"][0];
    // An entry with a non-empty id is named by it; a relationship entry is named pred->succ, as
    // the detail panel writes it.
    const std::string identifier =
        entry.contains("id") && entry["id"] != ""
            ? entry["id"].get<std::string>()
            : entry["pred_id"].get<std::string>() + "->" + entry["succ_id"].get<std::string>();
    EXPECT_TRUE(view.detail_text().contains("NEWLY FLAGGED (1):\n  + " + QString::fromStdString(identifier) + "  "))
        << view.detail_text().toStdString();
    EXPECT_TRUE(view.detail_text().endsWith("NO LONGER FLAGGED (1):\n  - GONE-1  Removed activity"));

    // The table's right-click menu exports it as "comparison.csv".
    QTemporaryDir folder;
    const QString path = folder.filePath("comparison.csv");
    view.show();
    // The returned list holds one save prompt as caption|suggested name. The file then starts with
    // the UTF-8 byte order mark and ends its lines with CRLF.
    EXPECT_EQ(export_through_menu(table, path), QStringList({"Export Table to CSV|comparison.csv"}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString csv = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(csv.startsWith("Check,Name,Baseline,Current,Flagged Δ,Status,Transition\r\n"));
    EXPECT_TRUE(csv.contains(",PASS → FAIL,REGRESSED\r\n"));

    // Against itself nothing moved: no check changed state and no row lists entries.
    view.load(std::make_shared<const Doc>(corvalith::engine::compare_results(current, current)));
    EXPECT_TRUE(plain_summary(view).contains("Δ DCMA: +0.0%   Δ SQ: +0.0%"));
    EXPECT_EQ(value_after(view.summary_text(), "Improved:").text, "0");
    EXPECT_EQ(value_after(view.summary_text(), "Regressed:").text, "0");
    for (int r = 0; r < table.rowCount(); ++r) {
        SCOPED_TRACE(table.item(r, 0)->text().toStdString());
        EXPECT_EQ(table.item(r, 4)->text(), "0");
        // With both sides equal, no row reads REGRESSED, so each shows one of the unchanged labels
        // and a zero Flagged Δ.
        EXPECT_TRUE(QStringList({"OK", "STILL FAIL", "N/A"}).contains(table.item(r, 6)->text()));
        table.selectRow(r);
        EXPECT_TRUE(view.detail_text().endsWith("\n\nNo change in flagged items."));
    }
}

// The Changes page: the sample against its own update with one relationship removed. The finish paragraph tops it,
// every kind of change is listed with its count, the first kind with entries is shown, and the Export button writes
// the table shown under that kind's file name.
TEST(ComparisonView, ChangesPageListsEachKindOfChange)
{
    QTemporaryDir folder;
    corvalith::engine::WarningSink warnings;
    const auto base = corvalith::engine::parse_xer(CORVALITH_SOURCE_DIR "/examples/sample-project.xer", warnings);
    // The current schedule is the sample written out without its first relationship, so the diff
    // holds exactly one removed link.
    const auto current =
        corvalith::engine::parse_xer(sample_without_first_link(folder.filePath("update.xer")).toStdString(), warnings);
    const auto changes = std::make_shared<const Doc>(corvalith::forensics::diff_schedules(base, current));

    ComparisonView view;
    ChangesPanel& panel = *view.changes();
    // Before any load, the finish label shows the panel's empty text and the list of kinds is
    // empty.
    EXPECT_EQ(panel.findChild<QLabel*>("changesFinish")->text(), ChangesPanel::EMPTY_TEXT);
    EXPECT_EQ(panel.kinds()->count(), 0);

    view.load_changes(changes);
    EXPECT_EQ(panel.explanation()->text().toStdString(), (*changes)["explanation"].get<std::string>());
    const QString finish = panel.findChild<QLabel*>("changesFinish")->text();
    EXPECT_TRUE(finish.startsWith("Finish: " + QString::fromStdString((*changes)["finish"]["base_date"]) + " → "))
        << finish.toStdString();
    // All 18 kinds are listed even when they are empty, each with its count after two spaces:
    // index 6 is logic added with 0, index 7 logic removed with 1.
    ASSERT_EQ(panel.kinds()->count(), 18);
    EXPECT_EQ(panel.kinds()->item(7)->text(), "Logic removed  (1)");
    EXPECT_EQ(panel.kinds()->item(6)->text(), "Logic added  (0)");

    // select_kind finds a kind by its name without the count and reports whether it found one; the
    // panel's single table then shows that kind.
    ASSERT_TRUE(panel.select_kind("Logic removed"));
    QTableWidget& table = *panel.table();
    ASSERT_EQ(table.rowCount(), 1);
    const Doc& removed = (*changes)["logic"]["removed"][0];
    // The removed link's first three cells are its predecessor, its successor and its relation
    // type.
    EXPECT_EQ(row_cells(table, 0).mid(0, 3),
              QStringList({QString::fromStdString(removed["predecessor"]), QString::fromStdString(removed["successor"]),
                           QString::fromStdString(removed["type"])}));

    // Milestones keep the order of the file (no sort until a header is clicked).
    ASSERT_TRUE(panel.select_kind("Milestones"));
    const Doc& milestones = (*changes)["milestones"];
    ASSERT_EQ(table.rowCount(), int(milestones.size()));
    for (int r = 0; r < table.rowCount(); ++r)
        EXPECT_EQ(table.item(r, 0)->text().toStdString(), milestones[std::size_t(r)]["task_code"].get<std::string>());

    // The Script answers the next save prompt with path and records each prompt it sees; the
    // Export button is the push button found by findChild.
    corvalith::ui::prompts::Script script;
    const QString path = folder.filePath("out.csv");
    script.answer(path);
    panel.findChild<QPushButton*>()->click();
    ASSERT_EQ(script.saves.size(), 1);
    // The suggested file name follows the kind on show, here milestones.csv.
    EXPECT_TRUE(script.saves[0].endsWith("|milestones.csv")) << script.saves[0].toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Skips the three-byte byte order mark before checking the Milestones header row.
    EXPECT_TRUE(QString::fromUtf8(file.readAll().mid(3)).startsWith("Activity,Name,Baseline,Current,Moved (days)\r\n"));

    // A null document empties both the list of kinds and the table.
    view.load_changes(nullptr);
    EXPECT_EQ(panel.kinds()->count(), 0);
    EXPECT_EQ(table.rowCount(), 0);
}
