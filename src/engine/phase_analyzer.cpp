/*
 * Groups the flagged entries of the DCMA and SQ check results by the month or quarter in which
 * their work starts. The constructor maps every activity code to its early start and that start's
 * period number, registering periods in a PeriodTable. It then walks each check's flagged list,
 * first DCMA and then SQ, and places every entry in a per-period cell while counting totals.
 * to_doc() builds the result as a document and write() streams the same shape. The layout keeps
 * pointers into the input documents and into its own start map, so none of these may change while
 * the view lives.
 */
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

// Lowercases the text first, so "Month" or "QUARTER" are accepted; the error message quotes the
// text as given.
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
    // Dated periods lead with 0 and "No Date" is (1,0,0), so sorting by the tuple puts every dated
    // period first, by year and then by month or quarter: 2024-Q4 (0,2024,4) sorts before 2025-Q1
    // (0,2025,1).
    std::tuple<int, int, int> order; // (0 dated / 1 undated, year, month or quarter)
};

// The periods met so far, each with a small number; number 0 is "No Date".
class PeriodTable
{
public:
    // Registered first so that it gets number 0, which NO_DATE_ID relies on.
    PeriodTable() { _add({std::string(NO_DATE_PERIOD), {1, 0, 0}}); }

    // Returns the number of the period holding `start`. The quarter is (month-1)/3+1, so November
    // gives (11-1)/3+1 = 4 and the key "2024-Q4"; months give keys like "2024-03".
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
        // The number stored is the index the period will take in _periods, so numbers index
        // periods(). A key met again returns its first number and keeps its first order tuple.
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

// Registers periods for every dated activity, flagged or not, so period numbers do not show which
// periods hold entries; Layout tracks that separately. The keys are views into the reader's
// activities, so the reader must outlive the map. An activity without an early start keeps null
// text and NO_DATE_ID.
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

// The result is empty when the entry is no object, lacks the key or holds a non-string there;
// otherwise it views the document's own string.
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
    // An entry that matches nothing gets this null text in "No Date"; being static, the reference
    // it returns stays valid for the view's whole life.
    static const Start none;
    const std::string_view id = text_of(entry, "id");
    // An empty id skips the lookup. The successor is tried only when the id found nothing and the
    // entry carries "succ_id".
    auto found = id.empty() ? starts.end() : starts.find(id);
    if (found == starts.end() && entry.is_object() && entry.contains("succ_id"))
        found = starts.find(text_of(entry, "succ_id"));
    return found == starts.end() ? none : found->second;
}

std::string period_label(const Period& period, Granularity granularity)
{
    // "No Date" and quarter keys serve as their own labels. A month becomes "%b %Y" of its first
    // day, so (0,2024,3) reads "Mar 2024", falling back to the key if that date cannot be built.
    if (std::get<0>(period.order) != 0 || granularity == Granularity::QUARTER)
        return period.key;
    const auto first_day = DateTime::from_civil({std::get<1>(period.order), std::get<2>(period.order), 1});
    return first_day ? format_datetime(*first_day, "%b %Y") : period.key;
}

// A copy of a flagged entry with `early_start` added (or replaced in place).
Doc with_early_start(const Doc& entry, const Doc& early_start)
{
    // Entries that are not objects come back unchanged, without any early_start.
    if (!entry.is_object())
        return entry;
    Doc copy = object_with_room(entry.size() + 1);
    for (const auto& [key, value] : entry.items())
        copy[key] = value;
    // Because every key was copied first, an existing early_start keeps its place and takes the
    // new value; otherwise it is added.
    copy["early_start"] = early_start;
    return copy;
}

const Doc& checks_of(const Doc& result)
{
    // A result without a "checks" array yields this empty array, so the group adds no columns.
    static const Doc none = Doc::array();
    if (!result.is_object())
        return none;
    const auto it = result.find("checks");
    return it != result.end() && it->is_array() ? *it : none;
}

// A flagged entry where it lies in the DCMA or SQ result, with the early start it is shown with.
struct PlacedEntry {
    // `entry` points into the caller's check result and `early_start` to a Start's text in the
    // layout's map or the static fallback.
    const Doc* entry;
    const Doc* early_start;
};

// The flagged entries of one check that start in one period: positions in the check's flagged list.
struct Cell {
    std::size_t period;
    std::vector<std::size_t> entries;
};

struct CheckColumn {
    std::string label;
    Doc name;
    const char* group;
    Doc passed;
    std::vector<PlacedEntry> flagged;
    std::vector<Cell> cells; // in order of first occurrence
};

