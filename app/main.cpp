// The desktop program: `corvalith [FILE] [--screenshot OUT.png [--tab NAME] [--theme dark|light] [--size WxH] ...]`.
// With --screenshot the window runs the analysis of FILE (if given), renders itself to OUT.png and exits: a way to
// check the window without clicking.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSize>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "build_info.h"
#include "common/process.h"
#include "ui/dialogs/risk_input_dialog.h"
#include "ui/session/session.h"
#include "ui/shell/main_window.h"
#include "ui/views/montecarlo_view.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/theme.h"

namespace {

// The folder holding the program's resources: next to the program in a build or unpacked copy, or the shared data
// folder of an installed one.
QString resource_file(const QString& relative)
{
    const QDir program(QCoreApplication::applicationDirPath());
    // Tries the program's own folder first, then ../share/corvalith beside it. With neither
    // holding the file, an empty string comes back, and the caller must check for it: main tests
    // the icon for isNull.
    for (const QString& base : {program.path(), program.filePath(QStringLiteral("../share/corvalith"))}) {
        const QString candidate = QDir(base).filePath(relative);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

// Printed to stdout for --help and to stderr after each argument error.
constexpr const char* USAGE =
    "usage: corvalith [FILE] [--screenshot OUT.png [--tab NAME] [--theme dark|light] [--size WxH] [--show PANEL]\n"
    "                 [--baseline FILE] [--revision FILE]... [--portfolio FOLDER] [--montecarlo]]\n"
    "       corvalith --help | --version\n"
    "\n"
    "Opens the window, and FILE (a Primavera P6 .xer export) when given.\n"
    "  --screenshot OUT.png  analyse FILE, render the window to OUT.png and exit (no display needed with\n"
    "                        QT_QPA_PLATFORM=offscreen)\n"
    "  --tab NAME            the tab to show, by its title (\"Dashboard\", \"Monte Carlo\", ...)\n"
    "  --theme dark|light    the colour theme for this run (the saved choice is not changed)\n"
    "  --size WxH            the window size (at least 1200x780)\n"
    "  --show PANEL          opens a panel before the screenshot: near-critical, dcma-N or sq-N (the drill-down\n"
    "                        of that list or check), the search, diagnostics or about dialog, settings or\n"
    "                        settings-N (the settings dialog on its tab N, 1-8), or the Monte Carlo input\n"
    "                        editors estimates, correlation or risk-register\n"
    "  --baseline FILE       loads FILE as the baseline before the screenshot (the Comparison tab)\n"
    "  --revision FILE       adds FILE to the trend before the screenshot (may be given several times)\n"
    "  --portfolio FOLDER    rolls up the schedules of FOLDER before the screenshot (the Portfolio tab)\n"
    "  --montecarlo          runs the Monte Carlo analysis of FILE before the screenshot (the Monte Carlo tab)\n"
    "  --timings             analyse FILE, then print on stderr the time until the dashboard was drawn, the\n"
    "                        longest the window thread was busy meanwhile and the peak memory, and exit\n";

// Filled by parse_options. An empty QString or an invalid size means the option was not given.
struct Options {
    QString file;
    QString screenshot;
    QString tab;
    QString theme;
    QString show;
    QString baseline;
    QStringList revisions;
    QString portfolio;
    QSize size;
    bool timings = false;
    bool montecarlo = false;
    int exit_now = -1; // >= 0: leave with this status before any window exists
};

// Reads the command line before the application object exists, so --help and --version work without a display.
Options parse_options(int argc, char** argv)
{
    Options options;
    // Prints the message and the usage, sets exit_now to 2 and returns a copy of the options, so
    // each caller can return it at once.
    const auto fail = [&options](const std::string& message) {
        std::cerr << "corvalith: " << message << "\n" << USAGE;
        options.exit_now = 2;
        return options;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool has_value = i + 1 < argc;
        // Arguments are handled left to right, so --help after a bad option is never reached, and
        // everything after --help is ignored.
        if (argument == "--help" || argument == "-h") {
            std::cout << USAGE;
            options.exit_now = 0;
            return options;
        }
        if (argument == "--timings") {
            options.timings = true;
            continue;
        }
        if (argument == "--montecarlo") {
            options.montecarlo = true;
            continue;
        }
        if (argument == "--version") {
            std::cout << "corvalith " << corvalith::build::VERSION << " (" << corvalith::build::COMMIT << ")\n";
            options.exit_now = 0;
            return options;
        }
        // These options each take the next argument as their value, so that argument is never seen
        // as a file or as an option.
        if (argument == "--screenshot" || argument == "--tab" || argument == "--theme" || argument == "--size" ||
            argument == "--show" || argument == "--baseline" || argument == "--revision" || argument == "--portfolio") {
            if (!has_value)
                return fail(argument + " needs a value");
            const QString value = QString::fromLocal8Bit(argv[++i]);
            if (argument == "--screenshot") {
                options.screenshot = value;
            } else if (argument == "--tab") {
                options.tab = value;
            } else if (argument == "--show") {
                options.show = value;
            } else if (argument == "--baseline") {
                options.baseline = value;
            } else if (argument == "--revision") {
                options.revisions << value;
            } else if (argument == "--portfolio") {
                options.portfolio = value;
            } else if (argument == "--theme") {
                if (value != QStringLiteral("dark") && value != QStringLiteral("light"))
                    return fail("--theme takes dark or light");
                options.theme = value;
            } else {
                // Lower-casing lets "1400X900" pass as well. Any number of 'x' other than one
                // gives a part count other than two, leaves width_ok false and fails. A size below
                // 1200x780 or above 10000 on either side is rejected too.
                const QStringList parts = value.toLower().split(QLatin1Char('x'));
                bool width_ok = false, height_ok = false;
                const int width = parts.size() == 2 ? parts[0].toInt(&width_ok) : 0;
                const int height = parts.size() == 2 ? parts[1].toInt(&height_ok) : 0;
                if (!width_ok || !height_ok || width < 1200 || height < 780 || width > 10000 || height > 10000)
                    return fail("--size takes WIDTHxHEIGHT of at least 1200x780, as 1400x900");
                options.size = QSize(width, height);
            }
        } else if (argument.rfind("--", 0) == 0) {
            return fail("unknown option " + argument);
        } else if (options.file.isEmpty()) {
            options.file = QString::fromLocal8Bit(argv[i]);
        }
    }
    return options;
}

// The window, with an open dialog drawn over its middle as the screen would show it.
QImage window_picture(corvalith::ui::MainWindow& window)
{
    // Every visible dialog dims the whole picture, then is drawn at its centre. With two dialogs
    // open, the second also dims the first.
    QImage image = window.grab().toImage();
    for (QDialog* dialog : window.findChildren<QDialog*>()) {
        if (!dialog->isVisible())
            continue;
        const QImage shown = dialog->grab().toImage();
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(0, 0, 0, 90));
        painter.drawImage(QPoint((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
    }
    return image;
}

// One load a screenshot waits for; it calls `next` once its outcome is shown.
using Step = std::function<void(const std::function<void()>& next)>;

// Runs the steps as a chain. Each step gets a callback that starts the next one, and `done` runs
// after the last. With no steps, `done` runs at once. Each callback copies the shared_ptr, so the
// list lives as long as any step still waits.
void run_steps(std::shared_ptr<std::vector<Step>> steps, std::size_t index, const std::function<void()>& done)
{
    if (index == steps->size()) {
        done();
        return;
    }
    (*steps)[index]([steps, index, done] { run_steps(steps, index + 1, done); });
}

// Calls `next` on the first of `ready` or `failed` from the session, once.
template <typename Ready, typename Failed>
void after_either(corvalith::ui::MainWindow& window, Ready ready, Failed failed, const std::function<void()>& next)
{
    // A throwaway object owns both connections; deleting it later disconnects both. The "done"
    // property stops a second signal, arriving before deletion, from calling `next` again.
    auto* guard = new QObject(&window);
    const auto once = [guard, next] {
        if (guard->property("done").toBool())
            return;
        guard->setProperty("done", true);
        guard->deleteLater();
        next();
    };
    QObject::connect(window.session(), ready, guard, once);
    QObject::connect(window.session(), failed, guard, once);
}

// What --baseline, --revision and --portfolio ask for, in that order.
std::vector<Step> extra_steps(corvalith::ui::MainWindow& window, const Options& options, bool with_schedule)
{
    using corvalith::ui::Session;
    std::vector<Step> steps;
    // The integrity check follows each analysis (the status line and the Diagnostics dialog show it).
    if (with_schedule)
        steps.push_back([&window](const std::function<void()>& next) {
            // Waiting here when nothing was analysed, or when the check already finished, would
            // wait for a signal that never comes.
            if (!window.session()->results() || window.session()->integrity())
                next(); // nothing analysed, or checked already
            else
                after_either(window, &Session::integrity_ready, &Session::analysis_failed, next);
        });
    if (!options.baseline.isEmpty())
        steps.push_back([&window, path = options.baseline, with_schedule](const std::function<void()>& next) {
            // With a schedule shown the comparison and the changes follow the baseline; wait for both.
            if (with_schedule) {
                // Waits for the changes first, then for the comparison unless it is already there.
                // A baseline failure ends either wait.
                after_either(window, &Session::changes_ready, &Session::baseline_failed, [&window, next] {
                    if (window.session()->comparison())
                        next();
                    else
                        after_either(window, &Session::comparison_ready, &Session::baseline_failed, next);
                });
            } else {
                after_either(window, &Session::baseline_ready, &Session::baseline_failed, next);
            }
            // The waits are connected before the load starts, so a signal sent during the call is
            // still caught.
            window.load_baseline(path);
        });
    // One step per --revision, in command-line order, each waiting for its own revision to load or
    // fail.
    for (const QString& path : options.revisions)
        steps.push_back([&window, path](const std::function<void()>& next) {
            after_either(window, &Session::revision_ready, &Session::revision_failed, next);
            window.add_revision(path);
        });
    if (!options.portfolio.isEmpty())
        steps.push_back([&window, folder = options.portfolio](const std::function<void()>& next) {
            const QStringList paths = corvalith::ui::MainWindow::folder_schedules(folder);
            after_either(window, &Session::portfolio_ready, &Session::portfolio_failed, next);
            window.run_portfolio(paths);
        });
    // Monte Carlo needs an analysed schedule, so --montecarlo without a loaded FILE adds no step.
    if (options.montecarlo && with_schedule)
        steps.push_back([&window](const std::function<void()>& next) {
            after_either(window, &Session::risk_ready, &Session::risk_failed, next);
            window.select_tab(QStringLiteral("Monte Carlo"));
            corvalith::ui::prompts::Script run_anyway; // a schedule whose logic fails the gate is run all the same
            run_anyway.answer(true);
            window.monte_carlo()->run();
        });
    return steps;
}

// A null picture or a failed save turns any status into 1. Otherwise the status from the caller
// ends the event loop.
void save_screenshot(corvalith::ui::MainWindow& window, const QString& path, int exit_code)
{
    const QImage image = window_picture(window);
    if (image.isNull() || !image.save(path, "PNG")) {
        std::cerr << "Cannot write the screenshot: " << path.toStdString() << '\n';
        exit_code = 1;
    }
    QCoreApplication::exit(exit_code);
}

} // namespace

// --timings: from the start of the program to the dashboard drawn, with a timer that records the longest gap
// between its ticks (the longest the window thread could not answer), and the peak resident memory.
void measure_startup(corvalith::ui::MainWindow& window, const QElapsedTimer& started)
{
    // Ticks every 5 ms. Each tick restarts since_tick and keeps the largest interval seen, so a
    // long stall on the window thread shows up as one long gap.
    auto* ticker = new QTimer(&window);
    auto since_tick = std::make_shared<QElapsedTimer>();
    auto longest_gap = std::make_shared<qint64>(0);
    since_tick->start();
    QObject::connect(ticker, &QTimer::timeout, &window,
                     [since_tick, longest_gap] { *longest_gap = std::max(*longest_gap, since_tick->restart()); });
    ticker->start(5);
    QObject::connect(&window, &corvalith::ui::MainWindow::analysis_settled, &window,
                     [&window, &started, since_tick, longest_gap](bool ok) {
                         window.repaint(); // the dashboard drawn, not only loaded
                         const qint64 drawn_ms = started.elapsed();
                         *longest_gap = std::max(*longest_gap, since_tick->elapsed());
                         rusage usage{};
                         // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives the MB
                         // printed.
                         getrusage(RUSAGE_SELF, &usage);
                         std::cerr << "dashboard drawn after " << drawn_ms << " ms; longest window-thread gap "
                                   << *longest_gap << " ms; peak memory " << usage.ru_maxrss / 1024 << " MB\n";
                         // Exits with 1 when the analysis failed, so --timings also reports the
                         // outcome.
                         QCoreApplication::exit(ok ? 0 : 1);
                     });
}

int main(int argc, char** argv)
{
    // Started before option parsing, so the time reported by --timings includes the program's own
    // start-up.
    QElapsedTimer started;
    started.start();
    const Options options = parse_options(argc, argv);
    // --help, --version and argument errors end here, before any QApplication exists, so no
    // display is needed.
    if (options.exit_now >= 0)
        return options.exit_now;
    corvalith::restart_with_huge_page_heap(argv);
    // The rounding policy is set before the QApplication object is built, which is when Qt reads
    // it.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalith"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvalith"));
    QApplication::setOrganizationName(QStringLiteral("Corvalith"));
    QApplication::setApplicationVersion(QString::fromUtf8(corvalith::build::VERSION));

    const QIcon icon(resource_file(QStringLiteral("assets/icon-256.png")));
    // A missing resource gives an empty path and a null icon; the window icon is then left unset.
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        QApplication::setWindowIcon(icon);
    corvalith::ui::apply_theme(app);
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 10));

    corvalith::ui::MainWindow window(options.theme);
    if (options.size.isValid())
        window.resize(options.size);
    window.show();
    // An unknown --tab ends the run with status 2 before any file is opened.
    if (!options.tab.isEmpty() && !window.select_tab(options.tab)) {
        std::cerr << "corvalith: no tab named \"" << options.tab.toStdString() << "\"\n";
        return 2;
    }

    bool running = false;
    if (!options.file.isEmpty()) {
        // A missing FILE is reported but the window stays up; `running` stays false, so a
        // screenshot is still taken, without an analysis.
        if (QFileInfo(options.file).isFile()) {
            window.open_schedule(options.file);
            running = true;
        } else {
            std::cerr << "File not found: " << options.file.toStdString() << '\n';
        }
    }

    if (!options.screenshot.isEmpty()) {
        const QString out = options.screenshot;
        auto steps = std::make_shared<std::vector<Step>>(extra_steps(window, options, running));
        const QString panel = options.show;
        const QString tab = options.tab;
        // Runs once the steps are done. It restores the requested tab, opens a panel when asked,
        // then renders. An unknown panel exits with 2.
        const auto finish = [&window, out, panel, tab](bool ok) {
            if (!tab.isEmpty())
                window.select_tab(tab); // a portfolio or a revision brings its own tab to the front
            // The panel is opened only after a successful analysis. After a failure the screenshot
            // shows the window as it is and exits with 1.
            if (ok && !panel.isEmpty() && !window.show_panel(panel)) {
                std::cerr << "corvalith: no panel named \"" << panel.toStdString() << "\"\n";
                QCoreApplication::exit(2);
                return;
            }
            // Let the layout settle and paint before rendering; an input editor first loads its activities.
            const auto shoot = [&window, out, ok] {
                // The 300 ms wait gives the layout time to settle and paint before the window is
                // grabbed.
                QTimer::singleShot(300, &window, [&window, out, ok] { save_screenshot(window, out, ok ? 0 : 1); });
            };
            // A risk input editor that is still loading delays the picture until its
            // activities_loaded signal.
            for (auto* editor : window.findChildren<corvalith::ui::RiskInputDialog*>())
                if (editor->loading()) {
                    QObject::connect(editor, &corvalith::ui::RiskInputDialog::activities_loaded, &window, shoot);
                    return;
                }
            shoot();
        };
        // With a schedule the steps wait for the analysis to settle, and its outcome decides the
        // status. Without one they start from the event loop and count as success.
        if (running) {
            QObject::connect(&window, &corvalith::ui::MainWindow::analysis_settled, &window,
                             [steps, finish](bool ok) { run_steps(steps, 0, [finish, ok] { finish(ok); }); });
        } else {
            QTimer::singleShot(0, &window, [steps, finish] { run_steps(steps, 0, [finish] { finish(true); }); });
        }
        // A run that never reaches save_screenshot exits with status 3 after 180000 ms (three
        // minutes).
        QTimer::singleShot(180000, &window, [] {
            std::cerr << "The analysis did not finish within 3 minutes; no screenshot taken\n";
            QCoreApplication::exit(3);
        });
    }
    // Timings are measured only when a FILE is being analysed; otherwise --timings has no effect
    // and the window stays open.
    if (options.timings && running)
        measure_startup(window, started);
    return app.exec();
}
