// Times a portfolio run in the window as a user starts it: every schedule of a folder rolled up on the worker while
// the window keeps answering. Prints the wall time, the longest the window thread was busy, the progress updates
// that reached the status line, the peak memory of the process; then starts the same run again and cancels it
// after its first progress update, and prints how long the window took to settle.
// usage: bench_portfolio FOLDER
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "bench_timing.h"
#include "ui/session/session.h"
#include "ui/shell/main_window.h"
#include "ui/widgets/prompts.h"

using namespace corvalith;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_portfolio FOLDER\n");
        return 2;
    }
    const QStringList paths = ui::MainWindow::folder_schedules(QString::fromLocal8Bit(argv[1]));
    if (paths.isEmpty()) {
        std::fprintf(stderr, "no .xer files in %s\n", argv[1]);
        return 2;
    }
    ui::prompts::Script quiet; // a skipped file's box is recorded, not shown
    ui::MainWindow window;
    window.resize(1400, 900);
    window.show();

    qint64 longest_gap = 0;
    QElapsedTimer since_tick;
    since_tick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest_gap = std::max(longest_gap, since_tick.restart()); });
    ticker.start(5);

    QSignalSpy progress(window.session(), &ui::Session::portfolio_progress);
    QSignalSpy ready(window.session(), &ui::Session::portfolio_ready);
    QElapsedTimer run;
    run.start();
    window.run_portfolio(paths);
    if (!ready.wait(3600 * 1000)) {
        std::fprintf(stderr, "the portfolio did not finish within an hour\n");
        return 1;
    }
    window.repaint(); // the tab drawn with its rows
    const qint64 done_ms = run.elapsed();
    const QString status = window.status_text();
    std::printf("portfolio of %lld schedules: %.1f s; longest window-thread gap %lld ms; %lld progress updates; "
                "peak memory %.0f MB\n  status: %s\n",
                static_cast<long long>(paths.size()), static_cast<double>(done_ms) / 1000.0, longest_gap,
                static_cast<long long>(progress.size()), bench::peak_rss_mb(), status.toUtf8().constData());

    QSignalSpy cancelled(window.session(), &ui::Session::portfolio_cancelled);
    progress.clear();
    window.run_portfolio(paths);
    progress.wait(600000);
    QElapsedTimer settle;
    settle.start();
    window.portfolio_cancel_button()->click();
    QCoreApplication::processEvents();
    std::printf("cancel after %lld of %lld schedules: window settled in %lld ms (%s)\n",
                static_cast<long long>(progress.size()), static_cast<long long>(paths.size()), settle.elapsed(),
                cancelled.isEmpty() ? "not cancelled" : window.status_text().toUtf8().constData());
    return cancelled.isEmpty() ? 1 : 0;
}
