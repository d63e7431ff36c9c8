// corvalith-cli share, run in-process from analysis to delivery: the shared PDF reaches a local SMTP server or
// webhook with the window's texts, the secrets coming from the credential store (a test store here, never the
// user's keyring), and missing settings end the command with the window's messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../cli/cli_run.h"
#include "../config/fake_credentials.h"
#include "common/doc.h"
#include "common/numbers.h"
#include "config/credentials.h"
#include "peers.h"

using namespace corvalith;
using namespace share_test;

namespace {

constexpr auto npos = std::string::npos;
// Also searched for in the command's error output, so a password leaking into a message would fail
// the test.
const std::string PASSWORD = "s3cret-Pa55";
// The name the delivered texts must carry for the project renamed in SetUpTestSuite.
const std::string PROJECT = "Zürich-2026";

class ShareCommand : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Certificates and the altered schedule are made once and shared by every test; servers,
        // settings files and the vault are made per test.
        folder = scratch_folder("share-command-test");
        certificates = make_certificates(folder / "certificates");
        // run_cli runs in this process, so the variables set below direct its configuration and
        // temporary files into this folder.
        fs::create_directories(folder / "config");
        fs::create_directories(folder / "tmp");
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("TMPDIR", (folder / "tmp").c_str(), 1); // where the shared PDF goes
        // The sample schedule under a project name outside ASCII, written as P6 writes it (Windows-1252).
        std::string xer = read_bytes(CORVALITH_SOURCE_DIR "/examples/sample-project.xer");
        // The search resumes where the new name now stands, and that name does not contain the old
        // one, so each occurrence is replaced once and the loop ends.
        for (std::size_t at = xer.find("RVO-2026"); at != npos; at = xer.find("RVO-2026", at))
            xer.replace(at, 8, "Z\xfcrich-2026");
        schedule = (folder / "zurich.xer").string();
        write_bytes(schedule, xer);
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    void SetUp() override
    {
        // A fresh vault per test keeps a secret set by one test, such as the SMTP password, away
        // from the next, and it is installed before any run_cli call.
        vault = std::make_shared<config::FakeVault>();
        config::set_credential_store(std::make_unique<config::FakeCredentialStore>(vault));
        // Removing the PDF lets each test tell whether the command wrote it during that test.
        fs::remove(shared_pdf());
    }
    void TearDown() override { config::set_credential_store(nullptr); }

    static fs::path shared_pdf() { return folder / "tmp" / "Corvalith_share.pdf"; }
    // A settings file with the given `sharing` group and no secrets in it.
    static std::string settings_file(const std::string& name, const Doc& sharing)
    {
        const fs::path path = folder / (name + ".json");
        // Only the sharing group is written; passwords and webhook URLs go to the vault, so a
        // passing test shows they were read from the credential store.
        write_bytes(path, Doc{{"sharing", sharing}}.dump());
        return path.string();
    }

    static inline fs::path folder;
    static inline std::string schedule;
    static inline TestCertificates certificates;
    std::shared_ptr<config::FakeVault> vault;
};

std::string percent(const Doc& record, const char* key)
{
    // The expected percentages come from the analysis itself through fixed(..., 0), so the tests
    // need no hard-coded scores.
    return fixed(record[key].get<double>(), 0) + "%";
}

} // namespace

TEST_F(ShareCommand, EmailsTheSharedReportWithTheWindowTexts)
{
    // The server speaks TLS with the localhost certificate and requires this login; the --ca-file
    // below is what lets the certificate be verified.
    const ScriptServer server("smtp_server.py", folder / "mail",
                              {"--cert", certificates.server_cert.string(), "--key", certificates.server_key.string(),
                               "--login", "planner@example.com:" + PASSWORD, "--auth-required"});
    // The password exists only in the vault, under the key the command reads.
    vault->entries["email_smtp_password"] = PASSWORD;
    const std::string settings = settings_file("smtp", {{"email_smtp_host", "localhost"},
                                                        {"email_smtp_port", server.port()},
                                                        {"email_smtp_user", "planner@example.com"},
                                                        {"email_use_tls", true}});

    // Two addresses separated by ", " must become two recipients, as the output line and rcpt_tos
    // confirm.
    const CliOutcome sent = run_cli({"share", schedule, "--email", "a@example.com, b@example.com", "--settings",
                                     settings, "--ca-file", certificates.ca.string()});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out, "Email sent to 2 recipient(s).\n");
    EXPECT_EQ(sent.err.find(PASSWORD), npos);

    // A separate analyze run supplies the date and scores, so the expected subject and body follow
    // the analysis rather than fixed numbers.
    const Doc analysis = run_cli({"analyze", schedule}).doc();
    const Doc& dcma = analysis["dcma"];
    const std::string date = dcma["data_date"].get<std::string>();
    const Doc mail = parse_json(read_bytes(server.out() / "message-1.json"));
    EXPECT_EQ(mail["login"], "planner@example.com"); // the password came from the credential store
    EXPECT_EQ(mail["rcpt_tos"], Doc({"a@example.com", "b@example.com"}));
    EXPECT_EQ(mail["subject"], "Corvalith: " + PROJECT + " - " + date);
    EXPECT_EQ(mail["body"], "Project: " + PROJECT + "\nData date: " + date +
                                "\n\nDCMA 14-Point: " + percent(dcma, "health_score") + "  (" + dcma["passed"].dump() +
                                " pass / " + dcma["failed"].dump() + " fail)\nSchedule Quality: " +
                                percent(analysis["sq"], "quality_score") + "\n\nFull report attached.");
    ASSERT_EQ(mail["attachments"].size(), 1u);
    EXPECT_EQ(mail["attachments"][0]["filename"], "Corvalith_share.pdf");
    const std::string attached = read_bytes(server.out() / "message-1.attachment-1");
    // rfind from position 0 can only match at the start, so this checks that the attachment begins
    // like a PDF.
    EXPECT_EQ(attached.rfind("%PDF-", 0), 0u);
    // Byte-for-byte equal to the file left under TMPDIR, so the mailed attachment is the PDF the
    // command wrote.
    EXPECT_EQ(attached, read_bytes(shared_pdf()));
}

