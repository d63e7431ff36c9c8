/*
 * Builds the text of an e-mail with CRLF line ends: Date, From, To (folded), Subject (encoded
 * words when needed), Message-ID and MIME headers, then either a single text part or a
 * multipart/mixed body with the text and one base64 PDF attachment. format_email checks every
 * address and refuses line breaks in subject and attachment name first, so no header value can
 * start a new header. The text part goes as 7bit when its bytes and line lengths allow, and as
 * base64 otherwise.
 */
#include "share/mime.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>

#include "common/errors.h"
#include "common/text.h"

namespace corvalith::share {
namespace {

constexpr std::string_view BASE64_DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Bytes of text per encoded word, so that "=?UTF-8?B?...?=" stays within the 75 characters a word may have.
constexpr std::size_t ENCODED_WORD_BYTES = 42;
// The longest line a message may have, not counting CRLF.
constexpr std::size_t MAX_LINE = 998;

// Each group of up to three bytes, zero-padded to 24 bits, gives n + 1 digits and '=' for the
// rest: "M" (0x4D) gives "TQ==".
std::string base64(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? BASE64_DIGITS[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

bool printable_ascii(std::string_view text)
{
    for (const char c : text) {
        // With a signed char, bytes from 0x80 up are negative and fail the first test; with an
        // unsigned one they fail the second.
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

void refuse_line_breaks(std::string_view value, const char* what)
{
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw UserError(std::string("The email ") + what + " cannot contain line breaks.");
}

// Plain ASCII goes as it is; anything else becomes base64 encoded words of whole UTF-8 characters, one per folded
// line. Text that merely looks like an encoded word ("=?") is encoded too, so a reader never decodes it.
std::string subject_header(const std::string& subject)
{
    // An empty subject takes this branch and stays empty.
    if (printable_ascii(subject) && subject.find("=?") == std::string::npos && subject.size() < MAX_LINE - 10)
        return subject;
    std::string header;
    std::size_t start = 0;
    while (start < subject.size()) {
        std::size_t end = start;
        while (end < subject.size()) {
            unsigned code = 0;
            std::size_t length = 1;
            // Each word takes whole characters while it stays within 42 bytes, which is 56 base64
            // digits plus 12 for "=?UTF-8?B?" and "?=", 68 in all; e.g. 50 two-byte characters
            // give words of 42, 42 and 16 bytes.
            next_code_point(subject, end, code, length);
            // `end > start` makes a word take at least one character, so a long character cannot
            // stop the loop.
            if (end > start && end + length - start > ENCODED_WORD_BYTES)
                break;
            end += length;
        }
        if (!header.empty())
            header += "\r\n ";
        header += "=?UTF-8?B?" + base64(std::string_view(subject).substr(start, end - start)) + "?=";
        start = end;
    }
    return header;
}

// A file name parameter: quoted when it is plain ASCII, else in the RFC 2231 form (UTF-8, percent-encoded).
std::string file_name_parameter(const std::string& key, const std::string& name)
{
    if (printable_ascii(name) && name.find_first_of("\"\\") == std::string::npos)
        return key + "=\"" + name + "\"";
    std::string encoded = key + "*=UTF-8''";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters, digits and these marks are kept; every other byte becomes %XX, so "Plan ü.pdf"
        // becomes "Plan%20%C3%BC.pdf".
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            char hex[4];
            // Four bytes fit "%XX" and the terminating null.
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encoded += hex;
        }
    }
    return encoded;
}

// Every line break as CRLF.
std::string crlf_lines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CR, LF and CRLF each become one CRLF: "a\r\n\nb" becomes "a\r\n\r\nb".
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool seven_bit(std::string_view crlf_text)
{
    std::size_t line = 0;
    for (const char c : crlf_text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0 || byte >= 0x80)
            return false;
        // The count restarts after each LF and includes the CR, so a line passes while its content
        // plus CR stays within 998 bytes.
        line = c == '\n' ? 0 : line + 1;
        if (line > MAX_LINE)
            return false;
    }
    return true;
}

// The headers and content of the text part. The content carries no final line break: in a multipart message the
// one before the boundary belongs to the boundary.
std::string text_part(const std::string& body_text)
{
    const std::string text = crlf_lines(body_text);
    std::string part = "Content-Type: text/plain; charset=utf-8\r\n";
    // Text with no NUL, no byte from 0x80 up and no over-long line is sent as it is; otherwise
    // base64.
    if (seven_bit(text))
        return part + "Content-Transfer-Encoding: 7bit\r\n\r\n" + text;
    std::string lines = base64_lines(text);
    lines.resize(lines.size() - 2); // not empty: empty text is 7-bit
    return part + "Content-Transfer-Encoding: base64\r\n\r\n" + lines;
}

// "Tue, 03 Mar 2026 09:15:00 +0000", with English names whatever the locale.
std::string date_header()
{
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r gives UTC, matching the fixed "+0000".
    gmtime_r(&now, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", DAYS[utc.tm_wday], utc.tm_mday,
                  MONTHS[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string random_hex(std::size_t bytes)
{
    std::random_device device;
    std::string hex;
    for (std::size_t i = 0; i < bytes; ++i) {
        char pair[3];
        // One byte per random_device call; 16 bytes give 32 hex digits.
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(device() & 0xFF));
        hex += pair;
    }
    return hex;
}

} // namespace

void check_address(const std::string& address, const std::string& role)
{
    if (address.find_first_of("\r\n") != std::string::npos)
        throw UserError(role + " address cannot contain line breaks.");
    for (const char c : address) {
        if (c <= 0x20 || c >= 0x7F || std::string_view("<>,;\"()\\").find(c) != std::string_view::npos)
            throw UserError(role + " \"" + address + "\" is not a plain e-mail address.");
    }
}

std::string base64_lines(const std::string& bytes)
{
    const std::string digits = base64(bytes);
    std::string lines;
    lines.reserve(digits.size() + digits.size() / 38 + 2);
    // 76 digits per line, each ending in CRLF; empty input gives "".
    for (std::size_t i = 0; i < digits.size(); i += 76)
        lines += digits.substr(i, 76) + "\r\n";
    return lines;
}

std::string format_email(const EmailMessage& message)
{
    // All checks run before any text is built, so a bad value throws without a partial message.
    check_address(message.from, "Sender");
    for (const std::string& address : message.to)
        check_address(address, "Recipient");
    refuse_line_breaks(message.subject, "subject");
    refuse_line_breaks(message.attachment_name, "attachment name");

    // Addresses joined by ", ", folded onto a new line before one would make a line too long.
    std::string to;
    std::size_t line = 4; // "To: "
    for (const std::string& address : message.to) {
        if (!to.empty()) {
            // Before each address after the first, the line is folded when ", " plus the address
            // would pass 76 characters: at 70 with a 10-character address it folds and the count
            // becomes 11 (the leading space plus the address). The first address never folds.
            const bool fold = line + 2 + address.size() > 76;
            to += fold ? ",\r\n " : ", ";
            line = fold ? 1 : line + 2;
        }
        to += address;
        line += address.size();
    }
    const std::size_t at = message.from.rfind('@');
    // The Message-ID domain is the part after the sender's last '@', or "localhost" without one.
    const std::string domain = at == std::string::npos ? "localhost" : message.from.substr(at + 1);

    std::string text = "Date: " + date_header() + "\r\n";
    text += "From: " + message.from + "\r\n";
    text += "To: " + to + "\r\n";
    text += "Subject: " + subject_header(message.subject) + "\r\n";
    text += "Message-ID: <" + random_hex(16) + "@" + domain + ">\r\n";
    text += "MIME-Version: 1.0\r\n";
    if (!message.attachment)
        return text + text_part(message.body_text) + "\r\n";

    // Base64 never puts '_' after '=', and the 32 random hex digits make a match with the text
    // part unlikely.
    const std::string boundary = "=_corvalith_" + random_hex(16);
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    // The CRLF after the text part belongs to the next boundary line.
    text += "--" + boundary + "\r\n" + text_part(message.body_text) + "\r\n";
    text += "--" + boundary + "\r\n";
    text += "Content-Type: application/pdf; " + file_name_parameter("name", message.attachment_name) + "\r\n";
    text += "Content-Disposition: attachment; " + file_name_parameter("filename", message.attachment_name) + "\r\n";
    text += "Content-Transfer-Encoding: base64\r\n\r\n";
    text += base64_lines(*message.attachment);
    // The boundary with "--" after it closes the multipart body.
    text += "--" + boundary + "--\r\n";
    return text;
}

} // namespace corvalith::share
