/*
 * Turns a risk analysis into five plotly figure documents. build_charts checks that there are
 * iterations, adds the P50/P80/P90 offsets to the simulated finish offsets and converts all of
 * them to dates in one OffsetDates pass. The finish day numbers and percentile dates then feed the
 * histogram and the S-curve, while the statistics' top lists feed the tornado and the criticality
 * table, and the activity statistics feed the float histogram. Every chart except the table lays
 * its own layout record over common_layout through merged, and each marked line is a vertical_line
 * shape paired with a line_label annotation.
 */
#include "risk/risk_charts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/numbers.h"
#include "common/text.h"
#include "risk/workdays.h"

namespace corvalith::risk {
namespace {

constexpr const char* INK = "#0f172a";
constexpr const char* GRID = "#e2e8f0";
constexpr const char* TEAL = "#0d9488";
constexpr const char* GREEN = "#16a34a";
constexpr const char* YELLOW = "#eab308";
constexpr const char* RED = "#dc2626";
constexpr const char* ORANGE = "#f97316";
constexpr const char* BASELINE_BLUE = "#2563eb";
constexpr const char* FONT_FAMILY = "Inter, system-ui, sans-serif";

constexpr int HISTOGRAM_BINS = 50;
constexpr std::size_t SCURVE_POINTS = 250;
constexpr std::size_t TORNADO_ROWS = 15;
constexpr std::size_t TORNADO_NAME_CHARS = 32;
constexpr std::size_t TABLE_ROWS = 20;
constexpr std::size_t TABLE_NAME_CHARS = 48;
constexpr int FLOAT_BINS = 40;

// A missing, null or numeric value gives the empty string, so labels can be joined without a type
// check or a throw.
std::string text_of(const Doc& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

Doc font(bool with_size)
{
    Doc f = Doc::object();
    f["family"] = FONT_FAMILY;
    // Only the title font gets a size; the general font leaves the size to the renderer.
    if (with_size)
        f["size"] = 18;
    f["color"] = INK;
    return f;
}

Doc titled(const std::string& text)
{
    Doc title = Doc::object();
    title["text"] = text;
    return title;
}

Doc axis(const std::string& title)
{
    Doc a = Doc::object();
    a["title"] = titled(title);
    return a;
}

// The layout every chart but the criticality table starts from.
Doc common_layout()
{
    Doc layout = Doc::object();
    layout["title"] = Doc::object();
    layout["title"]["font"] = font(true);
    layout["font"] = font(false);
    layout["paper_bgcolor"] = "white";
    layout["plot_bgcolor"] = "white";
    layout["margin"] = Doc{{"l", 70}, {"r", 40}, {"t", 60}, {"b", 60}};
    layout["height"] = 440;
    layout["autosize"] = true;
    return layout;
}

// `own` laid over `base`: records merge key by key, any other value replaces.
Doc merged(Doc base, const Doc& own)
{
    // Nested records merge key by key. For example, a base margin {l 70, r 40, t 60, b 60} under
    // an own margin {l 300} gives {l 300, r 40, t 60, b 60}. Arrays such as shapes replace the
    // base value whole.
    for (const auto& [key, value] : own.items()) {
        if (value.is_object() && base.contains(key) && base[key].is_object())
            base[key] = merged(base[key], value);
        else
            base[key] = value;
    }
    return base;
}

Doc figure(Doc data, Doc layout)
{
    Doc fig = Doc::object();
    fig["data"] = std::move(data);
    fig["layout"] = std::move(layout);
    return fig;
}

// A vertical line over the plot's full height at `x` (a date or a number).
template <typename X> Doc vertical_line(const X& x, const char* color, double width, const char* dash)
{
    Doc shape = Doc::object();
    shape["type"] = "line";
    shape["xref"] = "x";
    shape["yref"] = "paper";
    // The x value is stored exactly as given: an ISO date string on the date axes, or the number 0
    // on the float chart. With xref "x" it sits at that data coordinate, and yref "paper" from 0
    // to 1 spans the full plot height.
    shape["x0"] = x;
    shape["x1"] = x;
    shape["y0"] = 0;
    shape["y1"] = 1;
    shape["line"] = Doc::object();
    shape["line"]["color"] = color;
    shape["line"]["width"] = width;
    // A null dash leaves the key out, so the line is drawn in the renderer's default solid style.
    if (dash != nullptr)
        shape["line"]["dash"] = dash;
    return shape;
}

// The label of a vertical line, inside the plot at its top or bottom, to the right of the line.
template <typename X> Doc line_label(const X& x, const std::string& text, const char* color, bool top)
{
    Doc note = Doc::object();
    note["x"] = x;
    note["xref"] = "x";
    note["y"] = top ? 1 : 0;
    note["yref"] = "paper";
    note["text"] = text;
    note["showarrow"] = false;
    note["xanchor"] = "left";
    note["yanchor"] = top ? "top" : "bottom";
    note["font"] = Doc::object();
    note["font"]["color"] = color;
    return note;
}

// Dates of working-day offsets from the data date on the run's calendar, as add_workdays gives them (offsets rounded
// half to even to whole days). Each distinct offset is converted once, in order away from the data date, and each
// walk goes on from the date of the one before: the same date as a walk from the data date, which only counts
// further working days, but offsets far out (schedules that run for centuries) cost one walk in all.
class OffsetDates
{
public:
    // Throws when there is no data date or when an offset is NaN or infinite. The finiteness check
    // comes before rounding, so such an offset never reaches the set or add_workdays.
    OffsetDates(const SimulationResult& simulation, const std::vector<double>& offsets)
    {
        if (!simulation.data_date)
            throw std::invalid_argument("the simulation has no data date: its finish offsets have no dates");
        std::set<double> wholes;
        for (const double offset : offsets) {
            if (!std::isfinite(offset))
                throw std::invalid_argument("working-day offset out of range: " + shortest(offset));
            // Under the default rounding mode, nearbyint sends halves to even: 2.5 becomes 2 and
            // 3.5 becomes 4. The set keeps each whole offset once, in ascending order.
            wholes.insert(std::nearbyint(offset));
        }
        // Zero splits the offsets. Non-negative ones are walked forward in ascending order, and
        // negative ones are walked backward from -1 downward. For example, {-3, 0, 2, 5} walks
        // forward by steps of 0, 2 and 3, and backward by one step of -3.
        const auto zero = wholes.lower_bound(0.0);
        _walk(*simulation.data_date, simulation.calendar, zero, wholes.end());
        _walk(*simulation.data_date, simulation.calendar, std::make_reverse_iterator(zero), wholes.rend());
    }

    // map::at throws std::out_of_range for an offset that was not passed to the constructor, so
    // lookups must use the same values that were converted.
    Date at(double offset) const { return _dates.at(std::nearbyint(offset)); }

private:
    template <typename It> void _walk(const DateTime& start, const Calendar& calendar, It first, It last)
    {
        DateTime from = start;
        double walked = 0.0;
        for (; first != last; ++first) {
            // The step is the distance from the offset reached before, and it starts from that
            // offset's date rather than from the data date. For 2 then 5, the second call adds 3
            // working days to the date already found for 2.
            from = add_workdays(from, *first - walked, calendar);
            walked = *first;
            _dates.emplace(walked, from.date());
        }
    }

    std::map<double, Date> _dates;
};

// The offset of a percentile ("P50") of the statistics.
double percentile_offset(const RiskStatistics& statistics, const char* key)
{
    // An entry that is missing or not a number raises invalid_argument, which names the
    // percentile.
    const Doc& offset = member(statistics.p_offsets, key);
    if (!offset.is_number())
        throw std::invalid_argument(std::string("the statistics have no ") + key + " offset");
    return offset.get<double>();
}

struct Percentiles {
    Date p50, p80, p90;
};

struct Marker {
    const char* label;
    Date date;
    const char* color;
};

std::array<Marker, 3> markers(const Percentiles& p)
{
    // This fixes the order of the shapes and annotations as P50, P80, P90, with colours green,
    // yellow and red.
    return {{{"P50", p.p50, GREEN}, {"P80", p.p80, YELLOW}, {"P90", p.p90, RED}}};
}

std::string short_date(Date date)
{
    return format_date(date, "%b %d");
}

// 50 equal bins over the day numbers' range (numpy's rule: the last bin closed); all days equal give one bar.
Doc histogram(const std::vector<std::int64_t>& days, const Percentiles& p)
{
    // days must not be empty, because the two iterators are dereferenced straight away.
    // build_charts ensures this by rejecting a simulation with no finish offsets.
    const auto [low, high] = std::minmax_element(days.begin(), days.end());
    std::vector<std::int64_t> centres;
    std::vector<std::int64_t> counts;
    if (*low == *high) {
        centres.push_back(*low);
        counts.push_back(static_cast<std::int64_t>(days.size()));
    } else {
        const double first = static_cast<double>(*low), last = static_cast<double>(*high);
        std::array<double, HISTOGRAM_BINS + 1> edges{};
        // Example: days from 100 to 150 give a step of 1.0 and edges at 100, 101, …, 150.
        const double step = (last - first) / HISTOGRAM_BINS;
        for (int i = 0; i < HISTOGRAM_BINS; ++i)
            edges[i] = first + i * step;
        // The last edge is set to the maximum exactly, not to first + 50·step, so rounding cannot
        // leave the largest day outside every bin.
        edges[HISTOGRAM_BINS] = last;
        counts.assign(HISTOGRAM_BINS, 0);
        for (const std::int64_t day : days) {
            const double value = static_cast<double>(day);
            // Division can land one bin off near an edge, so the index is checked against the
            // stored edges and moved by at most one. The clamp places the maximum into the last
            // bin, which closes it: day 150 gives 50 and becomes 49.
            int bin = std::min(HISTOGRAM_BINS - 1, static_cast<int>((value - first) / step));
            if (value < edges[bin])
                --bin;
            else if (bin < HISTOGRAM_BINS - 1 && value >= edges[bin + 1])
                ++bin;
            ++counts[bin];
        }
        for (int i = 0; i < HISTOGRAM_BINS; ++i)
            centres.push_back(static_cast<std::int64_t>(std::nearbyint((edges[i] + edges[i + 1]) / 2.0)));
    }

    Doc trace = Doc::object();
    trace["type"] = "bar";
    trace["x"] = Doc::array();
    trace["y"] = Doc::array();
    Doc colors = Doc::array();
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const Date centre{centres[i]};
        trace["x"].push_back(centre.iso());
        trace["y"].push_back(counts[i]);
        // The colour compares the bar's centre with the percentile dates: on or before P50 is
        // green, on or before P80 is yellow, anything later is red. P90 only draws a line.
        colors.push_back(centre <= p.p50 ? GREEN : centre <= p.p80 ? YELLOW : RED);
    }
    trace["marker"] = Doc::object();
    trace["marker"]["color"] = std::move(colors);
    trace["hovertemplate"] = "%{x}<br>%{y} iterations<extra></extra>";

    Doc own = Doc::object();
    own["title"] =
        titled("Simulated Project Completion Distribution (N=" + thousands(static_cast<std::int64_t>(days.size())) +
               " iterations)");
    own["bargap"] = 0.02;
    own["xaxis"] = axis("Projected finish date");
    own["xaxis"]["gridcolor"] = GRID;
    own["yaxis"] = axis("Frequency (iterations)");
    own["yaxis"]["gridcolor"] = GRID;
    own["shapes"] = Doc::array();
    own["annotations"] = Doc::array();
    for (const Marker& m : markers(p)) {
        own["shapes"].push_back(vertical_line(m.date.iso(), m.color, 2, "dash"));
        own["annotations"].push_back(
            line_label(m.date.iso(), std::string(m.label) + ": " + short_date(m.date), m.color, true));
    }
    // Both title values are records, so they merge: the title keeps common_layout's sized font and
    // gains this text.
    return figure(Doc::array({std::move(trace)}), merged(common_layout(), own));
}

// The cumulative share of runs finished by each date, at most 250 points evenly over the sorted days.
Doc scurve(std::vector<std::int64_t> days, const Percentiles& p, const std::optional<DateTime>& baseline)
{
    // days is taken by value and sorted here, which leaves the order in the caller's vector
    // unchanged.
    std::sort(days.begin(), days.end());
    const std::size_t count = days.size();
    const std::size_t k = std::min(SCURVE_POINTS, count);
    Doc trace = Doc::object();
    trace["type"] = "scatter";
    trace["mode"] = "lines";
    trace["x"] = Doc::array();
    trace["y"] = Doc::array();
    for (std::size_t i = 0; i < k; ++i) {
        // The sample indices are spread evenly from 0 to count-1. With 1000 days and k = 250, i =
        // 0 gives index 0 and i = 249 gives 999. The k == 1 case avoids dividing by zero.
        const std::size_t index = k == 1 ? 0 : i * (count - 1) / (k - 1);
        trace["x"].push_back(Date{days[index]}.iso());
        // y is the index's share of count-1, so the curve runs from 0% to 100%. A single iteration
        // gives one point at 100%.
        trace["y"].push_back(count == 1 ? 100.0 : static_cast<double>(index) / static_cast<double>(count - 1) * 100.0);
    }
    trace["line"] = Doc{{"color", TEAL}, {"width", 3}};
    trace["hovertemplate"] = "%{x}<br>%{y:.0f}% probability<extra></extra>";

    Doc own = Doc::object();
    own["title"] = titled("Schedule Completion Probability Curve");
    own["xaxis"] = axis("Projected finish date");
    own["yaxis"] = axis("Cumulative probability (%)");
    own["yaxis"]["range"] = Doc::array({0, 100});
    own["shapes"] = Doc::array();
    own["annotations"] = Doc::array();
    for (const Marker& m : markers(p)) {
        own["shapes"].push_back(vertical_line(m.date.iso(), m.color, 1.5, "dot"));
        own["annotations"].push_back(line_label(m.date.iso(), m.label, m.color, false));
    }
    // Without a baseline finish, no blue line or label is added.
    if (baseline) {
        const Date date = baseline->date();
        own["shapes"].push_back(vertical_line(date.iso(), BASELINE_BLUE, 2, nullptr));
        own["annotations"].push_back(line_label(date.iso(), "Baseline: " + short_date(date), BASELINE_BLUE, true));
    }
    return figure(Doc::array({std::move(trace)}), merged(common_layout(), own));
}

// The strongest drivers by sensitivity index, largest at the top, redder the closer to the largest.
Doc tornado(const Doc& top_by_ssi)
{
    std::vector<const Doc*> rows;
    // Records are kept in list order until 15 are taken. A missing or non-positive ssi counts as 0
    // and the record is dropped.
    for (const Doc& record : top_by_ssi)
        if (number_or(member(record, "ssi"), 0.0) > 0.0 && rows.size() < TORNADO_ROWS)
            rows.push_back(&record);
    // Reversing puts the list's first record last, which is the bar that plotly's category axis
    // draws at the top.
    std::reverse(rows.begin(), rows.end());
    // Every kept row has a positive ssi, so largest is above 0 whenever there are rows and the
    // division below is always defined.
    double largest = rows.empty() ? 1.0 : 0.0;
    for (const Doc* row : rows)
        largest = std::max(largest, number_or(member(*row, "ssi"), 0.0));

    Doc trace = Doc::object();
    trace["type"] = "bar";
    trace["orientation"] = "h";
    trace["x"] = Doc::array();
    trace["y"] = Doc::array();
    Doc colors = Doc::array();
    for (const Doc* row : rows) {
        const double ssi = number_or(member(*row, "ssi"), 0.0);
        trace["x"].push_back(ssi);
        trace["y"].push_back(text_of(member(*row, "task_code")) + " " +
                             std::string(first_code_points(text_of(member(*row, "name")), TORNADO_NAME_CHARS)));
        // The green channel ranges from 20 at the largest ssi (rgb(220,20,30)) to 210 at zero. A
        // value half the largest gives 190·0.5 + 20 = 115.
        const int green = static_cast<int>(190.0 * (1.0 - ssi / largest) + 20.0);
        colors.push_back("rgb(220," + std::to_string(green) + ",30)");
    }
    trace["marker"] = Doc::object();
    trace["marker"]["color"] = std::move(colors);
    trace["hovertemplate"] = "%{y}<br>SSI %{x:.2f}<extra></extra>";

    Doc own = Doc::object();
    own["title"] = titled("Top Schedule Risk Drivers (Sensitivity Index)");
    // Through merged, only the left margin changes; r, t and b stay at 40, 60 and 60.
    own["margin"] = Doc{{"l", 300}};
    own["height"] = 560;
    own["xaxis"] = axis("Schedule Sensitivity Index");
    own["xaxis"]["range"] = Doc::array({0, 1});
    own["yaxis"] = Doc::object();
    own["yaxis"]["gridcolor"] = "white";
    return figure(Doc::array({std::move(trace)}), merged(common_layout(), own));
}

// The thresholds are strict: exactly 75 is orange, exactly 50 is yellow and exactly 25 is green.
const char* criticality_color(double ci_pct)
{
    if (ci_pct > 75.0)
        return RED;
    if (ci_pct > 50.0)
        return ORANGE;
    if (ci_pct > 25.0)
        return YELLOW;
    return GREEN;
}

// The 20 activities most often critical as a table, the CI % cells coloured by their value.
Doc criticality(const Doc& top_by_ci)
{
    static const char* const HEADER[] = {"Activity ID", "Activity Name", "Trade", "Baseline (d)", "CI %", "SSI"};
    constexpr std::size_t CI_COLUMN = 4;
    std::array<Doc, 6> columns;
    std::array<Doc, 6> fills;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        columns[c] = Doc::array();
        fills[c] = Doc::array();
    }
    // The first 20 records are taken in the order given. Cells keep the members' JSON values as
    // they are, and only the name is truncated and forced to a string.
    for (std::size_t i = 0; i < top_by_ci.size() && i < TABLE_ROWS; ++i) {
        const Doc& record = top_by_ci[i];
        columns[0].push_back(member(record, "task_code"));
        columns[1].push_back(std::string(first_code_points(text_of(member(record, "name")), TABLE_NAME_CHARS)));
        columns[2].push_back(member(record, "trade"));
        columns[3].push_back(member(record, "baseline_duration_days"));
        columns[4].push_back(member(record, "ci_pct"));
        columns[5].push_back(member(record, "ssi"));
        for (std::size_t c = 0; c < fills.size(); ++c)
            fills[c].push_back(c == CI_COLUMN ? criticality_color(number_or(member(record, "ci_pct"), 0.0)) : "white");
    }

