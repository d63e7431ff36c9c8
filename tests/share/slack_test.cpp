// send_to_slack against a webhook server on this machine that the tests start themselves: what arrives, what the
// answers mean, which addresses are refused, and how long a silent server is waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/cancel.h"
#include "common/doc.h"
#include "common/errors.h"
#include "peers.h"
#include "share/slack.h"

using namespace corvalith;
using namespace share_test;
using share::send_to_slack;
using share::TlsOptions;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto npos = std::string::npos;

class Slack : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = scratch_folder("slack-test");
        certificates = make_certificates(folder / "certificates");
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    static inline fs::path folder;
    static inline TestCertificates certificates;
};

// Returns the message of a UserError thrown by the action, or "(no failure)"; any other exception,
// such as Cancelled, passes through to the test.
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

TEST_F(Slack, PostsTheTextAsAsciiJsonAndReportsAnErrorAnswer)
{
    // The server answers the first post with 200 and the second with 500.
    const ScriptServer server("webhook_server.py", folder / "answers", {"--statuses", "200,500"});
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string url = origin + "/services/T0001/B0002/secret-token";

    // The text holds a two-byte, a three-byte and a four-byte UTF-8 character, so each escaping
    // path is exercised.
    EXPECT_TRUE(send_to_slack(url, "*Schedule report:* Zürich–Nord 😀\nData date: 2026-03-02",
                              "PDF generated at: /tmp/Corvalith_share.pdf"));
    const Doc request = parse_json(read_bytes(server.out() / "request-1.json"));
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/services/T0001/B0002/secret-token");
    EXPECT_EQ(request["content_type"], "application/json");
    // ", " and ": " separators; every character outside ASCII escaped, with a surrogate pair above U+FFFF.
    EXPECT_EQ(read_bytes(server.out() / "request-1.body"),
              R"({"text": "*Schedule report:* Z\u00fcrich\u2013Nord \ud83d\ude00\nData date: 2026-03-02\n)"
              R"(PDF generated at: /tmp/Corvalith_share.pdf"})");

    // The server's error answer echoes the path: the message keeps the status and the answer, not the secret.
    const std::string error = failure_of([&] { send_to_slack(url, "message", "note"); });
    // The second request reached the server before its 500 answer, so the failure comes from the
    // answer and not from sending.
    EXPECT_TRUE(fs::exists(server.out() / "request-2.body"));
    EXPECT_NE(error.find("HTTP status 500"), npos) << error;
    EXPECT_NE(error.find("no_service"), npos) << error;
    // The origin stays in the message while the path holding the token is left out.
    EXPECT_NE(error.find(origin), npos) << error;
    EXPECT_EQ(error.find("secret-token"), npos) << error;
}

TEST_F(Slack, PostsOnlyToHttpsAddressesOrToThisMachine)
{
    struct Case {
        const char* url;
        const char* failure;
    };
    const Case cases[] = {
        {"", "Slack webhook URL is not configured."},
        {"http://hooks.slack.com/services/T1/B2/secret-token", "must start with https://"},
        {"http://127.0.0.1.attacker.example/services/secret-token", "must start with https://"},
        {"http://localhost.attacker.example/services/secret-token", "must start with https://"},
        {"ftp://127.0.0.1/services/secret-token", "must start with https://"},
        {"hooks.slack.com/services/T1/B2/secret-token", "is not a web address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string error = failure_of([&] { send_to_slack(c.url, "message", "note"); });
        EXPECT_NE(error.find(c.failure), npos) << error;
        // Whatever the reason for refusal, the token in the path never appears in the message.
        EXPECT_EQ(error.find("secret-token"), npos) << error;
    }
}

TEST_F(Slack, VerifiesTheCertificateAndTheHostName)
{
    const ScriptServer good("webhook_server.py", folder / "good",
                            {"--cert", certificates.server_cert.string(), "--key", certificates.server_key.string()});
    const ScriptServer wrong_name(
        "webhook_server.py", folder / "wrong-name",
        {"--cert", certificates.other_cert.string(), "--key", certificates.other_key.string()});
    struct Case {
        const char* what;
        std::string url;
        std::string ca_file;
        bool delivered;
    };
    const std::string ca = certificates.ca.string();
    // An empty ca_file leaves only the system's trust, which lacks the test CA; the last case has
    // a trusted chain but a name that does not cover 127.0.0.1.
    const Case cases[] = {
        {"signed by a CA the system does not know", "https://127.0.0.1:" + std::to_string(good.port()), "", false},
        {"with that CA added", "https://127.0.0.1:" + std::to_string(good.port()), ca, true},
        {"by host name", "https://localhost:" + std::to_string(good.port()), ca, true},
        {"certificate for another host", "https://127.0.0.1:" + std::to_string(wrong_name.port()), ca, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TlsOptions tls;
        tls.ca_file = c.ca_file;
        const std::string error = failure_of([&] { send_to_slack(c.url + "/services/secret-token", "m", "n", tls); });
        if (c.delivered) {
            EXPECT_EQ(error, "(no failure)");
        } else {
            EXPECT_NE(error.find("could not be verified"), npos) << error;
            EXPECT_EQ(error.find("secret-token"), npos) << error;
        }
    }
    // The two delivered cases are good's first and second requests; the unverified first case sent
    // it no body.
    EXPECT_EQ(fs::exists(good.out() / "request-2.body"), true);
    // The name mismatch stops the post before any body reaches wrong_name.
    EXPECT_EQ(fs::exists(wrong_name.out() / "request-1.body"), false);
}

TEST_F(Slack, GivesUpOnASilentServerAndReportsAMissingOne)
{
    SilentListener silent;
    TlsOptions tls;
    // The time-out is cut to 500 ms; the message shows it in seconds, as 0.5.
    tls.timeout = std::chrono::milliseconds(500);
    const auto start = Clock::now();
    const std::string error = failure_of([&] {
        send_to_slack("http://127.0.0.1:" + std::to_string(silent.port()) + "/services/secret", "m", "n", tls);
    });
    // The 5 s bound shows the shortened time-out, not the longer default, ended the wait.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(error.find("Slack did not answer within 0.5 seconds"), npos) << error;
    // The connection itself was made, so the time-out came while waiting for an answer, not while
    // connecting.
    EXPECT_TRUE(silent.connected());

    // closed_port returns the port of a listener that is already closed, so connecting is refused
    // at once.
    const std::string origin = "http://127.0.0.1:" + std::to_string(closed_port());
    const std::string refused = failure_of([&] { send_to_slack(origin + "/services/secret", "m", "n"); });
    EXPECT_EQ(refused.rfind("Could not reach Slack at " + origin + ": ", 0), 0u) << refused;
    EXPECT_EQ(refused.find("secret"), npos) << refused;
}

TEST_F(Slack, CancellingEndsAWaitingPost)
{
    SilentListener silent;
    TlsOptions tls; // the full 15 s time-out: only the cancel can end this early
    // The token is shared by reference with the thread below, which cancels it after 200 ms while
    // the post waits on the silent listener.
    tls.cancel = CancelToken::make();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        tls.cancel.cancel();
    });
    const auto start = Clock::now();
    // Cancelled is not a UserError, so it is checked here directly rather than through failure_of.
    EXPECT_THROW(send_to_slack("http://127.0.0.1:" + std::to_string(silent.port()) + "/hook", "m", "n", tls),
                 Cancelled);
    // The thread is joined before timing so it never outlives tls, which it refers to.
    canceller.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}
