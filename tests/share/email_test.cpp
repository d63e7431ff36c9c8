// send_email_report against an SMTP server on this machine (python3-aiosmtpd) that the tests start themselves, with
// STARTTLS under a test CA: what the server receives, when a login happens, what is verified, and what is refused
// before any connection is made.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "common/doc.h"
#include "common/errors.h"
#include "peers.h"
#include "share/email.h"

using namespace corvalith;
using namespace share_test;
using share::send_email_report;
using share::TlsOptions;
using Clock = std::chrono::steady_clock;

namespace {

// Shorthand for std::string::npos; every "the error contains this text" check below compares a
// find() result against it.
constexpr auto npos = std::string::npos;
// Each failure check searches error texts for this value to prove the password never leaks, so it
// should not be text that could turn up in an error by chance.
const std::string PASSWORD = "s3cret-Pa55";
// Passed to the test server as its --login value: the login name, a colon, then the password.
const std::string ACCOUNT = "planner@example.com:" + PASSWORD;

// The scratch folder, certificate set and PDF are built once for the whole suite and shared by
// every test, so no test may change or delete them.
class Email : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Created first because the certificates, the PDF and every server's output folder live
        // inside it.
        folder = scratch_folder("email-test");
        certificates = make_certificates(folder / "certificates");
        // The third test matches this file name exactly as the attachment's filename, so renaming
        // it changes that expectation.
        pdf = folder / "Corvalith_share.pdf";
        // Bytes no text encoding would carry unharmed, and a line that is SMTP's own end of message.
        write_bytes(pdf, std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n\0\xff\r\n.\r\nendobj\n", 27));
    }
    // Each server is given a subfolder of folder, so this also clears every recorded message.
    static void TearDownTestSuite() { fs::remove_all(folder); }

    // Hands smtp_server.py the server certificate, its key and ACCOUNT. Tests that expect a login
    // pass true; the settings test passes false so that its cases without a login are still
    // delivered.
    static std::vector<std::string> tls_server_options(bool auth_required)
    {
        std::vector<std::string> options = {
            "--cert", certificates.server_cert.string(), "--key", certificates.server_key.string(), "--login", ACCOUNT};
        if (auth_required)
            options.push_back("--auth-required");
        return options;
    }
    // Only ca_file is set, so every other TLS option keeps its default. Leaving it empty is the
    // "CA the system does not know" case, which is refused.
    static TlsOptions trusting_the_test_ca()
    {
        TlsOptions tls;
        tls.ca_file = certificates.ca.string();
        return tls;
    }

    // static inline lets the static suite functions and all tests share these without definitions
    // outside the class.
    static inline fs::path folder;
    static inline fs::path pdf;
    static inline TestCertificates certificates;
};

// The `sharing` group for a server on this machine; `changes` replace its keys.
Doc sharing(int port, const Doc& changes = Doc::object())
{
    // Baseline settings: loopback address, TLS on, a user but an empty password. As the settings
    // test shows, an empty password means no login.
    Doc cfg = {{"email_smtp_host", "127.0.0.1"},
               {"email_smtp_port", port},
               {"email_smtp_user", "planner@example.com"},
               {"email_smtp_password", ""},
               {"email_from", "planner@example.com"},
               {"email_to_default", ""},
               {"email_use_tls", true}};
    // Each key in changes replaces or adds one entry. For example, {{"email_smtp_password",
    // PASSWORD}} leaves the other six keys as they are.
    for (const auto& [key, value] : changes.items())
        cfg[key] = value;
    return cfg;
}

// number counts the messages one server has received, from 1 upward. received(server, 2) reads the
// record of that server's second message.
Doc received(const ScriptServer& server, int number)
{
    return parse_json(read_bytes(server.out() / ("message-" + std::to_string(number) + ".json")));
}

// Returns the UserError text, or the marker "(no failure)" when the action completes. Any other
// exception is not caught here and fails the test through gtest.
std::string failure_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const UserError& e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace

