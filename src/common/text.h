#pragma once

#include <cstddef>
#include <string_view>

// Trimming rules shared by every layer.
namespace corvalith {

// The ASCII blanks: space, tab, line feed, carriage return, vertical tab and form feed.
inline constexpr std::string_view ASCII_BLANKS = " \t\n\r\v\f";

// `text` without the leading and trailing bytes that occur in `blanks` (single-byte characters).
std::string_view trim_blanks(std::string_view text, std::string_view blanks = ASCII_BLANKS);

// `text` without leading and trailing blanks in the Unicode sense (the ASCII blanks, the information separators
// 0x1C-0x1F, NEL, no-break, ideographic and the other Unicode spaces, line and paragraph separators), read as UTF-8.
std::string_view trim_unicode_blanks(std::string_view text);

// Decodes the UTF-8 sequence at text[i] into `code` and its `length` in bytes; false (and a length of 1) for a
// malformed one: a stray or overlong byte, a cut sequence, a surrogate, anything above U+10FFFF.
bool next_code_point(std::string_view text, std::size_t i, unsigned& code, std::size_t& length);

// The first `count` characters (code points; a malformed byte counts as one) of UTF-8 text, never splitting one.
std::string_view first_code_points(std::string_view text, std::size_t count);

// Whether `text` is well-formed UTF-8 (no stray or overlong bytes, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

} // namespace corvalith