CheckColumn check_column(const Doc& check, const char* number_key, const std::string& label_prefix, const char* group)
{
    CheckColumn column;
    const auto number = check.find(number_key);
    // dump() writes the value as JSON text, so a check number 5 gives "DCMA #5"; a missing number
    // gives "?".
    column.label = label_prefix + (number == check.end() ? std::string("?") : number->dump());
    const auto name = check.find("name");
    // A name that is not a string becomes "", and a "passed" that is not a boolean becomes null.
    column.name = name != check.end() && name->is_string() ? *name : Doc("");
    column.group = group;
    const auto passed = check.find("passed");
    column.passed = passed != check.end() && passed->is_boolean() ? *passed : Doc();
    return column;
}

// The flagged entry as the phase view shows it: a copy with `early_start` added (or replaced in place), written as
// with_early_start would make it.
void write_placed(JsonWriter& out, const PlacedEntry& placed)
{
    // Mirrors with_early_start: non-objects are printed as they are.
    if (!placed.entry->is_object()) {
        out.value(*placed.entry);
        return;
    }
    out.begin_object();
    bool replaced = false;
    for (const auto& [key, value] : placed.entry->get_ref<const Doc::object_t&>()) {
        out.key(key);
        const bool is_start = std::string_view(key) == "early_start";
        out.value(is_start ? *placed.early_start : value);
        replaced = replaced || is_start;
    }
    // Without an existing key, early_start goes last, as in the copy to_doc() makes.
    if (!replaced) {
        out.key("early_start");
        out.value(*placed.early_start);
    }
    out.end();
}

} // namespace

struct PhaseView::Layout {
    Granularity unit = Granularity::MONTH;
    PeriodTable table;
    StartMap starts;
    std::vector<CheckColumn> checks;
    // Indexed by period number; a period no entry falls in stays 0 and is never printed.
    std::vector<std::size_t> totals;       // by period number
    std::vector<std::size_t> totals_order; // period numbers in order of first occurrence
    // Points into table.periods(), which no longer grows once the start map is built, so the
    // pointers stay valid.
    std::vector<const Period*> ordered;    // the periods that hold an entry, in date order
    std::size_t max_count = 0;

    void add_group(const Doc& result, const char* number_key, const std::string& prefix, const char* group);
};

void PhaseView::Layout::add_group(const Doc& result, const char* number_key, const std::string& prefix,
                                  const char* group)
{
    // Rebuilt from totals_order so the SQ group does not list again a period the DCMA group
    // already added.
    std::vector<bool> found(table.periods().size(), false); // by period number: already in totals_order
    for (const std::size_t period : totals_order)
        found[period] = true;
    // Growing only keeps the counts of an earlier group; all periods exist already, so every
    // vector sized here covers any period number a start can name.
    totals.resize(table.periods().size(), 0);
    for (const auto& check : checks_of(result)) {
        CheckColumn column = check_column(check, number_key, prefix, group);
        // Holds cell index plus one, so 0 means the check has no cell for that period yet.
        std::vector<std::size_t> cell_of(table.periods().size(), 0); // period number -> cell + 1
        const auto list = check.find("flagged");
        // A check without a "flagged" array still gets its column, with no entries and no cells.
        if (list != check.end() && list->is_array()) {
            column.flagged.reserve(list->size());
            for (const auto& entry : *list) {
                const Start& start = start_of(entry, starts);
                const std::size_t period = start.period;
                if (cell_of[period] == 0) {
                    column.cells.push_back({period, {}});
                    cell_of[period] = column.cells.size();
                }
                std::vector<std::size_t>& cell = column.cells[cell_of[period] - 1].entries;
                cell.push_back(column.flagged.size());
                // `entry` and `start` refer to storage that outlives the view: the caller's
                // document and the stable elements of the start map.
                column.flagged.push_back({&entry, &start.text});
                // The largest single cell over every check of both groups; for example, three
                // entries of one check in 2024-03 make it at least 3.
                max_count = std::max(max_count, cell.size());
                if (!found[period]) {
                    found[period] = true;
                    totals_order.push_back(period);
                }
                ++totals[period];
            }
        }
        checks.push_back(std::move(column));
    }
}

PhaseView::PhaseView(const Doc& dcma, const Doc& sq, const ScheduleReader& reader, std::string_view granularity)
    : _layout(std::make_unique<Layout>())
{
    Layout& layout = *_layout;
    // An unknown granularity throws here, before any start is read; the unique_ptr then frees the
    // layout.
    layout.unit = granularity_of(granularity);
    layout.starts = start_dates(reader, layout.unit, layout.table);
    layout.add_group(dcma, "check", "DCMA #", "DCMA");
    layout.add_group(sq, "sq_check", "SQ-", "SQ");
    // Built from totals_order, so it holds only periods with at least one entry. Keys are unique,
    // so the sort order is fixed although std::sort is not stable.
    for (const std::size_t period : layout.totals_order)
        layout.ordered.push_back(&layout.table.periods()[period]);
    std::sort(layout.ordered.begin(), layout.ordered.end(),
              [](const Period* a, const Period* b) { return a->order < b->order; });
}

