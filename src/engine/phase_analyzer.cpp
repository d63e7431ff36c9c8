#include "engine/phase_analyzer.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/dates.h"
#include "engine/check_records.h"

namespace corvalith::engine {

namespace {

enum class Granularity { MONTH, QUARTER };

Granularity granularity_of(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "month")
        return Granularity::MONTH;
    if (lower == "quarter")
        return Granularity::QUARTER;
    throw std::invalid_argument("Unknown phase granularity: " + std::string(text));
}

// A period key with what orders it: (year, month or quarter); "No Date" sorts last.
struct Period {
    std::string key;
    std::tuple<int, int, int> order;   // (0 dated / 1 undated, year, month or quarter)
};

// The periods met so far, each with a small number; number 0 is "No Date".
class PeriodTable {
public:
    PeriodTable() { _add({std::string(NO_DATE_PERIOD), {1, 0, 0}}); }

    std::size_t of(const DateTime& start, Granularity granularity)
    {
        const Civil civil = start.civil();
        if (granularity == Granularity::MONTH)
            return _add({format_datetime(start, "%Y-%m"), {0, civil.year, civil.month}});
        const int quarter = (civil.month - 1) / 3 + 1;
        return _add({std::to_string(civil.year) + "-Q" + std::to_string(quarter), {0, civil.year, quarter}});
    }
    const std::vector<Period>& periods() const { return _periods; }

private:
    std::size_t _add(Period period)
    {
        const auto [it, added] = _ids.try_emplace(period.key, _periods.size());
        if (added)
            _periods.push_back(std::move(period));
        return it->second;
    }

    std::vector<Period> _periods;
    std::unordered_map<std::string, std::size_t> _ids;
};

constexpr std::size_t NO_DATE_ID = 0;

// What an activity code tells an entry: the early start as text (or null) and its period.
struct Start {
    Doc text;
    std::size_t period = NO_DATE_ID;
};

// Early starts by activity code; when a code occurs twice the later activity wins.
using StartMap = std::unordered_map<std::string_view, Start>;

StartMap start_dates(const ScheduleReader& reader, Granularity granularity, PeriodTable& periods)
{
    StartMap starts;
    starts.reserve(reader.activities().size());
    for (const auto& activity : reader.activities()) {
        Start start;
        if (activity.early_start_date) {
            start.text = activity.early_start_date->text();
            start.period = periods.of(*activity.early_start_date, granularity);
        }
        starts[activity.task_code] = std::move(start);
    }
    return starts;
}

std::string_view text_of(const Doc& entry, const char* key)
{
    if (!entry.is_object())
        return {};
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return {};
    return it->get_ref<const std::string&>();
}

// Where an entry's work begins: its own activity's early start, else (a relationship) its successor's.
const Start& start_of(const Doc& entry, const StartMap& starts)
{
    static const Start none;
    const std::string_view id = text_of(entry, "id");
    auto found = id.empty() ? starts.end() : starts.find(id);
    if (found == starts.end() && entry.is_object() && entry.contains("succ_id"))
        found = starts.find(text_of(entry, "succ_id"));
    return found == starts.end() ? none : found->second;
}

std::string period_label(const Period& period, Granularity granularity)
{
    if (std::get<0>(period.order) != 0 || granularity == Granularity::QUARTER)
        return period.key;
    const auto first_day = DateTime::from_civil({std::get<1>(period.order), std::get<2>(period.order), 1});
    return first_day ? format_datetime(*first_day, "%b %Y") : period.key;
}

// A copy of a flagged entry with `early_start` added (or replaced in place).
Doc with_early_start(const Doc& entry, const Doc& early_start)
{
    if (!entry.is_object())
        return entry;
    Doc copy = object_with_room(entry.size() + 1);
    for (const auto& [key, value] : entry.items())
        copy[key] = value;
    copy["early_start"] = early_start;
    return copy;
}

Doc phase_check(const Doc& check, const char* number_key, const std::string& label_prefix, const char* group)
{
    Doc record = object_with_room(6);
    const auto number = check.find(number_key);
    record["label"] = label_prefix + (number == check.end() ? std::string("?") : number->dump());
    const auto name = check.find("name");
    record["name"] = name != check.end() && name->is_string() ? *name : Doc("");
    record["group"] = group;
    record["flagged"] = Doc::array();
    const auto passed = check.find("passed");
    record["passed"] = passed != check.end() && passed->is_boolean() ? *passed : Doc();
    record["by_period"] = Doc::object();
    return record;
}

const Doc& checks_of(const Doc& result)
{
    static const Doc none = Doc::array();
    if (!result.is_object())
        return none;
    const auto it = result.find("checks");
    return it != result.end() && it->is_array() ? *it : none;
}

}  // namespace

