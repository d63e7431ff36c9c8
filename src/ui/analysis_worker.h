#pragma once

#include <QString>
#include <QThread>

#include <memory>
#include <mutex>
#include <optional>

#include "common/doc.h"
#include "engine/parser.h"

// One analysis run in its own thread: loads the schedule and runs every engine, then hands the bundle (or the
// failure's message) to whoever listens, through queued signals.
namespace corvalith::ui {

class AnalysisWorker : public QThread {
    Q_OBJECT
public:
    // `settings` is the whole settings document; null runs every engine with its defaults.
    AnalysisWorker(QString xer_path, Doc settings, QObject* parent = nullptr);
    ~AnalysisWorker() override;

    const QString& xer_path() const { return _xer_path; }

    // The loaded schedule, once the file has been read (before the engines are done); absent until then and when
    // loading failed.
    std::optional<engine::ScheduleReader> reader() const;

signals:
    // Not QThread's own end-of-thread notification: these carry the run's outcome. The bundle is shared, never
    // copied: for a large schedule it holds hundreds of megabytes of records.
    void finished(const std::shared_ptr<const corvalith::Doc>& bundle);
    void error(const QString& message);

protected:
    void run() override;

private:
    QString _xer_path;
    Doc _settings;
    mutable std::mutex _lock;
    std::optional<engine::ScheduleReader> _reader;
};

}  // namespace corvalith::ui
