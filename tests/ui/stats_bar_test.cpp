/*
 * Tests the statistics bar and the near-critical tile by loading the shared sample statistics,
 * sometimes with keys changed or erased, and reading back what the widgets show. The helpers pair
 * caption and value labels found by object name purely by index, so the checks only hold while
 * each caption and its value come back at the same position in their lists. The tests pin the text
 * formatting (thousands separators, placeholders, cut names), the colours taken from the active
 * palette, fit at the minimum window width, and the record the tile emits when clicked.
 */
#include <gtest/gtest.h>

#include <QMap>
#include <QSignalSpy>
#include <QTest>

#include "ui/widgets/stats_bar.h"
#include "ui/widgets/theme.h"
#include "ui_sample.h"

using corvalith::Doc;
using namespace corvalith::ui;

namespace {

// One shown statistic: its value text and the WindowText colour the label ends up with.
struct Cell {
    QString value;
    QColor color;
};

// Cells by their (upper-case) label, in the order shown.
QList<std::pair<QString, Cell>> cells(StatsBar& bar)
{
    // Pairing by index assumes both lookups return captions and values in the same order.
    const auto captions = bar.findChildren<QLabel*>("statLabel");
    const auto values = bar.findChildren<QLabel*>("statValue");
    QList<std::pair<QString, Cell>> out;
    // Stops at the shorter list, so a caption without a value is dropped instead of indexing past
    // the end.
    for (qsizetype i = 0; i < captions.size() && i < values.size(); ++i) {
        // Polishing first lets a style sheet set on the label reach its palette before the colour
        // is read.
        values[i]->ensurePolished();
        out.append({captions[i]->text(), {values[i]->text(), values[i]->palette().color(QPalette::WindowText)}});
    }
    return out;
}

// Returns the first cell with that caption; a missing one yields "<missing>" and an invalid
// colour, so a failed lookup shows up as a value mismatch rather than a crash.
Cell cell(StatsBar& bar, const QString& label)
{
    for (const auto& [caption, value] : cells(bar))
        if (caption == label)
            return value;
    return {"<missing>", {}};
}

} // namespace

TEST(StatsBar, SampleStatisticsInOrder)
{
    StatsBar bar;
    bar.load(sample_results().stats);
    // Expecting exactly ten cells after two loads proves a reload does not append a second set.
    bar.load(sample_results().stats); // a reload replaces the cells
    // At the default size the calendar value shows only its first 22 characters, and counts are
    // set off from their breakdown by two spaces.
    const QList<std::pair<QString, QString>> expected = {
        {"DATA DATE", "2026-03-02"},
        {"START", "2025-12-01"},
        {"FINISH", "2026-11-06"},
        {"DURATION", "340 cal days"},
        {"CRITICAL PATH", "249 days"},
        {"% COMPLETE", "15.2%"},
        {"ACTIVITIES", "99  (90 tasks / 7 miles)"},
        {"STATUS", "76 not started  /  8 active  /  15 done"},
        {"RELATIONSHIPS", "160  (136 FS)"},
        {"CALENDAR", "Standard 5 Day Workwee"},
    };
    const auto shown = cells(bar);
    ASSERT_EQ(shown.size(), expected.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, expected[i].first);
        EXPECT_EQ(shown[i].second.value, expected[i].second) << expected[i].first.toStdString();
    }
    // A non-zero critical path is drawn in red; the edge cases below show zero or absent turns it
    // amber.
    EXPECT_EQ(cell(bar, "CRITICAL PATH").color, QColor(colors().ACCENT_RED));
}

