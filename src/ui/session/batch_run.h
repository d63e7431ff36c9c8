#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "common/cancel.h"
#include "common/doc.h"

// The batch comparison of a folder: every schedule analysed in turn on a worker (DCMA with the user's thresholds and
// the standard weights, Schedule Quality, statistics, manpower), then one PDF report of the last schedule with the
// trend of them all and the comparison of the first with the last.
namespace corvalith::ui {

class Mailbox;

class BatchRun : public QObject
{
    Q_OBJECT
public:
    explicit BatchRun(QObject* parent = nullptr);
    ~BatchRun() override;

    // Analyses `paths` in order with `settings`; a run still going is cancelled first.
    void start(const QStringList& paths, const Doc& settings);
    // Writes the report of the analysed schedules (after `analysed` with a count above 0) at `path`.
    void write(const QString& path);
    void cancel();
    bool running() const { return _running; }

signals:
    // After each file: files done (from 1), number of files, the file's name.
    void progress(int done, int total, const QString& name);
    // A file that could not be analysed; the batch goes on.
    void skipped(const QString& path, const QString& message);
    // Every file has been tried; `count` schedules were analysed (0: nothing to report).
    void analysed(int count);
    void written(const QString& path);
    void failed(const QString& message);
    void cancelled();

private:
    struct Prepared;
    std::shared_ptr<Mailbox> _mailbox;
    std::shared_ptr<const Prepared> _prepared;
    CancelToken _token;
    int _id = 0;
    bool _running = false;
};

} // namespace corvalith::ui
