/*
 * Turns a P6 calendar text into a weekly pattern of work periods with dated exceptions, and
 * answers questions in minutes of work on it. A small reader splits the text into nested named
 * nodes, and the DaysOfWeek and Exceptions nodes give each weekday's and each exception day's
 * merged periods. WorkCalendar keeps a running total of work minutes per day, grown on demand
 * between fixed first and last days. worked_before turns an instant into work minutes, start_of
 * and finish_of turn work minutes back into an instant, and next_start and last_finish snap an
 * instant onto the work periods; every query shares and may grow the same index.
 */
#include "forensics/work_calendar.h"

#include <algorithm>

namespace corvalith::forensics {
namespace {

constexpr int DAY_MINUTES = 1440;
constexpr std::int64_t NEARBY_DAYS = 31;
// Bounds the reader's recursion: a node nested deeper than this ends the read as if the text were
// cut short.
constexpr int MAX_DEPTH = 12;

// One "(0||name(params)(children))" node of a calendar text.
struct Node {
    std::string_view name;
    std::string_view params;
    std::vector<Node> children;
};

// Reads the nested nodes, skipping blanks and the DEL characters P6 writes for line breaks. A text cut short keeps
// the nodes read so far.
class NodeReader
{
public:
    explicit NodeReader(std::string_view text) : _text(text) {}

    // Returns false when the text breaks off or nests too deep. The field before "||" is skipped
    // unread, the name runs to the next '(' and the params to the next ')'. An incomplete child is
    // still kept, and the false then passes up, so no later siblings are read.
    bool read(Node& node, int depth)
    {
        _skip();
        if (depth > MAX_DEPTH || !_eat('('))
            return false;
        const std::size_t bars = _text.find("||", _pos);
        if (bars == std::string_view::npos)
            return false;
        _pos = bars + 2;
        const std::size_t open = _text.find('(', _pos);
        if (open == std::string_view::npos)
            return false;
        node.name = _text.substr(_pos, open - _pos);
        const std::size_t close = _text.find(')', open + 1);
        if (close == std::string_view::npos)
            return false;
        node.params = _text.substr(open + 1, close - open - 1);
        _pos = close + 1;
        _skip();
        // No '(' after the params means the node has no children list, which is not an error.
        if (!_eat('('))
            return true;
        while (true) {
            _skip();
            // Text that ends inside a children list keeps what was read and counts as complete.
            if (_pos >= _text.size())
                return true;
            if (_eat(')'))
                break;
            Node child;
            const bool complete = read(child, depth + 1);
            node.children.push_back(std::move(child));
            if (!complete)
                return false;
        }
        _skip();
        _eat(')');
        return true;
    }

private:
    void _skip()
    {
        while (_pos < _text.size()) {
            const auto c = static_cast<unsigned char>(_text[_pos]);
            if (c != 0x7F && c != ' ' && c != '\t' && c != '\r' && c != '\n')
                break;
            ++_pos;
        }
    }
    bool _eat(char c)
    {
        if (_pos < _text.size() && _text[_pos] == c) {
            ++_pos;
            return true;
        }
        return false;
    }

