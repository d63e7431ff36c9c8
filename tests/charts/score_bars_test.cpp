/*
 * Tests the score-bars chart. ScoreBarsData::from_rows picks the projects with the lowest
 * dcma_score, and ScoreBarsLayout::of turns them into track, bar, label and value boxes inside a
 * rectangle. paint_score_bars writes their names and scores, which are checked through
 * PaintedTexts.
 */
#include "charts/score_bars.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "painted_texts.h"

using namespace corvalith;
using namespace corvalith::charts;

namespace {

Doc rows_with_scores(const std::vector<double>& scores)
{
    Doc rows = Doc::array();
    for (std::size_t i = 0; i < scores.size(); ++i)
        rows.push_back({{"name", "P" + std::to_string(i)}, {"dcma_score", scores[i]}});
    return rows;
}

QStringList names(const ScoreBarsData& data)
{
    QStringList out;
    for (const ScoreBar& bar : data.bars)
        out << bar.name;
    return out;
}

} // namespace

TEST(ScoreBars, KeepsTheEightLowestScoresWorstFirst)
{
    // P3 and P6 tie at 40: they keep the rows' order.
    const ScoreBarsData data = ScoreBarsData::from_rows(rows_with_scores({90, 12.5, 70, 40, 99, 65, 40, 55, 80, 3}));
    // The eight lowest come worst first: 3, 12.5, 40, 40, 55, 65, 70 and 80; 90 and 99 are
    // dropped. Eight rows of 26 plus 16 give 224.
    EXPECT_EQ(names(data), QStringList({"P9", "P1", "P3", "P6", "P7", "P5", "P2", "P8"}));
    EXPECT_EQ(data.min_height(), 8 * 26 + 16);

    struct Case {
        Doc rows;
        std::size_t bars;
        int min_height;
    };
    // Height is 26 per bar plus 16, with a floor of 60, so two bars give 68.
    const Case cases[] = {
        {Doc(), 0, 60},                             // no portfolio at all
        {rows_with_scores({}), 0, 60},              //
        {rows_with_scores({50}), 1, 60},            // 42 is below the floor
        {rows_with_scores({50, 60}), 2, 68},        //
        {Doc::array({{{"name", nullptr}}}), 1, 60}, // a row without a score reads as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.dump());
        const ScoreBarsData small = ScoreBarsData::from_rows(c.rows);
        EXPECT_EQ(small.bars.size(), c.bars);
        EXPECT_EQ(small.min_height(), c.min_height);
    }
}

TEST(ScoreBars, LongNamesKeepTwentyFourCharactersAndAnEllipsis)
{
    struct Case {
        QString name, label;
    };
    // A name of up to 26 characters stays whole; a longer one keeps its first 24 and an ellipsis.
    const Case cases[] = {
        {"Terminal 3 Apron Works", "Terminal 3 Apron Works"},
        {"Twenty-six characters ok!!", "Twenty-six characters ok!!"}, // 26: whole
        {"Twenty-seven characters ok!", "Twenty-seven characters …"},
        {"North Wing Mechanical Fit-Out", "North Wing Mechanical Fi…"},
        // Characters, not UTF-16 units: the emoji counts once and is never split.
        {"🏗️ Bridge deck pour, spans 1 to 12", "🏗️ Bridge deck pour, spa…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(score_bar_label(c.name), c.label) << c.name.toStdString();
}

TEST(ScoreBars, BarsFillTheirShareOfTheTrack)
{
    const ScoreBarsData data = ScoreBarsData::from_rows(Doc::array({{{"name", "A"}, {"dcma_score", 0.0}},
                                                                    {{"name", "B"}, {"dcma_score", 62.5}},
                                                                    {{"name", "C"}, {"dcma_score", 100.0}}}));
    // Track: 600 - 20 - 170 - 52 = 358 wide, from x = 10 + 10 + 170.
    const ScoreBarsLayout layout = ScoreBarsLayout::of(QRectF(10, 5, 600, data.min_height()), data);
    ASSERT_EQ(layout.rows.size(), 3u);
    // Rows stand 26 apart, so A's track starts at y 17 and B's bar at 43.
    const auto& [a, b, c] = std::tie(layout.rows[0], layout.rows[1], layout.rows[2]);
    EXPECT_EQ(a.track, QRectF(190, 17, 358, 14));
    EXPECT_EQ(a.bar, QRectF(190, 17, 2, 14)) << "a zero score still shows";
    // B fills 62.5% of 358, which is 223.75 pixels; C at 100 fills the whole track.
    EXPECT_EQ(b.bar, QRectF(190, 43, 358 * 0.625, 14));
    EXPECT_EQ(c.bar.width(), 358);
    EXPECT_EQ(a.label_box, QRectF(20, 13, 164, 20));
    // The value box starts 6 past the track's end: 190 + 358 + 6 = 554.
    EXPECT_EQ(b.value_box, QRectF(554, 39, 46, 20)) << "ends 10 inside the right edge";
    EXPECT_EQ(QStringList({a.value, b.value, c.value}), QStringList({"0", "62", "100"})) << "62.5 goes to even";

    // Too narrow for a track: the bars keep their 2 pixels and the values stay after the label column.
    const ScoreBarsLayout narrow = ScoreBarsLayout::of(QRectF(0, 0, 200, 100), data);
    EXPECT_EQ(narrow.rows[2].track.width(), 0);
    EXPECT_EQ(narrow.rows[2].bar.width(), 2);
    EXPECT_EQ(narrow.rows[2].value_box.left(), 186);
}

TEST(ScoreBars, PaintsNamesAndScoresOrTheEmptyText)
{
    const auto painted = [](const ScoreBarsData& data) {
        PaintedTexts device(QSize(700, 240));
        QPainter painter(&device);
        paint_score_bars(painter, QRectF(0, 0, 700, 240), data, DARK_PALETTE);
        // The painter is ended before the texts are read, while the device still exists.
        painter.end();
        return device.texts();
    };
    EXPECT_EQ(painted({}), QStringList({"No projects loaded."}));
    const ScoreBarsData data = ScoreBarsData::from_rows(
        Doc::array({{{"name", "Depot"}, {"dcma_score", 91.0}}, {{"name", "Harbour"}, {"dcma_score", 54.5}}}));
    // Harbour comes first as the lower score, and its 54.5 is written as 54.
    EXPECT_EQ(painted(data), QStringList({"Harbour", "54", "Depot", "91"}));
}
