#pragma once

#include <optional>
#include <string>
#include <vector>

// E-mail messages as SMTP carries them (RFC 5322 with MIME), 7-bit clean whatever the text.
namespace corvalith::share {

struct EmailMessage {
    std::string from;                      // one address
    std::vector<std::string> to;           // addresses, joined by ", " in the To header
    std::string subject;                   // UTF-8
    std::string body_text;                 // UTF-8, lines ended by "\n" (or "\r\n")
    std::string attachment_name;           // the file name shown for the attachment
    std::optional<std::string> attachment; // the PDF's bytes; without it the message is plain text
};

// The message with CRLF line ends: Date, From, To, Subject (RFC 2047 encoded words when it is not plain ASCII),
// Message-ID and MIME headers, then the plain-text UTF-8 body and, with an attachment, a multipart/mixed message
// with the PDF in base64. Throws UserError when a header value holds a line break or an address holds characters
// no address has: the value could otherwise add headers or SMTP commands of its own.
std::string format_email(const EmailMessage& message);

// Throws UserError unless `address` is one plain ASCII address without blanks, control characters or any of
// <>,;"()\ (the same rule keeps it out of the SMTP commands). `role` names it in the message ("Recipient").
void check_address(const std::string& address, const std::string& role);

// Base64 of the bytes, in lines of at most 76 characters ended by CRLF.
std::string base64_lines(const std::string& bytes);

} // namespace corvalith::share
