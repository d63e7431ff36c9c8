/*
 * Runs a batch analysis of several schedules on the pool, then writes one PDF from the combined
 * result. start hands run_on_pool a job that analyses each file in order and reports progress and
 * skipped files through the shared mailbox; the Prepared result is stored when the outcome
 * arrives. write then renders that result in a second pool job. Each start, write and cancel
 * raises the _id generation, and every delivery compares its captured id with the current one, so
 * messages from a superseded run are dropped.
 */
#include "ui/session/batch_run.h"

#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "engine/analysis.h"
#include "engine/comparison.h"
#include "reports/pdf_report.h"
#include "ui/session/pool.h"

namespace corvalith::ui {

// Result of a batch, shared read-only between the job that fills it and write's job; count is the
// number of files that analysed without error.
struct BatchRun::Prepared {
    int count = 0;
    Doc bundle; // the last analysis with branding, trend and comparison
    std::optional<engine::ScheduleReader> reader;
};

BatchRun::BatchRun(QObject* parent) : QObject(parent), _mailbox(std::make_shared<Mailbox>(this)) {}

// Deliveries and outcomes capture this, so the token is cancelled and the mailbox closed before
// the object goes.
BatchRun::~BatchRun()
{
    _token.cancel();
    _mailbox->close();
}

void BatchRun::start(const QStringList& paths, const Doc& settings)
{
    // For a run still going, this emits cancelled and retires its id, so that run's late messages
    // are ignored.
    cancel();
    const int id = ++_id;
    _token = CancelToken::make();
    _running = true;
    _prepared.reset();

    std::vector<std::string> files;
    for (const QString& path : paths)
        files.push_back(path.toStdString());
    // Every check weighs the same in a batch, whatever the user's weights.
    Doc run_settings = settings.is_object() ? settings : Doc::object();
    run_settings.erase("dcma_weights");

    // Wraps a call into a mailbox message that runs only if no start, write or cancel has changed
    // _id since this run began.
    auto post = [mailbox = _mailbox, this, id](auto deliver) {
        mailbox->post([this, id, deliver = std::move(deliver)] {
            if (id == _id)
                deliver(this);
        });
    };
    auto job = [files = std::move(files), run_settings = std::move(run_settings), token = _token, post] {
        auto prepared = std::make_shared<Prepared>();
        std::vector<Doc> analyses;
        const int total = static_cast<int>(files.size());
        for (int i = 0; i < total; ++i) {
            // Checked before each file; a cancel ends the loop by throwing, and the Cancelled
            // catch below rethrows it.
            token.checkpoint();
            const QString path = QString::fromStdString(files[std::size_t(i)]);
            try {
                engine::AnalysisRun run = engine::run_analysis(files[std::size_t(i)], run_settings, {}, token);
                Doc analysis = Doc::object();
                for (const char* key : {"dcma", "sq", "stats", "manpower", "path"})
                    analysis[key] = std::move(run.bundle[key]);
                analyses.push_back(std::move(analysis));
                // The reader of the last file that analysed is kept for the report; a later file
                // that fails leaves the earlier reader in place.
                prepared->reader = std::move(run.reader);
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception& error) {
                const QString message = QString::fromUtf8(error.what());
                post([path, message](BatchRun* self) { emit self->skipped(path, message); });
            }
            const QString name = QFileInfo(path).fileName();
            post([done = i + 1, total, name](BatchRun* self) { emit self->progress(done, total, name); });
        }
        prepared->count = static_cast<int>(analyses.size());
        if (analyses.empty())
            return std::shared_ptr<const Prepared>(prepared);
        Doc bundle = analyses.back();
        const Doc& branding = member(run_settings, "branding");
        bundle["branding"] = branding.is_object() ? branding : Doc::object();
        // Example: three files with the second failing give progress 1/3, 2/3 and 3/3, one
        // skipped, a count of 2, and a trend and comparison of the first and third files.
        if (analyses.size() >= 2) {
            bundle["trend"] = engine::build_trend(analyses);
            bundle["comparison"] = engine::compare_results(analyses.front(), analyses.back());
        }
        prepared->bundle = std::move(bundle);
        return std::shared_ptr<const Prepared>(prepared);
    };
    run_on_pool(_mailbox, std::move(job), [this, id](Outcome<std::shared_ptr<const Prepared>> outcome) {
        if (id != _id)
            return;
        _running = false;
        if (outcome.cancelled) {
            emit cancelled();
            return;
        }
        if (!outcome.value) {
            emit failed(outcome.error);
            return;
        }
        _prepared = *outcome.value;
        emit analysed(_prepared->count);
    });
}

void BatchRun::write(const QString& path)
{
    // With zero analysed files there is nothing to report, so write fails at once without starting
    // a job.
    if (!_prepared || _prepared->count == 0) {
        emit failed(QStringLiteral("No schedules could be processed."));
        return;
    }
    const int id = ++_id;
    _running = true;
    // Capturing the shared pointer keeps the prepared result alive for the job even if a new start
    // resets _prepared.
    auto job = [prepared = _prepared, file = path.toStdString()] {
        reports::generate_pdf(prepared->bundle, file, prepared->reader ? &*prepared->reader : nullptr);
        return true;
    };
    run_on_pool(_mailbox, std::move(job), [this, id, path](Outcome<bool> outcome) {
        if (id != _id)
            return;
        _running = false;
        if (outcome.value)
            emit written(path);
        else
            emit failed(outcome.error);
    });
}

void BatchRun::cancel()
{
    // When nothing is running, cancel emits nothing and leaves _id unchanged.
    if (!_running)
        return;
    _token.cancel();
    ++_id;
    _running = false;
    emit cancelled();
}

} // namespace corvalith::ui
