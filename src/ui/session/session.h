#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include "common/cancel.h"
#include "common/shared_doc.h"
#include "risk/mc_inputs.h"

namespace corvalith::engine {
class ScheduleReader;
}

// The window's runs and their results, without a widget: the current schedule (and its look-ahead window), the
// baseline and the comparison, the trend of the saved revisions. Every computation runs on a pool thread, never on
// the thread that owns the session; results come back through one signal each as shared, immutable documents.
// A newer request supersedes an older one of its kind (the older one's result is dropped); destroying the session
// cancels what is running instead of waiting for it.
namespace corvalith::ui {

class Mailbox;

// One Monte Carlo run: the schedule file (parsed again by the run), the project of a multi-project file (empty:
// the reader's choice), the iterations, the risk level ("low", "medium", "high"; any other text runs "standard") and
// the inputs as they are when the run starts. A run `until_stable` starts with a round of 1,000 iterations and grows
// in seeded rounds until its P80 is known to within a working day, `iterations` being the most it runs; its result
// carries an `until_stable` record.
struct RiskRequest {
    QString path;
    QString project;
    qint64 iterations = 10000;
    bool until_stable = false;
    QString level = QStringLiteral("medium");
    risk::McInputs inputs;
};

class Session : public QObject
{
    Q_OBJECT
public:
    using Reader = std::shared_ptr<const engine::ScheduleReader>;

    explicit Session(QObject* parent = nullptr);
    ~Session() override;

    // The settings document the next runs use (null: every engine's defaults).
    void set_settings(Doc settings);
    const Doc& settings() const { return _settings; }

    // Analyses `path` as the current schedule; any current run still going is cancelled. `project` (a
    // proj_short_name) restricts the run to that project of a multi-project file; empty: every activity.
    void analyse(const QString& path, const QString& project = {});
    // Shows the whole schedule (0) or its next `days` calendar days; recomputed off-thread when a schedule is loaded.
    void set_lookahead(int days);
    // Analyses `path` as the baseline; the comparison follows when both sides are loaded.
    void load_baseline(const QString& path);
    void clear_baseline();
    // Cancels every run still going; their results never arrive.
    void cancel();

    // Analyses `path` as one more revision of the trend; the trend is built anew when it is in (revisions join in
    // the order their runs finish).
    void add_revision(const QString& path);
    // Drops the revisions (and any revision still being analysed): an empty trend.
    void clear_trend();
    // The revision the trend's deltas are taken from, -1 for each revision against the one before; a trend that is
    // held is built anew with it.
    void set_trend_baseline(int index);
    // Deletes the saved snapshots of `project` and empties the trend; the number of snapshots deleted.
    std::size_t clear_snapshots(const QString& project);

    // Rolls `paths` up into a portfolio, one file after another; a portfolio run still going is cancelled first.
    void run_portfolio(const QStringList& paths);
    void cancel_portfolio();
    bool portfolio_running() const { return _portfolio_run.id != 0; }

    // Runs the schedule risk analysis of `request`; a risk run still going is cancelled first (its result never
    // arrives). Progress comes a few dozen times a run.
    void run_risk(RiskRequest request);
    void cancel_risk();
    bool risk_running() const { return _risk_run.id != 0; }