TEST_F(ShareCommand, PostsTheSummaryToSlack)
{
    // The first post gets status 200 and the second 500, which the refused run below depends on.
    const ScriptServer server("webhook_server.py", folder / "webhook", {"--statuses", "200,500"});
    vault->entries["slack_webhook_url"] =
        "http://127.0.0.1:" + std::to_string(server.port()) + "/services/T1/B2/secret-token";
    // With no sharing group in the settings, the webhook URL can only come from the vault.
    const std::string settings = settings_file("no-sharing", Doc::object());

    const CliOutcome posted = run_cli({"share", schedule, "--slack", "--settings", settings});
    ASSERT_EQ(posted.status, 0) << posted.err;
    EXPECT_EQ(posted.out, "Message posted to Slack.\n");
    const Doc analysis = run_cli({"analyze", schedule}).doc();
    const Doc& dcma = analysis["dcma"];
    const std::string body = read_bytes(server.out() / "request-1.body");
    // The raw body is checked as well, because after parsing an escaped and an unescaped ü look
    // the same; this pins the ASCII escaping.
    EXPECT_NE(body.find(R"("text": "*Schedule report:* Z\u00fcrich-2026\n)"), npos) << body;
    EXPECT_EQ(parse_json(body)["text"],
              "*Schedule report:* " + PROJECT + "\nData date: " + dcma["data_date"].get<std::string>() +
                  "\nDCMA: " + percent(dcma, "health_score") + "   SQ: " + percent(analysis["sq"], "quality_score") +
                  "\nPDF generated at: " + shared_pdf().string());
    EXPECT_TRUE(fs::is_regular_file(shared_pdf()));

    // The same command meets the server's second answer, 500, and must fail with status 1 without
    // printing the token from the URL.
    const CliOutcome refused = run_cli({"share", schedule, "--slack", "--settings", settings});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("HTTP status 500"), npos) << refused.err;
    EXPECT_EQ(refused.err.find("secret-token"), npos) << refused.err;
}

TEST_F(ShareCommand, MissingSettingsAndBadArgumentsEndTheCommand)
{
    // Serves as the SMTP host of the empty-recipients case; the check at the end shows the command
    // never connected to it.
    SilentListener listener;
    const std::string no_server = settings_file("no-sharing", Doc::object());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
        bool pdf_written;
    };
    // Status 1 marks a missing setting or recipient list, status 2 a bad use of --slack and
    // --email; only the empty recipient list is found after the PDF is written.
    const Case cases[] = {
        {{"--slack", "--settings", no_server},
         1,
         "corvalith-cli: No Slack webhook URL configured.\nGo to Edit > Settings > Sharing.\n",
         false},
        {{"--email", "a@example.com", "--settings", no_server},
         1,
         "corvalith-cli: SMTP is not configured.\nGo to Edit > Settings > Sharing.\n",
         false},
        {{"--email", " , ,", "--settings",
          settings_file("silent", {{"email_smtp_host", "127.0.0.1"},
                                   {"email_smtp_port", listener.port()},
                                   {"email_from", "planner@example.com"}})},
         1,
         "corvalith-cli: No recipients provided.\n",
         true},
        {{"--slack", "--email", "a@example.com"}, 2, "corvalith-cli share: share needs either", false},
        {{}, 2, "corvalith-cli share: share needs either", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"share", schedule};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliOutcome outcome = run_cli(args);
        EXPECT_EQ(outcome.status, c.status);
        // Only the start of the error output is compared, so longer messages match by their first
        // words.
        EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(fs::exists(shared_pdf()), c.pdf_written);
        // Removed after each case so the next case's existence check starts clean.
        fs::remove(shared_pdf());
    }
    EXPECT_FALSE(listener.connected());
}
