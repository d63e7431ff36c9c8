/*
 * Converts between counts from 1970-01-01 and calendar fields, and parses and formats them. Date
 * and DateTime store only a count of days or seconds; civil(), from_ymd and from_civil translate
 * through days_from_civil and civil_from_days, and floor_div keeps negative counts on the right
 * day. The parsers fill a Civil and validate it through from_civil, and the formatters rebuild one
 * and expand its % codes in format_civil. "Now" comes from the local clock unless a fixed time has
 * been set under a mutex.
 */
#include "common/dates.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace corvalith {
namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's civil-day algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day is the last day of a year and January and
    // February belong to the year before. Worked: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306
    // and doe 135080, and 4 x 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Eras are 400-year blocks of 146097 days; subtracting 399 first makes the division round down
    // for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: the 153/5 term gives the running month lengths from March on
    // (0, 31, 61, 92, ...).
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil: it shifts to the March-based era, finds the year of the era, the
// day of that year and the month, then moves January and February into the next calendar year.
// Worked: z 0 gives doe 135080, yoe 369, doy 306, mp 10, so 1970-01-01.
void civil_from_days(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

bool is_leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m)
{
    static constexpr std::array<int, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Precondition: m is 1 to 12. from_ymd tests the month before it calls this, because its
    // condition short-circuits in that order.
    return m == 2 && is_leap(y) ? 29 : lengths[static_cast<std::size_t>(m - 1)];
}

// Division rounding toward minus infinity, unlike C++ truncation: floor_div(-1, 86400) is -1, so
// one second before 1970 falls on 1969-12-31.
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

constexpr std::array<const char*, 12> MONTH_ABBR{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> MONTH_FULL{"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
// Indexed by weekday(), with Monday as 0.
constexpr std::array<const char*, 7> DAY_ABBR{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 7> DAY_FULL{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                              "Friday", "Saturday", "Sunday"};

// Reads between min_digits and max_digits ASCII digits at pos.
bool read_digits(std::string_view text, std::size_t& pos, int min_digits, int max_digits, int& value)
{
    // Stops after max_digits, so adjacent fields with no separator are split by width. On failure,
    // pos is left past any digits already read.
    int count = 0;
    value = 0;
    while (pos < text.size() && count < max_digits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    return count >= min_digits;
}

std::string two(int v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

std::string format_civil(const Civil& c, int weekday, int day_of_year, std::string_view pattern)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A '%' at the very end of the pattern has no code and is copied as it is.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out.push_back(pattern[i]);
            continue;
        }
        const char code = pattern[++i];
        char buffer[16];
        switch (code) {
        case 'Y':
            std::snprintf(buffer, sizeof buffer, "%04d", c.year);
            out += buffer;
            break;
        case 'y':
            // %y takes the year modulo 100: 2024 gives "24".
            out += two(c.year % 100);
            break;
        case 'm':
            out += two(c.month);
            break;
        case 'd':
            out += two(c.day);
            break;
        case 'H':
            out += two(c.hour);
            break;
        case 'M':
            out += two(c.minute);
            break;
        case 'S':
            out += two(c.second);
            break;
        case 'b':
            out += MONTH_ABBR[static_cast<std::size_t>(c.month - 1)];
            break;
        case 'B':
            out += MONTH_FULL[static_cast<std::size_t>(c.month - 1)];
            break;
        case 'a':
            out += DAY_ABBR[static_cast<std::size_t>(weekday)];
            break;
        case 'A':
            out += DAY_FULL[static_cast<std::size_t>(weekday)];
            break;
        case 'j':
            std::snprintf(buffer, sizeof buffer, "%03d", day_of_year);
            out += buffer;
            break;
        case '%':
            out.push_back('%');
            break;
        // An unknown code is written back unchanged, with its '%'.
        default:
            out.push_back('%');
            out.push_back(code);
        }
    }
    return out;
}

// The fixed time is shared by all threads, so every read and write of it goes through this mutex.
std::mutex fixed_now_mutex;
std::optional<DateTime> fixed_now;

} // namespace

std::optional<Date> Date::from_ymd(int year, int month, int day)
{
    // The short-circuit order keeps days_in_month from seeing a month outside 1 to 12. 2023-02-29
    // fails because 2023 is not a leap year.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return std::nullopt;
    return Date{days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))};
}

Civil Date::civil() const
{
    Civil c;
    civil_from_days(days, c.year, c.month, c.day);
    return c;
}

