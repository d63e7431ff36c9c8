// The window's report commands: export to PDF and Excel, the print preview, and sending the report to Slack or by
// e-mail. Reports are written, and messages sent, on a worker; the window says what is going on in its status line
// and shows the outcome in a box.
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>

#include <filesystem>

#include "common/errors.h"
#include "engine/annotations.h"
#include "engine/comparison.h"
#include "reports/excel_report.h"
#include "reports/pdf_report.h"
#include "reports/report_bundle.h"
#include "share/email.h"
#include "share/report_messages.h"
#include "share/slack.h"
#include "share/transfer.h"
#include "ui/session/pool.h"
#include "ui/session/session.h"
#include "ui/shell/main_window.h"
#include "ui/views/montecarlo_view.h"
#include "ui/widgets/prompts.h"

namespace corvalith::ui {

namespace {

// Gives the text of a string value, and an empty string for anything else (null, a missing member,
// a number). The sharing checks below treat that empty result as "not set".
QString text_of(const Doc& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The schedule's path without its extension and `suffix` behind it.
QString beside_schedule(const QString& schedule, const QString& suffix)
{
    // For example, "/plans/site.v2.xer" with "_Corvalith.pdf" gives
    // "/plans/site.v2_Corvalith.pdf", because completeBaseName drops only the last suffix.
    const QFileInfo file(schedule);
    return QDir(file.path()).filePath(file.completeBaseName() + suffix);
}

// The name is fixed, so each preview writes over the file the previous preview left in the
// temporary folder.
QString temporary_file(const char* name)
{
    return QDir(QDir::tempPath()).filePath(QString::fromLatin1(name));
}

} // namespace

// What a report is made of, taken on the window thread and turned into the writer's input on the worker (copying a
// large schedule's documents there, not here).
struct MainWindow::ReportSources {
    // Chooses which settings, notes and Monte Carlo result input() passes on. EXPORT passes all of
    // them; PREVIEW and SHARE keep only the branding.
    ReportUse use = ReportUse::EXPORT;
    // These are shared handles taken on the window thread. The documents behind them are read only
    // when input() runs on the worker.
    SharedDoc results, baseline, changes, trend, montecarlo;
    std::vector<Doc> revisions; // only when a shared report needs the trend with consecutive deltas
    Doc settings;
    std::string schedule;
    Session::Reader reader;

    // Builds the writer's input on the worker. For PREVIEW or SHARE the settings shrink to
    // {"branding": …}, so the writer prints every section whatever the report switches say.
    Doc input() const
    {
        reports::ReportExtras extras;
        if (use == ReportUse::EXPORT) {
            extras.settings = settings;
        } else {
            // Every section is printed: only the branding comes from the settings.
            extras.settings = Doc::object();
            extras.settings["branding"] = member(settings, "branding");
        }
        if (baseline)
            extras.baseline = *baseline;
        // Changes go in only alongside a baseline, and only their "explanation" and "finish"
        // members are kept.
        if (baseline && changes)
            extras.changes =
                Doc{{"explanation", member(*changes, "explanation")}, {"finish", member(*changes, "finish")}};
        // Copied revisions take precedence: the trend is built again from them rather than taken
        // from the session's trend document.
        if (!revisions.empty())
            extras.trend = engine::build_trend(revisions);
        else if (trend)
            extras.trend = *trend;
        // The notes file is read only when a schedule path is known.
        if (use == ReportUse::EXPORT) {
            if (!schedule.empty())
                extras.annotations = engine::load_notes(schedule);
            if (montecarlo)
                extras.montecarlo = *montecarlo;
        }
        // Dereferences results without a check; every caller returns early when the session has no
        // results.
        return reports::report_bundle(*results, extras);
    }

