#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.h"
#include "common/doc.h"
#include "common/string_map.h"
#include "engine/parser.h"

// What the daily curves (labour, cost) share: amounts spread evenly over calendar days, per day in total and per
// series, and the lists they hand out. Real exports carry assignments that end centuries away, so a curve may run
// over millions of days: everything here is a flat array over the day range, one step per assignment-day.
namespace corvalith::engine {

// One date of a record as the curves read it: its column, its text in the file and the value the reader made of it.
struct DateCell {
    std::string_view column, text;
    std::optional<DateTime> value;
};

// The calendar day an assignment starts or finishes: its own date, else (when its text is blank) the activity's
// early date; absent when both are blank. Throws UserError naming the column for the date it would use when that
// text is not blank but is no date (the readers take neither an impossible day nor a placeholder year before 1900,
// such as P6's blank 1899-12-30, as a date).
std::optional<Date> assignment_day(const DateCell& own, const DateCell& early);

// Names of series (resources, resource types) in order of first appearance.
class SeriesNames
{
public:
    std::size_t position(std::string_view name); // adds the name when new
    const std::vector<std::string>& names() const { return _names; }

private:
    StringMap<std::size_t> _position;
    std::vector<std::string> _names;
};

// Amounts spread evenly over every calendar day from start to finish, both included.
class DailySpreader
{
public:
    struct Series {
        std::size_t offset = 0;     // day of values[0], counted from the curve's first day
        std::vector<double> values; // days outside [offset, offset + size) hold 0
    };

    // Adds `per_day` to each day of [start, finish] of the curve and of series `series`. A finish before the start
    // adds nothing but still widens the curve's range.
    void add(std::size_t series, Date start, Date finish, double per_day);
    bool empty() const { return _records.empty(); }

    // Spreads everything added, in the order added (so each day sums its records in that order). The curve runs from
    // the earliest start to the latest finish; series with no record stay empty.
    void spread(std::size_t series_count);

    Date first_day() const { return _first; }
    std::size_t day_count() const { return _total.size(); }
    const std::vector<double>& total() const { return _total; }
    const std::vector<Series>& series() const { return _series; }

private:
    struct Record {
        std::size_t series;
        std::int64_t start, finish;
        double per_day;
    };
    std::vector<Record> _records;
    Date _first;
    std::vector<double> _total;
    std::vector<Series> _series;
};

// The most an assignment may spread (hours, money): a larger figure is a corrupt export, and would overflow the totals
// it joins. A curve skips it, with a warning, as it does a figure that is not a number.
inline constexpr double MAX_ASSIGNMENT_AMOUNT = 1e18;

// Spreads `amount` of one assignment evenly over its days (assignment_day of its target start and end, so the
// activity's early dates stand in for empty ones) under the series named `series_name`, which is only registered
// when both days are known; leaves the assignment out otherwise. Throws like assignment_day.
void spread_assignment(const Activity& activity, const Assignment& assignment, double amount,
                       std::string_view series_name, SeriesNames& names, DailySpreader& spreader);

// Calendar days from `first` on, `count` of them, as "YYYY-MM-DD" texts.
Doc iso_day_list(Date first, std::size_t count);

// round_half_even(x, places) for places 0..6, without formatting text for the values that are not near a tie.
double round_places(double x, int places);

// A list of `count` reals: `values` from position `offset` on, 0.0 everywhere else.
Doc number_list(const std::vector<double>& values, std::size_t offset, std::size_t count);
// The same with each value rounded to `places` decimals.
Doc rounded_list(const std::vector<double>& values, int places, std::size_t offset, std::size_t count);

// Compensated (Neumaier) summation: totals of hundreds of thousands of days stay exact to the last cent.
class PreciseSum
{
public:
    void add(double x);
    double value() const;

private:
    double _sum = 0.0, _compensation = 0.0;
};

} // namespace corvalith::engine
