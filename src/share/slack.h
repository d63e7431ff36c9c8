#pragma once

#include <string>

#include "share/transfer.h"

namespace corvalith::share {

// How long a post may take in all, unless the options say otherwise.
inline constexpr std::chrono::milliseconds SLACK_TIMEOUT{15000};

// Posts `message`, a line break and `attachment_note` to a Slack incoming webhook as the JSON object {"text": ...}
// (every character outside printable ASCII written as a \uXXXX escape). Returns true: the answer had a status from
// 200 to 299. Throws UserError "Slack webhook URL is not configured." for an empty address, and UserError for an
// address that is not https:// (plain http:// only to this machine), another status, a network failure or a
// time-out; those messages show the address as scheme and host only. Throws Cancelled when `tls.cancel` fires.
bool send_to_slack(const std::string& webhook_url, const std::string& message, const std::string& attachment_note,
                   const TlsOptions& tls = {});

} // namespace corvalith::share