TEST(StatsBar, EdgeValuesAndColours)
{
    const Palette& c = colors();
    // Each case overlays its changes on the sample statistics and checks one cell. The worked
    // values: 0 days duration shows "—", a 0 or absent critical path shows "No CP" in amber,
    // 1234.5 shows "1,234 days", 39.9% stays plain while 40.0% is amber and 80.0% green, and START
    // falls back to the planned start, then to "—" when both are gone.
    const struct {
        Doc changes;
        const char* label;
        const char* value;
        QString color;
    } cases[] = {
        {{{"duration_days", 1234}}, "DURATION", "1,234 cal days", c.TEXT_PRIMARY},
        {{{"duration_days", 0}}, "DURATION", "—", c.TEXT_PRIMARY},
        {{{"cp_length_days", 0}}, "CRITICAL PATH", "No CP", c.ACCENT_AMBER},
        {{{"cp_length_days", nullptr}}, "CRITICAL PATH", "No CP", c.ACCENT_AMBER},
        {{{"cp_length_days", 1234.5}}, "CRITICAL PATH", "1,234 days", c.ACCENT_RED},
        {{{"pct_complete", 40.0}}, "% COMPLETE", "40.0%", c.ACCENT_AMBER},
        {{{"pct_complete", 39.9}}, "% COMPLETE", "39.9%", c.TEXT_PRIMARY},
        {{{"pct_complete", 80.0}}, "% COMPLETE", "80.0%", c.ACCENT_GREEN},
        {{{"proj_start_actual", nullptr}}, "START", "2025-12-01", c.TEXT_PRIMARY},
        {{{"proj_start_actual", nullptr}, {"plan_start", nullptr}}, "START", "—", c.TEXT_PRIMARY},
        {{{"activities_total", 12345}}, "ACTIVITIES", "12,345  (90 tasks / 7 miles)", c.TEXT_PRIMARY},
        {{{"calendar_name", "Night Shift 4x10 – Site Crew 2"}}, "CALENDAR", "Night Shift 4x10 – Sit", c.TEXT_PRIMARY},
    };
    for (const auto& t : cases) {
        Doc stats = sample_results().stats;
        // A null in the changes means erase the key, so these cases test absent keys rather than
        // stored nulls.
        for (const auto& [key, value] : t.changes.items()) {
            if (value.is_null())
                stats.erase(key);
            else
                stats[key] = value;
        }
        // A fresh bar per case keeps one case's cells from leaking into the next.
        StatsBar bar;
        bar.load(stats);
        const Cell shown = cell(bar, t.label);
        EXPECT_EQ(shown.value, t.value) << t.label;
        EXPECT_EQ(shown.color, QColor(t.color)) << t.label << " " << t.value;
    }

    Doc no_calendar = sample_results().stats;
    // An empty calendar name removes the CALENDAR cell altogether, leaving nine.
    no_calendar["calendar_name"] = "";
    StatsBar bar;
    bar.load(no_calendar);
    EXPECT_EQ(cells(bar).size(), 9);
}

// Figures of a 4,236-activity export: every figure stays whole at the window's minimum width, counts carry
// thousands separators, and only the calendar name gives way, whole in its tooltip.
TEST(StatsBar, LargeFiguresFitTheMinimumWindowWidth)
{
    Doc stats = sample_results().stats;
    const Doc large = {{"activities_total", 4236},
                       {"tasks", 3973},
                       {"milestones", 263},
                       {"not_started", 4236},
                       {"in_progress", 0},
                       {"complete", 0},
                       {"relationships_total", 7586},
                       {"fs_count", 5925},
                       {"duration_days", 1779},
                       {"cp_length_days", 1779.0},
                       {"pct_complete", 100.0},
                       {"calendar_name", "Standard 5 Day Workweek with Holidays"}};
    // Merges the large figures over the sample, keeping the sample's dates and other keys.
    stats.update(large);
    QWidget window;
    window.resize(1200, 100);
    auto* bar = new StatsBar(&window);
    bar->load(stats);
    // The bar is given the full 1200-pixel width, the width this test treats as the window's
    // minimum.
    bar->setGeometry(0, 0, 1200, 64);
    window.show();
    // Lets the layout run so each label has its real size before it is measured.
    QApplication::processEvents();

    EXPECT_LE(bar->minimumSizeHint().width(), 1200);
    EXPECT_EQ(cell(*bar, "ACTIVITIES").value, "4,236  (3,973 tasks / 263 miles)");
    EXPECT_EQ(cell(*bar, "STATUS").value, "4,236 not started  /  0 active  /  0 done");
    EXPECT_EQ(cell(*bar, "RELATIONSHIPS").value, "7,586  (5,925 FS)");
    // Labels with a tooltip are the ones allowed to be cut, so only the others must fit whole.
    for (QLabel* value : bar->findChildren<QLabel*>("statValue")) {
        // Whole: on one line, or on two for the long counts.
        if (value->toolTip().isEmpty()) {
            // Wrapping inside the label's width with a 1000-pixel height gives the space the full
            // text needs without clipping it.
            const QRect needed =
                value->fontMetrics().boundingRect(QRect(0, 0, value->width(), 1000), Qt::TextWordWrap, value->text());
            EXPECT_LE(needed.width(), value->width()) << value->text().toStdString();
            // Less than three line spacings means the text takes one line or two, never more.
            EXPECT_LT(needed.height(), 3 * value->fontMetrics().lineSpacing()) << value->text().toStdString();
            EXPECT_LE(needed.height(), value->height()) << value->text().toStdString();
        }
    }
    const auto values = bar->findChildren<QLabel*>("statValue");
    // Relies on the calendar value being the last value label created.
    const QLabel* calendar = values.back();
    EXPECT_EQ(calendar->toolTip(), "Standard 5 Day Workweek with Holidays");
    EXPECT_TRUE(calendar->text().endsWith("…")) << calendar->text().toStdString();
}

