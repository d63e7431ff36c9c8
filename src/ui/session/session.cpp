/*
 * Runs the window's background work and keeps its results. Each kind of request takes a Run slot
 * through _start, which cancels the slot's previous token and gives it a fresh id. run_on_pool
 * then runs the job off-thread and delivers its Outcome back through the mailbox. Each delivery
 * compares the id it captured with the slot's current id and drops itself when they differ, so
 * only the newest run of a kind changes the session's fields. A finished analysis chains the
 * comparison, the change diff, the integrity check and the run's bookkeeping, and replaced
 * documents are freed on pool threads.
 */
#include "ui/session/session.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <utility>

#include "common/errors.h"
#include "config/settings.h"
#include "config/snapshots.h"
#include "engine/analysis.h"
#include "engine/comparison.h"
#include "engine/lookahead.h"
#include "engine/portfolio.h"
#include "forensics/integrity.h"
#include "forensics/update_diff.h"
#include "risk/orchestrator.h"
#include "risk/parsing.h"
#include "risk/until_stable.h"
#include "ui/session/pool.h"

namespace corvalith::ui {

namespace {

// A settings value read as a whole number: numbers truncated, numeric text read, anything else 0.
int whole_number(const Doc& value)
{
    // Only finite numbers under 1e9 in magnitude are cast, which keeps the cast inside int's
    // range: 12.9 gives 12, -3.5 gives -3, and 2e9, NaN or infinity give 0.
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) && std::abs(number) < 1e9 ? static_cast<int>(number) : 0;
    }
    if (value.is_string()) {
        bool ok = false;
        // Text is trimmed before it is read, so " 30 " gives 30, while "30 days" or "3.5" fail
        // toInt and give 0.
        const int number = QString::fromStdString(value.get<std::string>()).trimmed().toInt(&ok);
        return ok ? number : 0;
    }
    return 0;
}

std::string project_name(const Doc& results)
{
    // A results document without a string at dcma.project_name gives the empty name, and snapshots
    // are then pruned and loaded under that empty name.
    const Doc& name = member(member(results, "dcma"), "project_name");
    return name.is_string() ? name.get<std::string>() : std::string();
}

SharedDoc shared(Doc document)
{
    // The pointer is to const, so the window and every pool job that holds the document share one
    // object that none of them can change.
    return std::make_shared<const Doc>(std::move(document));
}

// The bundle as shown for a look-ahead of `days` (0: the whole schedule itself).
SharedDoc shown_variant(const SharedDoc& full, const engine::ScheduleReader& reader, const Doc& settings, int days)
{
    // For days 0 the same pointer comes back, so the shown and full results are one object and no
    // second document is built.
    if (days == 0)
        return full;
    engine::WarningSink window_warnings; // the window's activities are some of the run's: its warnings are in `full`
    // Any exception from the window escapes to the caller. analyse then shows the full bundle, and
    // set_lookahead reports lookahead_failed.
    return shared(engine::merge_lookahead(*full, engine::apply_lookahead(reader, settings, days, window_warnings)));
}

// Hands back the full bundle, the variant for the look-ahead in force when the run started, and
// the reader, which is kept for later windows and diffs.
struct AnalysisOutcome {
    SharedDoc full, shown;
    Session::Reader reader;
    QString lookahead_error; // the window could not be computed: the whole schedule is shown
};

// has_trend is set only when the archive held at least two records, and revisions and trend are
// filled together with it.
struct AfterRun {
    bool has_trend = false;
    std::vector<Doc> revisions;
    Doc trend;
};