    // Null when the session gave no reader, so the writers get no reader to work with.
    const engine::ScheduleReader* schedule_reader() const { return reader ? reader.get() : nullptr; }
};

// Snapshots the session on the window thread at the moment the command is given, so a later run
// cannot change what this job writes.
MainWindow::ReportSources MainWindow::_report_sources(ReportUse use) const
{
    ReportSources sources;
    sources.use = use;
    sources.results = _session->results();
    sources.settings = _session->settings();
    sources.schedule = _xer_path.toStdString();
    sources.reader = _session->reader();
    // A baseline goes into the report only when the session has baseline results and the window
    // has a baseline path.
    if (_session->baseline_results() && !_baseline_path.isEmpty()) {
        sources.baseline = _session->baseline_results();
        sources.changes = _session->changes();
    }
    // A trend needs at least two revisions. With three revisions, SHARE and trend_baseline() of 0
    // or more, the revisions are copied and rebuilt as consecutive deltas; otherwise the session's
    // trend document is used.
    if (_session->trend_revisions().size() >= 2) {
        if (use == ReportUse::SHARE && _session->trend_baseline() >= 0)
            sources.revisions = _session->trend_revisions(); // a shared report always shows consecutive deltas
        else
            sources.trend = _session->trend();
    }
    // Without a Monte Carlo view the montecarlo handle stays null and input() leaves that section
    // out.
    if (MonteCarloView* runs = monte_carlo())
        sources.montecarlo = runs->get_results();
    return sources;
}

void MainWindow::_run_report_job(const QString& busy, bool cancellable, std::function<QString(const CancelToken&)> job,
                                 std::function<void(const QString& result)> succeeded,
                                 std::function<void(const QString& message)> failed)
{
    // Each job gets a new token. An earlier job keeps its own copy, so Cancel reaches only the
    // newest job.
    _report_cancel = CancelToken::make();
    const CancelToken token = _report_cancel;
    // The id lets the result callback tell whether a later report job has replaced this one.
    const int id = ++_report_job;
    _set_status(busy);
    // Only cancellable jobs (Slack, e-mail) show the Cancel button, but the current job hides it
    // when it finishes, whatever its kind.
    if (cancellable) {
        _cancel_button->setToolTip(QStringLiteral("Stop sending; the report stays in the temporary folder"));
        _cancel_button->show();
    }
    run_on_pool(
        _mailbox, [job = std::move(job), token] { return job(token); },
        [this, id, succeeded = std::move(succeeded), failed = std::move(failed)](Outcome<QString> outcome) {
            // A superseded job's outcome is dropped, so it neither touches the status line nor
            // shows a box.
            if (id != _report_job)
                return;
            _report_job_running = false;
            _cancel_button->hide();
            // A cancelled job calls neither callback; the status line alone reports it.
            if (outcome.cancelled) {
                _set_status(QStringLiteral("Sending cancelled."));
                return;
            }
            // A value means the job returned, and succeeded gets the path it returned; otherwise
            // failed gets the outcome's error message.
            if (outcome.value)
                succeeded(*outcome.value);
            else
                failed(outcome.error);
        });
    _report_job_running = true;
}

void MainWindow::_cancel_report_job()
{
    // Only jobs that pass the token on (through tls.cancel) react to it; the export and preview
    // jobs ignore their token.
    _report_cancel.cancel();
}

void MainWindow::export_report(bool excel)
{
    // Does nothing before the first analysis; the same guard opens every report command.
    if (!_session->results())
        return;
    // The save box suggests a name next to the schedule; an empty path means the user dismissed
    // it.
    const QString path = prompts::save_file(
        this, excel ? QStringLiteral("Save Excel Report") : QStringLiteral("Save PDF Report"),
        beside_schedule(_xer_path, excel ? QStringLiteral("_Corvalith.xlsx") : QStringLiteral("_Corvalith.pdf")),
        excel ? QStringLiteral("Excel (*.xlsx)") : QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    const QString kind = excel ? QStringLiteral("Excel") : QStringLiteral("PDF");
    // The sources, path and kind are captured by value, so the job touches no window state on the
    // worker.
    auto job = [sources = _report_sources(ReportUse::EXPORT), path, excel](const CancelToken&) {
        const Doc input = sources.input();
        if (excel)
            reports::generate_excel(input, path.toStdString(), sources.schedule_reader());
        else
            reports::generate_pdf(input, path.toStdString(), sources.schedule_reader());
        return path;
    };
    _run_report_job(
        QStringLiteral("Writing the %1 report…").arg(kind), false, std::move(job),
        [this, kind](const QString& written) {
            _set_status(QStringLiteral("%1 saved: %2").arg(kind, written));
            prompts::message(this, QMessageBox::Information, QStringLiteral("Export Complete"),
                             QStringLiteral("%1 saved:\n%2").arg(kind, written));
        },
        [this, kind](const QString& message) {
            _set_status(QStringLiteral("%1 export failed.").arg(kind));
            prompts::message(this, QMessageBox::Critical, QStringLiteral("%1 Export Error").arg(kind), message);
        });
}

void MainWindow::print_preview()
{
    if (!_session->results())
        return;
    // The PDF is written to the temporary folder and, on success, handed to the desktop's viewer.
    const QString path = temporary_file("Corvalith_preview.pdf");
    auto job = [sources = _report_sources(ReportUse::PREVIEW), path](const CancelToken&) {
        reports::generate_pdf(sources.input(), path.toStdString(), sources.schedule_reader());
        return path;
    };
    _run_report_job(
        QStringLiteral("Preparing the preview…"), false, std::move(job),
        [this](const QString& written) {
            prompts::open_url(QUrl::fromLocalFile(written));
            _set_status(QStringLiteral("Preview opened: %1").arg(written));
        },
        [this](const QString& message) {
            _set_status(QStringLiteral("Preview failed."));
            prompts::message(this, QMessageBox::Critical, QStringLiteral("Preview Error"), message);
        });
}

void MainWindow::send_to_slack()
{
    if (!_session->results())
        return;
    // Reads sharing.slack_webhook_url from the settings; a missing or non-string value counts as
    // empty and stops with a warning.
    const std::string webhook =
        text_of(member(member(_session->settings(), "sharing"), "slack_webhook_url")).toStdString();
    if (webhook.empty()) {
        prompts::message(this, QMessageBox::Warning, QStringLiteral("Slack"),
                         QStringLiteral("%1\n%2").arg(QString::fromUtf8(share::NO_WEBHOOK_MESSAGE),
                                                      QString::fromUtf8(share::SETTINGS_HINT)));
        return;
    }
    // The message text is built on the window thread from the live results, before the job starts.
    const std::string message = share::slack_message(*_session->results());
    auto job = [sources = _report_sources(ReportUse::SHARE), webhook, message](const CancelToken& cancel) {
        const std::string path = share::shared_pdf_path().string();
        reports::generate_pdf(sources.input(), path, sources.schedule_reader());
        share::TlsOptions tls = share::tls_from_environment();
        // Passing the token into the TLS options lets Cancel interrupt the transfer itself.
        tls.cancel = cancel;
        // A refusal from Slack becomes a thrown error, so the job ends without reporting success.
        if (!share::send_to_slack(webhook, message, share::slack_attachment_note(path), tls))
            throw UserError("Slack did not accept the message.");
        return QString::fromStdString(path);
    };
    _run_report_job(
        QStringLiteral("Sending to Slack…"), true, std::move(job),
        [this](const QString& path) {
            _set_status(QStringLiteral("Message posted to Slack."));
            prompts::message(this, QMessageBox::Information, QStringLiteral("Slack"),
                             QStringLiteral("Posted to Slack.\n\nNote: Slack webhooks can't attach files. The PDF is "
                                            "saved locally at:\n%1")
                                 .arg(path));
        },
        [this](const QString& failure) {
            _set_status(QStringLiteral("Slack post failed."));
            prompts::message(this, QMessageBox::Critical, QStringLiteral("Slack Error"), failure);
        });
}

// Needs an SMTP host in the sharing settings. The recipient prompt is prefilled from
// email_to_default.
void MainWindow::email_report()
{
    if (!_session->results())
        return;
    const Doc sharing = member(_session->settings(), "sharing");
    if (text_of(member(sharing, "email_smtp_host")).isEmpty()) {
        prompts::message(this, QMessageBox::Warning, QStringLiteral("Email"),
                         QStringLiteral("%1\n%2").arg(QString::fromUtf8(share::NO_SMTP_MESSAGE),
                                                      QString::fromUtf8(share::SETTINGS_HINT)));
        return;
    }
    const std::optional<QString> typed =
        prompts::line_text(this, QStringLiteral("Email Report"), QStringLiteral("Recipients (comma-separated):"),
                           text_of(member(sharing, "email_to_default")));
    // Dismissing the prompt, or leaving only blanks, sends nothing.
    if (!typed || typed->trimmed().isEmpty())
        return;
    const std::vector<std::string> recipients = share::split_recipients(typed->toStdString());
    const std::string subject = share::email_subject(*_session->results());
    const std::string body = share::email_body(*_session->results());
    // The whole sharing block goes to the worker, since send_email_report takes its connection
    // details from it.
    auto job = [sources = _report_sources(ReportUse::SHARE), sharing, recipients, subject,
                body](const CancelToken& cancel) {
        const std::string path = share::shared_pdf_path().string();
        reports::generate_pdf(sources.input(), path, sources.schedule_reader());
        share::TlsOptions tls = share::tls_from_environment();
        tls.cancel = cancel;
        share::send_email_report(sharing, recipients, subject, body, path, tls);
        return QString::fromStdString(path);
    };
    // Lists one indented line per split recipient for the success box; its size is the count shown
    // in the status line.
    QStringList names;
    for (const std::string& recipient : recipients)
        names << QStringLiteral("  ") + QString::fromStdString(recipient);
    _run_report_job(
        QStringLiteral("Sending the e-mail…"), true, std::move(job),
        [this, names](const QString&) {
            _set_status(QStringLiteral("Email sent to %1 recipient(s).").arg(names.size()));
            prompts::message(this, QMessageBox::Information, QStringLiteral("Email"),
                             QStringLiteral("Email sent to:\n") + names.join(QLatin1Char('\n')));
        },
        [this](const QString& failure) {
            _set_status(QStringLiteral("Email not sent."));
            prompts::message(this, QMessageBox::Critical, QStringLiteral("Email Error"), failure);
        });
}

} // namespace corvalith::ui
