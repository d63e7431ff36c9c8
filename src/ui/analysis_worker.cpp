/*
 * Runs the analysis on the worker thread and reports through finished or error. The loaded reader
 * is guarded by one mutex, so the window can read it while the engines still run.
 */
#include "ui/analysis_worker.h"

#include <exception>

#include "engine/analysis.h"

namespace corvalith::ui {

AnalysisWorker::AnalysisWorker(QString xer_path, Doc settings, QObject* parent)
    : QThread(parent), _xer_path(std::move(xer_path)), _settings(std::move(settings))
{
}

AnalysisWorker::~AnalysisWorker()
{
    wait();   // a run still going keeps its inputs: never destroy them under it
}

std::optional<engine::ScheduleReader> AnalysisWorker::reader() const
{
    const std::lock_guard<std::mutex> guard(_lock);
    return _reader;
}

void AnalysisWorker::run()
{
    try {
        // run_analysis calls this once the file is loaded. Assigning under the lock lets reader()
        // return a consistent copy at any moment.
        const auto keep_reader = [this](const engine::ScheduleReader& loaded) {
            const std::lock_guard<std::mutex> guard(_lock);
            _reader = loaded;
        };
        engine::AnalysisRun result = engine::run_analysis(_xer_path.toStdString(), _settings, keep_reader);
        emit finished(std::make_shared<const Doc>(std::move(result.bundle)));
    } catch (const std::exception& e) {
        emit error(QString::fromUtf8(e.what()));
    } catch (...) {
        emit error(QStringLiteral("Unexpected failure"));
    }
}

}  // namespace corvalith::ui
