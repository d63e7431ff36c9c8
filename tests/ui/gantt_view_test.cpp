/*
 * Tests the Gantt tab on the sample schedule and on small schedules built with XerBuilder. Covered
 * areas: deferred layout while hidden, the count label and legend, horizontal zoom steps, bar
 * roles from float and calendars, the message shown without early dates, tooltips under the
 * pointer, and painting only the visible rows. The view takes a parsed schedule reader plus a
 * statistics document and builds a chart layout of rows with bar rectangles. It draws them into a
 * QGraphicsView scene, and the tests read results back through count_label, chart_layout, zoom and
 * last_painted_rows.
 */
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHelpEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "../engine/xer_builder.h"
#include "ui/views/gantt_view.h"
#include "ui_sample.h"

using corvalith::Doc;
using namespace corvalith::ui;
using namespace corvalith::testing_xer;

namespace {

// Parses the sample schedule once per test process; later calls return the same reader, and parse
// warnings are dropped.
const corvalith::engine::ScheduleReader& sample_reader()
{
    static const corvalith::engine::ScheduleReader reader = [] {
        corvalith::engine::WarningSink warnings;
        return corvalith::engine::parse_xer(CORVALITH_SOURCE_DIR "/examples/sample-project.xer", warnings);
    }();
    return reader;
}

// Finds a push button by its exact text; on a miss it records a test failure and returns null.
QPushButton* button(const GanttView& view, const QString& text)
{
    for (auto* b : view.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Returns the layout row index of the activity with the given code, or records a failure and
// returns 0.
std::size_t row_of(const corvalith::charts::GanttLayout& layout, const std::string& code)
{
    for (std::size_t i = 0; i < layout.rows.size(); ++i)
        if (layout.rows[i].activity.code == code)
            return i;
    ADD_FAILURE() << "no row " << code;
    return 0;
}

} // namespace

// A run hands the chart over at once, but a hidden chart is laid out only when it is next shown.
TEST(GanttView, AHiddenChartWaitsUntilShown)
{
    GanttView view;
    // show_schedule takes shared pointers, so the cached reader is copied into one and the stats
    // are wrapped in a bundle document.
    const auto reader = std::make_shared<const corvalith::engine::ScheduleReader>(sample_reader());
    const auto bundle = std::make_shared<const Doc>(Doc{{"stats", sample_results().stats}});
    view.show_schedule(reader, bundle);
    // The view is not shown yet, so the schedule is held as pending and the count label stays
    // empty.
    EXPECT_TRUE(view.pending());
    EXPECT_EQ(view.count_label()->text(), "");
    // Showing the view lays out the pending chart and clears the pending flag.
    view.show();
    EXPECT_FALSE(view.pending());
    EXPECT_EQ(view.count_label()->text(), "99 activities  •  28 critical  •  8 near-critical");

    view.show_schedule(reader, bundle); // on screen: drawn at once
    EXPECT_FALSE(view.pending());
    view.hide();
    view.show_schedule(reader, bundle);
    // Clearing after a hidden hand-over drops the pending schedule, so the next show draws
    // nothing.
    view.clear(); // a cleared chart forgets what waited
    view.show();
    EXPECT_EQ(view.count_label()->text(), "");
}

TEST(GanttView, SampleScheduleCountsAndLegend)
{
    GanttView view;
    // load_schedule lays out at once, unlike show_schedule on a hidden view.
    view.load_schedule(sample_reader(), sample_results().stats);
    EXPECT_EQ(view.count_label()->text(), "99 activities  •  28 critical  •  8 near-critical");
    // The scene grows with the data: each day adds 4 to the width and each row adds 24 to the
    // height. The sample's 99 rows give a height of 40 + 2376 + 20 = 2436.
    EXPECT_EQ(view.chart_view()->scene()->sceneRect(),
              QRectF(0, 0, 280 + view.chart_layout().total_days * 4 + 40, 40 + 99 * 24 + 20));
    QStringList captions;
    for (const auto* label : view.findChildren<QLabel*>())
        captions << label->text();
    // Legend captions are matched by text among all labels of the view.
    for (const char* caption : {"Critical (TF ≤ 0)", "Near-critical (TF ≤ 10d)", "Normal", "Completed"})
        EXPECT_TRUE(captions.contains(caption)) << caption;
    // Each of the three zoom buttons carries the object name secondary.
    for (const char* text : {"\u2212", "+", "Fit"})
        EXPECT_EQ(button(view, text)->objectName(), "secondary");

    // clear empties both the count label and the scene.
    view.clear();
    EXPECT_EQ(view.count_label()->text(), "");
    EXPECT_TRUE(view.chart_view()->scene()->items().isEmpty());
}

TEST(GanttView, ZoomIsHorizontalAndFitResetsIt)
{
    GanttView view;
    view.load_schedule(sample_reader(), sample_results().stats);
    // Each + multiplies the zoom by 1.25, so two clicks give 1.25 × 1.25 = 1.5625.
    QTest::mouseClick(button(view, "+"), Qt::LeftButton);
    QTest::mouseClick(button(view, "+"), Qt::LeftButton);
    EXPECT_EQ(view.zoom(), 1.5625);
    // Only the horizontal scale changes; the vertical factor m22 stays 1.
    EXPECT_EQ(view.chart_view()->transform().m22(), 1.0);
    // The other zoom button divides by 1.25, back to 1.25; EXPECT_DOUBLE_EQ absorbs rounding from
    // the division.
    QTest::mouseClick(button(view, "\u2212"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.25);
    // With a chart loaded, Fit returns the scale to 1.0.
    QTest::mouseClick(button(view, "Fit"), Qt::LeftButton);
    EXPECT_EQ(view.zoom(), 1.0);

    // Without a chart "Fit" leaves the scale alone.
    view.clear();
    // With nothing loaded, zoom_out still applies (1.0 / 1.25 = 0.8), and fit keeps that value.
    view.zoom_out();
    view.fit();
    EXPECT_EQ(view.zoom(), 0.8);
}

// The float of each activity is converted with its own calendar's hours; the statistics' threshold decides amber.
TEST(GanttView, ActivitiesFromTheSchedule)
{
    XerBuilder xer;
    // Calendar 1 has 8 hours a day and calendar 2 has 10, so the same float in hours gives
    // different day counts.
    xer.calendar({"1", "Standard", "8", "Y"}).calendar({"2", "Ten hours", "10"});
    struct Case {
        const char* clndr_id;
        const char* float_hours;
        const char* status;
        corvalith::charts::BarRole role;
    };
    using corvalith::charts::BarRole;
    // Float hours are divided by the calendar's hours a day. 100 / 10 = 10.0 days reaches the
    // threshold of 10 and is near-critical, while 100 / 8 = 12.5 days is normal. An empty float
    // gives UNKNOWN_FLOAT, and the complete status is shown as COMPLETED despite its negative
    // float.
    const Case cases[] = {
        {"2", "100", "TK_NotStart", BarRole::NEAR_CRITICAL}, // 10.0 days
        {"1", "100", "TK_NotStart", BarRole::NORMAL},        // 12.5 days
        {"1", "0", "TK_Active", BarRole::CRITICAL},          {"1", "", "TK_NotStart", BarRole::UNKNOWN_FLOAT},
        {"2", "-20", "TK_Complete", BarRole::COMPLETED},
    };
    int id = 1;
    for (const Case& c : cases) {
        // All tasks share the same early dates, so only calendar, float and status differ between
        // rows.
        TaskFields task;
        task.task_id = std::to_string(id++);
        task.clndr_id = c.clndr_id;
        task.total_float_hr_cnt = c.float_hours;
        task.status_code = c.status;
        task.early_start_date = "2024-01-08 08:00";
        task.early_end_date = "2024-01-12 17:00";
        xer.task(task);
    }
    const auto reader = xer.reader();
    Doc stats = Doc::object();
    stats["near_critical_threshold_days"] = 10.0;
    GanttView view;
    view.load_schedule(reader, stats);
    const auto& layout = view.chart_layout();
    // One layout row per task, compared in the order the cases were added.
    ASSERT_EQ(layout.rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.rows[i].role, cases[i].role);
    }
    EXPECT_EQ(view.count_label()->text(), "5 activities  •  2 critical  •  1 near-critical");

    // Raising the threshold to 12.5 days turns the 12.5-day row near-critical, so that count rises
    // from 1 to 2 while the others hold.
    stats["near_critical_threshold_days"] = 12.5;
    view.load_schedule(reader, stats);
    EXPECT_EQ(view.count_label()->text(), "5 activities  •  2 critical  •  2 near-critical");
}

TEST(GanttView, ScheduleWithoutEarlyDatesShowsWhy)
{
    // A builder schedule whose tasks carry no early dates.
    const auto reader = XerBuilder().tasks(1, 3).reader();
    GanttView view;
    view.load_schedule(sample_reader(), sample_results().stats);
    // Loading it over the sample chart replaces the counts with the reason and empties the scene.
    view.load_schedule(reader, Doc::object());
    EXPECT_EQ(view.count_label()->text(), "Cannot render Gantt: missing dates.");
    EXPECT_TRUE(view.chart_view()->scene()->items().isEmpty());
    // A scene height of 1 shows the scene rectangle was reset rather than kept at the sample's
    // size.
    EXPECT_EQ(view.chart_view()->scene()->sceneRect().height(), 1.0); // no scroll room left from the last chart
}

// A tooltip comes from the bar under the pointer, after scrolling and zooming, and nowhere else.
TEST(GanttView, TooltipOfTheBarUnderThePointer)
{
    GanttView view;
    view.load_schedule(sample_reader(), sample_results().stats);
    view.resize(1400, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Zooming first checks that the mapping from pointer to bar follows the horizontal scale.
    view.zoom_in();

    const auto& layout = view.chart_layout();
    const std::size_t row = row_of(layout, "A2140");
    // Layout bars are relative to their row, so they are shifted down by row_y(row) into scene
    // coordinates.
    const QRectF bar = layout.rows[row].bar.translated(0, corvalith::charts::GanttLayout::row_y(row));
    QGraphicsView& chart = *view.chart_view();
    // Centring scrolls the bar into the viewport before its centre is mapped back to widget
    // coordinates.
    chart.centerOn(bar.center());
    const QPoint on_bar = chart.mapFromScene(bar.center());
    ASSERT_TRUE(chart.viewport()->rect().contains(on_bar));

    const QString expected = "A2140  Fabricate & Deliver Curtain Wall Units\nStart: 2026-03-06\nFinish: 2026-05-05\n"
                             "Duration: 60d\nTotal Float: 1.0d";
    // tooltip_at gives the text directly; the ToolTip help event sent next checks that the
    // viewport shows the same text.
    EXPECT_EQ(view.tooltip_at(on_bar), expected);
    QHelpEvent help(QEvent::ToolTip, on_bar, chart.viewport()->mapToGlobal(on_bar));
    QApplication::sendEvent(chart.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), expected);

    // Scene x = 40 on the bar's row lies in the label area, and 12 below the bar's centre falls
    // off the bar; neither gives a tooltip.
    const QPoint on_label = chart.mapFromScene(QPointF(40, bar.center().y()));
    const QPoint below_bar = chart.mapFromScene(bar.center() + QPointF(0, 12));
    EXPECT_EQ(view.tooltip_at(on_label), "");
    EXPECT_EQ(view.tooltip_at(below_bar), "");
    // The tooltip is hidden so it does not linger into later tests.
    QToolTip::hideText();
}

// Drawing the viewport paints the rows in view only: the first screen of the sample's 99 rows, then its last rows
// once scrolled to the bottom.
TEST(GanttView, PaintsOnlyTheRowsInView)
{
    GanttView view;
    view.load_schedule(sample_reader(), sample_results().stats);
    view.resize(1400, 900);
    // grab renders the widget, which paints the viewport and records the range of rows painted.
    view.grab();
    const auto top = view.last_painted_rows();
    // At a height of 900 the first paint starts at row 0, covers more than 30 rows and ends before
    // row 40.
    EXPECT_EQ(top.first, 0u);
    EXPECT_GT(top.size(), 30u);
    EXPECT_LT(top.end, 40u);

    QScrollBar& scroll = *view.chart_view()->verticalScrollBar();
    // Scrolling to the bottom moves the painted range so that it ends at the last row, 99, and
    // starts beyond 60.
    scroll.setValue(scroll.maximum());
    view.grab();
    const auto bottom = view.last_painted_rows();
    EXPECT_EQ(bottom.end, 99u);
    EXPECT_GT(bottom.first, 60u);
}
