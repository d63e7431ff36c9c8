#include "xer/mspdi_calendars.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "common/numbers.h"
#include "xer/xml_nodes.h"

namespace corvalith::xer::mspdi {
namespace {

using Periods = std::vector<WorkPeriod>;
using Week = std::array<std::optional<Periods>, 7>; // Sunday first; absent: not set at this level

constexpr std::int64_t TEN_YEARS = 3653; // days
constexpr std::int64_t NEVER = std::numeric_limits<std::int64_t>::max() / 2;

const Date& serial_zero()
{
    static const Date zero = *Date::from_ymd(1899, 12, 30);
    return zero;
}

std::int64_t p6_day(const Date& date)
{
    return date.days - serial_zero().days;
}

Date date_of(std::int64_t day)
{
    return Date{day + serial_zero().days};
}

std::size_t sunday_first(std::int64_t day)
{
    return static_cast<std::size_t>((date_of(day).weekday() + 1) % 7);
}

int code_of(std::string_view text, int fallback)
{
    double value = 0.0;
    if (text.empty() || !parse_number(text, value) || !std::isfinite(value) || std::abs(value) > 1e9)
        return fallback;
    return static_cast<int>(value);
}

std::optional<std::int64_t> day_of(std::string_view text)
{
    const auto value = xml_date(text);
    return value ? std::optional<std::int64_t>(p6_day(value->date())) : std::nullopt;
}

bool is_clock(std::string_view text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return text.size() >= 5 && digit(text[0]) && digit(text[1]) && text[2] == ':' && digit(text[3]) && digit(text[4]);
}

// Microsoft Project's standard day, for a working day that names no times of its own.
Periods standard_day()
{
    return {{"08:00", "12:00"}, {"13:00", "17:00"}};
}

// The periods of a day, work week day or exception: none when it does not work.
Periods day_periods(const pugi::xml_node& day)
{
    if (child_text(day, "DayWorking") != "1")
        return {};
    Periods periods;
    each_element(day, "WorkingTime", [&](const pugi::xml_node& time) {
        const std::string_view from = child_text(time, "FromTime"), to = child_text(time, "ToTime");
        if (is_clock(from) && is_clock(to))
            periods.push_back(WorkPeriod{std::string(from.substr(0, 5)), std::string(to.substr(0, 5))});
    });
    return periods.empty() ? standard_day() : periods;
}

Periods default_day(std::size_t sunday_first_day)
{
    return sunday_first_day == 0 || sunday_first_day == 6 ? Periods{} : standard_day();
}

struct WorkWeek {
    std::int64_t first = 0, last = 0; // cut to the expansion bounds
    Week days;
};

struct CalendarParts {
    std::string name, base;
    bool is_base = false;
    Week days;
    std::map<std::int64_t, Periods> exceptions;
    std::vector<WorkWeek> work_weeks;
};

// How an exception repeats: Microsoft Project's Type codes and the fields each one reads.
struct Recurrence {
    int type = 1;           // 1 daily, 2 yearly on a day, 3 yearly by position, 4 monthly on a day, 5 monthly by
                            // position, 6 weekly, 7 daily counted in occurrences
    std::int64_t every = 1; // Period: every so many days, weeks, months or years
    int days_of_week = 0;   // DaysOfWeek: bit 0 Sunday .. bit 6 Saturday
    int month = 0;          // Month: 0 January .. 11 December
    int month_day = 1;      // MonthDay
    int month_item = 0;     // MonthItem: 0 day, 1 weekday, 2 weekend day, 3 Sunday .. 9 Saturday
    int month_position = 0; // MonthPosition: 0 first .. 3 fourth, 4 last
};

Recurrence recurrence_of(const pugi::xml_node& entry, int type)
{
    Recurrence r;
    r.type = type;
    r.every = std::max(1, code_of(child_text(entry, "Period"), 1));
    r.days_of_week = code_of(child_text(entry, "DaysOfWeek"), 0);
    r.month = std::clamp(code_of(child_text(entry, "Month"), 0), 0, 11);
    r.month_day = code_of(child_text(entry, "MonthDay"), 1);
    r.month_item = code_of(child_text(entry, "MonthItem"), 0);
    r.month_position = code_of(child_text(entry, "MonthPosition"), 0);
    return r;
}

bool is_month_item(int item, std::size_t sunday_first_day)
{
    const bool weekend = sunday_first_day == 0 || sunday_first_day == 6;
    if (item == 0)
        return true;
    if (item == 1)
        return !weekend;
    if (item == 2)
        return weekend;
    return static_cast<std::size_t>(item - 3) == sunday_first_day;
}

// The day of a month the recurrence falls on: a day of the month (the last one when the month is shorter), or the
// first to fourth or last day, weekday, weekend day or named day. Absent for a month outside the years of a date.
std::optional<std::int64_t> day_in_month(const Recurrence& r, int year, int month)
{
    const auto first = Date::from_ymd(year, month, 1);
    if (!first)
        return std::nullopt;
    int length = 31;
    while (length > 28 && !Date::from_ymd(year, month, length))
        --length;
    if (r.type == 2 || r.type == 4)
        return p6_day(*first) + std::clamp(r.month_day, 1, length) - 1;
    std::vector<std::int64_t> matching;
    for (int d = 0; d < length; ++d)
        if (is_month_item(r.month_item, sunday_first(p6_day(*first) + d)))
            matching.push_back(p6_day(*first) + d);
    if (matching.empty())
        return std::nullopt;
    const std::size_t position = static_cast<std::size_t>(std::clamp(r.month_position, 0, 4));
    return position == 4 || position >= matching.size() ? matching.back() : matching[position];
}

// The days of the k-th day, week, month or year counted from the one holding `first`, in order, and where that unit
// starts (NEVER past the last year a date can take).
std::vector<std::int64_t> unit_days(const Recurrence& r, std::int64_t first, std::int64_t k, std::int64_t& unit_start)
{
    std::vector<std::int64_t> days;
    if (r.type == 1 || r.type == 7) {
        unit_start = first + k;
        days.push_back(unit_start);
    } else if (r.type == 6) {
        unit_start = first - static_cast<std::int64_t>(sunday_first(first)) + 7 * k;
        for (std::int64_t d = 0; d < 7; ++d)
            if (r.days_of_week & (1 << d))
                days.push_back(unit_start + d);
    } else {
        const Civil start = date_of(first).civil();
        const bool yearly = r.type == 2 || r.type == 3;
        const std::int64_t index = yearly ? (start.year + k) * 12 + r.month : start.year * 12 + start.month - 1 + k;
        const auto month_start = Date::from_ymd(static_cast<int>(index / 12), static_cast<int>(index % 12) + 1, 1);
        if (index / 12 > 9999 || !month_start) {
            unit_start = NEVER;
            return days;
        }
        unit_start = p6_day(*month_start);
        if (const auto day = day_in_month(r, static_cast<int>(index / 12), static_cast<int>(index % 12) + 1))
            days.push_back(*day);
    }
    return days;
}

// Calls add(day) for the recurrence's days from `first` to `last` (when given) or for `occurrences` of them (when
// above 0), within `bounds`. Returns whether some were cut off by the bounds.
template <typename Add>
bool expand(const Recurrence& r, std::int64_t first, std::optional<std::int64_t> last, int occurrences,
            const DayWindow& bounds, Add add)
{
    int count = 0;
    bool cut = false;
    const auto more = [&] { return occurrences <= 0 || count < occurrences; };
    for (std::int64_t k = 0;; k += r.every) {
        std::int64_t unit_start = 0;
        const std::vector<std::int64_t> days = unit_days(r, first, k, unit_start);
        if (last && unit_start > *last)
            return cut;
        if (unit_start > bounds.last)
            return cut || ((!last || *last > bounds.last) && more());
        for (const std::int64_t day : days) {
            if (day < first)
                continue;
            if ((last && day > *last) || !more())
                return cut;
            ++count;
            if (day > bounds.last)
                return true;
            if (day < bounds.first)
                cut = true;
            else
                add(day);
        }
    }
}

class CalendarReader
{
public:
    explicit CalendarReader(std::optional<DayWindow> window) : _window(window) {}