// The bookkeeping of a finished run: recent files, the snapshot archive and, while the trend is empty, the trend of
// the archive. None of it ever interrupts an analysis.
AfterRun record_run(const QString& path, const SharedDoc& results, const Doc& settings, bool need_trend,
                    int baseline_index)
{
    AfterRun after;
    try {
        config::push_recent_file(path.toStdString());
    } catch (const std::exception&) {
        // the recent list is a convenience: a settings folder that cannot be written does not stop the run
    }
    const Doc& group = member(settings, "snapshots");
    const Doc& auto_save = member(group, "auto_save");
    // Saving is skipped only when auto_save is the boolean false. A missing value or the text
    // "false" still saves.
    if (!(auto_save.is_boolean() && !auto_save.get<bool>())) {
        try {
            config::save_snapshot(*results);
            // Each save is followed by a prune. The limits go through whole_number, so a missing
            // or non-numeric limit reaches prune_snapshots as 0.
            config::prune_snapshots(project_name(*results), whole_number(member(group, "max_age_days")),
                                    whole_number(member(group, "max_per_project")));
        } catch (const std::exception&) {
            // an archive that cannot be written loses this snapshot only
        }
    }
    // When the session already holds revisions, the archive is not read at all.
    if (!need_trend)
        return after;
    try {
        const auto records = config::load_snapshots(project_name(*results));
        // One record, or none, leaves has_trend false and the trend empty.
        if (records.size() >= 2) {
            after.revisions = config::snapshots_to_analyses(records);
            after.trend = engine::build_trend(after.revisions, baseline_index);
            after.has_trend = true;
        }
    } catch (const std::exception&) {
        // an unreadable archive leaves the trend empty
    }
    return after;
}

} // namespace

// Every job keeps a shared hold on the mailbox, so it stays alive for a job that finishes after
// the session is gone.
Session::Session(QObject* parent) : QObject(parent), _mailbox(std::make_shared<Mailbox>(this)) {}

Session::~Session()
{
    // Closing first makes any job that ends from here on drop its delivery, whose lambdas capture
    // this. cancel only asks running jobs to stop and does not wait for them.
    _mailbox->close();
    cancel();
    // The held documents are freed on pool threads, so destroying the session does not stall the
    // window's thread on large bundles.
    release_elsewhere(std::move(_results));
    release_elsewhere(std::move(_full_results));
    release_elsewhere(std::move(_reader));
    release_elsewhere(std::move(_baseline));
    release_elsewhere(std::move(_baseline_reader));
    release_elsewhere(std::move(_changes));
}

void Session::set_settings(Doc settings)
{
    // Each job copies the settings when it starts, so a change reaches only runs started
    // afterwards.
    _settings = std::move(settings);
}

Session::Run Session::_start(Run& slot)
{
    slot.token.cancel(); // the older run of this kind stops at its next checkpoint
    // Ids come from one counter shared by every slot, starting at 1. An id is never reused, and 0
    // never names a live run.
    slot = Run{++_next_id, CancelToken::make()};
    // The caller gets a copy to capture. The slot keeps the token, so cancel and later _start
    // calls can still reach the job.
    return slot;
}

void Session::cancel()
{
    // Zeroing each id makes every pending delivery of these slots mismatch and drop itself, even
    // when its job never reaches a checkpoint.
    for (Run* run : {&_current, &_lookahead, &_baseline_run, &_comparison_run, &_changes_run, &_integrity_run,
                     &_trend_run, &_portfolio_run, &_risk_run}) {
        run->token.cancel();
        run->id = 0;
    }
    // Revision runs have no slot. Their shared token is replaced, and the generation bump makes
    // their pending deliveries drop themselves.
    _revisions_token.cancel();
    _revisions_token = CancelToken::make();
    ++_revisions_generation;
}

// ---------------------------------------------------------------------------------------------------- current