TEST_F(Email, DeliversTheExactTextAndThePdfOverStartTlsWithLogin)
{
    const ScriptServer server("smtp_server.py", folder / "mail", tls_server_options(true));
    // Non-ASCII letters and an en dash, so the subject has something for the encoded-word check to
    // encode.
    const std::string subject = "Corvalith: Zürich–Nord - 2026-03-02";
    // The lone "." line is SMTP's end-of-data marker. Exact equality of the received body shows it
    // arrives unchanged.
    const std::string body = "Project: Zürich–Nord\nData date: 2026-03-02\n\nDCMA 14-Point: 50%  (7 pass / 7 fail)\n"
                             ".\nFull report attached.";
    // The padded and empty recipients show the expected trimming: the expectations list only two
    // addresses, both in the envelope and in the To header.
    send_email_report(sharing(server.port(), {{"email_smtp_password", PASSWORD}}),
                      {"a@example.com", " b@example.com ", ""}, subject, body, pdf.string(), trusting_the_test_ca());

    const Doc mail = received(server, 1);
    EXPECT_EQ(mail["tls"], true);
    EXPECT_EQ(mail["login"], "planner@example.com");
    EXPECT_EQ(mail["mail_from"], "planner@example.com");
    EXPECT_EQ(mail["rcpt_tos"], Doc({"a@example.com", "b@example.com"}));
    EXPECT_EQ(mail["from"], "planner@example.com");
    EXPECT_EQ(mail["to"], "a@example.com, b@example.com");
    EXPECT_EQ(mail["subject"], subject);
    EXPECT_EQ(mail["body"], body);
    EXPECT_EQ(mail["content_type"], "multipart/mixed");
    EXPECT_EQ(mail["attachments"].dump(), R"([{"filename":"Corvalith_share.pdf","content_type":"application/pdf",)"
                                          R"("transfer_encoding":"base64"}])");
    // A byte-for-byte comparison against the file written at setup, covering its NUL, its high
    // bytes and its lone-dot line.
    EXPECT_EQ(read_bytes(server.out() / "message-1.attachment-1"), read_bytes(pdf));

    // The message as sent is plain ASCII: the subject travels as RFC 2047 encoded words.
    const std::string raw = read_bytes(server.out() / "message-1.eml");
    EXPECT_NE(raw.find("\r\nSubject: =?UTF-8?B?"), npos);
    // The cast matters where char is signed: a high byte would be negative and would wrongly pass
    // "< 0x80".
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

TEST_F(Email, LoginSenderAndAttachmentFollowTheSettings)
{
    // Login is not required, so the cases that send without a password are still accepted.
    const ScriptServer server("smtp_server.py", folder / "mail", tls_server_options(false));
    struct Case {
        const char* what;
        Doc changes;
        std::string attachment;
        // A Doc rather than a string, so that nullptr can stand for "the server recorded no
        // login".
        Doc login;
        const char* sender;
    };
    const Case cases[] = {
        {"user and password: login",
         {{"email_smtp_password", PASSWORD}},
         pdf.string(),
         "planner@example.com",
         "planner@example.com"},
        {"no password: no login", Doc::object(), pdf.string(), nullptr, "planner@example.com"},
        {"no user: no login",
         {{"email_smtp_user", ""}, {"email_smtp_password", PASSWORD}},
         pdf.string(),
         nullptr,
         "planner@example.com"},
        {"no sender address: the user sends",
         {{"email_from", ""}, {"email_smtp_password", PASSWORD}},
         pdf.string(),
         "planner@example.com",
         "planner@example.com"},
        {"a sender of its own",
         {{"email_from", "scheduling@example.com"}},
         pdf.string(),
         nullptr,
         "scheduling@example.com"},
        {"no PDF file: plain text", Doc::object(), (folder / "missing.pdf").string(), nullptr, "planner@example.com"},
    };
    // Each case's mail is read as the next message of this one server, so the cases must run in
    // this order and each must deliver exactly one message.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        send_email_report(sharing(server.port(), c.changes), {"a@example.com"}, "Subject", "Body line", c.attachment,
                          trusting_the_test_ca());
        const Doc mail = received(server, ++number);
        EXPECT_EQ(mail["tls"], true);
        EXPECT_EQ(mail["login"], c.login);
        EXPECT_EQ(mail["mail_from"], c.sender);
        EXPECT_EQ(mail["from"], c.sender);
        EXPECT_EQ(mail["body"], "Body line");
        // The missing.pdf case still sends, as plain text without attachments: a file that does
        // not exist is no error.
        const bool attached = fs::exists(c.attachment);
        EXPECT_EQ(mail["content_type"], attached ? "multipart/mixed" : "text/plain");
        EXPECT_EQ(mail["attachments"].size(), attached ? 1u : 0u);
    }
}

