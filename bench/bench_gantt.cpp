// Times opening the Gantt tab on one XER file, the load excluded: the chart's rows from the schedule, their layout,
// and the whole tab (view built, schedule loaded, first paint of a 1400 × 900 window); then a full repaint after a
// scroll to the middle and after a zoom step, as a user scrolling and zooming sees them. Best of N runs.
// usage: bench_gantt FILE [RUNS]
#include <QApplication>
#include <QGraphicsView>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench_timing.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "engine/statistics.h"
#include "ui/views/gantt_view.h"

using namespace corvalith;
using namespace corvalith::bench;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_gantt FILE [RUNS]\n");
        return 2;
    }
    const std::filesystem::path path = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    engine::WarningSink warnings;
    const auto reader = engine::parse_xer(path, warnings);
    const Doc stats = engine::compute_statistics(reader);

    std::size_t rows = 0;
    const Seconds activities = best_of(runs, [&] { rows = ui::gantt_activities(reader).size(); });
    const auto input = ui::gantt_activities(reader);
    std::size_t laid_out = 0;
    const Seconds layout = best_of(
        runs, [&] { laid_out = charts::GanttLayout::of(input, ui::near_critical_threshold(stats)).rows.size(); });

    Seconds open, scroll, zoom;
    for (int run = 0; run < runs; ++run) {
        ui::GanttView view;
        keep_best(open, seconds_of([&] {
                      view.resize(1400, 900);
                      view.load_schedule(reader, stats);
                      view.grab();
                  }));
        QScrollBar& bar = *view.chart_view()->verticalScrollBar();
        keep_best(scroll, seconds_of([&] {
                      bar.setValue(bar.maximum() / 2);
                      view.grab();
                  }));
        keep_best(zoom, seconds_of([&] {
                      view.zoom_in();
                      view.grab();
                  }));
    }
    std::printf(
        "gantt %s: %zu activities, %zu rows; rows %.3f s, layout %.3f s, tab open (view, load, first paint of "
        "1400x900) %.3f s wall %.3f s cpu; repaint after scroll %.1f ms, after zoom %.1f ms; peak RSS %.0f MB\n",
        path.filename().c_str(), rows, laid_out, activities.wall, layout.wall, open.wall, open.cpu, scroll.wall * 1e3,
        zoom.wall * 1e3, peak_rss_mb());
    return 0;
}
