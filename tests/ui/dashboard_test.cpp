/*
 * Checks the dashboard against the sample's DCMA and SQ results: labels found by object name, the
 * two score dials, one tile per check and the two-column tile grid. It then checks not-applicable
 * and missing checks, long names and a missing project name. Clicks emit check_clicked carrying
 * the tile's check record, but only after load_results. A ScoreDial test renders the dial to an
 * image and counts exact-colour pixels to follow the arc length as the score changes.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "ui/views/dashboard_view.h"
#include "ui/widgets/check_tile.h"
#include "ui/widgets/score_dial.h"
#include "ui/widgets/theme.h"
#include "ui_sample.h"

using corvalith::Doc;
using namespace corvalith::ui;

namespace {

// Expected number and status texts for one tile, listed in tile order.
struct TileText {
    const char* number;
    const char* status;
};

} // namespace

TEST(Dashboard, SampleScheduleShowsScoresCountsAndEveryCheck)
{
    const SampleResults& sample = sample_results();
    DashboardView dashboard;
    dashboard.load_results(sample.dcma, sample.sq);

    EXPECT_EQ(label_text(dashboard, "projectName"), "RVO-2026");
    EXPECT_EQ(label_text(dashboard, "meta"), "Data Date: 2026-03-02  •  99 activities  •  160 relationships");
    // 7 + 7 gives the 14 DCMA tiles and 3 + 6 the 9 SQ tiles listed below.
    EXPECT_EQ(label_text(dashboard, "dcmaCounts"), "7 pass  •  7 fail");
    EXPECT_EQ(label_text(dashboard, "sqCounts"), "3 pass  •  6 fail");

    const auto dials = dashboard.findChildren<ScoreDial*>();
    ASSERT_EQ(dials.size(), 2);
    // The scores match 7 of 14 and 3 of 9 passing (33.3% shows "33%"); 33% is expected red.
    EXPECT_EQ(dials[0]->score_text(), "50%");
    EXPECT_EQ(dials[1]->score_text(), "33%");
    EXPECT_EQ(dials[1]->color(), colors().ACCENT_RED);

    // A failed check shows "FAIL", two spaces and its count, even a count of 0 as in DCMA #14.
    const TileText dcma[] = {
        {"DCMA #1", "PASS"},  {"DCMA #2", "FAIL  1"},   {"DCMA #3", "FAIL  9"},   {"DCMA #4", "FAIL  24"},
        {"DCMA #5", "PASS"},  {"DCMA #6", "PASS"},      {"DCMA #7", "FAIL  2"},   {"DCMA #8", "PASS"},
        {"DCMA #9", "PASS"},  {"DCMA #10", "FAIL  14"}, {"DCMA #11", "FAIL  25"}, {"DCMA #12", "PASS"},
        {"DCMA #13", "PASS"}, {"DCMA #14", "FAIL  0"},
    };
    const TileText sq[] = {
        {"SQ-#1", "PASS"}, {"SQ-#2", "FAIL  2"}, {"SQ-#3", "FAIL  28"}, {"SQ-#4", "PASS"},     {"SQ-#5", "FAIL  2"},
        {"SQ-#6", "PASS"}, {"SQ-#7", "FAIL  9"}, {"SQ-#8", "FAIL  1"},  {"SQ-#9", "FAIL  11"},
    };
    for (std::size_t i = 0; i < std::size(dcma); ++i) {
        EXPECT_EQ(label_text(*dashboard.dcma_tiles()[i], "number"), dcma[i].number);
        EXPECT_EQ(label_text(*dashboard.dcma_tiles()[i], "status"), dcma[i].status) << dcma[i].number;
    }
    for (std::size_t i = 0; i < std::size(sq); ++i) {
        EXPECT_EQ(label_text(*dashboard.sq_tiles()[i], "number"), sq[i].number);
        EXPECT_EQ(label_text(*dashboard.sq_tiles()[i], "status"), sq[i].status) << sq[i].number;
    }
    EXPECT_EQ(label_text(*dashboard.dcma_tiles()[0], "metric"), "2.0%  (threshold: ≤ 5%)");
    // Index 12 is DCMA #13; the metric text carries its threshold.
    EXPECT_EQ(label_text(*dashboard.dcma_tiles()[12], "metric"), "1.0  (threshold: ≥ 0.95)");
    EXPECT_EQ(label_text(*dashboard.dcma_tiles()[1], "name"), "Leads (Negative Lag)");
    // The tooltip is the description, a blank line, then the fix guidance; the next test empties
    // the guidance and expects the description alone.
    EXPECT_EQ(dashboard.dcma_tiles()[0]->toolTip(),
              "Activities must have at least one predecessor AND one successor. Project start and finish milestones "
              "are exempt.\n\nFix: Add predecessor/successor relationships in P6 to all flagged activities.");

    // Two tiles to a row: 0 and 1 side by side, 2 under 0.
    dashboard.resize(1200, 900);
    dashboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));
    // geometry() is relative to the tiles' parent, so tiles are compared with each other, not with
    // the screen.
    const auto pos = [&](int i) { return dashboard.dcma_tiles()[static_cast<std::size_t>(i)]->geometry(); };
    EXPECT_EQ(pos(1).y(), pos(0).y());
    EXPECT_GT(pos(1).x(), pos(0).x());
    EXPECT_EQ(pos(2).x(), pos(0).x());
    EXPECT_GT(pos(2).y(), pos(0).y());
}

TEST(Dashboard, NotApplicableChecksLongNamesAndMissingProjectName)
{
    // Works on copies, so the shared sample stays intact. A null "passed" marks a check not
    // applicable.
    Doc dcma = sample_results().dcma;
    dcma.erase("project_name");
    dcma["checks"][0]["passed"] = nullptr;
    dcma["checks"][0]["name"] = "A check name that runs well past the tile width";
    dcma["checks"][0]["guidance"] = "";
    dcma["checks"][1]["passed"] = nullptr;
    dcma["na_count"] = 2;
    Doc sq = sample_results().sq;
    // Removing index 8 leaves eight SQ checks, so the ninth tile gets none.
    sq["checks"].erase(8);

    DashboardView dashboard;
    dashboard.load_results(dcma, sq);
    EXPECT_EQ(label_text(dashboard, "projectName"), "Unknown");
    // Pass and fail stay 7 and 7 although check 0 (a pass) and check 1 (a fail) were nulled, so
    // these counts are not recounted from the checks.
    EXPECT_EQ(label_text(dashboard, "dcmaCounts"), "7 pass  •  7 fail  •  2 N/A");
    const CheckTile& tile = *dashboard.dcma_tiles()[0];
    EXPECT_EQ(label_text(tile, "status"), "N/A");
    // The name is cut to its first 28 characters, with no ellipsis.
    EXPECT_EQ(label_text(tile, "name"), "A check name that runs well ");
    EXPECT_EQ(tile.toolTip(), QString::fromStdString(dcma["checks"][0]["description"].get<std::string>()));
    // A tile whose check is missing is left empty and ignores clicks.
    EXPECT_TRUE(dashboard.sq_tiles()[8]->record().is_null());
    EXPECT_EQ(label_text(*dashboard.sq_tiles()[8], "status"), "");
}

TEST(Dashboard, ClickingATileHandsOutItsRecord)
{
    const SampleResults& sample = sample_results();
    DashboardView dashboard;
    QSignalSpy spy(&dashboard, &DashboardView::check_clicked);

    // Before any load the tiles hold null records, so a click emits nothing.
    QTest::mouseClick(dashboard.dcma_tiles()[3], Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0); // nothing loaded yet

    dashboard.load_results(sample.dcma, sample.sq);
    QTest::mouseClick(dashboard.dcma_tiles()[3], Qt::LeftButton);
    QTest::mouseClick(dashboard.sq_tiles()[8], Qt::LeftButton);
    ASSERT_EQ(spy.count(), 2);
    // The signal's argument is the Doc record itself, equal to the loaded check at that index.
    EXPECT_EQ(spy.at(0).at(0).value<Doc>(), sample.dcma["checks"][3]);
    EXPECT_EQ(spy.at(1).at(0).value<Doc>(), sample.sq["checks"][8]);
}

namespace {

// Pixels of exactly `color` in the dial painted over a plain background.
int pixels_of(ScoreDial& dial, const QString& color)
{
    // An opaque black background lets exact colour matches count only the dial's own pixels;
    // blended edge pixels fall outside.
    QImage image(dial.size(), QImage::Format_RGB32);
    image.fill(QColor("#000000"));
    dial.render(&image);
    int count = 0;
    const QRgb wanted = QColor(color).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == wanted;
    return count;
}

} // namespace

TEST(ScoreDial, ArcFollowsTheScoreAndTextRoundsHalfToEven)
{
    ScoreDial dial("DCMA");
    EXPECT_EQ(dial.score_text(), "0%");
    EXPECT_EQ(dial.color(), colors().ACCENT_RED);
    EXPECT_GT(pixels_of(dial, colors().BORDER), 100);   // the track
    // At score 0 the dial draws only its track, in the border colour, and no red value arc.
    EXPECT_EQ(pixels_of(dial, colors().ACCENT_RED), 0); // no value arc at 0

    dial.set_score(62.5);
    // 62.5 shows "62" (half to even) and is expected amber.
    EXPECT_EQ(dial.score_text(), "62%");
    EXPECT_EQ(dial.color(), colors().ACCENT_AMBER);
    const int partial = pixels_of(dial, colors().ACCENT_AMBER);

    dial.set_score(100.0);
    EXPECT_EQ(dial.score_text(), "100%");
    const int full = pixels_of(dial, colors().ACCENT_GREEN);
    EXPECT_GT(partial, 100);
    // A full arc is 270 degrees and 62.5% of it is about 169. The 1.5 factor sits below 270 / 169
    // ≈ 1.6, leaving slack for edge pixels.
    EXPECT_GT(full, partial * 3 / 2); // 270 degrees against 169
}