    CalendarParts read(const pugi::xml_node& calendar)
    {
        CalendarParts parts;
        parts.name = std::string(child_text(calendar, "Name"));
        parts.base = std::string(child_text(calendar, "BaseCalendarUID"));
        parts.is_base = child_text(calendar, "IsBaseCalendar") == "1";
        for (pugi::xml_node group = calendar.first_child(); group; group = group.next_sibling()) {
            const std::string_view name = local_name(group);
            if (name == "WeekDays")
                _read_week_days(group, parts.days, &parts);
            else if (name == "Exceptions")
                each_element(group, "Exception", [&](const pugi::xml_node& entry) { _read_exception(entry, parts); });
            else if (name == "WorkWeeks")
                each_element(group, "WorkWeek", [&](const pugi::xml_node& week) { _read_work_week(week, parts); });
        }
        return parts;
    }

    void add_warnings(std::vector<std::string>& warnings) const
    {
        if (_cut > 0 && _window)
            warnings.push_back(std::to_string(_cut) +
                               " calendar date ranges (work weeks and exceptions) reach beyond " +
                               date_of(_window->first).iso() + " to " + date_of(_window->last).iso() +
                               ", a year before the project's start to ten years after its finish, and were read "
                               "within it");
        else if (_cut > 0)
            warnings.push_back(std::to_string(_cut) +
                               " calendar date ranges (work weeks and exceptions) were read for ten years from their "
                               "first day only");
        if (_first_day_only > 0)
            warnings.push_back(std::to_string(_first_day_only) +
                               " recurring calendar exceptions counted in weekdays or of an unknown type were read as "
                               "their first day only");
    }

private:
    std::optional<DayWindow> _window;
    std::size_t _cut = 0, _first_day_only = 0;

