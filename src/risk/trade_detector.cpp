/*
 * Assigns each activity a trade and a text naming where that trade came from. The keyword lists
 * from the configuration are lower-cased and ordered once, on first use, and then searched as
 * substrings of the lower-cased activity name. detect_trades first sets aside resources that
 * appear on too many activities. Then classify_activity weighs the activity's name, its trade-type
 * activity codes and its resource names in a fixed order. The breakdown functions only count the
 * trade and source fields that detect_trades stores.
 */
#include "risk/trade_detector.h"

#include <algorithm>
#include <vector>

#include "common/numbers.h"
#include "common/string_map.h"
#include "risk/config.h"

namespace corvalith::risk {

namespace {

struct Keyword {
    std::string text;
    std::string_view trade;
    int rank;
};

// The keyword lists in search order, prepared once: a longer keyword always wins over a shorter one it contains
// ("conduit bank" before "conduit", "flushing" before "flush"), and at equal length the earlier trade wins.
struct PreparedLists {
    std::vector<Keyword> specific;
    std::vector<Keyword> low_priority;
    std::vector<std::string> procurement;
    std::vector<std::string> verbs;
};

// ASCII-only folding: bytes outside A-Z, including any non-ASCII text, pass through unchanged.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

bool is_low_priority(std::string_view keyword)
{
    return std::find(LOW_PRIORITY_KEYWORDS.begin(), LOW_PRIORITY_KEYWORDS.end(), keyword) !=
           LOW_PRIORITY_KEYWORDS.end();
}

// Keywords listed in LOW_PRIORITY_KEYWORDS go into a separate list that is searched only after
// every specific keyword fails. Within each list the rank is the trade's position in
// TRADE_KEYWORDS.
PreparedLists prepare()
{
    PreparedLists lists;
    for (int rank = 0; rank < static_cast<int>(TRADE_KEYWORDS.size()); ++rank) {
        for (std::string_view keyword : TRADE_KEYWORDS[rank].keywords) {
            // An empty keyword would match every name, so it is dropped.
            if (keyword.empty())
                continue;
            Keyword entry{lower(keyword), TRADE_KEYWORDS[rank].trade, rank};
            (is_low_priority(entry.text) ? lists.low_priority : lists.specific).push_back(std::move(entry));
        }
    }
    const auto by_length_then_rank = [](const Keyword& a, const Keyword& b) {
        if (a.text.size() != b.text.size())
            return a.text.size() > b.text.size();
        return a.rank < b.rank;
    };
    std::stable_sort(lists.specific.begin(), lists.specific.end(), by_length_then_rank);
    std::stable_sort(lists.low_priority.begin(), lists.low_priority.end(), by_length_then_rank);
    for (std::string_view keyword : PROCUREMENT_KEYWORDS)
        lists.procurement.push_back(lower(keyword));
    // Longest procurement keyword first, so a longer phrase is reported in preference to a shorter
    // one it contains.
    std::stable_sort(lists.procurement.begin(), lists.procurement.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (std::string_view verb : FIELD_VERBS)
        lists.verbs.push_back(lower(verb));
    return lists;
}

const PreparedLists& lists()
{
    // Built on the first call and shared afterwards; C++ makes the initialisation of a
    // function-local static happen once, even across threads.
    static const PreparedLists prepared = prepare();
    return prepared;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Upper-cased code type names that mark a trade code.
bool is_trade_code_type(std::string_view type_name)
{
    const std::string type = upper(type_name);
    for (std::string_view hint : TRADE_CODE_TYPE_HINTS)
        if (contains(type, hint))
            return true;
    return false;
}

} // namespace

std::pair<std::string, std::string> classify_name(std::string_view name)
{
    if (name.empty())
        return {std::string(DEFAULT_TRADE), {}};
    const std::string text = lower(name);
    const PreparedLists& prepared = lists();

    // If the name contains a field verb, the activity is treated as field work and the procurement
    // check is skipped.
    const bool field_work = std::any_of(prepared.verbs.begin(), prepared.verbs.end(),
                                        [&](const std::string& verb) { return contains(text, verb); });
    if (!field_work)
        for (const std::string& keyword : prepared.procurement)
            if (contains(text, keyword))
                return {std::string(PROCUREMENT_TRADE), keyword};
    for (const Keyword& keyword : prepared.specific)
        if (contains(text, keyword.text))
            return {std::string(keyword.trade), keyword.text};
    for (const Keyword& keyword : prepared.low_priority)
        if (contains(text, keyword.text))
            return {std::string(keyword.trade), keyword.text};
    return {std::string(DEFAULT_TRADE), {}};
}

std::string_view trade_of_value(std::string_view value)
{
    if (value.empty())
        return {};
    const std::string text = upper(value);
    // The first token in map order that occurs in the upper-cased value decides, so the map's
    // order settles values that match several tokens.
    for (const auto& [token, trade] : CODE_VALUE_TRADE_MAP)
        if (contains(text, token))
            return trade;
    return {};
}

std::pair<std::string, std::string> classify_activity(const Activity& activity, bool use_codes,
                                                      std::string_view resource_trade, std::string_view resource_name)
{
    auto [trade, keyword] = classify_name(activity.name);
    // A procurement or commissioning result from the name outranks codes and resources; the
    // "(risk-type)" tag marks that case in the source.
    if (trade == PROCUREMENT_TRADE || trade == "COMMISSIONING")
        return {trade, "activity name [" + keyword + "] (risk-type)"};

    if (use_codes) {
        // Only code types whose upper-cased name contains a trade hint are read, and the first of
        // them whose value maps to a trade wins.
        for (const auto& [type, value] : activity.activity_codes) {
            if (!is_trade_code_type(type))
                continue;
            const std::string_view code_trade = trade_of_value(value);
            if (!code_trade.empty())
                return {std::string(code_trade), type + " code: " + value};
        }
    }
    // A resource trade comes before the ordinary name keyword. When there is no keyword either,
    // the source is plain "activity name" and the trade is the default.
    if (!resource_trade.empty())
        return {std::string(resource_trade), "resource: " + std::string(resource_name)};
    if (!keyword.empty())
        return {trade, "activity name [" + keyword + "]"};
    return {trade, "activity name"};
}

Schedule& detect_trades(Schedule& schedule, const AnalysisConfig& config)
{
    const bool use_resources = config.use_resources;
    StringSet generic;
    // Counts every listing of each resource name. A name listed more often than
    // GENERIC_RESOURCE_FRACTION times the number of activities is treated as generic and never
    // decides a trade.
    if (use_resources && config.ignore_generic_resources) {
        StringMap<std::int64_t> counts;
        for (const Activity& activity : schedule.activities)
            for (const std::string& name : activity.resource_names)
                ++counts[name];
        // An empty schedule uses 1 so the threshold stays defined.
        const double n = schedule.activities.empty() ? 1.0 : static_cast<double>(schedule.activities.size());
        for (const auto& [name, count] : counts)
            if (static_cast<double>(count) > GENERIC_RESOURCE_FRACTION * n)
                generic.insert(name);
    }

    for (Activity& activity : schedule.activities) {
        std::string_view resource_trade;
        std::string_view resource_name;
        if (use_resources) {
            // The first non-generic resource whose name maps to a trade is used; the resources
            // listed after it are not checked.
            for (const std::string& name : activity.resource_names) {
                if (generic.contains(name))
                    continue;
                resource_trade = trade_of_value(name);
                if (!resource_trade.empty()) {
                    resource_name = name;
                    break;
                }
            }
        }
        auto [trade, source] = classify_activity(activity, config.use_activity_codes, resource_trade, resource_name);
        activity.trade = std::move(trade);
        activity.trade_source = std::move(source);
    }
    return schedule;
}

OrderedMap<std::int64_t> trade_breakdown(const Schedule& schedule, bool simulated_only)
{
    OrderedMap<std::int64_t> counts;
    for (const Activity& activity : schedule.activities)
        if (!simulated_only || activity.simulate())
            ++counts[activity.trade && !activity.trade->empty() ? *activity.trade : std::string(DEFAULT_TRADE)];
    std::vector<OrderedMap<std::int64_t>::Entry> ranked(counts.begin(), counts.end());
    // Highest count first; equal counts keep the order in which the map iterates.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    OrderedMap<std::int64_t> result;
    for (auto& [trade, count] : ranked)
        result.set(std::move(trade), count);
    return result;
}

OrderedMap<double> trade_breakdown_pct(const Schedule& schedule, bool simulated_only)
{
    const OrderedMap<std::int64_t> counts = trade_breakdown(schedule, simulated_only);
    std::int64_t total = 0;
    for (const auto& [trade, count] : counts)
        total += count;
    const double divisor = total == 0 ? 1.0 : static_cast<double>(total);
    OrderedMap<double> result;
    for (const auto& [trade, count] : counts)
        result.set(trade, round_half_even(static_cast<double>(count) * 100.0 / divisor, 1));
    return result;
}

OrderedMap<std::int64_t> source_breakdown(const Schedule& schedule)
{
    OrderedMap<std::int64_t> counts;
    // The three keys are preset to zero so that each of them appears, in this order, even when no
    // activity falls under it.
    counts.set("activity code", 0);
    counts.set("resource", 0);
    counts.set("activity name", 0);
    for (const Activity& activity : schedule.activities) {
        const std::string& source = activity.trade_source;
        // Classifies the source texts that classify_activity writes. "code:" appears only in code
        // sources and "resource:" begins resource sources; everything else, including an empty
        // source, counts as the name.
        if (contains(source, "code:"))
            ++counts["activity code"];
        else if (source.starts_with("resource:"))
            ++counts["resource"];
        else
            ++counts["activity name"];
    }
    return counts;
}

} // namespace corvalith::risk
