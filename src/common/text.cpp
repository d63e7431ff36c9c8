/*
 * UTF-8 text helpers: trimming by a byte set, trimming Unicode blanks, and a strict code point
 * decoder. first_code_points and is_valid_utf8 walk the text with that decoder, stepping by the
 * length it reports.
 */
#include "common/text.h"

namespace corvalith {
namespace {

// The Unicode blanks as UTF-8, since text typed or pasted into a text box may start or end with any of them.
constexpr std::string_view UNICODE_BLANKS[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     "\x1c",   "\x1d",   "\x1e",   "\x1f",   " ",
    "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
};

// Byte length of the blank that `text` starts with (`at_end`: ends with), or 0. No blank's bytes can be the tail of
// another character, so matching the raw bytes is exact.
std::size_t unicode_blank_length(std::string_view text, bool at_end)
{
    // UTF-8 is prefix-free, so at most one entry can match at a given end of the text, and the
    // order of the list does not matter.
    for (const std::string_view blank : UNICODE_BLANKS) {
        if (at_end ? text.ends_with(blank) : text.starts_with(blank))
            return blank.size();
    }
    return 0;
}

} // namespace

std::string_view trim_blanks(std::string_view text, std::string_view blanks)
{
    // Empty or all-blank text gives an empty view. Otherwise find_last_not_of is sure to find a
    // byte.
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string_view trim_unicode_blanks(std::string_view text)
{
    while (const std::size_t length = unicode_blank_length(text, false))
        text.remove_prefix(length);
    while (const std::size_t length = unicode_blank_length(text, true))
        text.remove_suffix(length);
    return text;
}

bool next_code_point(std::string_view text, std::size_t i, unsigned& code, std::size_t& length)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // text[i] must exist: callers keep i below text.size().
    const unsigned c = byte(i);
    length = 1;
    if (c < 0x80) {
        code = c;
        return true;
    }
    std::size_t need = 0;
    unsigned min = 0;
    if ((c & 0xE0) == 0xC0) {
        need = 1;
        code = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2;
        code = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        need = 3;
        code = c & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    // A sequence cut short by the end of the text fails, and `length` is still 1.
    if (i + need >= text.size())
        return false;
    for (std::size_t k = 1; k <= need; ++k) {
        const unsigned cc = byte(i + k);
        if ((cc & 0xC0) != 0x80)
            return false;
        // Example: "é" is C3 A9. The lead byte gives 0x03, and this step gives (0x03 << 6) | 0x29
        // = 0xE9.
        code = (code << 6) | (cc & 0x3F);
    }
    // Example: the overlong C0 80 decodes to 0, below the two-byte minimum of 0x80. On this
    // failure `code` may hold a partial value.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    length = need + 1;
    return true;
}

std::string_view first_code_points(std::string_view text, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
        unsigned code = 0;
        std::size_t length = 1;
        // The return value is ignored: a malformed byte advances by its length of 1 and counts as
        // one character.
        next_code_point(text, at, code, length);
        at += length;
    }
    return text.substr(0, at);
}

bool is_valid_utf8(std::string_view text)
{
    unsigned code = 0;
    std::size_t length = 1;
    for (std::size_t i = 0; i < text.size(); i += length)
        if (!next_code_point(text, i, code, length))
            return false;
    return true;
}

} // namespace corvalith