TEST_F(Email, VerifiesTheCertificateAndTheHostName)
{
    // good presents the certificate signed by the test CA. wrong_name presents other_cert, which
    // the fourth case expects to be refused even with the test CA trusted.
    const ScriptServer good("smtp_server.py", folder / "good", tls_server_options(false));
    const ScriptServer wrong_name(
        "smtp_server.py", folder / "wrong-name",
        {"--cert", certificates.other_cert.string(), "--key", certificates.other_key.string()});
    ::setenv(share::CA_FILE_VARIABLE, certificates.ca.string().c_str(), 1);
    struct Case {
        const char* what;
        Doc cfg;
        TlsOptions tls;
        bool delivered;
    };
    // tls_from_environment() runs while the cases are built, with the variable set, and the
    // variable is unset before any send. Only the localhost case depends on the environment.
    const Case cases[] = {
        {"signed by a CA the system does not know", sharing(good.port()), TlsOptions{}, false},
        {"with that CA added", sharing(good.port()), trusting_the_test_ca(), true},
        {"CA from the environment, by host name", sharing(good.port(), {{"email_smtp_host", "localhost"}}),
         share::tls_from_environment(), true},
        {"certificate for another host", sharing(wrong_name.port()), trusting_the_test_ca(), false},
    };
    ::unsetenv(share::CA_FILE_VARIABLE);
    // Only the second and third cases deliver, so the checks after the loop expect exactly two
    // messages at good and none at wrong_name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error =
            failure_of([&] { send_email_report(c.cfg, {"a@example.com"}, "Subject", "Body", pdf.string(), c.tls); });
        if (c.delivered)
            EXPECT_EQ(error, "(no failure)");
        else
            EXPECT_NE(error.find("could not be verified"), npos) << error;
    }
    EXPECT_TRUE(fs::exists(good.out() / "message-2.json"));
    EXPECT_FALSE(fs::exists(good.out() / "message-3.json"));
    EXPECT_FALSE(fs::exists(wrong_name.out() / "message-1.json"));
}

TEST_F(Email, PlainConnectionOnlyWithoutPasswordAndOnlyWhenAsked)
{
    // No certificate options, so this server cannot offer STARTTLS.
    const ScriptServer plain("smtp_server.py", folder / "plain", {});
    const Doc without_tls = sharing(plain.port(), {{"email_use_tls", false}});
    // No TlsOptions argument, so the defaults apply. With an empty password, no login is
    // attempted.
    send_email_report(without_tls, {"a@example.com"}, "Subject", "Body", pdf.string());
    const Doc mail = received(plain, 1);
    EXPECT_EQ(mail["tls"], false);
    EXPECT_EQ(mail["login"], nullptr);

    // With TLS on, a server that cannot encrypt gets nothing: no clear-text fallback.
    const std::string error =
        failure_of([&] { send_email_report(sharing(plain.port()), {"a@example.com"}, "S", "B", pdf.string()); });
    EXPECT_NE(error.find("does not offer an encrypted connection (STARTTLS), so nothing was sent"), npos) << error;
    EXPECT_FALSE(fs::exists(plain.out() / "message-2.json"));
}

