#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Number rules shared by every layer. Rounding and fixed-decimal text follow the exact binary value with
// ties to even (2.675 -> 2.67, 0.125 -> 0.12, 62.5 -> 62), which is what schedulers see in P6 exports too.
namespace corvalith {

// x rounded to `places` decimals (places >= 0), half to even on the stored binary value.
// Non-finite values come back unchanged.
double round_half_even(double x, int places);

// x with exactly `places` decimals, rounded half to even ("%.*f").
std::string fixed(double x, int places);

// The shortest text that reads back as the same double, in the usual repr form:
// 1.0, 0.95, 44.0, 1e-07, 1e+16, 1000000000000000.0, nan, inf, -0.0.
std::string shortest(double x);

// shortest(x) written into `out`, which has room for SHORTEST_CHARS characters; returns the number written.
inline constexpr std::size_t SHORTEST_CHARS = 32;
std::size_t shortest_chars(double x, char* out);

// x in the general form with at most `digits` significant digits and no trailing zeros ("%g"): 12.5 -> "12.5",
// 3.0 -> "3", 0.375 -> "0.375", 1234567 -> "1.23457e+06", 0.00001 -> "1e-05".
std::string general(double x, int digits = 6);

// Whole number with comma thousands separators: 1234567 -> "1,234,567".
std::string thousands(std::int64_t value);

// x with `places` decimals and comma thousands separators: (1234.5, 2) -> "1,234.50".
std::string thousands_fixed(double x, int places);

// Reads text as a floating-point number the way P6 values are written: surrounding blanks allowed,
// decimal or exponent notation, "nan"/"inf"/"infinity" in any letter case with an optional sign,
// underscores between digits. Returns false for anything else (the output is then untouched).
bool parse_number(std::string_view text, double& out);

// Reads text as a whole number (optional sign, surrounding blanks, underscores between digits).
bool parse_integer(std::string_view text, std::int64_t& out);

} // namespace corvalith
