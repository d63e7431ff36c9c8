#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <QPainter>

#include "charts/cost_chart.h"
#include "painted_texts.h"

using corvalith::Doc;
using namespace corvalith::charts;

namespace {

// Whether the pixel is nearer to `color` than to the card and the plain bars.
bool looks_like(const QImage& image, const QPointF& point, const QString& color)
{
    const QColor pixel = image.pixelColor(point.toPoint());
    const auto distance = [&](const QString& reference) {
        const QColor c(reference);
        return std::abs(c.red() - pixel.red()) + std::abs(c.green() - pixel.green()) +
               std::abs(c.blue() - pixel.blue());
    };
    return distance(color) < distance(DARK_PALETTE.BG_CARD) && distance(color) <= distance(NORMAL_BAR_COLOR);
}

int count_like(const QImage& image, const QString& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += looks_like(image, QPointF(x, y), color) ? 1 : 0;
    return count;
}

} // namespace

TEST(CostChart, MoneyText)
{
    struct Case {
        double amount;
        const char* text;
    };
    const Case cases[] = {
        {1'250'000, "$1.25M"},
        {999, "$999"},
        {12'500, "$12.5k"},
        {640, "$640"},
        {0, "$0"},
        {600'000, "$600.0k"},
        {200'000, "$200.0k"},
        {1'000, "$1.0k"},
        {999'999, "$1,000.0k"},
        {1'000'000, "$1.00M"},
        {2'455'538, "$2.46M"},
        {1'234'567'890, "$1,234.57M"},
        {12'250, "$12.2k"},
        {0.5, "$0"},
        {2.5, "$2"}, // exact halves go to the even digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(money_text(c.amount).toStdString(), c.text);
    }
}

// Bars of the days with a cost on the left scale; the S-curve through each day's centre on the right scale, ending
// at the plot's top.
TEST(CostChart, BarsAndSCurve)
{
    const std::vector<double> daily = {100, 0, 300, 50, 50, 0, 0, 200, 100, 200};
    Doc days = Doc::array(), cumulative = Doc::array();
    double sum = 0;
    for (std::size_t i = 0; i < daily.size(); ++i) {
        days.push_back(QDate(2025, 6, 2).addDays(static_cast<qint64>(i)).toString(Qt::ISODate).toStdString());
        cumulative.push_back(sum += daily[i]);
    }
    const CostChartData data =
        CostChartData::from_record(Doc{{"days", days}, {"daily_cost", daily}, {"cumulative", cumulative}});
    EXPECT_DOUBLE_EQ(data.daily_top(), 300);
    EXPECT_DOUBLE_EQ(data.cumulative_top(), 1000);

    const QSize size(640, 300);
    const QRectF bounds(QPointF(0, 0), size);
    const CurveLayout layout = CurveLayout::of(bounds, COST_MARGINS, data.days());
    EXPECT_EQ(layout.plot, QRectF(60, 16, 640 - 130, 300 - 52));

    const std::vector<QPointF> points = s_curve_points(layout, data, bounds.left(), bounds.right());
    ASSERT_EQ(points.size(), daily.size());
    EXPECT_DOUBLE_EQ(points.front().x(), 60 + layout.bar_width / 2);
    EXPECT_DOUBLE_EQ(points.front().y(), layout.plot.bottom() - 0.1 * layout.plot.height());
    EXPECT_DOUBLE_EQ(points.back().y(), layout.plot.top());

    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint_cost_chart(painter, bounds, data, DARK_PALETTE);
    }
    // Each grid line is labelled on the left with the daily scale and on the right with the cumulative one.
    PaintedTexts device(size);
    {
        QPainter painter(&device);
        paint_cost_chart(painter, bounds, data, DARK_PALETTE);
    }
    EXPECT_EQ(device.texts(), QStringList({"$0", "$0", "$75", "$250", "$150", "$500", "$225", "$750", "$300", "$1.0k",
                                           "Jun 2025", "Bars: daily cost    Line: cumulative $"}));

    const auto bar_point = [&](int day) { return QPointF(layout.x_of(day) + 3, layout.plot.bottom() - 3); };
    EXPECT_TRUE(looks_like(image, bar_point(2), NORMAL_BAR_COLOR));
    EXPECT_FALSE(looks_like(image, bar_point(5), NORMAL_BAR_COLOR)); // no cost, no bar
    EXPECT_TRUE(looks_like(image, (points[8] + points[9]) / 2, DARK_PALETTE.ACCENT_GREEN));
}

TEST(CostChart, MissingRecordShowsTheEmptyState)
{
    const CostChartData data = CostChartData::from_record(Doc());
    EXPECT_EQ(data.days(), 0);
    EXPECT_DOUBLE_EQ(data.daily_top(), 1.0);
    EXPECT_DOUBLE_EQ(data.cumulative_top(), 1.0);
    PaintedTexts device(QSize(640, 300));
    {
        QPainter painter(&device);
        paint_cost_chart(painter, QRectF(0, 0, 640, 300), data, DARK_PALETTE);
    }
    EXPECT_EQ(device.texts(), QStringList({"No cost data found in this schedule.",
                                           "Cost analysis requires either target_cost or rate-loaded resources."}));
}

// A cost curve running to the year 4637 at the capped width: painting a screen's worth of it works out a bounded
// number of columns and still shows bars and the curve there.
TEST(CostChart, PaintsOnlyTheExposedPartOfAMillionDays)
{
    CostChartData data;
    data.first_day = QDate(2017, 9, 18);
    const std::size_t days = 957212;
    data.daily_cost.assign(days, 10.0);
    data.cumulative.resize(days);
    for (std::size_t i = 0; i < days; ++i)
        data.cumulative[i] = 10.0 * static_cast<double>(i + 1);

    const QRectF bounds(0, 0, cost_min_width(data.days()), 300);
    const QRectF exposed(15000, 0, 1400, 300);
    const CurveLayout layout = CurveLayout::of(bounds, COST_MARGINS, data.days());
    EXPECT_LE(s_curve_points(layout, data, exposed.left(), exposed.right()).size(), 1403u);

    QImage image(exposed.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(-exposed.topLeft());
        paint_cost_chart(painter, bounds, data, DARK_PALETTE, exposed);
    }
    EXPECT_GT(count_like(image, NORMAL_BAR_COLOR), 1400 * 100); // every column a bar of the same height
    EXPECT_GT(count_like(image, DARK_PALETTE.ACCENT_GREEN), 1400);
}
