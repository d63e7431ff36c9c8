/*
 * Provides the day-curve machinery shared by the cost and labour curves. assignment_day resolves
 * an assignment's start and finish. SeriesNames hands out stable series indexes. DailySpreader
 * only queues (series, start, finish, per_day) records in add, and lays them onto flat arrays in
 * spread. spread sizes the total to the overall day range and each series to its own sub-range,
 * then adds per_day day by day in record order. The output helpers render day texts and
 * zero-padded number lists placed at an offset, and PreciseSum keeps long totals exact.
 */
#include "engine/daily_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"

namespace corvalith::engine {

namespace {

bool is_leap(int year)
{
    // This is the Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month)
{
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1..12, since it indexes the table directly.
    return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

void write_digits(char* out, int value, int width)
{
    // Digits are filled from the right and zero-padded: 7 at width 2 becomes "07".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

namespace {

bool blank(std::string_view text)
{
    // Spaces, tabs and line ends around nothing are an empty date; any other text, a form feed included, is not.
    return trim_blanks(text, " \t\r\n").empty();
}

Date usable_day(const DateCell& cell)
{
    // A cell whose text is not blank but did not parse throws, naming the column and quoting its
    // text.
    if (!cell.value)
        throw UserError(std::string(cell.column) + " '" + std::string(cell.text) + "' is not a date");
    return cell.value->date();
}

} // namespace

std::optional<Date> assignment_day(const DateCell& own, const DateCell& early)
{
    // A non-blank own date that fails to parse throws instead of falling back to the early date.
    // Own text "abc" gives "target_start_date 'abc' is not a date".
    if (own.value || !blank(own.text))
        return usable_day(own);
    if (early.value || !blank(early.text))
        return usable_day(early);
    return std::nullopt;
}

void spread_assignment(const Activity& activity, const Assignment& assignment, double amount,
                       std::string_view series_name, SeriesNames& names, DailySpreader& spreader)
{
    // Start and finish are resolved separately, so the start may come from the assignment and the
    // finish from the activity's early date.
    const auto start =
        assignment_day({"target_start_date", assignment.target_start_text, assignment.target_start_date},
                       {"early_start_date", activity.row.value("early_start_date"), activity.early_start_date});
    const auto finish =
        assignment_day({"target_end_date", assignment.target_end_text, assignment.target_end_date},
                       {"early_end_date", activity.row.value("early_end_date"), activity.early_end_date});
    // Leaving out before names.position keeps a series with no dated assignment out of the names
    // list.
    if (!start || !finish)
        return;
    // The span counts calendar days with both ends included: 1 to 3 March is 3 days, so 300 gives
    // 100 a day. A finish before the start is clamped to 1 to avoid a zero or negative divisor;
    // spread then adds nothing for that record.
    const std::int64_t span = std::max<std::int64_t>(finish->days - start->days + 1, 1);
    spreader.add(names.position(series_name), *start, *finish, amount / static_cast<double>(span));
}

std::size_t SeriesNames::position(std::string_view name)
{
    const auto it = _position.find(name);
    if (it != _position.end())
        return it->second;
    // The index is the name's position in _names, so a repeated name returns its first index and
    // indexes never change.
    _names.emplace_back(name);
    _position.emplace(std::string(name), _names.size() - 1);
    return _names.size() - 1;
}

void DailySpreader::add(std::size_t series, Date start, Date finish, double per_day)
{
    // Nothing is laid out here; spread does all the day work once the number of series is known.
    _records.push_back(Record{series, start.days, finish.days, per_day});
}

void DailySpreader::spread(std::size_t series_count)
{
    // _records is kept, so a second spread rebuilds the same arrays from scratch rather than
    // adding twice.
    _total.clear();
    _series.assign(series_count, Series{});
    // With no records, day_count is 0 and _first keeps its earlier value.
    if (_records.empty())
        return;
    std::int64_t first = std::numeric_limits<std::int64_t>::max(), last = std::numeric_limits<std::int64_t>::min();
    // Each series only covers the days its own records touch: a long curve with many series stays small.
    std::vector<std::int64_t> series_first(series_count, std::numeric_limits<std::int64_t>::max());
    std::vector<std::int64_t> series_last(series_count, std::numeric_limits<std::int64_t>::min());
    // Reversed records still widen the curve's range here, but they do not shape any series range.
    for (const auto& r : _records) {
        first = std::min(first, r.start);
        last = std::max(last, r.finish);
        if (r.finish >= r.start) {
            series_first[r.series] = std::min(series_first[r.series], r.start);
            series_last[r.series] = std::max(series_last[r.series], r.finish);
        }
    }
    _first = Date{first};
    // When every record is reversed (start 10, finish 5), last is below first and the curve is
    // empty.
    _total.assign(last >= first ? static_cast<std::size_t>(last - first + 1) : 0, 0.0);
    for (std::size_t s = 0; s < series_count; ++s)
        if (series_last[s] >= series_first[s]) {
            // The offset is counted from the curve's first day: a curve starting on day 100 with a
            // series starting on day 105 gives offset 5.
            _series[s].offset = static_cast<std::size_t>(series_first[s] - first);
            _series[s].values.assign(static_cast<std::size_t>(series_last[s] - series_first[s] + 1), 0.0);
        }
    for (const auto& r : _records) {
        if (r.finish < r.start)
            continue;
        double* total = _total.data() + (r.start - first);
        Series& series = _series[r.series];
        // The index is the record's start counted from the series' own first day. It stays in
        // bounds because that series range was widened to cover every valid record.
        double* own = series.values.data() + (static_cast<std::size_t>(r.start - first) - series.offset);
        const auto days = static_cast<std::size_t>(r.finish - r.start + 1);
        for (std::size_t d = 0; d < days; ++d) {
            total[d] += r.per_day;
            own[d] += r.per_day;
        }
    }
}

Doc iso_day_list(Date first, std::size_t count)
{
    Doc list = Doc::array();
    auto& items = list.get_ref<Doc::array_t&>();
    items.reserve(count);
    // The date is converted once; after that each day just advances the year, month and day
    // fields.
    const Civil c = first.civil();
    int year = c.year, month = c.month, day = c.day;
    // The ten characters carry no terminator, so the string is built with an explicit length.
    char text[10] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0'};
    for (std::size_t i = 0; i < count; ++i) {
        write_digits(text, year, 4);
        write_digits(text + 5, month, 2);
        write_digits(text + 8, day, 2);
        items.emplace_back(std::string(text, sizeof text));
        // Rollover examples: 28 February 2023 is followed by 1 March, and 31 December by 1 January
        // of the next year.
        if (++day > days_in_month(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    return list;
}

double round_places(double x, int places)
{
    static constexpr double SCALE[] = {1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    // Places outside the scale table, and infinities or NaN, go straight to the general routine.
    if (places < 0 || places > 6 || !std::isfinite(x))
        return round_half_even(x, places);
    const double scale = SCALE[places];
    const double scaled = x * scale; // within half a unit in the last place of the exact product
    const double magnitude = std::fabs(scaled);
    // From 2^50 up, doubles are spaced 0.25 apart or more, too coarse to judge the fractional part
    // here.
    if (magnitude >= 0x1p50)
        return round_half_even(x, places);
    const double below = std::floor(scaled);
    const double fraction = scaled - below; // exact
    // Near a tie the product's own rounding could decide the side: let the exact text rule settle it.
    if (std::fabs(fraction - 0.5) <= magnitude * 0x1p-48 + 0x1p-60)
        return round_half_even(x, places);
    // No exact tie reaches this line. For 1.234 at 2 places, scaled is about 123.4, below is 123
    // and the fraction is 0.4, so whole is 123 and the result is 1.23.
    const double whole = fraction < 0.5 ? below : below + 1.0;
    // A whole number of units divided once is the double nearest the decimal value, as reading its text gives.
    const double result = whole / scale;
    // A result of zero takes x's sign, so -0.001 at 2 places gives -0.0.
    return result == 0.0 ? std::copysign(0.0, x) : result;
}

namespace {

template <typename Fn>
Doc placed_list(const std::vector<double>& values, std::size_t offset, std::size_t count, Fn&& value_of)
{
    Doc list = Doc::array();
    auto& items = list.get_ref<Doc::array_t&>();
    items.reserve(count);
    // Both bounds are clamped to count. With offset 5, 3 values and count 6, the list holds five
    // zeros, values[0] and nothing more, so values past count are dropped.
    const std::size_t begin = std::min(offset, count), end = std::min(offset + values.size(), count);
    items.resize(begin, Doc(0.0));
    for (std::size_t i = begin; i < end; ++i)
        items.emplace_back(value_of(values[i - offset]));
    items.resize(count, Doc(0.0));
    return list;
}

} // namespace

Doc number_list(const std::vector<double>& values, std::size_t offset, std::size_t count)
{
    // The values are copied unrounded, with the same zero padding as rounded_list.
    return placed_list(values, offset, count, [](double v) { return v; });
}

Doc rounded_list(const std::vector<double>& values, int places, std::size_t offset, std::size_t count)
{
    return placed_list(values, offset, count, [places](double v) { return round_places(v, places); });
}

void PreciseSum::add(double x)
{
    const double t = _sum + x;
    // The low bits lost in t are recovered from whichever operand is larger in magnitude. Adding 1
    // to 1e16 leaves t at 1e16 and puts 1 into the compensation.
    if (std::fabs(_sum) >= std::fabs(x))
        _compensation += (_sum - t) + x;
    else
        _compensation += (x - t) + _sum;
    _sum = t;
}

double PreciseSum::value() const
{
    // An overflowed sum leaves a meaningless correction behind.
    return std::isfinite(_compensation) ? _sum + _compensation : _sum;
}

} // namespace corvalith::engine
