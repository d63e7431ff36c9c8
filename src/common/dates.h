#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Calendar dates and date-times without a time zone, as P6 writes them ("2024-03-05 08:00").
// Years 1 to 9999 (the range schedulers' tools accept); arithmetic is exact in whole seconds.
namespace corvalith {

struct Civil {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// A day, counted from 1970-01-01.
struct Date {
    std::int64_t days = 0;

    static std::optional<Date> from_ymd(int year, int month, int day); // absent for an impossible date
    Civil civil() const;
    int year() const { return civil().year; }
    int month() const { return civil().month; }
    int day() const { return civil().day; }
    int weekday() const;     // Monday 0 .. Sunday 6
    std::string iso() const; // "2024-03-05"
    Date plus_days(std::int64_t n) const { return Date{days + n}; }
    auto operator<=>(const Date&) const = default;
};

// A span between two date-times, split like a calendar span: whole days (floored) and 0..86399 seconds.
struct Span {
    std::int64_t total = 0; // seconds
    std::int64_t days() const;
    std::int64_t seconds() const;
    double total_days() const { return static_cast<double>(total) / 86400.0; }
    double total_hours() const { return static_cast<double>(total) / 3600.0; }
};

// A date-time in whole seconds from 1970-01-01 00:00:00.
struct DateTime {
    std::int64_t seconds = 0;

    static std::optional<DateTime> from_civil(const Civil& c); // absent for an impossible value
    static DateTime at_midnight(Date d) { return DateTime{d.days * 86400}; }
    Civil civil() const;
    Date date() const;
    std::string iso() const;  // "2024-03-05T08:00:00"
    std::string text() const; // "2024-03-05 08:00:00"
    DateTime plus_seconds(std::int64_t n) const { return DateTime{seconds + n}; }
    auto operator<=>(const DateTime&) const = default;
};

inline Span operator-(const DateTime& a, const DateTime& b)
{
    return Span{a.seconds - b.seconds};
}

// Parses `text` against one strftime-style pattern made of %Y (four digits), %m %d %H %M %S (one or two digits)
// and literal characters. The whole text must match; an impossible date or time gives absent.
std::optional<DateTime> parse_datetime(std::string_view text, std::string_view pattern);

// The first year of a P6 date. Earlier years in an export (0001-01-01, 1899-12-30) stand for "no date"; read as dates
// they would stretch every time axis over centuries.
inline constexpr int FIRST_P6_YEAR = 1900;

// The date-time forms P6 writes, tried in this order: "%Y-%m-%d %H:%M", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d" (the same
// rules as parse_datetime, without the pattern interpreter: the loaders read millions of these). A year before
// FIRST_P6_YEAR gives absent.
std::optional<DateTime> parse_p6_datetime(std::string_view text);

// Whether `value` lies in a year P6 can hold (FIRST_P6_YEAR to 9999).
bool p6_year(const DateTime& value);

// Formats with the codes %Y %m %d %H %M %S %b (Jan) %B (January) %a (Mon) %A (Monday) %y %j %%.
std::string format_datetime(const DateTime& value, std::string_view pattern);
std::string format_date(const Date& value, std::string_view pattern);

// "Now" for every engine. Tests and reproducible command-line runs fix it with set_fixed_now.
DateTime now_local();
void set_fixed_now(std::optional<DateTime> value);

// "Now" to the microsecond, for names that must differ between two saves within one second: the local time in whole
// seconds and the microseconds past it (0 to 999999). A time fixed with set_fixed_now comes back with 0 microseconds.
struct PreciseTime {
    DateTime time;
    int microseconds = 0;
};
PreciseTime now_local_precise();

} // namespace corvalith
