#pragma once

#include <string>
#include <vector>

#include "common/doc.h"

// What the stand-alone risk reports (the page, the workbook and the PDF) say to a reader without scheduling or
// Monte Carlo background, and how they write the result's dates. One place, so the three forms read the same.
namespace corvalith::reports::risk_texts {

extern const char* const INTRODUCTION;
extern const char* const NO_NARRATIVE;

// The five summary cards, in the order shown.
struct Card {
    std::string label;
    std::string help;
};
extern const std::vector<Card> CARDS; // baseline finish, P50, P80, risk exposure, risk rating
extern const char* const P90_HELP;

// A chart of the result, by its key in `charts`.
struct ChartText {
    std::string key;
    std::string html_title;
    std::string pdf_title; // empty: not drawn in the PDF
    std::string caption;
};
extern const std::vector<ChartText> CHARTS; // histogram, scurve, tornado, criticality, float_hist
const ChartText* chart_text(const std::string& key);

struct Term {
    std::string term;
    std::string definition;
};
extern const std::vector<Term> GLOSSARY;

// "#16a34a" for LOW, "#eab308" MEDIUM, "#f97316" HIGH, "#dc2626" CRITICAL, "#0d9488" for anything else.
std::string rating_color(const std::string& rating);

inline constexpr const char* INK = "#0f172a";
inline constexpr const char* SLATE = "#1e293b";
inline constexpr const char* TEAL = "#0d9488";
inline constexpr const char* BLUE = "#2563eb";

// The report's date, from the project's report date or else today: "March 04, 2024".
std::string report_date(const Doc& result);
// The baseline finish as "Mar 04, 2024", else "—".
std::string baseline_finish(const Doc& result);
// The first 10 characters of `p_dates[key]` ("2024-03-04"), else "—" (or `missing` when given).
std::string percentile(const Doc& result, const std::string& key, const std::string& missing = "—");
// The project's name, its client and who prepared the report, each empty when absent.
std::string project_name(const Doc& result);
std::string client(const Doc& result);
std::string prepared_by(const Doc& result);

} // namespace corvalith::reports::risk_texts