    // Where the days of a range are read: all of a range of a year or less (a holiday long after the project costs
    // one day), a longer one or one without an end within the window.
    DayWindow _bounds(std::int64_t first, std::optional<std::int64_t> last) const
    {
        if (last && *last - first <= 366)
            return DayWindow{first, *last};
        return _window ? *_window : DayWindow{first, first + TEN_YEARS};
    }

    // Days 1-7 of a week; with `parts`, also Project 2003's exception days (day type 0 with a time period).
    void _read_week_days(const pugi::xml_node& group, Week& week, CalendarParts* parts)
    {
        for (pugi::xml_node day = group.first_child(); day; day = day.next_sibling()) {
            const int type = code_of(child_text(day, "DayType"), -1);
            if (type >= 1 && type <= 7)
                week[static_cast<std::size_t>(type - 1)] = day_periods(day);
            else if (type == 0 && parts)
                each_element(day, "TimePeriod",
                             [&](const pugi::xml_node& period) { _add_days(day, period, Recurrence{}, *parts); });
        }
    }

    void _read_exception(const pugi::xml_node& entry, CalendarParts& parts)
    {
        const int type = code_of(child_text(entry, "Type"), 1);
        const bool expandable = type >= 1 && type <= 7;
        each_element(entry, "TimePeriod", [&](const pugi::xml_node& period) {
            _add_days(entry, period, recurrence_of(entry, expandable ? type : 1), parts, !expandable);
        });
    }

    // The days of one exception's range: Project ends a range at its ToDate, or after so many occurrences when it
    // was entered that way or names no end. A recurrence that cannot be expanded counts its first day.
    void _add_days(const pugi::xml_node& entry, const pugi::xml_node& period, const Recurrence& r, CalendarParts& parts,
                   bool first_day_only = false)
    {
        const auto first = day_of(child_text(period, "FromDate"));
        if (!first)
            return;
        auto last = day_of(child_text(period, "ToDate"));
        int occurrences = code_of(child_text(entry, "Occurrences"), 0);
        if (last && child_text(entry, "EnteredByOccurrences") != "1")
            occurrences = 0;
        if (first_day_only) {
            if (last.value_or(*first) > *first || occurrences > 1)
                ++_first_day_only;
            last = first;
        }
        if (!last && occurrences <= 0)
            last = first;
        const Periods periods = day_periods(entry);
        if (expand(r, *first, last, occurrences, _bounds(*first, last),
                   [&](std::int64_t day) { parts.exceptions[day] = periods; }))
            ++_cut;
    }