Doc run_phase_analysis(const Doc& dcma, const Doc& sq, const ScheduleReader& reader, std::string_view granularity)
{
    const Granularity unit = granularity_of(granularity);
    PeriodTable table;
    const StartMap starts = start_dates(reader, unit, table);

    Doc checks = Doc::array();
    std::vector<std::size_t> totals;           // by period number
    std::vector<std::size_t> totals_order;     // period numbers in order of first occurrence
    std::vector<bool> found;                   // by period number: holds an entry
    std::size_t max_count = 0;

    const auto add_group = [&](const Doc& result, const char* number_key, const std::string& prefix,
                               const char* group) {
        for (const auto& check : checks_of(result)) {
            Doc record = phase_check(check, number_key, prefix, group);
            Doc& flagged = record["flagged"];
            std::vector<std::size_t> cell_of(table.periods().size(), 0);   // period number -> cell + 1
            std::vector<std::pair<std::size_t, Doc>> cells;                // (period number, entries)
            const auto list = check.find("flagged");
            if (list != check.end() && list->is_array()) {
                flagged.get_ref<Doc::array_t&>().reserve(list->size());
                for (const auto& entry : *list) {
                    const Start& start = start_of(entry, starts);
                    Doc copy = with_early_start(entry, start.text);
                    const std::size_t period = start.period;
                    if (cell_of[period] == 0) {
                        cells.emplace_back(period, Doc::array());
                        cell_of[period] = cells.size();
                    }
                    Doc& activities = cells[cell_of[period] - 1].second;
                    activities.push_back(copy);
                    flagged.push_back(std::move(copy));
                    max_count = std::max(max_count, activities.size());
                    if (totals.size() <= period) {
                        totals.resize(table.periods().size(), 0);
                        found.resize(table.periods().size(), false);
                    }
                    if (!found[period]) {
                        found[period] = true;
                        totals_order.push_back(period);
                    }
                    ++totals[period];
                }
            }
            Doc& by_period = record["by_period"];
            by_period = object_with_room(cells.size());
            for (auto& [period, activities] : cells) {
                Doc cell = object_with_room(2);
                cell["count"] = activities.size();
                cell["activities"] = std::move(activities);
                by_period[table.periods()[period].key] = std::move(cell);
            }
            checks.push_back(std::move(record));
        }
    };
    add_group(dcma, "check", "DCMA #", "DCMA");
    add_group(sq, "sq_check", "SQ-", "SQ");

    std::vector<const Period*> ordered;
    for (const std::size_t period : totals_order)
        ordered.push_back(&table.periods()[period]);
    std::sort(ordered.begin(), ordered.end(), [](const Period* a, const Period* b) { return a->order < b->order; });

    // Objects copy their entries when they grow: give each its final size before the large values go in.
    Doc result = object_with_room(6);
    result["granularity"] = unit == Granularity::MONTH ? "month" : "quarter";
    result["periods"] = Doc::array();
    result["period_labels"] = object_with_room(ordered.size());
    for (const Period* period : ordered) {
        result["periods"].push_back(period->key);
        result["period_labels"][period->key] = period_label(*period, unit);
    }
    result["checks"] = std::move(checks);
    Doc totals_by_period = object_with_room(totals_order.size());
    for (const std::size_t period : totals_order)
        totals_by_period[table.periods()[period].key] = totals[period];
    result["totals_by_period"] = std::move(totals_by_period);
    result["max_count"] = max_count;
    return result;
}

}  // namespace corvalith::engine