// days % 7 is negative for days before 1970, and adding 7 brings it back into range: days -1 gives
// (-1 + 7 + 3) % 7 = 2, Wednesday.
int Date::weekday() const
{
    // 1970-01-01 was a Thursday (3 with Monday = 0).
    return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

std::string Date::iso() const
{
    return format_date(*this, "%Y-%m-%d");
}

std::int64_t Span::days() const
{
    // Floored, so seconds() stays in 0..86399: a total of -3600 gives days -1 and seconds 82800.
    return floor_div(total, SECONDS_PER_DAY);
}

std::int64_t Span::seconds() const
{
    return total - days() * SECONDS_PER_DAY;
}

std::optional<DateTime> DateTime::from_civil(const Civil& c)
{
    const auto date = Date::from_ymd(c.year, c.month, c.day);
    if (!date || c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59)
        return std::nullopt;
    // Worked: 2024-03-05 08:00:00 is day 19787, so 19787 x 86400 + 28800 = 1709625600 seconds.
    return DateTime{date->days * SECONDS_PER_DAY + c.hour * 3600 + c.minute * 60 + c.second};
}

Civil DateTime::civil() const
{
    // Floor division keeps times before 1970 on the right day: seconds -1 gives day -1 and rest
    // 86399, which is 1969-12-31 23:59:59.
    const std::int64_t day = floor_div(seconds, SECONDS_PER_DAY);
    const std::int64_t rest = seconds - day * SECONDS_PER_DAY;
    Civil c;
    civil_from_days(day, c.year, c.month, c.day);
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest % 3600 / 60);
    c.second = static_cast<int>(rest % 60);
    return c;
}

Date DateTime::date() const
{
    return Date{floor_div(seconds, SECONDS_PER_DAY)};
}

std::string DateTime::iso() const
{
    return format_datetime(*this, "%Y-%m-%dT%H:%M:%S");
}

std::string DateTime::text() const
{
    return format_datetime(*this, "%Y-%m-%d %H:%M:%S");
}

std::optional<DateTime> parse_datetime(std::string_view text, std::string_view pattern)
{
    // The date fields start at zero. Hour, minute and second keep Civil's defaults of 0 when the
    // pattern has no code for them.
    Civil c;
    c.year = 0;
    c.month = 0;
    c.day = 0;
    bool have_year = false, have_month = false, have_day = false;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Literal characters, and a '%' that ends the pattern, must match the text exactly.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            if (pos >= text.size() || text[pos] != pattern[i])
                return std::nullopt;
            ++pos;
            continue;
        }
        const char code = pattern[++i];
        bool ok = false;
        switch (code) {
        case 'Y':
            ok = read_digits(text, pos, 4, 4, c.year);
            have_year = true;
            break;
        case 'm':
            ok = read_digits(text, pos, 1, 2, c.month);
            have_month = true;
            break;
        case 'd':
            ok = read_digits(text, pos, 1, 2, c.day);
            have_day = true;
            break;
        case 'H':
            ok = read_digits(text, pos, 1, 2, c.hour);
            break;
        case 'M':
            ok = read_digits(text, pos, 1, 2, c.minute);
            break;
        case 'S':
            ok = read_digits(text, pos, 1, 2, c.second);
            break;
        case '%':
            // %% matches one literal '%' in the text.
            ok = pos < text.size() && text[pos] == '%';
            ++pos;
            break;
        // Any code outside the supported set makes the whole parse fail.
        default:
            return std::nullopt;
        }
        if (!ok)
            return std::nullopt;
    }
    // Text left over after the pattern counts as a mismatch.
    if (pos != text.size())
        return std::nullopt;
    // A missing date field defaults to year 1900, month 1 or day 1, so a pattern "%H:%M" gives a
    // time on 1900-01-01.
    if (!have_year)
        c.year = 1900;
    if (!have_month)
        c.month = 1;
    if (!have_day)
        c.day = 1;
    // from_civil rejects an impossible result such as month 13 or 31 April.
    return DateTime::from_civil(c);
}

bool p6_year(const DateTime& value)
{
    const int year = value.civil().year;
    return year >= FIRST_P6_YEAR && year <= 9999;
}