TEST_F(Email, SettingsAndHeadersAreCheckedBeforeAnyConnection)
{
    // Any connection to this listener shows in connected(). Every case below must fail before a
    // connection is opened.
    SilentListener listener;
    const int port = listener.port();
    struct Case {
        const char* what;
        Doc cfg;
        std::vector<std::string> recipients;
        std::string subject;
        std::string failure; // the whole message when it ends with a full stop, else a part of it
    };
    const std::vector<std::string> one = {"a@example.com"};
    // The first three cases fix the order of checks: host, then sender, then recipients. The "no
    // host key at all" case shows an absent key fails like an empty one.
    const Case cases[] = {
        {"no host, no sender, no recipients",
         sharing(port, {{"email_smtp_host", ""}, {"email_from", ""}, {"email_smtp_user", ""}}),
         {},
         "S",
         "SMTP host is not configured."},
        {"no host key at all", Doc::object(), one, "S", "SMTP host is not configured."},
        {"no sender and no user, no recipients",
         sharing(port, {{"email_from", ""}, {"email_smtp_user", ""}}),
         {},
         "S",
         "Sender email address is not configured."},
        {"no recipients", sharing(port), {}, "S", "No recipients provided."},
        {"blank recipients", sharing(port), {" ", ""}, "S", "No recipients provided."},
        {"password without TLS", sharing(port, {{"email_use_tls", false}, {"email_smtp_password", PASSWORD}}), one, "S",
         "The SMTP password is never sent over an unencrypted connection"},
        {"password without TLS, no user",
         sharing(port, {{"email_use_tls", false}, {"email_smtp_user", ""}, {"email_smtp_password", PASSWORD}}), one,
         "S", "The SMTP password is never sent over an unencrypted connection"},
        {"line break in the subject", sharing(port), one, "Report\r\nBcc: spy@example.com",
         "The email subject cannot contain line breaks."},
        {"line break in a recipient",
         sharing(port),
         {"a@example.com\r\nRCPT TO:<spy@example.com>"},
         "S",
         "Recipient address cannot contain line breaks."},
        {"line break in the sender", sharing(port, {{"email_from", "planner@example.com\nBcc: spy@example.com"}}), one,
         "S", "Sender address cannot contain line breaks."},
        {"angle brackets in a recipient",
         sharing(port),
         {"a@example.com> <spy@example.com"},
         "S",
         "Recipient \"a@example.com> <spy@example.com\" is not a plain e-mail address."},
        {"a path in the host", sharing(port, {{"email_smtp_host", "127.0.0.1/x"}}), one, "S", "is not a host name"},
        {"a user in the host", sharing(port, {{"email_smtp_host", "user@127.0.0.1"}}), one, "S", "is not a host name"},
        {"port out of range", sharing(70000), one, "S", "SMTP port must be a whole number from 1 to 65535."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error =
            failure_of([&] { send_email_report(c.cfg, c.recipients, c.subject, "Body", pdf.string()); });
        // Follows the Case::failure rule: text ending in a full stop must match the whole message,
        // anything else only a part of it.
        if (c.failure.ends_with('.'))
            EXPECT_EQ(error, c.failure);
        else
            EXPECT_NE(error.find(c.failure), npos) << error;
        // Applies to every case, including those that have nothing to do with the password.
        EXPECT_EQ(error.find(PASSWORD), npos) << error;
        // Checked after every case, so a connection made by any earlier case also fails here.
        EXPECT_FALSE(listener.connected());
    }
}

TEST_F(Email, FailuresOfTheServerAreReportedWithoutThePassword)
{
    // Login is required, so the wrong password is refused by the server itself rather than by the
    // settings checks.
    const ScriptServer server("smtp_server.py", folder / "mail", tls_server_options(true));
    const std::string wrong = "not-" + PASSWORD;
    const std::string refused = failure_of([&] {
        send_email_report(sharing(server.port(), {{"email_smtp_password", wrong}}), {"a@example.com"}, "S", "B",
                          pdf.string(), trusting_the_test_ca());
    });
    // The message names the user but must not contain the wrong password that was tried.
    EXPECT_NE(refused.find("refused the login of planner@example.com"), npos) << refused;
    EXPECT_EQ(refused.find(wrong), npos) << refused;

    SilentListener silent;
    TlsOptions tls = trusting_the_test_ca();
    // A 1000 ms timeout. The expected message below shows it worded as "1 second".
    tls.timeout = std::chrono::milliseconds(1000);
    const auto start = Clock::now();
    const std::string timed_out =
        failure_of([&] { send_email_report(sharing(silent.port()), {"a@example.com"}, "S", "B", pdf.string(), tls); });
    // A six-second bound: any send that waits well beyond its one-second timeout fails the test.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(timed_out,
              "The SMTP server 127.0.0.1:" + std::to_string(silent.port()) + " did not answer within 1 second.");
    // The refused login earlier in this test left no message on that server.
    EXPECT_FALSE(fs::exists(server.out() / "message-1.json"));
}
