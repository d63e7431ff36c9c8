// The Manpower and Cost tabs: figures, issue and type tables, the empty state, chart widths and scrolling, the sample
// schedule's bundle, and the CSV export of both tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "engine/cost.h"
#include "engine/manpower.h"
#include "engine/parser.h"
#include "menu_export.h"
#include "test_paths.h"
#include "ui/views/cost_view.h"
#include "ui/views/manpower_view.h"
#include "ui/widgets/curve_charts.h"
#include "ui/widgets/figures_bar.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/theme.h"

using corvalith::Doc;
using corvalith::SharedDoc;
using namespace corvalith::ui;

namespace {

// Collects the bar's shown values in index order, so a whole row of figures is compared as one
// list and a failure prints every value at once.
QStringList figure_values(const FiguresBar& bar)
{
    QStringList values;
    for (int i = 0; i < bar.count(); ++i)
        values << bar.value(i);
    return values;
}

// Reads one row cell by cell; a column with no item yields an empty string instead of
// dereferencing a null item, so rows with blank cells still compare.
QStringList row(const QTableWidget& table, int index)
{
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column)
        cells << (table.item(index, column) ? table.item(index, column)->text() : QString());
    return cells;
}

// `count` calendar days from `first` as "YYYY-MM-DD" texts (quick enough for a million of them).
Doc days_from(const QDate& first, qint64 count)
{
    using namespace std::chrono;
    Doc days = Doc::array();
    // Appends straight into the array's own vector through get_ref, and the reserve below sizes it
    // once, so a count near a million never regrows the storage.
    auto& list = days.get_ref<Doc::array_t&>();
    list.reserve(static_cast<std::size_t>(count));
    // The QDate becomes a chrono sys_days once; each later day is then a single addition, and
    // year_month_day handles month and year rollover. For example, 2025-03-03 with count 6 gives
    // 2025-03-03 through 2025-03-08.
    sys_days day = year{first.year()} / first.month() / first.day();
    // Ten characters of "YYYY-MM-DD" plus the terminator fit; snprintf truncates instead of
    // writing past the buffer.
    char text[16];
    for (qint64 i = 0; i < count; ++i, day += std::chrono::days{1}) {
        const year_month_day date{day};
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
        list.emplace_back(text);
    }
    return days;
}

// Builds one issue entry with severity fixed at "med"; an entry that needs another severity or
// extra keys such as "resource" is written out in full instead.
Doc issue(const char* type, const char* start, const char* end, double peak, const char* label)
{
    return Doc{{"type", type}, {"start", start}, {"end", end}, {"peak", peak}, {"severity", "med"}, {"label", label}};
}

// The sample schedule's manpower and cost records, as an analysis puts them in its bundle.
SharedDoc sample_bundle()
{
    // The function-local static parses the sample file once per test process, and every caller
    // gets the same pointer to a const Doc, so no test can alter what another sees.
    static const SharedDoc bundle = [] {
        corvalith::engine::WarningSink warnings;
        // Adjacent string literals join the source-directory macro and the relative file path at
        // compile time.
        const auto reader = corvalith::engine::parse_xer(CORVALITH_SOURCE_DIR "/examples/sample-project.xer", warnings);
        return std::make_shared<const Doc>(Doc{{"manpower", corvalith::engine::build_manpower(reader, warnings)},
                                               {"cost", corvalith::engine::build_cost(reader, warnings)}});
    }();
    return bundle;
}

} // namespace