TEST(NearCriticalTile, RecordCountAndTint)
{
    NearCriticalTile tile;
    // A new tile starts hidden.
    EXPECT_TRUE(tile.isHidden()); // shown by the window once a run is done
    QSignalSpy spy(&tile, &NearCriticalTile::clicked);
    QTest::mouseClick(&tile, Qt::LeftButton);
    // With nothing loaded, a click emits no record.
    EXPECT_EQ(spy.count(), 0); // nothing loaded yet

    const Doc& stats = sample_results().stats;
    tile.load(stats);
    // The count comes from the length of the sample's near_critical list.
    EXPECT_EQ(label_text(tile, "count"), "8 activities");
    EXPECT_EQ(label_text(tile, "subLabel"), "Float ≤ 10 days  •  sorted by float ascending");
    EXPECT_EQ(tile.toolTip(), "Near-Critical Path: 8 activities with ≤ 10 days of float.\nClick to view.");
    EXPECT_TRUE(tile.styleSheet().contains(colors().ACCENT_AMBER));
    QTest::mouseClick(&tile, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    // The clicked signal carries the record as its first argument.
    const Doc record = spy.at(0).at(0).value<Doc>();
    const Doc expected = {
        {"name", "Near-Critical Activities"},
        {"description", "Activities not yet critical but with total float ≤ 10 days. These are most at risk of "
                        "becoming critical."},
        {"guidance", "Monitor these activities closely. Prioritise resource allocation and predecessor completion."},
        {"flagged", stats["near_critical"]},
        {"flagged_count", 8},
        {"metric", 8},
        {"threshold", "≤ 10 days float"},
    };
    EXPECT_EQ(record, expected);

    Doc one = stats;
    one["near_critical"] = Doc::array({stats["near_critical"][0]});
    // A threshold of 7.5 shows as "≤ 8 days", and a single entry reads "1 activity".
    one["near_critical_threshold_days"] = 7.5;
    tile.load(one);
    EXPECT_EQ(tile.toolTip(), "Near-Critical Path: 1 activity with ≤ 8 days of float.\nClick to view.");

    Doc none = stats;
    none.erase("near_critical");
    none.erase("near_critical_threshold_days");
    // With both keys erased, the tile shows its none state in green; the threshold goes back to 10
    // rather than keeping the earlier 7.5, and the flagged list is empty.
    tile.load(none);
    EXPECT_EQ(label_text(tile, "count"), "None — good");
    EXPECT_TRUE(tile.styleSheet().contains("#1a3a28"));
    EXPECT_TRUE(tile.styleSheet().contains(colors().ACCENT_GREEN));
    EXPECT_EQ(tile.record()["threshold"], "≤ 10 days float");
    EXPECT_EQ(tile.record()["flagged"], Doc::array());
}
