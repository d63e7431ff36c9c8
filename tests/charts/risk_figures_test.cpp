/*
 * Tests the risk figures: Bins for histogram buckets, FinishSample for parsed simulated finish
 * dates and their bar colours, risk_drivers for picking sensitivity bars, the four paint functions
 * by the texts they write, and risk_figure for rendering and cropping a picture. Texts are
 * captured by drawing on PaintedTexts over a 1170 by 468 area, which is 9 by 3.6 inches at 130
 * dpi.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <functional>

#include "charts/risk_figures.h"
#include "painted_texts.h"

using namespace corvalith;
using namespace corvalith::charts;

namespace {

// Returns Julian day numbers, the unit in which FinishSample keeps its days and percentiles.
qint64 day(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate).toJulianDay();
}

QStringList painted_texts(const std::function<void(QPainter&, const QRectF&)>& paint)
{
    const QRectF bounds(0, 0, 1170, 468);
    PaintedTexts device(bounds.size().toSize());
    {
        QPainter painter(&device);
        paint(painter, bounds);
    }
    return device.texts();
}

} // namespace

TEST(RiskBins, SpanTheValuesWithTheHighestInTheLastBin)
{
    struct Case {
        std::vector<double> values;
        int count;
        double lo, width;
        std::vector<int> counts;
    };
    // Worked: values 0 to 4 in 4 bins give width 1, and 4 falls in the last bin rather than a
    // fifth. Values -3 to 7 in 2 bins give width 5, with both 7s in the last bin. No values give
    // lo 0, width 1 and no counts.
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, 4, 0, 1, {1, 1, 1, 2}},
        {{-3, 1.5, 7, 7}, 2, -3, 5, {2, 2}},
        {{5, 5, 5}, 5, 4.5, 0.2, {0, 0, 3, 0, 0}}, // one value: the middle bin of [4.5, 5.5]
        {{}, 5, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values.size() << " values in " << c.count << " bins");
        const Bins bins = Bins::of(c.values, c.count);
        EXPECT_DOUBLE_EQ(bins.lo, c.lo);
        EXPECT_DOUBLE_EQ(bins.width, c.width);
        EXPECT_EQ(bins.counts, c.counts);
    }
}

// A bar is coloured by the day its centre falls on, not by the nearest day.
TEST(FinishSample, BarColourFollowsTheDayOfTheBarCentre)
{
    // The times are dropped to their day, the unreadable entry is skipped and the days come out
    // sorted. The baseline written as a dash gives no baseline.
    const FinishSample sample = FinishSample::of({"2024-03-10", "2024-03-01T08:00:00", "not a date", "2024-03-20"},
                                                 "2024-03-08T17:00:00", "2024-03-12", "2024-03-15", "—");
    EXPECT_EQ(sample.days, (std::vector<qint64>{day("2024-03-01"), day("2024-03-10"), day("2024-03-20")}));
    EXPECT_EQ(sample.p50, day("2024-03-08"));
    EXPECT_FALSE(sample.baseline.has_value());

    const double p50 = static_cast<double>(day("2024-03-08"));
    const double p80 = static_cast<double>(day("2024-03-12"));
    struct Case {
        double center;
        QString color;
    };
    // Green up to the end of the P50 day, yellow up to the end of the P80 day, red after: p50 +
    // 0.9 is still green, while p50 + 1 is yellow.
    const Case cases[] = {{p50 - 3, RISK_GREEN},
                          {p50 + 0.9, RISK_GREEN},
                          {p50 + 1, RISK_YELLOW},
                          {p80 + 0.5, RISK_YELLOW},
                          {p80 + 1, RISK_RED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.center - p50);
        EXPECT_EQ(sample.bar_color(c.center), c.color);
    }
    // Without percentile dates there is nothing to be on or before.
    EXPECT_EQ(FinishSample::of({"2024-03-10"}, "", "", "", "").bar_color(p50), RISK_RED);
}

TEST(RiskDrivers, PositiveSensitivitiesFirstFifteenLargestLast)
{
    Doc records = Doc::array();
    records.push_back({{"task_code", "Z0"}, {"name", "Not sensitive"}, {"ssi", 0.0}});
    // Step i has sensitivity 1 - 0.05 i, so A1 is the largest at 0.95 and A15 the smallest kept at
    // 0.25. A16 and A17 fall outside the fifteen, and Z0's 0 is left out.
    for (int i = 1; i <= 17; ++i)
        records.push_back(
            {{"task_code", "A" + std::to_string(i)}, {"name", "Step " + std::to_string(i)}, {"ssi", 1.0 - i * 0.05}});
    // Index 1 is A1, since index 0 holds Z0.
    records[1]["name"] = "Énergisation des postes électriques HT/BT";

    const std::vector<RiskDriver> drivers = risk_drivers(records);
    ASSERT_EQ(drivers.size(), RISK_MAX_DRIVERS);
    EXPECT_EQ(drivers.back().label, QStringLiteral("A1 Énergisation des postes élec")); // 28 characters
    EXPECT_DOUBLE_EQ(drivers.back().ssi, 0.95);
    EXPECT_EQ(drivers.front().label, QStringLiteral("A15 Step 15"));
    EXPECT_TRUE(risk_drivers(Doc::array({{{"task_code", "B"}, {"ssi", 0.0}}})).empty());
}

TEST(RiskFigures, EachPaintsItsAxisTitlesAndLineLabels)
{
    const FinishSample sample = FinishSample::of({"2024-03-01", "2024-03-04", "2024-03-04", "2024-03-29"}, "2024-03-04",
                                                 "2024-03-11", "2024-03-18", "2024-02-26");
    struct Case {
        const char* chart;
        std::function<void(QPainter&, const QRectF&)> paint;
        QStringList texts;
        bool dates; // days labelled "Mar 04"
    };
    // Each chart lists texts it must write among others, and whether any tick label reads as a
    // month and a two-digit day.
    const Case cases[] = {
        {"histogram",
         [&](QPainter& painter, const QRectF& bounds) { paint_finish_histogram(painter, bounds, sample); },
         {" P50", " P80", " P90", "Simulated runs"},
         true},
        {"completion curve",
         [&](QPainter& painter, const QRectF& bounds) { paint_completion_curve(painter, bounds, sample); },
         {"Planned finish", "Chance of finishing by date (%)", "100"},
         true},
        {"drivers",
         [](QPainter& painter, const QRectF& bounds) {
             paint_risk_drivers(painter, bounds, {{"A2 Pour", 0.2}, {"A1 Excavate", 0.6}});
         },
         {"A2 Pour", "A1 Excavate", "1.0", "Sensitivity (how much it moves the finish)"},
         false},
        {"float histogram",
         [](QPainter& painter, const QRectF& bounds) {
             paint_float_histogram(painter, bounds, {-4, 0, 0, 12.5, 30});
         },
         {" zero float", "Total float (working days)", "Activities", "0"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart);
        const QStringList texts = painted_texts(c.paint);
        for (const QString& text : c.texts)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString() << " in " << texts.join('|').toStdString();
        const QRegularExpression date(QStringLiteral("^(Feb|Mar|Apr) \\d\\d$"));
        EXPECT_EQ(!texts.filter(date).isEmpty(), c.dates) << texts.join('|').toStdString();
    }
}

TEST(RiskFigures, PictureIsCutToWhatWasPainted)
{
    // The painter draws a black 200 by 80 block at (100, 50). The picture is cut to that block
    // plus a 13-pixel margin, which stays white, giving 226 by 106.
    const QImage image = risk_figure(
        9, 3.6, [](QPainter& painter, const QRectF&) { painter.fillRect(QRect(100, 50, 200, 80), Qt::black); });
    const int margin = 13; // a tenth of an inch at 130 dpi
    EXPECT_EQ(image.size(), QSize(200 + 2 * margin, 80 + 2 * margin));
    EXPECT_EQ(image.pixel(margin, margin), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(margin - 1, margin), qRgb(255, 255, 255));

    // Near an edge the margin stops at the picture's end; a blank picture stays whole.
    const QImage corner =
        risk_figure(9, 3.6, [](QPainter& painter, const QRectF&) { painter.fillRect(QRect(0, 0, 10, 10), Qt::black); });
    // At the top-left corner no margin is left before the block, so each side is 10 + 13 = 23.
    EXPECT_EQ(corner.size(), QSize(10 + margin, 10 + margin));
    EXPECT_EQ(risk_figure(9, 3.6, [](QPainter&, const QRectF&) {}).size(), QSize(1170, 468));
}