// Before any load, four figures read as dashes and the fifth as "0". After clear() all five are
// dashes, so the never-loaded and the cleared states differ in that last figure.
TEST(ManpowerView, EmptyRecordShowsZerosAndClearShowsDashes)
{
    ManpowerView view;
    EXPECT_EQ(figure_values(*view.figures()), QStringList({"—", "—", "—", "—", "0"}));
    EXPECT_EQ(view.figures()->caption(0), "PEAK CREW");

    // Three shapes (no "manpower" key, a null one, an empty object) must each give zeroed figures,
    // an empty chart and an empty table, not the dashes of the unloaded state.
    for (const Doc& bundle : {Doc::object(), Doc{{"manpower", nullptr}}, Doc{{"manpower", Doc::object()}}}) {
        SCOPED_TRACE(bundle.dump());
        view.load(std::make_shared<const Doc>(bundle));
        EXPECT_EQ(figure_values(*view.figures()), QStringList({"0", "0.0", "0", "0", "0"}));
        EXPECT_EQ(view.chart()->data().days(), 0);
        EXPECT_EQ(view.table()->rowCount(), 0);
    }

    // Loading the sample first makes the table non-empty, so the clear() below is shown to empty a
    // populated view.
    view.load(sample_bundle());
    ASSERT_GT(view.table()->rowCount(), 0);
    view.clear();
    EXPECT_EQ(figure_values(*view.figures()), QStringList({"—", "—", "—", "—", "—"}));
    EXPECT_EQ(view.chart()->data().days(), 0);
    EXPECT_EQ(view.table()->rowCount(), 0);
}

TEST(ManpowerView, FiguresAndIssueRows)
{
    // Half-way values show how figures round: peak 12.5 shows "12" (half to even), avg 14.85 shows
    // "14.8", and 12345.5 hours shows "12,346" with grouping. The fourth figure, "3", matches the
    // days with non-zero crew (9, 2, 12.5). The issues are deliberately out of date order.
    const Doc record{
        {"days", days_from(QDate(2025, 3, 3), 6)},
        {"manpower", {0.0, 9.0, 2.0, 0.0, 0.0, 12.5}},
        {"peak_crew", 12.5}, // an exact half: to the even 12
        {"avg_crew", 14.85}, // stored as 14.8499999...
        {"total_hours", 12345.5},
        {"issues",
         {issue("spike", "2025-03-04", "2025-03-04", 9.0, "Spike: 9 workers (4.5x local avg of 2)"),
          issue("gap", "2025-03-06", "2025-03-07", 0.0, "Manpower gap: 2 days of zero labor"),
          issue("drop", "2025-03-05", "2025-03-05", 2.0, "Drop: 9 -> 2 workers (78% down)"),
          issue("overload", "2025-03-08", "2025-03-08", 12.5, "Over capacity"),
          Doc{{"type", "resource_overload"},
              {"resource", "Crew A"},
              {"start", "2025-03-08"},
              {"end", "2025-03-08"},
              {"peak", 13.5},
              {"severity", "high"},
              {"label", "Resource 'Crew A' over capacity"}}}},
    };
    ManpowerView view;
    view.load_record(record);
    EXPECT_EQ(figure_values(*view.figures()), QStringList({"12", "14.8", "12,346", "3", "5"}));
    EXPECT_EQ(view.chart()->data().days(), 6);

    const Palette& c = colors();
    struct Row {
        QStringList cells;
        QString color;
    };
    // A type shows with a capital first letter and the underscore kept. A one-day window is a
    // single date, the gap is "start to end", and peaks round half to even (13.5 to "14"). Colour
    // follows the type, not the severity field: the "high" resource overload is amber and the
    // "med" overload red.
    const Row rows[] = {
        {{"Spike", "2025-03-04", "9", "Spike: 9 workers (4.5x local avg of 2)"}, c.ACCENT_RED},
        {{"Gap", "2025-03-06 to 2025-03-07", "0", "Manpower gap: 2 days of zero labor"}, c.ACCENT_AMBER},
        {{"Drop", "2025-03-05", "2", "Drop: 9 -> 2 workers (78% down)"}, c.ACCENT_AMBER},
        {{"Overload", "2025-03-08", "12", "Over capacity"}, c.ACCENT_RED},
        {{"Resource_overload", "2025-03-08", "14", "Resource 'Crew A' over capacity"}, c.ACCENT_AMBER},
    };
    // ASSERT stops the test here, so the loop below never calls item(i, 0) past a short table.
    ASSERT_EQ(view.table()->rowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row(*view.table(), i), rows[i].cells);
        // Comparing name() strings brings both sides to the #rrggbb form, however the palette
        // constant is written.
        EXPECT_EQ(view.table()->item(i, 0)->foreground().color().name(), QColor(rows[i].color).name());
        EXPECT_TRUE(view.table()->item(i, 0)->font().bold());
    }
}

