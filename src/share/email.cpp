/*
 * Sends a report by SMTP through libcurl. send_email_report reads the `sharing` settings, checks
 * host, sender, recipients, port and the TLS/password pairing, then builds the message text with
 * format_email and hands it to deliver. deliver configures one CurlRequest (STARTTLS required when
 * TLS is on, login only with user and password, time-outs per step) and streams the text through a
 * read callback. Failures become UserError messages chosen by libcurl's code, with the password
 * scrubbed out of them.
 */
#include "share/email.h"

#include <filesystem>

#include "common/errors.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/text.h"
#include "share/curl_request.h"
#include "share/mime.h"

namespace corvalith::share {
namespace {

using detail::CurlRequest;

// Defaults hold for settings the config leaves out: port 587 and TLS on.
struct SmtpSettings {
    std::string host;
    long port = SMTP_DEFAULT_PORT;
    std::string user;
    std::string password;
    std::string sender;
    bool use_tls = true;
};

std::string text_setting(const Doc& cfg, const char* key)
{
    const Doc& value = member(cfg, key);
    // A value that is not a string counts as empty; strings lose surrounding blanks.
    return value.is_string() ? std::string(trim_blanks(value.get_ref<const std::string&>())) : std::string();
}

long port_setting(const Doc& cfg)
{
    const Doc& value = member(cfg, "email_smtp_port");
    if (value.is_null())
        return SMTP_DEFAULT_PORT;
    std::int64_t port = 0;
    // A JSON integer or a string of digits is accepted; anything else (a boolean, 587.0, "abc")
    // becomes -1 and so fails the range check below, as do 0 and 70000.
    if (value.is_number_integer())
        port = value.get<std::int64_t>();
    else if (!value.is_string() || !parse_integer(value.get_ref<const std::string&>(), port))
        port = -1;
    if (port < 1 || port > 65535)
        throw UserError("SMTP port must be a whole number from 1 to 65535.");
    return static_cast<long>(port);
}

SmtpSettings read_settings(const Doc& cfg)
{
    SmtpSettings settings;
    settings.host = text_setting(cfg, "email_smtp_host");
    settings.user = text_setting(cfg, "email_smtp_user");
    // A password is taken as typed: blanks may be part of it.
    const Doc& password = member(cfg, "email_smtp_password");
    settings.password = password.is_string() ? password.get<std::string>() : std::string();
    settings.sender = text_setting(cfg, "email_from");
    // With no sender configured, the user name is used as the From address.
    if (settings.sender.empty())
        settings.sender = settings.user;
    const Doc& use_tls = member(cfg, "email_use_tls");
    // Only an explicit boolean false turns TLS off; a missing value or a string such as "false"
    // leaves it on.
    settings.use_tls = !use_tls.is_boolean() || use_tls.get<bool>();
    return settings;
}

// A host name, an IPv4 address or a bracketed IPv6 address: anything else could change the address libcurl is
// given (a path, a user, another scheme).
void check_host(const std::string& host)
{
    // Brackets count only around at least one character; a colon is allowed only inside them, a
    // hyphen only outside, so "[::1]" passes and "host:25" fails on the colon.
    const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
    const std::string_view inside = bracketed ? std::string_view(host).substr(1, host.size() - 2) : host;
    // The caller has already refused an empty host, so `front()` has a character to read.
    bool good = inside.front() != '-';
    for (const char c : inside) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        good = good && (alphanumeric || c == '.' || c == (bracketed ? ':' : '-'));
    }
    if (!good)
        throw UserError("SMTP host \"" + host + "\" is not a host name (the port has its own setting).");
}

// Holds a reference: the text must outlive the transfer, which deliver's parameter does.
struct Upload {
    const std::string& text;
    std::size_t offset = 0;
};

std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* state)
{
    auto& upload = *static_cast<Upload*>(state);
    // Copies as much as libcurl's buffer takes from the current offset; once the offset reaches
    // the end this returns 0, which tells libcurl the upload is complete.
    const std::size_t bytes = std::min(size * count, upload.text.size() - upload.offset);
    upload.text.copy(buffer, bytes, upload.offset);
    upload.offset += bytes;
    return bytes;
}

std::string failure_message(CURLcode code, const std::string& error, const SmtpSettings& settings,
                            const TlsOptions& tls, std::chrono::milliseconds timeout, long reply)
{
    const std::string server = settings.host + ":" + std::to_string(settings.port);
    // Codes with a clear cause get their own sentence; the rest fall through to the TLS messages
    // and then to the generic one.
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return "The SMTP server " + server + " did not answer within " + detail::duration_text(timeout) + ".";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "Could not find the SMTP server " + settings.host + ": " + error;
    case CURLE_COULDNT_CONNECT:
        return "Could not connect to the SMTP server " + server + ": " + error;
    case CURLE_USE_SSL_FAILED:
        return "The SMTP server " + server +
               " does not offer an encrypted connection (STARTTLS), so nothing was sent. Turn TLS off only for a "
               "server on a network you trust, and without a password.";
    case CURLE_LOGIN_DENIED:
        return "The SMTP server " + server + " refused the login of " + settings.user +
               ": check the user name and password.";
    default:
        break;
    }
    const std::string tls_message = detail::tls_failure(code, error, "the SMTP server " + server, tls.ca_file);
    if (!tls_message.empty())
        return tls_message;
    return "The SMTP server " + server + " did not take the message" +
           (reply > 0 ? " (reply " + std::to_string(reply) + ")" : std::string()) + ": " + error;
}