    void _read_work_week(const pugi::xml_node& node, CalendarParts& parts)
    {
        WorkWeek week;
        pugi::xml_node period;
        for (pugi::xml_node child = node.first_child(); child && !period; child = child.next_sibling())
            if (local_name(child) == "TimePeriod")
                period = child;
        const auto first = day_of(child_text(period, "FromDate"));
        if (!first)
            return;
        const auto last = day_of(child_text(period, "ToDate"));
        const DayWindow bounds = _bounds(*first, last);
        week.first = std::max(*first, bounds.first);
        week.last = std::min(last.value_or(NEVER), bounds.last);
        if (week.first != *first || week.last != last.value_or(NEVER))
            ++_cut;
        if (week.first > week.last)
            return;
        for (pugi::xml_node group = node.first_child(); group; group = group.next_sibling())
            if (local_name(group) == "WeekDays")
                _read_week_days(group, week.days, nullptr);
        parts.work_weeks.push_back(std::move(week));
    }
};

using Chain = std::vector<const CalendarParts*>; // a calendar, then its base, its base's base, ...

// A day of the standard week: from the first calendar of the chain that sets it.
Periods standard_day_of(const Chain& chain, std::size_t weekday)
{
    for (const CalendarParts* parts : chain)
        if (parts->days[weekday])
            return *parts->days[weekday];
    return default_day(weekday);
}

// A date's day without exceptions: each calendar of the chain in turn gives its work week for the date, else its
// standard week.
Periods day_on(const Chain& chain, std::int64_t day, std::size_t weekday)
{
    for (const CalendarParts* parts : chain) {
        for (const WorkWeek& week : parts->work_weeks)
            if (day >= week.first && day <= week.last && week.days[weekday])
                return *week.days[weekday];
        if (parts->days[weekday])
            return *parts->days[weekday];
    }
    return default_day(weekday);
}

// The week and exceptions of a calendar, with what it leaves to its base calendar filled in (a chain of bases is
// followed a few steps, so a loop of bases ends). The days of its and its bases' work weeks that differ from the
// standard week become exception days; exception days of the chain come first, the calendar's own over its base's.
CalendarWeek resolve(const std::string& uid, const std::map<std::string, CalendarParts>& calendars)
{
    Chain chain;
    for (std::string at = uid; chain.size() < 8;) {
        const auto it = calendars.find(at);
        if (it == calendars.end())
            break;
        chain.push_back(&it->second);
        at = it->second.base;
    }
    CalendarWeek week;
    for (std::size_t d = 0; d < 7; ++d)
        week.days[d] = standard_day_of(chain, d);
    for (const CalendarParts* parts : chain)
        for (const auto& [day, periods] : parts->exceptions)
            week.exceptions.emplace(day, periods);
    for (const CalendarParts* parts : chain)
        for (const WorkWeek& work_week : parts->work_weeks)
            for (std::int64_t day = work_week.first; day <= work_week.last; ++day) {
                if (week.exceptions.count(day))
                    continue;
                const std::size_t weekday = sunday_first(day);
                Periods periods = day_on(chain, day, weekday);
                if (periods != week.days[weekday])
                    week.exceptions.emplace(day, std::move(periods));
            }
    return week;
}

double period_hours(const WorkPeriod& period)
{
    const auto minutes = [](const std::string& hhmm) {
        return ((hhmm[0] - '0') * 10 + (hhmm[1] - '0')) * 60 + (hhmm[3] - '0') * 10 + (hhmm[4] - '0');
    };
    int length = minutes(period.finish) - minutes(period.start);
    if (length <= 0) // a period that ends at midnight
        length += 24 * 60;
    return length / 60.0;
}

} // namespace

std::optional<DayWindow> expansion_window(std::optional<Date> start, std::optional<Date> finish)
{
    if (!start && !finish)
        return std::nullopt;
    const std::int64_t a = p6_day(start ? *start : *finish), b = p6_day(finish ? *finish : *start);
    return DayWindow{std::min(a, b) - 366, std::max(a, b) + TEN_YEARS};
}

std::vector<ResolvedCalendar> read_calendars(const pugi::xml_node& calendars, std::optional<DayWindow> window,
                                             std::vector<std::string>& warnings)
{
    CalendarReader reader(window);
    std::map<std::string, CalendarParts> parts;
    std::vector<std::string> order;
    each_element(calendars, "Calendar", [&](const pugi::xml_node& calendar) {
        std::string uid(child_text(calendar, "UID"));
        if (uid.empty() || parts.count(uid))
            return;
        parts.emplace(uid, reader.read(calendar));
        order.push_back(std::move(uid));
    });
    reader.add_warnings(warnings);
    std::vector<ResolvedCalendar> out;
    for (const std::string& uid : order) {
        const CalendarParts& p = parts.at(uid);
        out.push_back(ResolvedCalendar{uid, p.name, parts.count(p.base) ? p.base : std::string(), p.is_base,
                                       resolve(uid, parts)});
    }
    return out;
}

std::optional<double> calendar_day_hours(const CalendarWeek& week)
{
    std::optional<double> hours;
    for (const auto& day : week.days) {
        if (day.empty())
            continue;
        double total = 0.0;
        for (const WorkPeriod& period : day)
            total += period_hours(period);
        if (hours && std::abs(*hours - total) > 1e-9)
            return std::nullopt;
        hours = total;
    }
    return hours;
}

} // namespace corvalith::xer::mspdi
