/*
 * Runs the share command, which sends the schedule's PDF report either to Slack or by email.
 * Exactly one of --email and --slack must be given. The Qt application is made first, then the
 * settings and their `sharing` group are read, and the TLS options come from the environment with
 * --ca-file taking precedence. The needed webhook or SMTP host is checked before any analysis
 * runs. After that the schedule is analysed, its report bundle is built without report switches,
 * the PDF is written to the shared path, and it is sent.
 */
#include "cli_share.h"

#include <QGuiApplication>

#include <memory>
#include <utility>

#include "cli_analyze.h"
#include "cli_commands.h"
#include "cli_report.h"
#include "common/errors.h"
#include "config/settings.h"
#include "engine/analysis.h"
#include "reports/pdf_report.h"
#include "reports/report_bundle.h"
#include "share/email.h"
#include "share/report_messages.h"
#include "share/slack.h"

namespace corvalith::cli {

namespace {

// The `sharing` group with its secrets. A --settings file is read as the user's own settings are: a secret it leaves
// empty comes from the credential store.
Doc sharing_settings(const Arguments& arguments, const Doc& settings)
{
    // With --settings, the sharing group comes from that file, and any problem loading it stops
    // the command as a UserError.
    if (const std::string* path = arguments.option("--settings")) {
        std::string problem;
        Doc loaded = config::load_settings(*path, &problem);
        if (!problem.empty())
            throw UserError(problem);
        return std::move(loaded["sharing"]);
    }
    // Otherwise the group is taken from the settings cli_settings produced.
    return member(settings, "sharing");
}

std::string setting_text(const Doc& sharing, const char* key)
{
    const Doc& value = member(sharing, key);
    // A missing or non-text value reads as empty, so the checks below treat it as unset.
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

int command_share(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    const Arguments arguments = parse_arguments(args, {"--email", "--settings", "--project", "--ca-file"}, {"--slack"});
    if (arguments.positional.size() != 1)
        throw ArgumentError{"share takes one FILE"};
    const std::string* email = arguments.option("--email");
    const bool slack = arguments.has_flag("--slack");
    // True both when the two are given and when neither is, so exactly one must be present.
    if (slack == (email != nullptr))
        throw ArgumentError{"share needs either --email ADDR[,ADDR...] or --slack"};

    // Made before any settings are read, since the credential store answers through the
    // application.
    const std::unique_ptr<QGuiApplication> app = gui_application();
    const Doc settings = cli_settings(arguments, err);
    const Doc sharing = sharing_settings(arguments, settings);
    share::TlsOptions tls = share::tls_from_environment();
    if (const std::string* ca_file = arguments.option("--ca-file"))
        tls.ca_file = *ca_file;
    // A missing address or server is reported before anything is built.
    const std::string webhook_url = setting_text(sharing, "slack_webhook_url");
    if (slack && webhook_url.empty())
        throw UserError(std::string(share::NO_WEBHOOK_MESSAGE) + "\n" + share::SETTINGS_HINT);
    if (email && setting_text(sharing, "email_smtp_host").empty())
        throw UserError(std::string(share::NO_SMTP_MESSAGE) + "\n" + share::SETTINGS_HINT);

    // The shared PDF prints every section and leaves out the notes and Monte Carlo: no report switches, no extras.
    engine::AnalysisRun run = engine::run_analysis(arguments.positional[0], settings, {}, {}, read_options(arguments));
    reports::ReportExtras extras;
    extras.settings = settings;
    Doc bundle = reports::report_bundle(std::move(run.bundle), extras);
    // With the switches gone, the PDF falls back to printing every section.
    bundle.erase("report_toggles");
    const std::string pdf = share::shared_pdf_path().string();
    reports::generate_pdf(bundle, pdf, &run.reader);

    if (slack) {
        share::send_to_slack(webhook_url, share::slack_message(bundle), share::slack_attachment_note(pdf), tls);
        out << "Message posted to Slack.\n";
    } else {
        const std::vector<std::string> recipients = share::split_recipients(*email);
        share::send_email_report(sharing, recipients, share::email_subject(bundle), share::email_body(bundle), pdf,
                                 tls);
        // The count is that of the split list, not of the raw --email text.
        out << "Email sent to " << recipients.size() << " recipient(s).\n";
    }
    leftovers.keep(std::move(run));
    leftovers.keep(std::move(bundle));
    return EXIT_OK;
}

} // namespace corvalith::cli
