/*
 * Runs the report command. The schedule is analysed, and with --baseline so is the baseline; a
 * diff of the two joins the report extras with the settings and the activity notes. The report
 * bundle built from these is written as a PDF and/or a workbook while a Qt application exists. The
 * runs, bundle and extras are handed to `leftovers` instead of being destroyed here.
 */
#include "cli_report.h"

#include <QGuiApplication>

#include <memory>
#include <utility>

#include "cli_analyze.h"
#include "cli_commands.h"
#include "common/errors.h"
#include "engine/analysis.h"
#include "engine/annotations.h"
#include "forensics/update_diff.h"
#include "reports/excel_report.h"
#include "reports/pdf_report.h"
#include "reports/report_bundle.h"

namespace corvalith::cli {

std::unique_ptr<QGuiApplication> gui_application()
{
    // Qt allows one application object per process, so an existing one is used as it is.
    if (QCoreApplication::instance())
        return nullptr;
    // Offscreen is chosen only when no platform is named and neither an X11 nor a Wayland display
    // is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QGuiApplication keeps references to argc and argv, which must stay valid for
    // the application's whole life.
    static int argc = 1;
    static char name[] = "corvalith-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

int command_report(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    const Arguments arguments = parse_arguments(args, {"--pdf", "--xlsx", "--baseline", "--settings", "--project"}, {});
    if (arguments.positional.size() != 1)
        throw ArgumentError{"report takes one FILE"};
    const std::string* pdf = arguments.option("--pdf");
    const std::string* xlsx = arguments.option("--xlsx");
    if (!pdf && !xlsx)
        throw ArgumentError{"report needs --pdf OUT, --xlsx OUT or both"};
    const Doc settings = cli_settings(arguments, err);
    const xer::ReadOptions options = read_options(arguments);
    const std::string& path = arguments.positional[0];
    engine::AnalysisRun run = engine::run_analysis(path, settings, {}, {}, options);

    reports::ReportExtras extras;
    extras.settings = settings;
    if (const std::string* baseline = arguments.option("--baseline")) {
        engine::AnalysisRun base = engine::run_analysis(*baseline, settings, {}, {}, options);
        // Compares the baseline's reader with the current one, so both analyses must have run
        // first.
        extras.changes = forensics::diff_schedules(base.reader, run.reader);
        extras.baseline = std::move(base.bundle);
        // The baseline run goes to `leftovers` after its bundle has been moved into the extras.
        leftovers.keep(std::move(base));
    }
    extras.annotations = engine::load_notes(path);
    Doc bundle = reports::report_bundle(std::move(run.bundle), extras);

    // Created before either report is painted and destroyed when this function returns.
    const std::unique_ptr<QGuiApplication> app = gui_application();
    if (pdf) {
        reports::generate_pdf(bundle, *pdf, &run.reader);
        out << *pdf << '\n';
    }
    if (xlsx) {
        reports::generate_excel(bundle, *xlsx, &run.reader);
        out << *xlsx << '\n';
    }
    // Handed over only after both outputs are written, since the generators read `run.reader`.
    leftovers.keep(std::move(run));
    leftovers.keep(std::move(bundle));
    leftovers.keep(std::move(extras));
    return EXIT_OK;
}

} // namespace corvalith::cli
