#include "engine/phase_analyzer.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/dates.h"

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

// Early start by activity code; when a code occurs twice the later activity wins.
using StartMap = std::unordered_map<std::string_view, std::optional<DateTime>>;

StartMap start_dates(const ScheduleReader& reader)
{
    StartMap starts;
    starts.reserve(reader.activities().size());
    for (const auto& activity : reader.activities())
        starts[activity.task_code] = activity.early_start_date;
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

// The early start an entry's work begins at: its own activity's, else (a relationship) its successor's.
Doc early_start_of(const Doc& entry, const StartMap& starts)
{
    const std::string_view id = text_of(entry, "id");
    auto found = id.empty() ? starts.end() : starts.find(id);
    if (found == starts.end() && entry.is_object() && entry.contains("succ_id"))
        found = starts.find(text_of(entry, "succ_id"));
    if (found == starts.end() || !found->second)
        return Doc();
    return found->second->text();
}

// A period key with what orders it: (year, month or quarter); "No Date" sorts last.
struct Period {
    std::string key;
    std::tuple<int, int, int> order;   // (0 dated / 1 undated, year, month or quarter)
};

Period period_of(const Doc& early_start, Granularity granularity)
{
    const Period undated{std::string(NO_DATE_PERIOD), {1, 0, 0}};
    if (!early_start.is_string())
        return undated;
    const std::string text = early_start.get<std::string>().substr(0, 19);
    std::optional<DateTime> start;
    for (const char* pattern : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d"})
        if ((start = parse_datetime(text, pattern)))
            break;
    if (!start)
        return undated;
    const Civil civil = start->civil();
    if (granularity == Granularity::MONTH)
        return {format_datetime(*start, "%Y-%m"), {0, civil.year, civil.month}};
    const int quarter = (civil.month - 1) / 3 + 1;
    return {std::to_string(civil.year) + "-Q" + std::to_string(quarter), {0, civil.year, quarter}};
}

std::string period_label(const Period& period, Granularity granularity)
{
    if (std::get<0>(period.order) != 0 || granularity == Granularity::QUARTER)
        return period.key;
    const auto first_day = DateTime::from_civil({std::get<1>(period.order), std::get<2>(period.order), 1});
    return first_day ? format_datetime(*first_day, "%b %Y") : period.key;
}

Doc phase_check(const Doc& check, const char* number_key, const std::string& label_prefix, const char* group)
{
    Doc record = Doc::object();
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
    const StartMap starts = start_dates(reader);

    Doc checks = Doc::array();
    Doc totals = Doc::object();
    std::unordered_map<std::string, Period> periods;
    std::size_t max_count = 0;

    const auto add_group = [&](const Doc& result, const char* number_key, const std::string& prefix,
                               const char* group) {
        for (const auto& check : checks_of(result)) {
            Doc record = phase_check(check, number_key, prefix, group);
            Doc& by_period = record["by_period"];
            Doc& flagged = record["flagged"];
            const auto list = check.find("flagged");
            if (list != check.end() && list->is_array()) {
                for (const auto& entry : *list) {
                    Doc copy = entry;
                    const Doc early_start = early_start_of(entry, starts);
                    if (copy.is_object())
                        copy["early_start"] = early_start;
                    Period period = period_of(early_start, unit);
                    Doc& cell = by_period[period.key];
                    if (cell.is_null()) {
                        cell["count"] = 0;
                        cell["activities"] = Doc::array();
                    }
                    const std::size_t count = cell["count"].get<std::size_t>() + 1;
                    cell["count"] = count;
                    cell["activities"].push_back(copy);
                    flagged.push_back(std::move(copy));
                    Doc& total = totals[period.key];
                    total = total.is_null() ? 1 : total.get<std::size_t>() + 1;
                    max_count = std::max(max_count, count);
                    periods.try_emplace(period.key, std::move(period));
                }
            }
            checks.push_back(std::move(record));
        }
    };
    add_group(dcma, "check", "DCMA #", "DCMA");
    add_group(sq, "sq_check", "SQ-", "SQ");

    std::vector<const Period*> ordered;
    ordered.reserve(periods.size());
    for (const auto& [key, period] : periods)
        ordered.push_back(&period);
    std::sort(ordered.begin(), ordered.end(), [](const Period* a, const Period* b) { return a->order < b->order; });

    Doc result = Doc::object();
    result["granularity"] = unit == Granularity::MONTH ? "month" : "quarter";
    result["periods"] = Doc::array();
    result["period_labels"] = Doc::object();
    for (const Period* period : ordered) {
        result["periods"].push_back(period->key);
        result["period_labels"][period->key] = period_label(*period, unit);
    }
    result["checks"] = std::move(checks);
    result["totals_by_period"] = std::move(totals);
    result["max_count"] = max_count;
    return result;
}

}  // namespace corvalith::engine
