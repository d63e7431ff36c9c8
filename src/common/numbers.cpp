/*
 * Number text for the whole program: rounding, fixed, general and shortest round-trip formatting,
 * thousands separators, and strict parsing of decimal and whole numbers. The formatters write
 * non-finite values out by hand, so "nan", "inf" and "-inf" look alike on every C library. The
 * parsers trim ASCII blanks and check the sign, the nan/inf words, the first character and any
 * underscores before handing the rest to from_chars. Text that from_chars would accept but the
 * grammar does not is refused by those checks.
 */
#include "common/numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "common/text.h"

namespace corvalith {
namespace {

// Only `a` is folded to lower case, so `b` must already be lower case; parse_number passes only
// lower-case literals.
bool equals_ignore_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

// Underscores are allowed only between two digits ("1_000"), as in the number grammar users paste from scripts.
bool strip_underscores(std::string_view text, std::string& out)
{
    // The result is built in `out`. On a misplaced underscore the partial text stays there and
    // false is returned. Example: "1_000" gives "1000", while "_1", "1_" and "1__0" fail because a
    // neighbour of some underscore is not a digit.
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '_') {
            out.push_back(c);
            continue;
        }
        const bool digit_before = i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]));
        const bool digit_after = i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
        if (!digit_before || !digit_after)
            return false;
    }
    return true;
}

// Example: "-1234567.5" has start 1 and int_len 7, so commas go in before the digits at i = 1 and
// i = 4, giving "-1,234,567.5". The fraction is copied unchanged.
std::string insert_thousands(std::string digits_text)
{
    // digits_text: optional '-', integer digits, optional fraction
    std::size_t start = (!digits_text.empty() && digits_text[0] == '-') ? 1 : 0;
    std::size_t int_end = digits_text.find('.');
    if (int_end == std::string::npos)
        int_end = digits_text.size();
    std::string out = digits_text.substr(0, start);
    const std::size_t int_len = int_end - start;
    for (std::size_t i = 0; i < int_len; ++i) {
        if (i > 0 && (int_len - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits_text[start + i]);
    }
    out.append(digits_text, int_end, std::string::npos);
    return out;
}

} // namespace

double round_half_even(double x, int places)
{
    if (!std::isfinite(x) || places < 0)
        return x;
    // %.*f rounds the exact binary value with ties to even; reading the text back gives the nearest double.
    char buffer[400];
    // The buffer holds the longest %.0f text of a double, about 309 integer digits. A `places` too
    // large to fit returns x unrounded.
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", places, x);
    if (n <= 0 || n >= static_cast<int>(sizeof buffer))
        return x;
    double result = x;
    // If the text cannot be read back, from_chars leaves result at x.
    std::from_chars(buffer, buffer + n, result);
    return result;
}

std::string fixed(double x, int places)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    // The first call only measures. The second writes into the string's own storage, and its
    // terminating zero lands on the slot that std::string keeps after size().
    const int n = std::snprintf(nullptr, 0, "%.*f", places, x);
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, "%.*f", places, x);
    return out;
}

std::string general(double x, int digits)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    char out[64];
    const int n = std::snprintf(out, sizeof out, "%.*g", digits, x);
    return std::string(out, static_cast<std::size_t>(n));
}

