#include "share/slack.h"

#include "common/doc.h"
#include "common/errors.h"
#include "share/curl_request.h"

namespace corvalith::share {
namespace {

using detail::CurlRequest;

struct WebhookAddress {
    std::string shown; // scheme, host and port
    std::string host;
    std::string secret; // path and query: whoever holds them can post to the channel
};

// Only the scheme and host are looked at; the rest of the address is the secret and never appears in a message.
WebhookAddress parse_address(const std::string& url)
{
    const detail::UrlParts parts(url);
    if (!parts.valid())
        throw UserError("The Slack webhook URL is not a web address; copy it whole from Slack, starting with "
                        "https://.");
    WebhookAddress address{redact_url(url), parts.part(CURLUPART_HOST), parts.part(CURLUPART_PATH)};
    if (address.secret.size() < 2)
        address.secret.clear(); // "/" alone hides nothing, and scrubbing it would mangle every message
    if (const std::string query = parts.part(CURLUPART_QUERY); !query.empty())
        address.secret += "?" + query;
    // The address is a secret, so it only travels encrypted. Plain http is allowed to this machine alone, where it
    // never crosses a network (the tests' own webhook server listens there).
    const std::string scheme = parts.part(CURLUPART_SCHEME);
    if (scheme != "https" && !(scheme == "http" && detail::is_loopback_host(address.host)))
        throw UserError("The Slack webhook URL must start with https://: the address is a secret and is only sent "
                        "over an encrypted connection.");
    return address;
}

std::size_t keep_answer(char* data, std::size_t size, std::size_t count, void* answer)
{
    auto& text = *static_cast<std::string*>(answer);
    const std::size_t bytes = size * count;
    if (text.size() < 4096)
        text.append(data, std::min(bytes, 4096 - text.size()));
    return bytes;
}

} // namespace

bool send_to_slack(const std::string& webhook_url, const std::string& message, const std::string& attachment_note,
                   const TlsOptions& tls)
{
    if (webhook_url.empty())
        throw UserError("Slack webhook URL is not configured.");
    const WebhookAddress address = parse_address(webhook_url);
    const std::vector<std::string> secrets = {webhook_url, address.secret};

    Doc payload = Doc::object();
    payload["text"] = message + "\n" + attachment_note;
    const std::string body = dump_json(payload, -1, true);
    const auto timeout = tls.timeout.count() > 0 ? tls.timeout : SLACK_TIMEOUT;

    detail::CurlList headers;
    headers.append("Content-Type: application/json");
    headers.append("Expect:"); // no 100-continue round trip for a small body
    std::string answer;
    CurlRequest request(tls);
    request.set(CURLOPT_URL, webhook_url.c_str());
    request.set(CURLOPT_PROTOCOLS_STR, "https,http");
    request.direct_to_loopback(address.host);
    request.set(CURLOPT_HTTPHEADER, headers.get());
    request.set(CURLOPT_POSTFIELDS, body.c_str());
    request.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    request.set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    request.set(CURLOPT_WRITEFUNCTION, &keep_answer);
    request.set(CURLOPT_WRITEDATA, static_cast<void*>(&answer));
    const CURLcode code = request.perform();

    if (code == CURLE_OPERATION_TIMEDOUT)
        throw UserError("Slack did not answer within " + detail::duration_text(timeout) + " (" + address.shown + ").");
    if (code != CURLE_OK) {
        const std::string error = detail::scrub(request.error_text(code), secrets);
        const std::string tls_message = detail::tls_failure(code, error, address.shown, tls.ca_file);
        throw UserError(!tls_message.empty() ? tls_message
                                             : "Could not reach Slack at " + address.shown + ": " + error);
    }
    const long status = request.response_code();
    if (status >= 200 && status <= 299)
        return true;
    const std::string piece = detail::short_piece(detail::scrub(answer, secrets));
    throw UserError("Slack refused the message with HTTP status " + std::to_string(status) + " (" + address.shown +
                    ")" + (piece.empty() ? "." : ": " + piece));
}

} // namespace corvalith::share