    Doc header = Doc::object();
    header["values"] = Doc::array();
    for (const char* name : HEADER)
        header["values"].push_back(name);
    header["fill"] = Doc{{"color", INK}};
    header["font"] = Doc{{"color", "white"}, {"size", 12}, {"family", FONT_FAMILY}};
    header["align"] = "left";
    Doc cells = Doc::object();
    cells["values"] = Doc::array();
    // plotly reads a table's fill colour as one array per column, in the same order as the values
    // arrays.
    cells["fill"] = Doc{{"color", Doc::array()}};
    for (std::size_t c = 0; c < columns.size(); ++c) {
        cells["values"].push_back(std::move(columns[c]));
        cells["fill"]["color"].push_back(std::move(fills[c]));
    }
    cells["align"] = "left";
    cells["font"] = Doc{{"size", 11}};
    Doc trace = Doc::object();
    trace["type"] = "table";
    trace["header"] = std::move(header);
    trace["cells"] = std::move(cells);

    // The table starts from an empty layout rather than common_layout, so it sets only its own
    // title, font, height and margins.
    Doc layout = Doc::object();
    layout["title"] = titled("Criticality Index — Top 20 Activities");
    layout["title"]["font"] = font(true);
    layout["height"] = 640;
    layout["margin"] = Doc{{"l", 20}, {"r", 20}, {"t", 60}, {"b", 20}};
    return figure(Doc::array({std::move(trace)}), std::move(layout));
}

// The baseline total float of the activities that have one, in about 40 bins chosen by the renderer.
Doc float_histogram(const Doc& activity_stats)
{
    Doc trace = Doc::object();
    trace["type"] = "histogram";
    trace["x"] = Doc::array();
    for (const Doc& record : activity_stats)
        if (member(record, "baseline_float").is_number())
            trace["x"].push_back(member(record, "baseline_float"));
    trace["nbinsx"] = FLOAT_BINS;
    trace["marker"] = Doc{{"color", TEAL}};
    trace["hovertemplate"] = "Float %{x} d<br>%{y} activities<extra></extra>";

    Doc own = Doc::object();
    own["title"] = titled("Baseline Total Float Distribution");
    own["xaxis"] = axis("Total float (working days)");
    own["yaxis"] = axis("Number of activities");
    own["shapes"] = Doc::array({vertical_line(0, RED, 2, nullptr)});
    own["annotations"] = Doc::array({line_label(0, "Zero float", RED, true)});
    return figure(Doc::array({std::move(trace)}), merged(common_layout(), own));
}

} // namespace