void Session::analyse(const QString& path, const QString& project)
{
    const Run run = _start(_current);
    // Zeroing the id drops a window of the previous schedule that has already finished but not yet
    // been delivered.
    _lookahead.token.cancel(); // a window of the previous schedule is of no use any more
    _lookahead.id = 0;
    engine::ReadOptions options;
    if (!project.isEmpty())
        options.project = project.toStdString();
    // The job works only on copies taken now, including the look-ahead days in force at the start,
    // so it never reads the session from the pool thread.
    auto job = [path, settings = _settings, days = _lookahead_days, token = run.token, options] {
        engine::AnalysisRun analysed = engine::run_analysis(path.toStdString(), settings, {}, token, options);
        AnalysisOutcome outcome;
        outcome.full = shared(std::move(analysed.bundle));
        outcome.reader = std::make_shared<const engine::ScheduleReader>(std::move(analysed.reader));
        // A window that fails does not fail the analysis: the full bundle is shown, and the
        // message is kept for lookahead_failed.
        try {
            outcome.shown = shown_variant(outcome.full, *outcome.reader, settings, days);
        } catch (const std::exception& e) {
            outcome.shown = outcome.full;
            outcome.lookahead_error = QString::fromUtf8(e.what());
        }
        // A run cancelled while its window was being computed hands back a cancelled outcome
        // instead of a result.
        token.checkpoint();
        return outcome;
    };
    run_on_pool(_mailbox, std::move(job), [this, path, project, id = run.id](Outcome<AnalysisOutcome> outcome) {
        // The id test comes first, so a superseded run reports analysis_cancelled even when its
        // job failed.
        if (outcome.cancelled || id != _current.id) {
            emit analysis_cancelled(path);
            return;
        }
        if (!outcome.value) {
            emit analysis_failed(path, outcome.error);
            return;
        }
        AnalysisOutcome& done = *outcome.value;
        // std::exchange installs the new document and returns the old one, which is then freed on
        // a pool thread.
        release_elsewhere(std::exchange(_full_results, std::move(done.full)));
        release_elsewhere(std::exchange(_reader, std::move(done.reader)));
        _results_path = path;
        _results_project = project;
        // _results is set before analysis_ready is emitted, so the signal carries the new results.
        _show(done.shown);
        emit analysis_ready(_results);
        if (!done.lookahead_error.isEmpty())
            emit lookahead_failed(done.lookahead_error);
        // The comparison and the diff read _results and _reader, so they start only after both are
        // replaced. Each of the four follow-ups supersedes its own previous run.
        _refresh_comparison();
        _refresh_changes();
        _check_integrity(path, project);
        _after_run(_results);
    });
}

void Session::_check_integrity(const QString& path, const QString& project)
{
    const Run run = _start(_integrity_run);
    // Clearing at once keeps integrity() from returning the previous file's check while the new
    // one runs.
    _integrity = nullptr;
    engine::ReadOptions options;
    if (!project.isEmpty())
        options.project = project.toStdString();
    auto job = [path, options, token = run.token] {
        Doc check = forensics::check_file_integrity(path.toStdString(), options);
        token.checkpoint();
        return shared(std::move(check));
    };
    run_on_pool(_mailbox, std::move(job), [this, id = run.id](Outcome<SharedDoc> outcome) {
        if (id != _integrity_run.id)
            return;
        // Zeroing marks the slot idle. A failed check leaves _integrity null and still emits
        // integrity_ready with null.
        _integrity_run.id = 0;
        if (outcome.value)
            _integrity = std::move(*outcome.value);
        emit integrity_ready(_integrity);
    });
}

void Session::_show(SharedDoc results)
{
    // When the shown and full results are one object, releasing the old shown pointer only drops
    // one hold on it.
    release_elsewhere(std::exchange(_results, std::move(results)));
}

void Session::_after_run(const SharedDoc& results)
{
    const Run run = _start(_trend_run);
    // need_trend is fixed when the job starts: a session that already holds revisions never asks
    // the archive for a trend.
    auto job = [path = _results_path, results, settings = _settings, need_trend = _trend_revisions.empty(),
                index = _trend_baseline] { return record_run(path, results, settings, need_trend, index); };
    run_on_pool(_mailbox, std::move(job), [this, id = run.id](Outcome<AfterRun> outcome) {
        if (id != _trend_run.id || !outcome.value)
            return;
        // Checked again on delivery, because add_revision may have filled the trend while this job
        // ran, and those revisions are kept.
        if (outcome.value->has_trend && _trend_revisions.empty()) {
            _trend_revisions = std::move(outcome.value->revisions);
            _trend = shared(std::move(outcome.value->trend));
            emit trend_ready(_trend);
        }
        // Emitted whether or not a trend came from the archive.
        emit run_recorded();
    });
}