std::size_t shortest_chars(double x, char* out)
{
    const auto copy = [out](std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return text.size();
    };
    if (std::isnan(x))
        return copy("nan");
    if (std::isinf(x))
        return copy(x > 0 ? "inf" : "-inf");
    // Zero has its own case so that -0.0 keeps its sign and takes the same ".0" form as other
    // whole numbers.
    if (x == 0.0)
        return copy(std::signbit(x) ? "-0.0" : "0.0");

    // Shortest round-trip digits in scientific form, e.g. "9.5e-01".
    char buffer[64];
    // With no precision given, to_chars writes the fewest digits that read back as x. Those digits
    // and the decimal exponent are then laid out again below.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const bool negative = sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    const std::size_t e_pos = sci.find('e');
    char digits[32];
    std::size_t count = 0;
    for (char c : sci.substr(0, e_pos))
        if (c != '.')
            digits[count++] = c;
    int exponent = 0;
    // A '+' is skipped because from_chars for integers accepts only a leading '-'.
    std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    // Example: 0.95 comes out as "9.5e-01": digits "95", exponent -1, decpt 0. The third branch
    // below then writes "0.", no zeros, then "95".
    const int decpt = exponent + 1; // value = 0.DIGITS x 10^decpt

    char* end = out;
    const auto append = [&end](const char* text, std::size_t size) {
        std::memcpy(end, text, size);
        end += size;
    };
    const auto zeros = [&end](std::size_t size) {
        std::memset(end, '0', size);
        end += size;
    };
    if (negative)
        *end++ = '-';
    // Example: 0.00001 has decpt -4 and becomes "1e-05". 1e16 has decpt 17 and becomes "1e+16".
    // 1e15 has decpt 16 and comes out as "1000000000000000.0".
    if (decpt <= -4 || decpt > 16) {
        *end++ = digits[0];
        if (count > 1) {
            *end++ = '.';
            append(digits + 1, count - 1);
        }
        *end++ = 'e';
        *end++ = exponent < 0 ? '-' : '+';
        // The exponent always has at least two digits, as in "1e-07".
        if (std::abs(exponent) < 10)
            *end++ = '0';
        end = std::to_chars(end, end + 3, std::abs(exponent)).ptr;
    } else if (decpt <= 0) {
        append("0.", 2);
        zeros(static_cast<std::size_t>(-decpt));
        append(digits, count);
    } else if (static_cast<std::size_t>(decpt) >= count) {
        append(digits, count);
        zeros(static_cast<std::size_t>(decpt) - count);
        append(".0", 2);
    } else {
        append(digits, static_cast<std::size_t>(decpt));
        *end++ = '.';
        append(digits + decpt, count - static_cast<std::size_t>(decpt));
    }
    return static_cast<std::size_t>(end - out);
}

std::string shortest(double x)
{
    char text[SHORTEST_CHARS];
    return std::string(text, shortest_chars(x, text));
}

std::string thousands(std::int64_t value)
{
    return insert_thousands(std::to_string(value));
}

std::string thousands_fixed(double x, int places)
{
    if (!std::isfinite(x))
        return fixed(x, places);
    return insert_thousands(fixed(x, places));
}

bool parse_number(std::string_view text, double& out)
{
    // Example: " -1_000.5 " is trimmed to "-1_000.5". The sign is taken off, the underscores are
    // stripped to "1000.5", and the result is -1000.5.
    text = trim_blanks(text);
    if (text.empty())
        return false;
    std::string_view body = text;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // The sign is removed before these words are checked, so "+nan", "-inf" and "-Infinity" all
    // count. A negative NaN keeps its sign bit.
    if (equals_ignore_case(body, "nan")) {
        out = negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (equals_ignore_case(body, "inf") || equals_ignore_case(body, "infinity")) {
        out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (body.empty())
        return false;
    // Only digits, one point, and one exponent are allowed from here; from_chars would accept "nan(...)" and hex.
    const char first = body.front();
    // This refuses a second sign ("+-1") and any text starting with a letter. "0x1" passes here,
    // but from_chars stops at 'x', so the end check below fails.
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '.'))
        return false;
    std::string cleaned;
    std::string_view digits = body;
    if (body.find('_') != std::string_view::npos) {
        if (!strip_underscores(body, cleaned))
            return false;
        digits = cleaned;
    }
    double value = 0.0;
    const auto result =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    if (result.ptr != digits.data() + digits.size())
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow instead of giving inf or 0; strtod gives the same values
        // the usual float reading does.
        const std::string copy(digits);
        // Example: "1e400" reads as infinity and "1e-400" as 0.0. The sign is applied afterwards.
        value = std::strtod(copy.c_str(), nullptr);
    } else if (result.ec != std::errc()) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

bool parse_integer(std::string_view text, std::int64_t& out)
{
    // Unlike parse_number, this strips underscores before looking at the sign. So "-1_000" gives
    // -1000, and "+_1" fails because '+' is not a digit.
    text = trim_blanks(text);
    if (text.empty())
        return false;
    std::string cleaned;
    if (text.find('_') != std::string_view::npos) {
        if (!strip_underscores(text, cleaned))
            return false;
        text = cleaned;
    }
    // from_chars reads '-' itself but not '+'. So one '+' is dropped here, and a second one
    // ("++1") is refused.
    if (text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return false;
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value outside int64 comes back as result_out_of_range and fails. `out` is written only on
    // success.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return false;
    out = value;
    return true;
}

} // namespace corvalith