// Hands the message to the server: STARTTLS first when TLS is on, then the login when there is one, then the
// envelope and the text.
void deliver(const SmtpSettings& settings, const std::vector<std::string>& to, const std::string& text,
             const TlsOptions& tls)
{
    // A non-positive option means "use the default" of 30000 ms.
    const auto timeout = tls.timeout.count() > 0 ? tls.timeout : SMTP_TIMEOUT;
    // Rounded up to whole seconds, so any positive time-out gives at least 1: 1500 ms gives 2,
    // 30000 ms gives 30.
    const long step_seconds = static_cast<long>((timeout.count() + 999) / 1000);
    // The list and the upload state are declared before the request so they are destroyed after
    // the handle that points to them.
    detail::CurlList rcpt;
    for (const std::string& address : to)
        rcpt.append("<" + address + ">");
    Upload upload{text};
    CurlRequest request(tls);
    request.set(CURLOPT_URL, ("smtp://" + settings.host + ":" + std::to_string(settings.port)).c_str());
    // No other protocol may be used, whatever the address says.
    request.set(CURLOPT_PROTOCOLS_STR, "smtp");
    request.direct_to_loopback(settings.host);
    // STARTTLS is demanded, not tried: a server (or someone in between) that does not offer it gets nothing.
    request.set(CURLOPT_USE_SSL, static_cast<long>(settings.use_tls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    if (!settings.user.empty() && !settings.password.empty()) {
        request.set(CURLOPT_USERNAME, settings.user.c_str());
        request.set(CURLOPT_PASSWORD, settings.password.c_str());
    }
    request.set(CURLOPT_MAIL_FROM, ("<" + settings.sender + ">").c_str());
    request.set(CURLOPT_MAIL_RCPT, rcpt.get());
    request.set(CURLOPT_UPLOAD, 1L);
    request.set(CURLOPT_READFUNCTION, &read_upload);
    request.set(CURLOPT_READDATA, static_cast<void*>(&upload));
    // Connecting may take the whole time-out; each later server reply gets the rounded step
    // seconds.
    request.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    request.set(CURLOPT_SERVER_RESPONSE_TIMEOUT, step_seconds);
    // A transfer that stalls (no byte moving for as long as a step may take) ends as a time-out too.
    request.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    request.set(CURLOPT_LOW_SPEED_TIME, step_seconds);
    const CURLcode code = request.perform();
    if (code != CURLE_OK)
        throw UserError(detail::scrub(
            failure_message(code, request.error_text(code), settings, tls, timeout, request.response_code()),
            {settings.password}));
}

} // namespace

void send_email_report(const Doc& smtp_cfg, const std::vector<std::string>& recipients, const std::string& subject,
                       const std::string& body_text, const std::string& attachment_path, const TlsOptions& tls)
{
    SmtpSettings settings = read_settings(smtp_cfg);
    if (settings.host.empty())
        throw UserError("SMTP host is not configured.");
    if (settings.sender.empty())
        throw UserError("Sender email address is not configured.");
    // Recipients are trimmed and blank ones dropped before the "No recipients" check.
    std::vector<std::string> to;
    for (const std::string& recipient : recipients) {
        if (const std::string_view address = trim_blanks(recipient); !address.empty())
            to.emplace_back(address);
    }
    if (to.empty())
        throw UserError("No recipients provided.");
    // Host and port are checked only after the three "not configured" checks, which keeps the
    // order of errors the header promises.
    check_host(settings.host);
    settings.port = port_setting(smtp_cfg);
    // Refused before any connection is opened, so nothing is sent.
    if (!settings.use_tls && !settings.password.empty())
        throw UserError("The SMTP password is never sent over an unencrypted connection: turn on TLS for this "
                        "server, or clear the password to send without logging in.");

    EmailMessage message{settings.sender, to, subject, body_text, {}, std::nullopt};
    // A missing or unusable attachment path is skipped without an error; the message then goes
    // without it.
    if (!attachment_path.empty() && not_a_file_reason(attachment_path).empty()) {
        message.attachment_name = std::filesystem::path(attachment_path).filename().string();
        message.attachment = read_file_bytes(attachment_path);
    }
    deliver(settings, to, format_email(message), tls);
}

} // namespace corvalith::share