void Session::set_lookahead(int days)
{
    // The days are stored before the check, so the next analyse applies them when nothing is
    // loaded yet.
    _lookahead_days = days;
    if (!_full_results || !_reader)
        return; // the next run applies the window
    const Run run = _start(_lookahead);
    // Days 0 still goes through _start, so a pending window for another day count is dropped and
    // does not replace the whole schedule.
    if (days == 0) { // the whole schedule is at hand: nothing to compute
        _show(_full_results);
        emit lookahead_ready(_results);
        _refresh_comparison();
        return;
    }
    auto job = [full = _full_results, reader = _reader, settings = _settings, days, token = run.token] {
        // The job holds the bundle and reader taken at the start. A newer analyse zeroes this
        // slot's id, so a window of the old schedule is dropped.
        SharedDoc shown = shown_variant(full, *reader, settings, days);
        token.checkpoint();
        return shown;
    };
    run_on_pool(_mailbox, std::move(job), [this, id = run.id](Outcome<SharedDoc> outcome) {
        if (id != _lookahead.id)
            return;
        if (!outcome.value) {
            emit lookahead_failed(outcome.error);
            return;
        }
        _show(std::move(*outcome.value));
        emit lookahead_ready(_results);
        _refresh_comparison();
    });
}

// ---------------------------------------------------------------------------------------------------- baseline

void Session::load_baseline(const QString& path)
{
    // The path is set before the run ends and cleared again if the run fails.
    _baseline_path = path;
    const Run run = _start(_baseline_run);
    struct Loaded {
        SharedDoc bundle;
        Reader reader;
    };
    auto job = [path, settings = _settings, token = run.token] {
        // The baseline is always read as the whole file. The change diff narrows it to the current
        // project later.
        engine::AnalysisRun analysed = engine::run_analysis(path.toStdString(), settings, {}, token);
        return Loaded{shared(std::move(analysed.bundle)),
                      std::make_shared<const engine::ScheduleReader>(std::move(analysed.reader))};
    };
    run_on_pool(_mailbox, std::move(job), [this, path, id = run.id](Outcome<Loaded> outcome) {
        if (id != _baseline_run.id)
            return;
        if (!outcome.value) {
            // A failed load drops any earlier baseline as well, and the change diff is then
            // cleared because one side is missing.
            release_elsewhere(std::exchange(_baseline, nullptr));
            release_elsewhere(std::exchange(_baseline_reader, nullptr));
            _baseline_path.clear();
            emit baseline_failed(path, outcome.error);
            _refresh_changes();
            return;
        }
        release_elsewhere(std::exchange(_baseline, std::move(outcome.value->bundle)));
        release_elsewhere(std::exchange(_baseline_reader, std::move(outcome.value->reader)));
        emit baseline_ready(_baseline);
        _refresh_comparison();
        _refresh_changes();
    });
}

void Session::clear_baseline()
{
    // Cancelling the pending load keeps it from installing a baseline after this clear.
    _baseline_run.token.cancel();
    _baseline_run.id = 0;
    release_elsewhere(std::exchange(_baseline, nullptr));
    release_elsewhere(std::exchange(_baseline_reader, nullptr));
    _baseline_path.clear();
    _refresh_comparison();
    _refresh_changes();
}

