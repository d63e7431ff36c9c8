/*
 * Writes the portfolio roll-up to an xlsx workbook with two sheets. write_portfolio_workbook
 * registers three cell formats on the book, fills the Portfolio sheet and then the Glossary sheet
 * in tab order, and closes the book. The Portfolio sheet puts one row per project under a header
 * row, with a captioned summary of the aggregates below, and then sizes each column from its text.
 * The Glossary reuses portfolio_columns(), the same header and tooltip texts the Portfolio tab
 * shows, and adds three fixed terms built from engine thresholds.
 */
#include "reports/portfolio_workbook.h"

#include <algorithm>
#include <array>

#include "engine/portfolio.h"
#include "reports/xlsx_book.h"

namespace corvalith::reports {

namespace {

constexpr std::uint32_t HEADER_FILL = 0x1F4E78;
constexpr std::uint32_t WHITE = 0xFFFFFF;

// The row keys behind the columns of the "Portfolio" sheet, with their headers.
constexpr std::array<std::array<const char*, 2>, 15> SHEET_COLUMNS = {{
    {"Project", "name"},
    {"File", "file"},
    {"Data Date", "data_date"},
    {"Days Old", "days_since_update"},
    {"DCMA", "dcma_score"},
    {"SQ", "sq_score"},
    {"BEI", "bei"},
    {"CPLI", "cpli"},
    {"Finish", "finish"},
    {"Finish Var (d)", "finish_variance_days"},
    {"% Complete", "pct_complete"},
    {"Activities", "activity_count"},
    {"Relationships", "relationship_count"},
    {"Total Cost", "total_cost"},
    {"Near-Critical", "near_critical_count"},
}};

// The summary under the rows: caption and aggregate key.
constexpr std::array<std::array<const char*, 2>, 8> SUMMARY = {{
    {"Projects", "count"},
    {"Average DCMA", "avg_dcma"},
    {"Average Schedule Quality", "avg_sq"},
    {"At Risk (DCMA < 60)", "at_risk_count"},
    {"Stale Schedules", "stale_count"},
    {"Total Activities", "total_activities"},
    {"Total Cost", "total_cost"},
    {"Worst Project", "worst_name"},
}};

// Format handles made by the book before any sheet is written; both sheet writers share them, and
// all of them are used before the book is closed.
struct Formats {
    lxw_format* header;         // bold white on the header fill, centred
    lxw_format* glossary_title; // the same, left as text goes
    lxw_format* bold;
};

void write_portfolio_sheet(XlsxSheet& sheet, const Doc& portfolio, const Formats& formats)
{
    for (std::size_t column = 0; column < SHEET_COLUMNS.size(); ++column)
        sheet.write_string(0, static_cast<int>(column), SHEET_COLUMNS[column][0], formats.header);

    // A missing or non-array projects member writes no project rows, which leaves just the header
    // and the summary.
    const Doc& rows = member(portfolio, "projects");
    int row = 1;
    if (rows.is_array())
        for (const Doc& project : rows) {
            for (std::size_t column = 0; column < SHEET_COLUMNS.size(); ++column)
                sheet.write_value(row, static_cast<int>(column), member(project, SHEET_COLUMNS[column][1]));
            ++row;
        }

    const Doc& aggregates = member(portfolio, "aggregates");
    // With three projects, rows 1 to 3 hold them and row is 4, so the summary title goes to row 5
    // and the eight captions to rows 6 to 13.
    int summary_row = row + 1; // one empty row between the projects and their summary
    sheet.write_string(summary_row++, 0, "Portfolio Summary", formats.bold);
    for (const auto& [caption, key] : SUMMARY) {
        sheet.write_string(summary_row, 0, caption, formats.bold);
        // Captions go in column 0 and values in column 1, so these two columns carry summary text
        // as well as project data.
        sheet.write_value(summary_row, 1, member(aggregates, key));
        ++summary_row;
    }

    for (std::size_t column = 0; column < SHEET_COLUMNS.size(); ++column) {
        const std::size_t longest = sheet.longest_text(static_cast<int>(column));
        // The width is the longest text plus two, capped at 40, and an empty column counts as 10.
        // So 7 characters give 9, nothing gives 12, and 50 characters give 40.
        const double width = static_cast<double>(std::min<std::size_t>((longest == 0 ? 10 : longest) + 2, 40));
        sheet.set_column_width(static_cast<int>(column), static_cast<int>(column), width);
    }
}

void write_glossary_sheet(XlsxSheet& sheet, const Formats& formats)
{
    sheet.write_string(0, 0, "Metric", formats.glossary_title);
    sheet.write_string(0, 1, "What it means", formats.glossary_title);
    int row = 1;
    // The Glossary uses the Portfolio tab's headers, not this workbook's captions: 'Var (d)' here
    // against 'Finish Var (d)' on the first sheet.
    for (const PortfolioColumn& column : portfolio_columns()) {
        sheet.write_string(row, 0, column.header, formats.bold);
        sheet.write_string(row, 1, column.tooltip);
        ++row;
    }
    const std::array<std::array<std::string, 2>, 3> terms = {{
        {"At Risk", "Schedules with a DCMA score below " + std::to_string(static_cast<int>(engine::SCORE_WARN)) + "."},
        {"Stale", "Schedules whose data date is more than " + std::to_string(engine::STALE_AFTER_DAYS) + " days old."},
        {"Colour coding", "Scores: green \u2265 80, amber 60\u201379, red below 60. Indices (BEI / CPLI): green \u2265 "
                          "0.95, amber \u2265 0.85, red below."},
    }};
    for (const auto& [term, meaning] : terms) {
        sheet.write_string(row, 0, term, formats.bold);
        sheet.write_string(row, 1, meaning);
        ++row;
    }
    // Widths here are fixed, not measured as they are on the Portfolio sheet.
    sheet.set_column_width(0, 0, 18);
    sheet.set_column_width(1, 1, 95);
}

} // namespace

const std::vector<PortfolioColumn>& portfolio_columns()
{
    // A function-local static, built on the first call and shared by reference afterwards;
    // STALE_AFTER_DAYS is read into the Data Date text at that moment.
    static const std::vector<PortfolioColumn> columns = {
        {"Project", "Schedule name from the P6 project. Double-click a row to open it in the analysis tabs."},
        {"Data Date", "The schedule's data date (last recalculation). \u26a0 marks data older than " +
                          std::to_string(engine::STALE_AFTER_DAYS) +
                          " days \u2014 a health score on a stale data date can be misleading."},
        {"DCMA", "DCMA 14-Point health score (0\u2013100): the weighted % of the 14 checks passed. Green \u2265 80, "
                 "amber 60\u201379, red < 60."},
        {"SQ", "Schedule Quality score (0\u2013100): % of the SQ-1\u2026SQ-9 quality checks passed."},
        {"BEI", "Baseline Execution Index = activities completed \u00f7 activities planned complete as of the data "
                "date. \u2265 0.95 is on pace. Blank when the schedule has no baseline."},
        {"CPLI", "Critical Path Length Index = (critical path length + project float) \u00f7 critical path length. "
                 "\u2265 0.95 means the critical path isn't being compressed to make the date."},
        {"Finish", "Forecast (calculated) project finish date; falls back to the planned finish if there is no "
                   "forecast."},
        {"Var (d)", "Finish variance in days = forecast finish \u2212 planned finish. Positive = behind plan (slip), "
                    "negative = ahead of plan."},
        {"% Comp", "Percent complete = completed activities \u00f7 total activities."},
        {"Activities", "Total number of activities in the schedule."},
        {"Cost", "Total cost loaded on the schedule's activities."},
        {"Near-Crit", "Near-critical activities: low positive total float (\u2248 within 10 days) \u2014 not on the "
                      "critical path yet, but close to driving the finish date."},
    };
    return columns;
}

void write_portfolio_workbook(const std::filesystem::path& path, const Doc& portfolio)
{
    XlsxBook book(path);
    Formats formats{};
    formats.header = book.add_format({.bold = true, .font_color = WHITE, .fill = HEADER_FILL, .centered = true});
    // The glossary title format differs from the header format only in lacking centring.
    formats.glossary_title = book.add_format({.bold = true, .font_color = WHITE, .fill = HEADER_FILL});
    formats.bold = book.add_format({.bold = true});
    // libxlsxwriter cannot reorder sheets: they are added in the order the tabs show.
    write_portfolio_sheet(book.add_sheet("Portfolio"), portfolio, formats);
    write_glossary_sheet(book.add_sheet("Glossary"), formats);
    book.close();
}

} // namespace corvalith::reports
