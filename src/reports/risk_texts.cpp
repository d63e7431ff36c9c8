/*
 * Holds the fixed texts the risk reports show and the helpers that turn fields of a result into
 * display strings. CARDS, CHARTS and GLOSSARY are read in order by the page and the PDF, and
 * chart_text finds a chart's texts by key. The date and project helpers walk the result through
 * the file-local member, which yields an empty value for anything missing, so each returns a
 * fallback instead of failing: a dash, empty text or today's date.
 */
#include "reports/risk_texts.h"

#include "common/dates.h"

namespace corvalith::reports::risk_texts {

const char* const INTRODUCTION =
    "A schedule shows one planned finish date, but real jobs rarely go exactly to plan. This analysis re-ran the "
    "schedule thousands of times, each run letting activities take a little more or less time than planned, and "
    "recorded how often the project finished on each date. The result is a realistic RANGE of finish dates and a "
    "clear view of which activities most often push the finish later.";

// Both reports show this, in italics, whenever the narrative is empty.
const char* const NO_NARRATIVE = "No narrative generated. Add an Anthropic API key for the full AI write-up.";

// The reports pair these with their values by position, and the PDF colours the last one as the
// rating, so the order matters.
const std::vector<Card> CARDS = {
    {"Baseline finish", "The single finish date in the P6 schedule today, if all goes as planned."},
    {"P50 finish", "Coin-flip date: half the simulated runs finished by here, half later."},
    {"P80 finish", "80% of runs finished by here — a sensible, defensible date to commit to."},
    {"Risk exposure", "Extra calendar days the realistic (P80) finish is beyond the planned finish."},
    {"Risk rating", "Overall schedule risk for this project (LOW / MEDIUM / HIGH / CRITICAL)."},
};

const char* const P90_HELP = "90% of runs finished by here — a conservative date.";

// The criticality entry has an empty PDF title; both reports use only its caption, above their
// criticality tables.
const std::vector<ChartText> CHARTS = {
    {"histogram", "When will the project finish?", "When will the project actually finish?",
     "When will the project actually finish? Each bar counts how many simulated runs finished in that date range — "
     "taller bars are more likely dates. Green = on or ahead of the coin-flip (P50) date, yellow = up to the P80 date, "
     "red = beyond it."},
    {"scurve", "How confident can we be in a date?", "How confident can we be in a date?",
     "How confident can we be in a date? Read up from any date to the curve to get the percent chance of finishing by "
     "then. The blue line is the current planned finish — where it sits shows how likely that plan actually is."},
    {"tornado", "Which activities push the finish the most?", "Which activities push the finish the most?",
     "Which activities push the finish the most? These move the project's end date most when they run long. The "
     "longer the bar, the bigger the lever — focus attention here first."},
    {"criticality", "Which activities control the finish most often?", "",
     "Which activities control the finish most often? Across all runs, how often each landed on the critical path "
     "(the chain that controls the end date). Higher % = almost always controlling the finish."},
    {"float_hist", "How much slack does the schedule have?", "How much slack does the schedule have?",
     "How much slack does the schedule have? 'Float' is how many days an activity can slip before it delays the "
     "project. A big pile at or below zero means a tight, fragile schedule."},
};

// Linear search by exact key; an unknown key gives nullptr.
const ChartText* chart_text(const std::string& key)
{
    for (const ChartText& chart : CHARTS)
        if (chart.key == key)
            return &chart;
    return nullptr;
}

const std::vector<Term> GLOSSARY = {
    {"Monte Carlo simulation", "Re-running the schedule thousands of times, each time varying activity durations, to "
                               "see the range of likely finish dates instead of a single guess."},
    {"Baseline finish", "The single finish date in the P6 schedule as planned today."},
    {"P50 / P80 / P90 date", "The date by which that share of simulations finished. P80 means 80% of runs finished on "
                             "or before it. Higher number = safer, later date."},
    {"Risk exposure", "Extra calendar days between the realistic P80 finish and the planned finish — the cushion the "
                      "plan doesn't show."},
    {"Risk rating", "An overall read of schedule risk: LOW, MEDIUM, HIGH, or CRITICAL."},
    {"Critical path", "The chain of activities that controls the finish date. If one slips, the whole project slips."},
    {"Float (slack)", "How many days an activity can slip before it delays the project. Zero or negative means no "
                      "room to slip."},
    {"Criticality Index (CI%)", "How often an activity was on the critical path across all runs. 100% = it "
                                "controlled the finish every time."},
    {"Sensitivity (SSI)", "How strongly an activity running long pushes the whole project finish later. Higher = a "
                          "bigger lever."},
    {"Three-point estimate (O / M / P)", "Optimistic, Most-likely and Pessimistic durations used for each activity "
                                         "instead of one fixed number."},
};

// Exact, case-sensitive match, so "low" or an empty rating gets TEAL.
std::string rating_color(const std::string& rating)
{
    if (rating == "LOW")
        return "#16a34a";
    if (rating == "MEDIUM")
        return "#eab308";
    if (rating == "HIGH")
        return "#f97316";
    if (rating == "CRITICAL")
        return "#dc2626";
    return TEAL;
}

namespace {

const Doc& member(const Doc& record, const char* key)
{
    // A missing key or non-object record yields a reference to this one static empty Doc, so
    // lookups chain: member(member(result, "project"), "name") gives it when project is absent.
    static const Doc none;
    return record.is_object() && record.contains(key) ? record[key] : none;
}

std::string text(const Doc& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

// An ISO date or date-time text of the result ("2024-03-04" or "2024-03-04T08:00:00"), absent otherwise.
std::optional<DateTime> iso_date(const Doc& value)
{
    const std::string iso = text(value);
    // Fewer than 10 characters cannot hold a YYYY-MM-DD date; longer text is cut to its first 10,
    // dropping any time part before parsing.
    if (iso.size() < 10)
        return std::nullopt;
    return parse_datetime(iso.substr(0, 10), "%Y-%m-%d");
}

} // namespace

std::string report_date(const Doc& result)
{
    const std::optional<DateTime> date = iso_date(member(member(result, "project"), "report_date"));
    // Without a readable report date the current local date is used, so the reports always show
    // one.
    return format_datetime(date ? *date : now_local(), "%B %d, %Y");
}

std::string baseline_finish(const Doc& result)
{
    const std::optional<DateTime> date = iso_date(member(result, "baseline_finish"));
    return date ? format_datetime(*date, "%b %d, %Y") : "—";
}

std::string percentile(const Doc& result, const std::string& key, const std::string& missing)
{
    const std::string iso = text(member(member(result, "p_dates"), key.c_str()));
    // The text is cut, not parsed: a date-time keeps its first 10 characters, a shorter text is
    // kept whole, and an empty or non-string value gives missing.
    return iso.empty() ? missing : iso.substr(0, 10);
}

std::string project_name(const Doc& result)
{
    // Like client and prepared_by, reads from result.project and gives empty text when it or the
    // field is absent or not a string.
    return text(member(member(result, "project"), "name"));
}

std::string client(const Doc& result)
{
    return text(member(member(result, "project"), "client"));
}

std::string prepared_by(const Doc& result)
{
    return text(member(member(result, "project"), "prepared_by"));
}

} // namespace corvalith::reports::risk_texts