void Session::_refresh_comparison()
{
    if (!_baseline || !_results) {
        _comparison_run.token.cancel();
        _comparison_run.id = 0;
        // comparison_ready(null) is emitted only when a comparison is dropped, so repeated calls
        // without a baseline stay quiet.
        if (_comparison) {
            _comparison = nullptr;
            emit comparison_ready(_comparison);
        }
        return;
    }
    const Run run = _start(_comparison_run);
    // The comparison is of the shown results, so a new look-ahead window changes it too.
    auto job = [baseline = _baseline, results = _results] {
        return shared(engine::compare_results(*baseline, *results));
    };
    run_on_pool(_mailbox, std::move(job), [this, id = run.id](Outcome<SharedDoc> outcome) {
        if (id != _comparison_run.id || !outcome.value)
            return; // a comparison that fails leaves the previous one (or none)
        _comparison = std::move(*outcome.value);
        emit comparison_ready(_comparison);
    });
}

void Session::_refresh_changes()
{
    // The diff works on the two readers, not on the shown documents, so the look-ahead has no
    // effect on it.
    if (!_baseline_reader || !_reader) {
        _changes_run.token.cancel();
        _changes_run.id = 0;
        if (_changes) {
            release_elsewhere(std::exchange(_changes, nullptr));
            emit changes_ready(_changes);
        }
        return;
    }
    const Run run = _start(_changes_run);
    auto job = [base = _baseline_reader, current = _reader, project = _results_project.toStdString(),
                token = run.token] {
        // A current run of one project is set against the same project of the baseline, when the baseline has it.
        std::optional<engine::ScheduleReader> narrowed;
        if (!project.empty()) {
            try {
                // A baseline without that project throws UserError, and the whole baseline is
                // diffed instead. For example, a current run of project A against a baseline
                // lacking A is set against every activity of the baseline.
                narrowed.emplace(base->for_project(project));
            } catch (const UserError&) {
            }
        }
        Doc changes = forensics::diff_schedules(narrowed ? *narrowed : *base, *current);
        token.checkpoint();
        return shared(std::move(changes));
    };
    run_on_pool(_mailbox, std::move(job), [this, id = run.id](Outcome<SharedDoc> outcome) {
        if (id != _changes_run.id || !outcome.value)
            return; // a diff that fails leaves the previous one (or none)
        _changes_run.id = 0;
        release_elsewhere(std::exchange(_changes, std::move(*outcome.value)));
        emit changes_ready(_changes);
    });
}

// ---------------------------------------------------------------------------------------------------- trend

void Session::add_revision(const QString& path)
{
    // Every revision run shares _revisions_token, so one cancel from clear_trend or cancel stops
    // them all.
    auto job = [path, settings = _settings, token = _revisions_token] {
        engine::AnalysisRun analysed = engine::run_analysis(path.toStdString(), settings, {}, token);
        return engine::trend_analysis(analysed.bundle); // the whole bundle is let go here, off the window thread
    };
    // The generation is captured at the start. A clear in between bumps it, so a result that
    // finished before the clear is still dropped.
    run_on_pool(_mailbox, std::move(job), [this, path, generation = _revisions_generation](Outcome<Doc> outcome) {
        if (generation != _revisions_generation || outcome.cancelled)
            return; // the trend was cleared meanwhile
        if (!outcome.value) {
            emit revision_failed(path, outcome.error);
            return;
        }
        // Revisions are appended in the order their runs finish, not the order they were
        // requested.
        _trend_revisions.push_back(std::move(*outcome.value));
        _rebuild_trend();
        emit revision_ready(path);
    });
}

void Session::_rebuild_trend()
{
    // The revisions are small summaries: building their trend takes no time worth a thread.
    _trend = shared(engine::build_trend(_trend_revisions, _trend_baseline));
    emit trend_ready(_trend);
}

void Session::clear_trend()
{
    _revisions_token.cancel();
    _revisions_token = CancelToken::make();
    ++_revisions_generation;
    _trend_run.token.cancel(); // a trend of the archive on its way would fill the trend again
    _trend_run.id = 0;
    // Rebuilding with no revisions emits trend_ready with the trend of an empty list.
    _trend_revisions.clear();
    _rebuild_trend();
}

void Session::set_trend_baseline(int index)
{
    // Any negative index becomes -1, so -5 is stored as -1.
    _trend_baseline = index < 0 ? -1 : index;
    // With no revisions, the index is only stored for the next build.
    if (!_trend_revisions.empty())
        _rebuild_trend();
}