Doc build_charts(const AnalysisResult& result, const SimulationResult& simulation, const RiskStatistics& statistics)
{
    // This guard is the precondition for the histogram's min/max and the S-curve's sampling.
    if (simulation.finish_offsets.empty())
        throw std::invalid_argument("the simulation has no iterations");
    const double p_offsets[] = {percentile_offset(statistics, "P50"), percentile_offset(statistics, "P80"),
                                percentile_offset(statistics, "P90")};
    std::vector<double> offsets = simulation.finish_offsets;
    // The percentile offsets join the same conversion, so they reuse any walk the finish offsets
    // already need. Duplicates collapse inside OffsetDates.
    offsets.insert(offsets.end(), std::begin(p_offsets), std::end(p_offsets));
    const OffsetDates dates(simulation, offsets);
    std::vector<std::int64_t> days;
    days.reserve(simulation.finish_offsets.size());
    for (const double offset : simulation.finish_offsets)
        days.push_back(dates.at(offset).days);
    const Percentiles p{dates.at(p_offsets[0]), dates.at(p_offsets[1]), dates.at(p_offsets[2])};

    Doc charts = Doc::object();
    charts["histogram"] = histogram(days, p);
    // The histogram must read days before they are moved into the S-curve.
    charts["scurve"] = scurve(std::move(days), p, result.baseline_finish);
    charts["tornado"] = tornado(statistics.top_by_ssi);
    charts["criticality"] = criticality(statistics.top_by_ci);
    charts["float_hist"] = float_histogram(result.activity_stats);
    return charts;
}

} // namespace corvalith::risk
