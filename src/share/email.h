#pragma once

#include <string>
#include <vector>

#include "common/doc.h"
#include "share/transfer.h"

namespace corvalith::share {

// How long connecting, and then each SMTP step, may take, unless the options say otherwise.
inline constexpr std::chrono::milliseconds SMTP_TIMEOUT{30000};
inline constexpr int SMTP_DEFAULT_PORT = 587;

// Mails `body_text` under `subject` to `recipients` (blank entries ignored) through the SMTP server of `smtp_cfg`,
// the `sharing` settings group: email_smtp_host, email_smtp_port (587 when missing), email_smtp_user,
// email_smtp_password, email_from (the user name when empty) and email_use_tls (on when missing). With TLS on, the
// connection is upgraded with STARTTLS before anything else is said, certificate and host name verified; a server
// without STARTTLS gets nothing. The login happens only when user and password are both set, and a password is
// never sent unencrypted: with TLS off it is refused before connecting. The PDF at `attachment_path` is attached
// when that file exists.
// Throws UserError, in this order of checks, "SMTP host is not configured.", "Sender email address is not
// configured.", "No recipients provided.", then for a bad host, port or address, line breaks in a header value, the
// password over a plain connection, and every connection, certificate, login or server failure (never showing the
// password). Throws Cancelled when `tls.cancel` fires.
void send_email_report(const Doc& smtp_cfg, const std::vector<std::string>& recipients, const std::string& subject,
                       const std::string& body_text, const std::string& attachment_path, const TlsOptions& tls = {});

} // namespace corvalith::share