std::size_t Session::clear_snapshots(const QString& project)
{
    // Runs on the calling thread. If it throws, the exception reaches the caller before the trend
    // is cleared.
    const std::size_t removed = config::clear_snapshots(project.toStdString());
    clear_trend();
    return removed;
}

// ---------------------------------------------------------------------------------------------------- portfolio

void Session::run_portfolio(const QStringList& paths)
{
    const Run run = _start(_portfolio_run);
    std::vector<std::filesystem::path> files;
    files.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths)
        files.emplace_back(path.toStdString());
    // Progress is posted through the mailbox from the worker thread. The id check on arrival drops
    // the progress of a run that has been superseded or cancelled.
    auto report = [mailbox = _mailbox, this, id = run.id](int done, int total, const QString& name) {
        mailbox->post([this, id, done, total, name] {
            if (id == _portfolio_run.id)
                emit portfolio_progress(done, total, name);
        });
    };
    auto job = [files = std::move(files), settings = _settings, token = run.token, report] {
        engine::WarningSink warnings;
        const engine::PortfolioProgress progress = [&](int done, int total, const std::string& name) {
            token.checkpoint(); // a cancelled run stops after the file in hand
            report(done, total, QString::fromStdString(name));
        };
        // A run cancelled before it starts reads no file.
        token.checkpoint();
        return shared(engine::build_portfolio(files, settings, warnings, progress));
    };
    run_on_pool(_mailbox, std::move(job), [this, id = run.id](Outcome<SharedDoc> outcome) {
        if (id != _portfolio_run.id)
            return;
        // Zeroing the id makes portfolio_running false before any signal is emitted.
        _portfolio_run.id = 0;
        // cancel_portfolio zeroes the id and emits portfolio_cancelled itself, so this delivery
        // mismatches and drops. Each cancellation is reported once.
        if (outcome.cancelled) {
            emit portfolio_cancelled();
            return;
        }
        if (!outcome.value) {
            emit portfolio_failed(outcome.error);
            return;
        }
        release_elsewhere(std::exchange(_portfolio, std::move(*outcome.value)));
        emit portfolio_ready(_portfolio);
    });
}

void Session::cancel_portfolio()
{
    // With nothing running, nothing is cancelled and no signal is emitted.
    if (!_portfolio_run.id)
        return;
    _portfolio_run.token.cancel();
    _portfolio_run.id = 0;
    emit portfolio_cancelled();
}