    // The results of the last finished runs; null until there is one.
    const SharedDoc& results() const { return _results; }           // as shown (look-ahead applied)
    const SharedDoc& full_results() const { return _full_results; } // the whole schedule
    const Reader& reader() const { return _reader; }
    const QString& results_path() const { return _results_path; }
    // The project the shown results are restricted to; empty for the whole file.
    const QString& results_project() const { return _results_project; }
    const SharedDoc& baseline_results() const { return _baseline; }
    const QString& baseline_path() const { return _baseline_path; }
    const SharedDoc& comparison() const { return _comparison; }
    // What changed from the baseline's file to the current one and why the finish moved (the update diff of the two
    // schedules as read, look-ahead aside); null without a baseline.
    const SharedDoc& changes() const { return _changes; }
    // The import fidelity check of the current schedule's file; null until it has finished.
    const SharedDoc& integrity() const { return _integrity; }
    const std::vector<Doc>& trend_revisions() const { return _trend_revisions; }
    const SharedDoc& trend() const { return _trend; }
    int trend_baseline() const { return _trend_baseline; }
    const SharedDoc& portfolio() const { return _portfolio; }
    // The result document of the last Monte Carlo run that succeeded.
    const SharedDoc& risk_results() const { return _risk; }
    int lookahead_days() const { return _lookahead_days; }

signals:
    // A new schedule's results, as shown. The recent-files list, the snapshot archive and the trend follow.
    void analysis_ready(const corvalith::SharedDoc& results);
    void analysis_failed(const QString& path, const QString& message);
    // A cancelled or superseded run has ended without a result.
    void analysis_cancelled(const QString& path);
    // The same schedule in another look-ahead window.
    void lookahead_ready(const corvalith::SharedDoc& results);
    void lookahead_failed(const QString& message);
    void baseline_ready(const corvalith::SharedDoc& baseline);
    void baseline_failed(const QString& path, const QString& message);
    // The comparison of the shown results with the baseline; null when one side is missing.
    void comparison_ready(const corvalith::SharedDoc& comparison);
    // The update diff against the baseline; null when one side is missing.
    void changes_ready(const corvalith::SharedDoc& changes);
    // The fidelity check of the schedule just analysed (it follows analysis_ready); a check that cannot be made
    // (an unreadable file) leaves null.
    void integrity_ready(const corvalith::SharedDoc& integrity);
    void trend_ready(const corvalith::SharedDoc& trend);
    // A revision added with add_revision is in the trend (trend_ready has shown it).
    void revision_ready(const QString& path);
    void revision_failed(const QString& path, const QString& message);
    // After each file of a portfolio run: files done (from 1), number of files, the schedule's name.
    void portfolio_progress(int done, int total, const QString& name);
    void portfolio_ready(const corvalith::SharedDoc& portfolio);
    void portfolio_failed(const QString& message);
    void portfolio_cancelled();
    // A risk run's stage and its advance from 0 to 1.
    void risk_progress(const QString& stage, double fraction);
    void risk_ready(const corvalith::SharedDoc& result);
    // "{kind}: {message}" of the failure.
    void risk_failed(const QString& message);
    void risk_cancelled();
    // The last run is in the recent-files list and the snapshot archive (and the trend, when it started one).
    void run_recorded();

private:
    struct Run {
        quint64 id = 0;
        CancelToken token;
    };
    Run _start(Run& slot);
    void _show(SharedDoc results);
    void _after_run(const SharedDoc& results);
    void _refresh_comparison();
    void _refresh_changes();
    void _check_integrity(const QString& path, const QString& project);
    void _rebuild_trend();

    std::shared_ptr<Mailbox> _mailbox;
    Doc _settings;
    quint64 _next_id = 0;
    Run _current, _lookahead, _baseline_run, _comparison_run, _changes_run, _integrity_run, _trend_run, _portfolio_run,
        _risk_run;
    // Revision runs are not superseded by one another: they share one token, renewed when the trend is cleared.
    CancelToken _revisions_token = CancelToken::make();
    quint64 _revisions_generation = 0;

    SharedDoc _results, _full_results;
    Reader _reader;
    QString _results_path;
    QString _results_project;
    int _lookahead_days = 0;
    SharedDoc _baseline;
    Reader _baseline_reader;
    QString _baseline_path;
    SharedDoc _comparison;
    SharedDoc _changes;
    SharedDoc _integrity;
    std::vector<Doc> _trend_revisions;
    SharedDoc _trend;
    int _trend_baseline = -1;
    SharedDoc _portfolio;
    SharedDoc _risk;
};

} // namespace corvalith::ui