PhaseView::~PhaseView() = default;
PhaseView::PhaseView(PhaseView&&) noexcept = default;
PhaseView& PhaseView::operator=(PhaseView&&) noexcept = default;

Doc PhaseView::to_doc() const
{
    const Layout& layout = *_layout;
    const auto& periods = layout.table.periods();
    Doc checks = Doc::array();
    checks.get_ref<Doc::array_t&>().reserve(layout.checks.size());
    for (const CheckColumn& column : layout.checks) {
        Doc record = object_with_room(6);
        record["label"] = column.label;
        record["name"] = column.name;
        record["group"] = column.group;
        Doc flagged = Doc::array();
        flagged.get_ref<Doc::array_t&>().reserve(column.flagged.size());
        for (const PlacedEntry& placed : column.flagged)
            flagged.push_back(with_early_start(*placed.entry, *placed.early_start));
        Doc by_period = object_with_room(column.cells.size());
        for (const Cell& cell : column.cells) {
            Doc activities = Doc::array();
            activities.get_ref<Doc::array_t&>().reserve(cell.entries.size());
            for (const std::size_t position : cell.entries)
                activities.push_back(flagged[position]);
            Doc entry = object_with_room(2);
            entry["count"] = cell.entries.size();
            entry["activities"] = std::move(activities);
            by_period[periods[cell.period].key] = std::move(entry);
        }
        record["flagged"] = std::move(flagged);
        record["passed"] = column.passed;
        record["by_period"] = std::move(by_period);
        checks.push_back(std::move(record));
    }

    // Objects copy their entries when they grow: give each its final size before the large values go in.
    Doc result = object_with_room(6);
    result["granularity"] = layout.unit == Granularity::MONTH ? "month" : "quarter";
    result["periods"] = Doc::array();
    result["period_labels"] = object_with_room(layout.ordered.size());
    for (const Period* period : layout.ordered) {
        // "periods" and "period_labels" follow date order, while totals_by_period follows first
        // occurrence, DCMA periods before SQ ones.
        result["periods"].push_back(period->key);
        result["period_labels"][period->key] = period_label(*period, layout.unit);
    }
    result["checks"] = std::move(checks);
    Doc totals_by_period = object_with_room(layout.totals_order.size());
    for (const std::size_t period : layout.totals_order)
        totals_by_period[periods[period].key] = layout.totals[period];
    result["totals_by_period"] = std::move(totals_by_period);
    result["max_count"] = layout.max_count;
    return result;
}

// Writes the same keys in the same order as to_doc(), calling write_placed twice per entry instead
// of keeping copies.
void PhaseView::write(JsonWriter& out) const
{
    const Layout& layout = *_layout;
    const auto& periods = layout.table.periods();
    out.begin_object();
    out.key("granularity");
    out.value(layout.unit == Granularity::MONTH ? "month" : "quarter");
    out.key("periods");
    out.begin_array();
    for (const Period* period : layout.ordered)
        out.value(period->key);
    out.end();
    out.key("period_labels");
    out.begin_object();
    for (const Period* period : layout.ordered) {
        out.key(period->key);
        out.value(period_label(*period, layout.unit));
    }
    out.end();
    out.key("checks");
    out.begin_array();
    for (const CheckColumn& column : layout.checks) {
        out.begin_object();
        out.key("label");
        out.value(column.label);
        out.key("name");
        out.value(column.name);
        out.key("group");
        out.value(column.group);
        out.key("flagged");
        out.begin_array();
        for (const PlacedEntry& placed : column.flagged)
            write_placed(out, placed);
        out.end();
        out.key("passed");
        out.value(column.passed);
        out.key("by_period");
        out.begin_object();
        for (const Cell& cell : column.cells) {
            out.key(periods[cell.period].key);
            out.begin_object();
            out.key("count");
            out.value(cell.entries.size());
            out.key("activities");
            out.begin_array();
            for (const std::size_t position : cell.entries)
                write_placed(out, column.flagged[position]);
            out.end();
            out.end();
        }
        out.end();
        out.end();
    }
    out.end();
    out.key("totals_by_period");
    out.begin_object();
    for (const std::size_t period : layout.totals_order) {
        out.key(periods[period].key);
        out.value(layout.totals[period]);
    }
    out.end();
    out.key("max_count");
    out.value(layout.max_count);
    out.end();
}

Doc run_phase_analysis(const Doc& dcma, const Doc& sq, const ScheduleReader& reader, std::string_view granularity)
{
    // The view is temporary, so its pointers into `dcma`, `sq` and the reader only have to stay
    // valid during this call.
    return PhaseView(dcma, sq, reader, granularity).to_doc();
}

} // namespace corvalith::engine