namespace {

// Lets a stage through when it is new, and an advance when it is at least a percent on from the last one let through
// and 40 ms have passed: a window never sees more than a few dozen reports a run, however fast the engine goes.
class ProgressThrottle
{
public:
    bool pass(const std::string& stage, double fraction)
    {
        const auto now = std::chrono::steady_clock::now();
        // Within one stage, a report is dropped when it advances less than 0.01 or comes within 40
        // ms of the last one passed. After 0.30, a report of 0.305 is dropped, 0.32 at 10 ms is
        // dropped, and 0.32 at 50 ms passes.
        if (stage == _stage && (fraction - _fraction < 0.01 || now - _at < std::chrono::milliseconds(40)))
            return false;
        _stage = stage;
        _fraction = fraction;
        _at = now;
        return true;
    }

private:
    std::string _stage;
    double _fraction = 0.0;
    std::chrono::steady_clock::time_point _at;
};

// The result document of one risk run; failures come out as "{kind}: {message}".
Doc risk_result(const RiskRequest& request, const CancelToken& token, const risk::ProgressCallback& progress)
{
    try {
        xer::ReadOptions options;
        if (!request.project.isEmpty())
            options.project = request.project.toStdString();
        risk::Schedule schedule = risk::parse_schedule(request.path.toStdString(), {}, options);
        token.checkpoint();
        risk::AnalysisConfig config;
        config.iterations = request.iterations;
        // A level that risk_modifier_for does not recognise runs as "standard".
        config.risk_modifier = risk::risk_modifier_for(request.level.toStdString()).value_or("standard");
        config.generate_narrative = false;
        config.activity_estimates = request.inputs.estimates;
        config.correlation_groups = request.inputs.groups;
        config.risks = request.inputs.risks;
        risk::SimulationOptions simulation;
        simulation.cancel = token;
        simulation.block_progress = true;
        if (!request.until_stable)
            return risk::analyze(schedule, config, progress, simulation).to_dict();
        // The first round is the smaller of STABLE_ROUND_ITERATIONS and the request, so a small
        // request is never exceeded by its first round. request.iterations is still passed as the
        // most the run may use.
        config.iterations = std::min<qint64>(risk::STABLE_ROUND_ITERATIONS, request.iterations);
        const risk::StableRun run =
            risk::analyze_until_stable(schedule, config, request.iterations, progress, simulation);
        Doc doc = run.result.to_dict();
        // The result document gains an until_stable record describing the rounds, alongside the
        // usual analysis fields.
        doc["until_stable"] = run.to_doc(request.iterations);
        return doc;
    } catch (const Cancelled&) {
        // Cancelled passes through unchanged, so run_on_pool reports a cancelled outcome rather
        // than a failure.
        throw;
    } catch (const UserError& e) {
        std::cerr << "Monte Carlo run failed: " << e.what() << '\n';
        throw std::runtime_error(std::string("Input error: ") + e.what());
    } catch (const std::bad_alloc&) {
        std::cerr << "Monte Carlo run failed: out of memory\n";
        throw std::runtime_error("Out of memory: the run needs more memory than is free; try fewer iterations");
    } catch (const std::exception& e) {
        std::cerr << "Monte Carlo run failed: " << e.what() << '\n';
        throw std::runtime_error(std::string("Internal error: ") + e.what());
    }
}

} // namespace

void Session::run_risk(RiskRequest request)
{
    const Run run = _start(_risk_run);
    // As with the portfolio, progress is posted through the mailbox and dropped on arrival unless
    // the run is still current.
    auto report = [mailbox = _mailbox, this, id = run.id](const std::string& stage, double fraction) {
        mailbox->post([this, id, stage = QString::fromStdString(stage), fraction] {
            if (id == _risk_run.id)
                emit risk_progress(stage, fraction);
        });
    };
    auto job = [request = std::move(request), token = run.token, report] {
        ProgressThrottle throttle; // the engine reports from one thread at a time
        // The progress callback holds the throttle by reference. That is valid because
        // at_background_priority joins its thread before the job returns.
        const risk::ProgressCallback progress = [&](const std::string& stage, double fraction) {
            if (throttle.pass(stage, fraction))
                report(stage, fraction);
        };
        token.checkpoint();
        // risk_result runs on a fresh thread at lowered priority, and that thread is joined here.
        // Its exceptions, Cancelled among them, are rethrown here and reach run_on_pool.
        return shared(at_background_priority([&] { return risk_result(request, token, progress); }));
    };
    run_on_pool(_mailbox, std::move(job), [this, id = run.id](Outcome<SharedDoc> outcome) {
        if (id != _risk_run.id)
            return;
        _risk_run.id = 0;
        // A run cancelled through cancel_risk has a zeroed id and was dropped above, so this
        // branch covers cancellations of the still-current run only.
        if (outcome.cancelled) {
            emit risk_cancelled();
            return;
        }
        if (!outcome.value) {
            emit risk_failed(outcome.error);
            return;
        }
        release_elsewhere(std::exchange(_risk, std::move(*outcome.value)));
        emit risk_ready(_risk);
    });
}

void Session::cancel_risk()
{
    // With no risk run going, there is nothing to cancel and no signal is emitted.
    if (!_risk_run.id)
        return;
    _risk_run.token.cancel();
    _risk_run.id = 0;
    emit risk_cancelled();
}

} // namespace corvalith::ui