TEST(CostView, FiguresAndTypeRowsLargestFirst)
{
    const qint64 days = 4;
    // avg_daily 999 is not 800,000 / 4, and the figure still shows "$999", so the view shows the
    // stored average. by_type sums are Equip 600k and Labor 200k, giving 75.0% and 25.0% of the
    // 800k total.
    const Doc record{
        {"days", days_from(QDate(2025, 6, 2), days)},
        {"daily_cost", {400'000.0, 0.0, 250'000.0, 150'000.0}},
        {"cumulative", {400'000.0, 400'000.0, 650'000.0, 800'000.0}},
        {"by_type",
         {{"Labor", {100'000.0, 0.0, 50'000.0, 50'000.0}},
          {"Equip", {300'000.0, 0.0, 200'000.0, 100'000.0}},
          {"Mat", {0.0, 0.0, 0.0, 0.0}},
          {"Other", {0.0, 0.0, 0.0, 0.0}}}},
        {"total_cost", 800'000.0},
        {"peak_daily", 400'000.0},
        {"avg_daily", 999.0},
    };
    CostView view;
    EXPECT_EQ(figure_values(*view.figures()), QStringList({"—", "—", "—", "—", "—"}));
    view.load_record(record);
    // The last figure is the number of types, 4 here (the sample bundle shows 3 types over 341
    // days); the fourth matches the three days with non-zero cost.
    EXPECT_EQ(figure_values(*view.figures()), QStringList({"$800.0k", "$400.0k", "$999", "3", "4"}));
    ASSERT_EQ(view.table()->rowCount(), 4);
    EXPECT_EQ(row(*view.table(), 0), QStringList({"Equip", "$600.0k", "75.0%"}));
    EXPECT_EQ(row(*view.table(), 1), QStringList({"Labor", "$200.0k", "25.0%"}));
    EXPECT_EQ(row(*view.table(), 2), QStringList({"Mat", "$0", "0.0%"})); // ties keep the record's order
    EXPECT_EQ(row(*view.table(), 3), QStringList({"Other", "$0", "0.0%"}));
    EXPECT_EQ(view.chart()->data().days(), days);
}

TEST(CostView, NoDaysShowsTheEmptyState)
{
    CostView view;
    // Loading the sample first proves the empty bundles below reset a populated view. Unlike the
    // Manpower tab, a missing record and a record with no days both give dashes, not zeros.
    view.load(sample_bundle());
    ASSERT_GT(view.table()->rowCount(), 0);
    for (const Doc& bundle :
         {Doc::object(), Doc{{"cost", Doc{{"days", Doc::array()}, {"total_cost", 0.0}, {"by_type", Doc::object()}}}}}) {
        SCOPED_TRACE(bundle.dump());
        view.load(std::make_shared<const Doc>(bundle));
        EXPECT_EQ(figure_values(*view.figures()), QStringList({"—", "—", "—", "—", "—"}));
        EXPECT_EQ(view.chart()->data().days(), 0);
        EXPECT_EQ(view.table()->rowCount(), 0);
    }
}

// 400 days of crew and 300 days of cost make charts wider than the window, which scrolls sideways; a range of close
// to a million days stops at the capped width and still draws at once.
TEST(CurveViews, LongRangesScrollSideways)
{
    struct Case {
        qint64 days;
        int manpower_width, cost_width;
    };
    // The first two cases fit 6 pixels per day plus 80 for crew and plus 100 for cost (300 × 6 +
    // 80 = 1880). The million-day case stops at the 30000 cap for both.
    for (const Case c : {Case{300, 1880, 1900}, Case{400, 2480, 2500}, Case{957212, 30000, 30000}}) {
        SCOPED_TRACE(c.days);
        // One record serves both tabs: each reads its own series.
        Doc record = Doc::object(); // filled in place: a million texts are not copied
        record["days"] = days_from(QDate(2017, 9, 18), c.days);
        // Flat series with one value per day, as long as "days", so every day has a bar to draw.
        record["manpower"] = std::vector<double>(c.days, 4.0);
        record["daily_cost"] = std::vector<double>(c.days, 10.0);
        ManpowerView manpower;
        manpower.load_record(record);
        CostView cost;
        cost.load_record(record);
        EXPECT_EQ(manpower.chart()->minimumWidth(), c.manpower_width);
        EXPECT_EQ(cost.chart()->minimumWidth(), c.cost_width);

        for (QWidget* view : {static_cast<QWidget*>(&manpower), static_cast<QWidget*>(&cost)}) {
            view->resize(1200, 800);
            view->show();
            // The part in view is painted: plain bars fill columns of it.
            const QImage picture = view->grab().toImage();
            // Only pixels of exactly the plain bar colour count. More than 100,000 of them in a
            // 1200×800 grab (960,000 pixels) means bars cover over a tenth of the view, even in
            // the million-day case.
            int bar_pixels = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    bar_pixels += picture.pixelColor(x, y) == QColor(corvalith::charts::NORMAL_BAR_COLOR) ? 1 : 0;
            EXPECT_GT(bar_pixels, 1000 * 100);
        }
        // A positive maximum means the chart is wider than the viewport, so the view scrolls
        // sideways.
        EXPECT_GT(manpower.scroll_area()->horizontalScrollBar()->maximum(), 0);
        EXPECT_GT(cost.scroll_area()->horizontalScrollBar()->maximum(), 0);
    }
}

TEST(CurveViews, SampleScheduleBundle)
{
    ManpowerView manpower;
    manpower.load(sample_bundle());
    // 333 of the 341 days carry crew; the cost tab below reports the same 333.
    EXPECT_EQ(figure_values(*manpower.figures()), QStringList({"34", "14.9", "39,712", "333", "15"}));
    EXPECT_EQ(manpower.chart()->data().days(), 341);
    EXPECT_EQ(manpower.chart()->data().first_day, QDate(2025, 12, 1));
    ASSERT_EQ(manpower.table()->rowCount(), 15);
    // Only type, window and peak are compared; the description text is left out.
    EXPECT_EQ(row(*manpower.table(), 0).mid(0, 3), QStringList({"Drop", "2025-12-11", "0"}));

    CostView cost;
    cost.load(sample_bundle());
    // Labor's $2.08M at 84.9% is its share of the $2.46M total, and the rows run largest first.
    EXPECT_EQ(figure_values(*cost.figures()), QStringList({"$2.46M", "$19.0k", "$7.4k", "333", "3"}));
    EXPECT_EQ(cost.chart()->data().days(), 341);
    ASSERT_EQ(cost.table()->rowCount(), 3);
    EXPECT_EQ(row(*cost.table(), 0), QStringList({"Labor", "$2.08M", "84.9%"}));
    EXPECT_EQ(row(*cost.table(), 1).front(), "Equip");
    EXPECT_EQ(row(*cost.table(), 2).front(), "Mat");
}

// The right-click menu of either table exports it under the tab's file name.
TEST(CurveViews, TablesExportToCsv)
{
    ManpowerView manpower;
    manpower.load(sample_bundle());
    CostView cost;
    cost.load(sample_bundle());
    struct Case {
        QTableWidget* table;
        QString name;
        QByteArray header;
    };
    // Each case pairs a table with the file name its tab suggests and the header row expected in
    // the CSV.
    const Case cases[] = {
        {manpower.table(), "manpower_issues.csv", "Type,Window,Peak,Description\r\n"},
        {cost.table(), "cost_by_type.csv", "Resource Type,Total Cost,Share of Project\r\n"},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = folder.filePath(c.name);
        c.table->window()->show();
        // Exactly one menu step is expected, naming the export action and the tab's file name.
        EXPECT_EQ(export_through_menu(*c.table, path), QStringList({"Export Table to CSV|" + c.name}));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file opens with the UTF-8 byte order mark and then the header row ending in CRLF.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" + c.header));
        // One CRLF for the header plus one per table row means every row was written with CRLF
        // endings.
        EXPECT_EQ(bytes.count("\r\n"), c.table->rowCount() + 1);
    }
}