namespace {

// An absent value passes through; a parsed year before FIRST_P6_YEAR becomes absent.
std::optional<DateTime> p6_only(std::optional<DateTime> value)
{
    if (value && !p6_year(*value))
        return std::nullopt;
    return value;
}

std::optional<DateTime> read_p6_datetime(std::string_view text)
{
    // Nearly every value in an export is "YYYY-MM-DD HH:MM"; read that form directly.
    if (text.size() == 16 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':') {
        // Only the separators are checked above and the digits below. Any other 16-character text
        // falls through to the general reader.
        int digits[12];
        static constexpr int at[12] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15};
        bool all_digits = true;
        for (int k = 0; k < 12; ++k) {
            // A non-digit gives a value outside 0 to 9, which clears all_digits.
            digits[k] = text[static_cast<std::size_t>(at[k])] - '0';
            all_digits = all_digits && digits[k] >= 0 && digits[k] <= 9;
        }
        // Seconds are always 0 in this form.
        if (all_digits)
            return DateTime::from_civil(Civil{digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
                                              digits[4] * 10 + digits[5], digits[6] * 10 + digits[7],
                                              digits[8] * 10 + digits[9], digits[10] * 10 + digits[11], 0});
    }
    // Starts from Civil's defaults, so a date alone reads as midnight.
    Civil c;
    std::size_t pos = 0;
    const auto literal = [&](char expected) {
        if (pos < text.size() && text[pos] == expected) {
            ++pos;
            return true;
        }
        return false;
    };
    // The year takes exactly four digits, while month, day, hour, minute and second take one or
    // two each, so "2024-3-5" is accepted.
    if (!read_digits(text, pos, 4, 4, c.year) || !literal('-') || !read_digits(text, pos, 1, 2, c.month) ||
        !literal('-') || !read_digits(text, pos, 1, 2, c.day))
        return std::nullopt;
    // The text may end after the date, after the minutes or after the seconds; ending anywhere
    // else fails.
    if (pos == text.size())
        return DateTime::from_civil(c);
    if (!literal(' ') || !read_digits(text, pos, 1, 2, c.hour) || !literal(':') ||
        !read_digits(text, pos, 1, 2, c.minute))
        return std::nullopt;
    if (pos == text.size())
        return DateTime::from_civil(c);
    if (!literal(':') || !read_digits(text, pos, 1, 2, c.second) || pos != text.size())
        return std::nullopt;
    return DateTime::from_civil(c);
}

} // namespace

std::optional<DateTime> parse_p6_datetime(std::string_view text)
{
    return p6_only(read_p6_datetime(text));
}

std::string format_datetime(const DateTime& value, std::string_view pattern)
{
    const Date d = value.date();
    const Civil c = value.civil();
    const auto jan1 = Date::from_ymd(c.year, 1, 1);
    // Day of the year, counted from January 1: 2024-03-05 gives 31 + 29 + 5 = 65. Only a year
    // outside 1 to 9999 leaves jan1 absent, and then 1 is used.
    const int doy = jan1 ? static_cast<int>(d.days - jan1->days) + 1 : 1;
    return format_civil(c, d.weekday(), doy, pattern);
}

std::string format_date(const Date& value, std::string_view pattern)
{
    return format_datetime(DateTime::at_midnight(value), pattern);
}

DateTime now_local()
{
    {
        std::lock_guard lock(fixed_now_mutex);
        // A fixed time wins over the clock. The lock is released before the clock is read.
        if (fixed_now)
            return *fixed_now;
    }
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    // localtime_r converts to the local time zone without the shared static result that localtime
    // uses.
    localtime_r(&t, &local);
    // tm_sec can be 60 at a leap second, which from_civil would reject, so it is clamped to 59.
    Civil c{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec > 59 ? 59 : local.tm_sec};
    // A year that cannot be represented falls back to DateTime{}, which is 1970-01-01 00:00:00.
    return DateTime::from_civil(c).value_or(DateTime{});
}

void set_fixed_now(std::optional<DateTime> value)
{
    std::lock_guard lock(fixed_now_mutex);
    fixed_now = value;
}

PreciseTime now_local_precise()
{
    {
        std::lock_guard lock(fixed_now_mutex);
        if (fixed_now)
            return PreciseTime{*fixed_now, 0};
    }
    // One reading of the clock gives both parts, so the microseconds always belong to the second shown.
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // Flooring to whole seconds keeps the microseconds in 0 to 999999.
    const auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_epoch - whole);
    const std::time_t t = static_cast<std::time_t>(whole.count());
    std::tm local{};
    localtime_r(&t, &local);
    Civil c{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec > 59 ? 59 : local.tm_sec};
    return PreciseTime{DateTime::from_civil(c).value_or(DateTime{}), static_cast<int>(micros.count())};
}

} // namespace corvalith