    std::string_view _text;
    std::size_t _pos = 0;
};

// Searches depth first, parents before children, so the first node in text order with this name is
// found wherever it is nested.
const Node* find_node(const Node& node, std::string_view name)
{
    if (node.name == name)
        return &node;
    for (const Node& child : node.children)
        if (const Node* found = find_node(child, name))
            return found;
    return nullptr;
}

// The value after "key|" in "s|08:00|f|12:00" or "d|45519".
std::string_view param(std::string_view params, std::string_view key)
{
    // Keys and values alternate, so each step jumps a whole key|value pair: for key "f" in
    // "s|08:00|f|12:00", the pair s|08:00 is passed and "12:00" is returned. A missing key, or a
    // key with no value, gives an empty view.
    std::size_t pos = 0;
    while (pos < params.size()) {
        std::size_t bar = params.find('|', pos);
        if (bar == std::string_view::npos)
            return {};
        const std::string_view name = params.substr(pos, bar - pos);
        const std::size_t end = std::min(params.find('|', bar + 1), params.size());
        if (name == key)
            return params.substr(bar + 1, end - bar - 1);
        pos = end + 1;
    }
    return {};
}

// "08:00" (or "8:00", "08:00:00") as minutes into the day; -1 when unreadable.
int clock_minutes(std::string_view text)
{
    int hours = 0, minutes = 0, digits = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        hours = hours * 10 + (text[i] - '0');
    if (digits == 0 || digits > 2 || i >= text.size() || text[i] != ':')
        return -1;
    digits = 0;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        minutes = minutes * 10 + (text[i] - '0');
    // Anything after the two minute digits, such as seconds, is ignored; "24:00" gives 1440, and
    // any later hour-24 time is capped to it.
    if (digits != 2 || hours > 24 || minutes > 59)
        return -1;
    return std::min(hours * 60 + minutes, DAY_MINUTES);
}

// The work periods listed under a day or an exception, sorted, overlaps merged.
DayPeriods periods_of(const Node& node)
{
    DayPeriods periods;
    for (const Node& child : node.children) {
        const int start = clock_minutes(param(child.params, "s"));
        int finish = clock_minutes(param(child.params, "f"));
        if (start < 0 || finish < 0)
            continue;
        // A finish at or before its start stands only when it is 00:00, read as the end of the
        // day: 22:00 to 00:00 becomes 1320 to 1440. Any other such period is dropped.
        if (finish <= start)
            finish = finish == 0 ? DAY_MINUTES : finish; // "f|00:00" closes the day at midnight
        if (finish > start)
            periods.push_back({start, finish});
    }
    std::sort(periods.begin(), periods.end(),
              [](const WorkPeriod& a, const WorkPeriod& b) { return a.start < b.start; });
    DayPeriods merged;
    for (const WorkPeriod& p : periods) {
        // Touching periods merge as well: 08:00-12:00 and 12:00-17:00 become one period of 480
        // minutes.
        if (!merged.empty() && p.start <= merged.back().finish)
            merged.back().finish = std::max(merged.back().finish, p.finish);
        else
            merged.push_back(p);
    }
    return merged;
}

Minute day_work(const DayPeriods& periods)
{
    Minute total = 0;
    for (const WorkPeriod& p : periods)
        total += p.finish - p.start;
    return total;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    // Rounds toward minus infinity, so instant -1 falls in day -1 rather than day 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

const std::int64_t FIRST_DAY = Date::from_ymd(1900, 1, 1)->days;
const std::int64_t LAST_DAY = Date::from_ymd(2200, 12, 31)->days;
// Exception dates are counted in days from this day.
const Date SERIAL_ZERO = *Date::from_ymd(1899, 12, 30);

} // namespace

WorkPattern parse_work_pattern(std::string_view clndr_data)
{
    WorkPattern pattern;
    Node root;
    // A broken text still yields whatever nodes were read before the break.
    NodeReader(clndr_data).read(root, 0);
    if (const Node* week = find_node(root, "DaysOfWeek")) {
        for (const Node& day : week->children) {
            if (day.name.size() != 1 || day.name[0] < '1' || day.name[0] > '7')
                continue;
            // P6 numbers the days Sunday = 1 to Saturday = 7.
            pattern.week[static_cast<std::size_t>((day.name[0] - '1' + 6) % 7)] = periods_of(day);
            // Set for any numbered day found, even one with no periods.
            pattern.has_week = true;
        }
    }
    if (const Node* exceptions = find_node(root, "Exceptions")) {
        for (const Node& exception : exceptions->children) {
            std::int64_t serial = 0;
            const std::string_view digits = param(exception.params, "d");
            // A later entry for the same day replaces an earlier one; an entry whose day is empty,
            // longer than seven digits or not all digits is skipped.
            if (digits.empty() || digits.size() > 7 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            for (char c : digits)
                serial = serial * 10 + (c - '0');
            pattern.exceptions[SERIAL_ZERO.plus_days(serial)] = periods_of(exception);
        }
    }
    return pattern;
}

WorkPattern standard_work_pattern()
{
    WorkPattern pattern;
    for (std::size_t day = 0; day < 5; ++day)
        pattern.week[day] = {{8 * 60, 12 * 60}, {13 * 60, 17 * 60}};
    pattern.has_week = true;
    return pattern;
}

WorkCalendar::WorkCalendar(WorkPattern pattern, double hours_per_day)
    : _pattern(std::move(pattern)), _hours_per_day(hours_per_day)
{
    // _has_work stays false only when no weekday and no exception has a period. Every query then
    // returns 0 instead of searching for work that never comes.
    for (const DayPeriods& day : _pattern.week)
        _has_work = _has_work || !day.empty();
    for (const auto& [day, periods] : _pattern.exceptions) {
        _has_work = _has_work || !periods.empty();
        // _kind_of searches these days by binary search, so the pattern's exceptions must come out
        // in ascending date order.
        _exception_days.push_back(day);
        _exception_periods.push_back(periods);
    }
}

const DayPeriods& WorkCalendar::periods(Date day) const
{
    return _periods_of_kind(_kind_of(day.days));
}

std::uint32_t WorkCalendar::_kind_of(std::int64_t day) const
{
    const auto it = std::lower_bound(_exception_days.begin(), _exception_days.end(), Date{day});
    if (it != _exception_days.end() && *it == Date{day})
        return static_cast<std::uint32_t>(7 + (it - _exception_days.begin()));
    return static_cast<std::uint32_t>(Date{day}.weekday());
}

const DayPeriods& WorkCalendar::_periods_of_kind(std::uint32_t kind) const
{
    return kind < 7 ? _pattern.week[kind] : _exception_periods[kind - 7];
}

std::int64_t WorkCalendar::_index_of(std::int64_t day) const
{
    // _cumulative[i] holds work minutes before day _first_day + i and _day_kind[i] holds that
    // day's kind, so _cumulative has one more entry than _day_kind.
    day = std::clamp(day, FIRST_DAY, LAST_DAY);
    auto extend = [this](std::int64_t from, std::int64_t to, std::vector<Minute>& cumulative,
                         std::vector<std::uint32_t>& kinds) {
        for (std::int64_t d = from; d <= to; ++d) {
            kinds.push_back(_kind_of(d));
            cumulative.push_back(cumulative.back() + day_work(_periods_of_kind(kinds.back())));
        }
    };
    if (_cumulative.empty()) {
        // The first call indexes about a year before the day and two years after it.
        _first_day = std::max(FIRST_DAY, day - 366);
        _cumulative.push_back(0);
        extend(_first_day, std::min(LAST_DAY, day + 732), _cumulative, _day_kind);
    }
    const auto days = static_cast<std::int64_t>(_day_kind.size());
    if (day < _first_day) {
        // Grow by at least the current length, so a walk backwards costs amortised constant time per day.
        const std::int64_t first = std::max(FIRST_DAY, std::min(day, _first_day - days));
        std::vector<Minute> cumulative{0};
        std::vector<std::uint32_t> kinds;
        cumulative.reserve(static_cast<std::size_t>(_first_day - first + days + 1));
        kinds.reserve(cumulative.capacity());
        extend(first, _first_day - 1, cumulative, kinds);
        // Shifting the new prefix so its last total equals the old first total leaves every
        // existing total unchanged. Totals before the first day indexed go negative, so only
        // differences between worked_before values carry meaning.
        const Minute shift = _cumulative.front() - cumulative.back();
        for (Minute& value : cumulative)
            value += shift;
        cumulative.insert(cumulative.end(), _cumulative.begin() + 1, _cumulative.end());
        kinds.insert(kinds.end(), _day_kind.begin(), _day_kind.end());
        _cumulative = std::move(cumulative);
        _day_kind = std::move(kinds);
        _first_day = first;
    } else if (day >= _first_day + days) {
        // Forward growth at least doubles the index, for the same amortised cost as the backward
        // case.
        extend(_first_day + days, std::min(LAST_DAY, std::max(day, _first_day + 2 * days)), _cumulative, _day_kind);
    }
    return day - _first_day;
}

Minute WorkCalendar::worked_before(Minute t) const
{
    if (!_has_work)
        return 0;
    const std::int64_t day = floor_div(t, DAY_MINUTES);
    if (day < FIRST_DAY)
        return _cumulative.empty() ? 0 : _cumulative[static_cast<std::size_t>(_index_of(FIRST_DAY))];
    const std::int64_t index = _index_of(day);
    // Past the last day, every instant counts all the work through that day, hence index + 1.
    if (day > LAST_DAY)
        return _cumulative[static_cast<std::size_t>(index) + 1];
    const auto into_day = static_cast<int>(t - day * DAY_MINUTES);
    Minute work = _cumulative[static_cast<std::size_t>(index)];
    // Adds the part of each period already passed. At 10:00 (600) with periods 480-720 and
    // 780-1020, 120 minutes are added, and the loop stops at the period starting at 780.
    for (const WorkPeriod& p : _periods_at(static_cast<std::size_t>(index))) {
        if (into_day <= p.start)
            break;
        work += std::min(into_day, p.finish) - p.start;
    }
    return work;
}

// The day in which worked time passes `work` (strictly: goes beyond it), extending the index both ways as needed.
std::size_t WorkCalendar::_day_reaching(Minute work, bool strictly) const
{
    // An empty index is seeded a third of the way through the allowed days. The two loops then
    // widen it until the target total lies inside it or the range runs out.
    _index_of(_cumulative.empty() ? FIRST_DAY + (LAST_DAY - FIRST_DAY) / 3 : _first_day);
    while ((strictly ? _cumulative.front() > work : _cumulative.front() >= work) && _first_day > FIRST_DAY)
        _index_of(_first_day - 1);
    while ((strictly ? _cumulative.back() <= work : _cumulative.back() < work) &&
           _first_day + static_cast<std::int64_t>(_cumulative.size()) - 1 <= LAST_DAY)
        _index_of(_first_day + static_cast<std::int64_t>(_cumulative.size()) - 1);
    const auto begin = _cumulative.begin() + 1;
    // upper_bound skips a day whose end total equals `work`, so a start moves on to the next day
    // with work while a finish stays on the day that completed it. The result is capped at the
    // last day indexed.
    const auto it =
        strictly ? std::upper_bound(begin, _cumulative.end(), work) : std::lower_bound(begin, _cumulative.end(), work);
    const auto last = static_cast<std::size_t>(_cumulative.size() - 2);
    return std::min(static_cast<std::size_t>(it - begin), last);
}

// Both look at the day of `t` and a few days around it before they search the whole index: most instants they are
// asked about lie in or next to a work period.
Minute WorkCalendar::next_start(Minute t) const
{
    if (!_has_work)
        return 0;
    const std::int64_t day = floor_div(t, DAY_MINUTES);
    if (day >= FIRST_DAY && day + NEARBY_DAYS <= LAST_DAY) {
        const auto into_day = static_cast<int>(t - day * DAY_MINUTES);
        // Scans the day of `t` and the next 31 days. On the day itself only a period ending after
        // `t` counts, and a `t` inside that period is returned unchanged.
        for (std::int64_t d = day; d <= day + NEARBY_DAYS; ++d) {
            const auto index = static_cast<std::size_t>(_index_of(d));
            for (const WorkPeriod& p : _periods_at(index))
                if (d > day || p.finish > into_day)
                    return d == day ? std::max(t, d * DAY_MINUTES + p.start) : d * DAY_MINUTES + p.start;
        }
    }
    // With no period close enough, or `t` too near an end of the range, this gives the start of
    // the next minute of work after the work done by `t`.
    return start_of(worked_before(t));
}

Minute WorkCalendar::last_finish(Minute t) const
{
    if (!_has_work)
        return 0;
    const std::int64_t day = floor_div(t, DAY_MINUTES);
    if (day - NEARBY_DAYS >= FIRST_DAY && day <= LAST_DAY) {
        const auto into_day = static_cast<int>(t - day * DAY_MINUTES);
        // Mirrors next_start backwards: the latest period end at or before `t`, or `t` itself when
        // it falls inside a period.
        for (std::int64_t d = day; d >= day - NEARBY_DAYS; --d) {
            const DayPeriods& periods = _periods_at(static_cast<std::size_t>(_index_of(d)));
            for (auto p = periods.rbegin(); p != periods.rend(); ++p)
                if (d < day || p->start < into_day)
                    return d == day ? std::min(t, d * DAY_MINUTES + p->finish) : d * DAY_MINUTES + p->finish;
        }
    }
    return finish_of(worked_before(t));
}

Minute WorkCalendar::finish_of(Minute work) const
{
    if (!_has_work)
        return 0;
    const std::size_t index = _day_reaching(work, false);
    const std::int64_t day = _first_day + static_cast<std::int64_t>(index);
    Minute left = work - _cumulative[index];
    const DayPeriods& periods = _periods_at(index);
    // left <= 0 means the work was done by the start of this day, so the finish is its first
    // period's start, or midnight when the day has none.
    if (left <= 0)
        return day * DAY_MINUTES + (periods.empty() ? 0 : periods.front().start);
    for (const WorkPeriod& p : periods) {
        // Using <= here and < in start_of makes the two differ at a period's end. With 08:00-12:00
        // and 13:00-17:00 and 240 minutes left, the finish is 12:00 and the start is 13:00.
        if (left <= p.finish - p.start)
            return day * DAY_MINUTES + p.start + left;
        left -= p.finish - p.start;
    }
    // Reached only when the day's periods hold less than `left`, as on the capped last day; the
    // result is the next midnight.
    return (day + 1) * DAY_MINUTES;
}

Minute WorkCalendar::start_of(Minute work) const
{
    if (!_has_work)
        return 0;
    const std::size_t index = _day_reaching(work, true);
    const std::int64_t day = _first_day + static_cast<std::int64_t>(index);
    Minute left = work - _cumulative[index];
    const DayPeriods& periods = _periods_at(index);
    for (const WorkPeriod& p : periods) {
        if (left < p.finish - p.start)
            return day * DAY_MINUTES + p.start + std::max<Minute>(left, 0);
        left -= p.finish - p.start;
    }
    return (day + 1) * DAY_MINUTES;
}

} // namespace corvalith::forensics
