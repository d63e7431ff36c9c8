// The desktop program: `corvalith [FILE] [--screenshot OUT.png]`.
// With --screenshot the window runs the analysis of FILE (if given), renders itself to OUT.png and exits: a way to
// check the window without clicking.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <iostream>

#include "build_info.h"
#include "common/process.h"
#include "ui/main_window.h"
#include "ui/theme.h"

namespace {

// The folder holding the program's resources: next to the program in a build or unpacked copy, or the shared data
// folder of an installed one.
QString resource_file(const QString& relative)
{
    const QDir program(QCoreApplication::applicationDirPath());
    for (const QString& base : {program.path(), program.filePath(QStringLiteral("../share/corvalith"))}) {
        const QString candidate = QDir(base).filePath(relative);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

struct Options {
    QString file;
    QString screenshot;
    bool ok = true;
};

Options parse_options(const QStringList& arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QStringLiteral("--screenshot") && i + 1 < arguments.size()) {
            options.screenshot = arguments.at(++i);
        } else if (argument.startsWith(QStringLiteral("--"))) {
            std::cerr << "usage: corvalith [FILE] [--screenshot OUT.png]\n";
            options.ok = false;
        } else if (options.file.isEmpty()) {
            options.file = argument;
        }
    }
    return options;
}

void save_screenshot(corvalith::ui::MainWindow& window, const QString& path, int exit_code)
{
    const QImage image = window.grab().toImage();
    if (image.isNull() || !image.save(path, "PNG")) {
        std::cerr << "Cannot write the screenshot: " << path.toStdString() << '\n';
        exit_code = 1;
    }
    QCoreApplication::exit(exit_code);
}

}  // namespace

int main(int argc, char** argv)
{
    corvalith::restart_with_huge_page_heap(argv);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalith"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvalith"));
    QApplication::setOrganizationName(QStringLiteral("Corvalith"));
    QApplication::setApplicationVersion(QString::fromUtf8(corvalith::build::VERSION));

    const Options options = parse_options(QApplication::arguments());
    if (!options.ok)
        return 2;

    const QIcon icon(resource_file(QStringLiteral("assets/icon-256.png")));
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        QApplication::setWindowIcon(icon);
    corvalith::ui::apply_theme(app);
    QApplication::setFont(QFont(QStringLiteral("Segoe UI"), 10));

    corvalith::ui::MainWindow window;
    window.show();

    bool running = false;
    if (!options.file.isEmpty()) {
        if (QFileInfo(options.file).isFile()) {
            window._run_analysis(options.file);
            running = true;
        } else {
            std::cerr << "File not found: " << options.file.toStdString() << '\n';
        }
    }

    if (!options.screenshot.isEmpty()) {
        const QString out = options.screenshot;
        if (running) {
            QObject::connect(&window, &corvalith::ui::MainWindow::analysis_settled, &window, [&window, out](bool ok) {
                // Let the layout settle and paint before rendering.
                QTimer::singleShot(300, &window, [&window, out, ok] { save_screenshot(window, out, ok ? 0 : 1); });
            });
        } else {
            QTimer::singleShot(300, &window, [&window, out] { save_screenshot(window, out, 0); });
        }
        QTimer::singleShot(180000, &window, [] {
            std::cerr << "The analysis did not finish within 3 minutes; no screenshot taken\n";
            QCoreApplication::exit(3);
        });
    }
    return app.exec();
}
