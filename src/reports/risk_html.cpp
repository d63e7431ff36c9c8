// The risk report as one self-contained HTML page: summary cards, the chart documents drawn by the built-in
// plotly.js, the criticality table and the glossary. Nothing is loaded from elsewhere, so the page opens offline.
#include <string>
#include <string_view>

#include "common/doc.h"
#include "common/files.h"
#include "common/numbers.h"
#include "common/text.h"
#include "reports/plotly_js.h"
#include "reports/risk_exports.h"
#include "reports/risk_texts.h"

namespace corvalith::reports {
namespace {

// Builds the whole report page as one string and writes it to a file. export_html appends, in
// order, the head with the embedded plotly.js and the style sheet, the banner, the summary cards,
// one empty chart area per entry of the result's charts, the narrative, the criticality table and
// the glossary. Every text taken from the result or from risk_texts passes through escape before
// it enters the markup. The chart documents go in last, as a script variable that DRAW_SCRIPT
// reads, matching each figure to its area through the shared "chart-" + key id.
constexpr std::size_t TABLE_ROWS = 20;
// The criticality table cuts activity names to this many code points, so a 70-character name keeps
// its first 50.
constexpr std::size_t TABLE_NAME_CHARS = 50;

// Inlined in the head so the page needs no outside style sheet; the classes the section writers
// below emit (.card, .panel, .chart-block, .caption, .chart, pre.narrative) are defined here.
constexpr const char* STYLE = R"css(
*{box-sizing:border-box}
body{margin:0;background:#f8fafc;color:#0f172a;font:15px/1.5 Inter,system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
header{background:#1e293b;color:#fff;padding:28px 40px 24px;border-bottom:4px solid #0d9488}
header h1{margin:0 0 6px;font-size:26px;font-weight:700}
header .meta{color:#cbd5e1;font-size:14px}
main{max-width:1200px;margin:0 auto;padding:24px 32px 8px}
.intro{background:#fff;border:1px solid #e2e8f0;border-left:5px solid #0d9488;border-radius:10px;padding:16px 20px;
margin-bottom:20px}
.cards{display:grid;grid-template-columns:repeat(auto-fit,minmax(190px,1fr));gap:14px;margin-bottom:20px}
.card{background:#fff;border:1px solid #e2e8f0;border-radius:10px;padding:14px 16px}
.card .label{font-size:12px;font-weight:600;text-transform:uppercase;letter-spacing:.04em;color:#64748b}
.card .value{font-size:24px;font-weight:700;margin:4px 0 6px}
.card .help{font-size:12px;color:#64748b}
.panel{background:#fff;border:1px solid #e2e8f0;border-radius:10px;padding:20px 24px;margin-bottom:20px}
.panel h2{margin:0 0 8px;font-size:20px;padding-bottom:6px;border-bottom:2px solid #0d9488}
.chart-block{margin-top:22px}
.chart-block h3{margin:0 0 2px;font-size:17px;color:#0d9488}
.caption{margin:0 0 10px;font-size:13px;color:#475569}
.chart{width:100%}
table{border-collapse:collapse;width:100%;font-size:13px}
th{background:#0f172a;color:#fff;text-align:left;padding:8px 10px;font-weight:600}
td{border-bottom:1px solid #e2e8f0;padding:6px 10px}
tr:nth-child(even) td{background:#f8fafc}
pre.narrative{white-space:pre-wrap;font:inherit;margin:0}
dt{font-weight:700;margin-top:10px;color:#0d9488}
dd{margin:2px 0 0;color:#334155}
footer{text-align:center;color:#64748b;font-size:12px;padding:8px 20px 28px}
)css";

// Draws every figure of `figures` into its area, as the page is read; the library's tool bar is left out.
constexpr const char* DRAW_SCRIPT = R"js(
Object.keys(figures).forEach(function (key) {
  var area = document.getElementById("chart-" + key);
  var figure = figures[key] || {};
  if (area && window.Plotly)
    Plotly.newPlot(area, figure.data || [], figure.layout || {}, {responsive: true, displayModeBar: false});
});
)js";

// Replaces the five characters that have meaning in markup with entities, in one pass over the
// input, so the ampersand of an entity just written is never escaped again. Quotes are included
// because the result also lands in attribute values such as the chart area's id. For example a<b &
// "c" becomes a&lt;b &amp; &quot;c&quot;.
std::string escape(std::string_view text)
{
    std::string out;
    // The input size is a lower bound; each replaced character adds up to five more bytes.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The figures as a script literal that cannot end or bend the script element around it: <, >, & and the line and
// paragraph separators (U+2028, U+2029) are written as \u escapes. They can stand only inside JSON strings, where
// the escape reads back as the same character.
std::string script_json(const Doc& figures)
{
    const std::string json = dump_json(figures, -1);
    std::string out;
    // One extra byte per 16 leaves room for some escapes; each escape turns one byte into six
    // characters.
    out.reserve(json.size() + json.size() / 16);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                 (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            // U+2028 and U+2029 are the three UTF-8 bytes E2 80 A8 and E2 80 A9; the bound check
            // makes sure both following bytes exist before they are read.
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else
            out += c;
    }
    return out;
}

// A value of the result as the table writes it: text as it is, numbers in their shortest form, null as nothing.
std::string cell_text(const Doc& value)
{
    // Integers are tested before other numbers so an integral value prints through std::to_string,
    // e.g. 12 as "12", while a fractional one goes through shortest; booleans, arrays and objects
    // end as dump_json text.
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    if (value.is_number())
        return shortest(value.get<double>());
    return value.is_null() ? std::string() : dump_json(value, -1);
}

// Unlike cell_text, anything that is not a string, numbers included, becomes empty text.
std::string text_of(const Doc& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

void head(std::string& page, const Doc& result)
{
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // The title holds a non-ASCII dash, which the charset declared just above lets the browser
    // read as UTF-8.
    page += "<title>Schedule Risk Analysis — " + escape(risk_texts::project_name(result)) + "</title>\n";
    // The library is defined here in the head, before the body; DRAW_SCRIPT at the end of the body
    // checks window.Plotly before drawing anything.
    page += "<script>\n";
    page += plotly_js();
    page += "\n</script>\n<style>";
    page += STYLE;
    page += "</style>\n</head>\n";
}

void banner(std::string& page, const Doc& result)
{
    // Client and preparer are left out with their separators when empty, so a result with only a
    // name reads name · date; the date is always present because report_date falls back to today.
    std::string meta = escape(risk_texts::project_name(result));
    if (const std::string client = risk_texts::client(result); !client.empty())
        meta += " &middot; " + escape(client);
    meta += " &middot; " + escape(risk_texts::report_date(result));
    if (const std::string by = risk_texts::prepared_by(result); !by.empty())
        meta += " &middot; Prepared by " + escape(by);
    page +=
        "<header>\n<h1>Monte Carlo Schedule Risk Analysis</h1>\n<div class=\"meta\">" + meta + "</div>\n</header>\n";
}

void cards(std::string& page, const Doc& result)
{
    // Kept as text so an absent rating shows as a dash and, matching no known rating, gets the
    // teal of rating_color.
    const std::string rating = text_of(member(result, "risk_rating"));
    struct Value {
        std::string text;
        std::string color; // empty: ink
    };
    // The entries must stay in the order of risk_texts::CARDS (baseline, P50, P80, exposure,
    // rating), since the loop pairs values and cards by index.
    const Value values[] = {
        {risk_texts::baseline_finish(result), ""},
        {risk_texts::percentile(result, "P50"), ""},
        {risk_texts::percentile(result, "P80"), risk_texts::TEAL},
        {cell_text(member(result, "risk_exposure_days")) + " days", ""},
        {rating.empty() ? "—" : rating, risk_texts::rating_color(rating)},
    };
    page += "<div class=\"cards\">\n";
    // Bounding by both sizes stops at the shorter list, so a card without a value, or a value
    // without a card, is not written.
    for (std::size_t i = 0; i < risk_texts::CARDS.size() && i < std::size(values); ++i) {
        // An empty color writes no style attribute, leaving the value in the page's default ink.
        const std::string style = values[i].color.empty() ? "" : " style=\"color:" + values[i].color + "\"";
        page += "<div class=\"card\"><div class=\"label\">" + escape(risk_texts::CARDS[i].label) +
                "</div><div class=\"value\"" + style + ">" + escape(values[i].text) + "</div><div class=\"help\">" +
                escape(risk_texts::CARDS[i].help) + "</div></div>\n";
    }
    page += "</div>\n";
}

void chart_section(std::string& page, const Doc& charts)
{
    page += "<section class=\"panel\">\n<h2>Risk Charts</h2>\n";
    // Areas follow the iteration order of charts.items(); each id is "chart-" + key, the id
    // DRAW_SCRIPT looks up, and escaping the key in the attribute does not change what the browser
    // reads back.
    for (const auto& [key, figure] : charts.items()) {
        const risk_texts::ChartText* text = risk_texts::chart_text(key);
        // A key without texts in risk_texts still gets an area, headed by the key itself and with
        // no caption.
        page += "<div class=\"chart-block\">\n<h3>" + escape(text != nullptr ? text->html_title : key) + "</h3>\n";
        if (text != nullptr)
            page += "<p class=\"caption\">" + escape(text->caption) + "</p>\n";
        page += "<div class=\"chart\" id=\"chart-" + escape(key) + "\"></div>\n</div>\n";
    }
    page += "</section>\n";
}

void narrative_section(std::string& page, const Doc& result)
{
    page += "<section class=\"panel\">\n<h2>Analysis Narrative</h2>\n";
    // A missing or non-string narrative reads as empty and shows the placeholder instead.
    const std::string narrative = text_of(member(result, "narrative_markdown"));
    // No Markdown converter here: a narrative shows as the text it is.
    if (narrative.empty())
        page += "<p><em>" + escape(risk_texts::NO_NARRATIVE) + "</em></p>\n";
    else
        page += "<pre class=\"narrative\">" + escape(narrative) + "</pre>\n";
    page += "</section>\n";
}

void criticality_section(std::string& page, const Doc& result)
{
    page += "<section class=\"panel\">\n<h2>Criticality Index — Top 20 Activities</h2>\n";
    if (const risk_texts::ChartText* text = risk_texts::chart_text("criticality"))
        page += "<p class=\"caption\">" + escape(text->caption) + "</p>\n";
    page += "<table>\n<thead><tr><th>ID</th><th>Activity</th><th>Trade</th><th>Baseline (days)</th><th>CI %</th>"
            "<th>SSI</th></tr></thead>\n<tbody>\n";
    const Doc& top = member(result, "top_by_ci");
    // A missing or non-array top_by_ci leaves the table with its header only; at most TABLE_ROWS
    // records are shown, in the order given.
    for (std::size_t i = 0; top.is_array() && i < top.size() && i < TABLE_ROWS; ++i) {
        const Doc& record = top[i];
        // The name is cut before escaping, so an entity is never split, and cutting by code points
        // keeps multi-byte characters whole; ci_pct gets a percent sign, e.g. 87.5 shows as 87.5%.
        const std::string cells[] = {cell_text(member(record, "task_code")),
                                     std::string(first_code_points(text_of(member(record, "name")), TABLE_NAME_CHARS)),
                                     cell_text(member(record, "trade")),
                                     cell_text(member(record, "baseline_duration_days")),
                                     cell_text(member(record, "ci_pct")) + "%",
                                     cell_text(member(record, "ssi"))};
        page += "<tr>";
        for (const std::string& cell : cells)
            page += "<td>" + escape(cell) + "</td>";
        page += "</tr>\n";
    }
    page += "</tbody>\n</table>\n</section>\n";
}

void glossary_section(std::string& page)
{
    // Writes a definition list, one dt and one dd per GLOSSARY entry, in its order.
    page += "<section class=\"panel\">\n<h2>What the terms mean</h2>\n<dl>\n";
    for (const risk_texts::Term& term : risk_texts::GLOSSARY)
        page += "<dt>" + escape(term.term) + "</dt><dd>" + escape(term.definition) + "</dd>\n";
    page += "</dl>\n</section>\n";
}

} // namespace

// Builds the page in memory, writes it atomically to path and returns path unchanged; the result
// is only read.
std::string export_html(const Doc& result, const std::string& path)
{
    const Doc& charts = record_member(result, "charts");
    std::string page;
    // Reserves the embedded library's size plus 65,536 bytes for the rest of the page, since the
    // library makes up most of its length.
    page.reserve(plotly_js().size() + (1 << 16));
    head(page, result);
    page += "<body>\n";
    banner(page, result);
    page += "<main>\n<div class=\"intro\"><b>What this report is.</b> " + escape(risk_texts::INTRODUCTION) + "</div>\n";
    cards(page, result);
    chart_section(page, charts);
    narrative_section(page, result);
    criticality_section(page, result);
    glossary_section(page);
    page += "</main>\n<footer>Confidential — Schedule Risk Analysis<br>Generated by Corvalith; charts drawn with "
            "plotly.js " +
            std::string(plotly_version()) + ", built into this page.</footer>\n";
    // The figures and DRAW_SCRIPT go last in the body, after every chart area, so
    // document.getElementById finds the areas when the script runs.
    page += "<script>\nvar figures = " + script_json(charts) + ";\n" + DRAW_SCRIPT + "</script>\n</body>\n</html>\n";
    write_file_atomic(path, page);
    return path;
}

} // namespace corvalith::reports
