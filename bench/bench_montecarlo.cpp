// Times a Monte Carlo run in the window as a user starts it from the Monte Carlo tab, while the window keeps
// answering. Prints the wall time, the longest the window thread was busy (a 5 ms timer), the progress updates that
// reached the tab and the peak memory; then starts the same run again, presses Cancel after its first update, prints
// how long the window took to settle, and at once runs again to the end.
// usage: bench_montecarlo SCHEDULE [ITERATIONS]
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "bench_timing.h"
#include "ui/session/session.h"
#include "ui/shell/main_window.h"
#include "ui/views/montecarlo_view.h"

using namespace corvalith;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_montecarlo SCHEDULE [ITERATIONS]\n");
        return 2;
    }
    const int iterations = argc > 2 ? std::atoi(argv[2]) : 100000;
    ui::MainWindow window;
    window.resize(1400, 900);
    window.show();
    QSignalSpy analysed(&window, &ui::MainWindow::analysis_settled);
    window.open_schedule(QString::fromLocal8Bit(argv[1]));
    if (!analysed.wait(600000) || !analysed.first().first().toBool()) {
        std::fprintf(stderr, "the schedule could not be analysed\n");
        return 1;
    }
    window.select_tab(QStringLiteral("Monte Carlo"));
    ui::MonteCarloView* view = window.monte_carlo();
    view->iterations_box()->setValue(iterations);
    QTest::qWait(300); // the tab on screen, as the user sees it before pressing Run

    qint64 longest_gap = 0;
    QElapsedTimer since_tick;
    since_tick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest_gap = std::max(longest_gap, since_tick.restart()); });
    ticker.start(5);

    ui::Session* session = window.session();
    QSignalSpy progress(session, &ui::Session::risk_progress);
    QSignalSpy ready(session, &ui::Session::risk_ready);
    QSignalSpy failed(session, &ui::Session::risk_failed);
    // The gap while the engine runs, apart from the one of showing the result (recorded at the next tick).
    qint64 gap_while_running = 0;
    QObject::connect(session, &ui::Session::risk_ready, [&] { gap_while_running = longest_gap; });
    QElapsedTimer run;
    run.start();
    since_tick.restart();
    view->run_button()->click();
    while (ready.isEmpty() && failed.isEmpty() && run.elapsed() < 3600 * 1000)
        ready.wait(100);
    if (ready.isEmpty()) {
        std::fprintf(stderr, "the run failed: %s\n", view->status_label()->text().toUtf8().constData());
        return 1;
    }
    QTest::qWait(50);
    window.repaint(); // the tab drawn with its results
    std::printf("Monte Carlo, %d iterations: %.1f s; longest window-thread gap %lld ms (%lld ms while the engine "
                "ran); %lld progress updates; peak memory %.0f MB\n  status: %s\n",
                iterations, static_cast<double>(run.elapsed()) / 1000.0, longest_gap, gap_while_running,
                static_cast<long long>(progress.size()), bench::peak_rss_mb(),
                view->status_label()->text().toUtf8().constData());

    QSignalSpy cancelled(session, &ui::Session::risk_cancelled);
    progress.clear();
    ready.clear();
    view->run_button()->click();
    progress.wait(600000);
    QElapsedTimer settle;
    settle.start();
    view->cancel_button()->click();
    QCoreApplication::processEvents();
    const qint64 settled = settle.elapsed();
    std::printf("cancel after the first update: window settled in %lld ms (%s)\n", settled,
                view->status_label()->text().toUtf8().constData());
    QTest::qWait(100); // the cancelled tab on screen; a click later the user runs again
    longest_gap = 0;
    run.restart();
    since_tick.restart();
    view->run_button()->click();
    while (ready.isEmpty() && failed.isEmpty() && run.elapsed() < 3600 * 1000)
        ready.wait(100);
    QTest::qWait(50);
    std::printf("run again at once: %.1f s; longest window-thread gap %lld ms (%lld ms while the engine ran)\n"
                "  status: %s\n",
                static_cast<double>(run.elapsed()) / 1000.0, longest_gap, gap_while_running,
                view->status_label()->text().toUtf8().constData());
    return cancelled.isEmpty() || ready.isEmpty() ? 1 : 0;
}
