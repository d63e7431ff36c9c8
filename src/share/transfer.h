#pragma once

#include <chrono>
#include <string>

#include "common/cancel.h"

// What the two ways of sending a report share: how far a connection is trusted, how long it may take, and how an
// address may appear in a message. The Slack webhook address and the SMTP password are secrets: no function here
// logs them, and no failure message contains them.
namespace corvalith::share {

// The environment variable that names an extra CA file for the window (corvalith-cli has --ca-file).
inline constexpr const char* CA_FILE_VARIABLE = "CORVALITH_CA_FILE";

// How a connection is made. Certificates are always verified, chain and host name, against the system's trusted
// certificates; `ca_file` adds the certificates of one PEM file to those (a company's own CA, or a test's).
struct TlsOptions {
    std::string ca_file;                  // "" trusts the system store alone
    std::chrono::milliseconds timeout{0}; // 0: the sender's own limit (15 s for Slack, 30 s per SMTP step)
    CancelToken cancel; // cancelling ends the transfer within about a second; the call throws Cancelled
};

// Default options with `ca_file` taken from CORVALITH_CA_FILE (empty when unset).
TlsOptions tls_from_environment();

// The part of an address that may be shown: scheme, host and port ("https://hooks.slack.com"), never the path,
// query or user information, which for a webhook are the secret. "" when the text is not an address.
std::string redact_url(const std::string& url);

} // namespace corvalith::share
