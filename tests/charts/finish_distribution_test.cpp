/*
 * Checks how finish dates sampled from iterations are binned into forty bars, how the baseline,
 * P50, P80 and P90 texts become dated markers, how the layout fits both axes around bins and
 * markers, and what painting writes and fills. The helpers turn ISO dates into Julian day numbers
 * and back, build the sample list, default every marker to a dash, and collect the texts that a
 * painting writes into a PaintedTexts device.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QImage>
#include <QPainter>

#include <numeric>

#include "charts/finish_distribution.h"
#include "painted_texts.h"

using namespace corvalith::charts;

namespace {

// The marker text used when a percentile has no date; the "dash and text skipped" case shows that
// it produces no marker.
const QString DASH = QStringLiteral("—");
const QRectF BOUNDS(0, 0, 720, 400);

// Julian day numbers turn day differences into plain subtraction, so the bin start and the marker
// days compare as numbers.
qint64 day(const char* text)
{
    return QDate::fromString(QString::fromLatin1(text), Qt::ISODate).toJulianDay();
}

std::string date_text(qint64 day_number)
{
    return QDate::fromJulianDay(day_number).toString(Qt::ISODate).toStdString();
}

// One iteration on each day from 2026-01-01 to 2026-03-22 (80 days later): bins of 2 days, the last one [78, 80]
// holding three. An empty text and a time after the date do not change that.
std::vector<std::string> eighty_one_days()
{
    // The leading empty text must be skipped by the binning, which is why the count check below
    // counts only non-empty samples.
    std::vector<std::string> samples = {""};
    for (qint64 offset = 0; offset <= 80; ++offset)
        samples.push_back(date_text(day("2026-01-01") + offset));
    // The first date carries a time of day, and its count must still land in the first bin.
    samples[1] += " 17:00";
    return samples;
}

// All four markers default to DASH, so a test that passes no marker text gets no markers.
FinishDistributionData bin(const std::vector<std::string>& samples, const QString& p50 = DASH,
                           const QString& p80 = DASH, const QString& p90 = DASH, const QString& baseline = DASH)
{
    return FinishDistributionData::from_samples(samples, p50, p80, p90, baseline, DARK_PALETTE);
}

QStringList painted_texts(const FinishDistributionData& data, const QRectF& bounds)
{
    PaintedTexts device(bounds.size().toSize());
    {
        // The painter must go out of scope before texts() is read, because painting on the device
        // only ends when the QPainter is destroyed.
        QPainter painter(&device);
        paint_finish_distribution(painter, bounds, data, DARK_PALETTE);
    }
    return device.texts();
}

} // namespace

TEST(FinishDistribution, PlaceholderWithoutAReadableSample)
{
    struct Case {
        const char* name;
        std::vector<std::string> samples;
    };
    // A single unreadable non-empty sample, such as "garbage", an impossible month, or a date cut
    // short, turns the whole data set into the placeholder, even when valid dates sit beside it; a
    // list holding only empty texts does the same.
    const Case cases[] = {
        {"no samples", {}},
        {"a sample that is no date", {"2026-05-01", "garbage"}},
        {"only empty texts", {"", ""}},
        {"month 13", {"2026-05-01", "2026-13-01"}},
        {"cut short", {"2026-05-0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid P50 date does not keep the chart from falling back to the placeholder.
        const FinishDistributionData data = bin(c.samples, "2026-05-01");
        EXPECT_TRUE(data.placeholder());
        // A placeholder never yields a drawable layout, so painting shows only the placeholder
        // text.
        EXPECT_FALSE(FinishDistributionLayout::of(BOUNDS, data).drawable);
    }
}

TEST(FinishDistribution, FortyBinsFromTheEarliestToTheLatestDay)
{
    struct Case {
        const char* name;
        std::vector<std::string> samples;
        double first_day, bin_width;
        std::vector<std::pair<std::size_t, int>> counts; // bins not listed hold `others`
        int others;
    };
    // For 81 days, the 80-day span over 40 bins gives 2-day bins, and the last bin is closed at
    // both ends, so days 78, 79 and 80 share it: 39 * 2 + 3 = 81. For one day, the range is
    // widened to one day, so bins are 1/40 day wide, and the day sits 0.5 into the range, which is
    // 0.5 / (1/40) = bin 20.
    const Case cases[] = {
        {"81 days", eighty_one_days(), double(day("2026-01-01")), 2.0, {{39, 3}}, 2},
        // One day only: the range opens half a day either side, so the day falls in the middle bin.
        {"one day", std::vector<std::string>(5, "2026-07-14"), day("2026-07-14") - 0.5, 1.0 / 40, {{20, 5}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FinishDistributionData data = bin(c.samples);
        ASSERT_EQ(data.counts.size(), 40u);
        EXPECT_DOUBLE_EQ(data.first_day, c.first_day);
        EXPECT_DOUBLE_EQ(data.bin_width, c.bin_width);
        std::vector<int> expected(40, c.others);
        for (const auto& [index, count] : c.counts)
            expected[index] = count;
        EXPECT_EQ(data.counts, expected);
        // Every non-empty sample is counted exactly once, so the bin counts must add up to the
        // number of non-empty samples.
        const auto non_empty = std::count_if(c.samples.begin(), c.samples.end(), [](auto& s) { return !s.empty(); });
        EXPECT_EQ(std::accumulate(data.counts.begin(), data.counts.end(), 0), non_empty);
    }
}

TEST(FinishDistribution, MarkersWithADateInBaselineP50P80P90Order)
{
    struct Case {
        const char* name;
        QString p50, p80, p90, baseline;
        QStringList labels, colors;
        std::vector<qint64> days;
    };
    const Palette& p = DARK_PALETTE;
    // The markers come out as baseline, then P50, P80 and P90, whatever the argument order. In
    // "all dated", the spaces around the P90 date are trimmed, and 29 February 2024 is valid
    // because 2024 is a leap year. In "none", an empty text, 30 February, and 29 February 2100
    // (2100 is not a leap year) all fail to parse, so no marker is made.
    const Case cases[] = {
        {"all dated",
         "2026-02-01",
         "2026-02-10",
         " 2026-02-20 ",
         "2024-02-29",
         {"Baseline", "P50", "P80", "P90"},
         {p.ACCENT_GREEN, "#888888", p.ACCENT_AMBER, p.ACCENT_RED},
         {day("2024-02-29"), day("2026-02-01"), day("2026-02-10"), day("2026-02-20")}},
        {"dash and text skipped",
         "2026-02-01",
         DASH,
         "2026-02-20",
         "not a date",
         {"P50", "P90"},
         {"#888888", p.ACCENT_RED},
         {day("2026-02-01"), day("2026-02-20")}},
        {"none", DASH, "", "2026-02-30", "2100-02-29", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FinishDistributionData data = bin(eighty_one_days(), c.p50, c.p80, c.p90, c.baseline);
        QStringList labels, colors;
        std::vector<qint64> days;
        for (const FinishMarker& marker : data.markers) {
            labels << marker.label;
            colors << marker.color;
            days.push_back(marker.day.value_or(-1));
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(colors, c.colors);
        EXPECT_EQ(days, c.days);
    }
}

// The x range holds the bins and a baseline a month before the earliest sample; the date labels stand on whole days
// a fixed step apart inside it, the value axis reaches past the fullest bin in whole steps.
TEST(FinishDistribution, AxesCoverBinsAndMarkers)
{
    // The baseline falls a month before the earliest sample on 2026-01-01, so the x range must
    // stretch left past the bins to show it.
    const FinishDistributionData data = bin(eighty_one_days(), "2026-02-10", DASH, DASH, "2025-12-01");
    const FinishDistributionLayout layout = FinishDistributionLayout::of(BOUNDS, data);
    ASSERT_TRUE(layout.drawable);
    EXPECT_LT(layout.x_lo, double(day("2025-12-01")));
    EXPECT_GT(layout.x_hi, data.first_day + 40 * data.bin_width);
    EXPECT_DOUBLE_EQ(layout.x_of(layout.x_lo), layout.plot.left());
    EXPECT_DOUBLE_EQ(layout.x_of(layout.x_hi), layout.plot.right());

    // The date labels stand at 4 to 7 whole days, all the same step apart, and all inside the x
    // range.
    ASSERT_GE(layout.ticks.size(), 4u);
    EXPECT_LE(layout.ticks.size(), 7u);
    EXPECT_GE(double(layout.ticks.front()), layout.x_lo);
    EXPECT_LE(double(layout.ticks.back()), layout.x_hi);
    for (std::size_t i = 2; i < layout.ticks.size(); ++i)
        EXPECT_EQ(layout.ticks[i] - layout.ticks[i - 1], layout.ticks[1] - layout.ticks[0]);

    // The fullest bin holds 3 samples, so the value axis must reach at least 3, with a
    // whole-number step.
    EXPECT_GE(layout.y.hi, 3.0);
    EXPECT_DOUBLE_EQ(layout.y.step, std::round(layout.y.step));
    EXPECT_DOUBLE_EQ(layout.y.at(0), layout.plot.bottom());
    EXPECT_DOUBLE_EQ(layout.y.at(layout.y.hi), layout.plot.top());
}

// The placeholder is the only text without data or without room; a chart writes its title, axis titles, dates and
// marker titles, and its fullest bar shows ACCENT_BLUE at 70 % over the card.
TEST(FinishDistribution, PaintsPlaceholderOrChart)
{
    const QStringList placeholder = {FINISH_PLACEHOLDER};
    const FinishDistributionData data = bin(eighty_one_days(), "2026-02-10", DASH, "2026-03-10", "2025-12-01");
    // The placeholder appears both when there are no samples and when the chart is only 110 px
    // wide, which leaves no room to plot.
    EXPECT_EQ(painted_texts(bin({}), BOUNDS), placeholder);
    EXPECT_EQ(painted_texts(data, QRectF(0, 0, 110, 400)), placeholder);

    const QStringList texts = painted_texts(data, BOUNDS);
    // Marker titles are painted with two leading spaces. P80 is a dash here, so it does not appear
    // in this list.
    for (const QString& text : {FINISH_TITLE, FINISH_Y_TITLE, FINISH_X_TITLE, QStringLiteral("  Baseline"),
                                QStringLiteral("  P50"), QStringLiteral("  P90")})
        EXPECT_TRUE(texts.contains(text)) << text.toStdString();
    const FinishDistributionLayout layout = FinishDistributionLayout::of(BOUNDS, data);
    for (const qint64 tick : layout.ticks)
        EXPECT_TRUE(texts.contains(QDate::fromJulianDay(tick).toString(Qt::ISODate))) << tick;
    EXPECT_FALSE(texts.contains(FINISH_PLACEHOLDER));

    QImage image(BOUNDS.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint_finish_distribution(painter, BOUNDS, data, DARK_PALETTE);
    }
    const QColor blue(DARK_PALETTE.ACCENT_BLUE), card(DARK_PALETTE.BG_CARD);
    // This point lies in the middle of bin 39, the fullest one with 3 samples, 5 px above the plot
    // bottom, so it falls inside that bar.
    const QPoint inside(int(layout.x_of(data.first_day + 39.5 * data.bin_width)), int(layout.plot.bottom()) - 5);
    const QColor seen = image.pixelColor(inside);
    // The bar is ACCENT_BLUE drawn at 70 % opacity over the card colour, so each channel blends
    // 0.7 blue and 0.3 card. The tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR(seen.red(), 0.7 * blue.red() + 0.3 * card.red(), 2);
    EXPECT_NEAR(seen.green(), 0.7 * blue.green() + 0.3 * card.green(), 2);
    EXPECT_NEAR(seen.blue(), 0.7 * blue.blue() + 0.3 * card.blue(), 2);
}
