// The risk report as a workbook: how to read it, the summary, the risk of every activity, the simulated finish
// dates and the three-point estimates, one sheet each in that order.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/excel_styles.h"
#include "reports/risk_exports.h"
#include "reports/risk_texts.h"
#include "reports/xlsx_book.h"

namespace corvalith::reports {

namespace {

// Colours in the 0xRRGGBB form CellFormat takes. The header row uses INK_FILL as its solid fill
// and WHITE for its text.
constexpr std::uint32_t INK_FILL = 0x0F172A;
constexpr std::uint32_t WHITE = 0xFFFFFF;
// The Raw Sim Sample sheet writes at most this many finish dates. A sample of 5000 shows its first
// 1000, numbered 1 to 1000.
constexpr std::size_t SAMPLE_ROWS = 1000;
// Lines of the default 11 pt face are 15 pt high; the wrapped-height estimate counts 13 pt lines of the 10 pt body.
constexpr double LINE_SCALE = 15.0 / 13.0;

// The formats shared by the five sheets. The pointers belong to the book and live as long as it
// does.
struct Looks {
    lxw_format* header;
    lxw_format* title;
    lxw_format* bold;
    lxw_format* introduction;
    lxw_format* wrapped;
};

// Calls add_format, not the caching format(), so every call adds five more formats to the book.
// introduction and wrapped look alike yet are separate formats.
Looks looks_of(XlsxBook& book)
{
    Looks looks{};
    looks.header = book.add_format({.bold = true, .font_color = WHITE, .fill = INK_FILL, .left = true});
    looks.title = book.add_format({.bold = true, .font_size = 13});
    looks.bold = book.add_format({.bold = true, .vertical = CellFormat::Vertical::TOP});
    looks.introduction = book.add_format({.vertical = CellFormat::Vertical::TOP, .wrap = true});
    looks.wrapped = book.add_format({.vertical = CellFormat::Vertical::TOP, .wrap = true});
    return looks;
}

// Writes the titles from column 0 rightwards, all in the header format; the caller sets the column
// widths.
void header_row(XlsxSheet& sheet, int row, const std::vector<const char*>& titles, const Looks& looks)
{
    for (std::size_t column = 0; column < titles.size(); ++column)
        sheet.write_string(row, static_cast<int>(column), titles[column], looks.header);
}

// A date of the result as "YYYY-MM-DD", empty when absent.
std::string iso_day(const Doc& value)
{
    // Keeps the first ten characters, so "YYYY-MM-DDThh:mm:ss" becomes "YYYY-MM-DD". A value that
    // is not a string gives an empty string.
    return value.is_string() ? value.get<std::string>().substr(0, 10) : std::string();
}

void write_guide(XlsxSheet& sheet, const Looks& looks)
{
    // The layout is fixed: the title in row 0, the introduction merged over rows 3 to 9 and
    // columns A to H, the glossary header in row 12 and the terms from row 13 down.
    sheet.write_string(0, 0, "Monte Carlo Schedule Risk Analysis", looks.title);
    sheet.write_string(2, 0, "What this is", looks.bold);
    sheet.merge_range(3, 0, 9, 7, risk_texts::INTRODUCTION, looks.introduction);
    sheet.write_string(11, 0, "Glossary of terms", looks.bold);
    header_row(sheet, 12, {"Term", "What it means"}, looks);
    // Both the width of column B and the width the height estimate wraps against, so the two stay
    // in step.
    constexpr double DEFINITION_WIDTH = 90;
    int row = 13;
    for (const risk_texts::Term& term : risk_texts::GLOSSARY) {
        sheet.write_string(row, 0, term.term, looks.bold);
        sheet.write_string(row, 1, term.definition, looks.wrapped);
        // A positive estimate is rescaled from body lines to sheet lines, so 39 pt becomes 45 pt.
        // Zero or less keeps Excel's default row height.
        if (const double height = excel::wrapped_height(term.definition, DEFINITION_WIDTH); height > 0)
            sheet.set_row_height(row, height * LINE_SCALE);
        ++row;
    }
    sheet.set_column_width(0, 0, 34);
    sheet.set_column_width(1, 1, DEFINITION_WIDTH);
}

void write_summary(XlsxSheet& sheet, const Doc& result, const Looks& looks)
{
    header_row(sheet, 0, {"Metric", "Value", "What it means"}, looks);
    const Doc& project = member(result, "project");
    const auto& cards = risk_texts::CARDS; // baseline finish, P50, P80, risk exposure, risk rating
    // Each row is label, value and help, with values keeping their document type. cards[0..4] must
    // follow the order in the comment above. Doc() is null, which write_value leaves as no cell.
    const std::array<std::array<Doc, 3>, 10> rows = {{
        {"Project", risk_texts::project_name(result), Doc()},
        {"Client", risk_texts::client(result), Doc()},
        {"Data date", iso_day(member(project, "data_date")), "The 'as-of' date the analysis measures from."},
        {"Iterations", member(member(result, "config"), "iterations"), "How many times the schedule was simulated."},
        {"Baseline finish", iso_day(member(result, "baseline_finish")), cards[0].help},
        {"P50 finish", risk_texts::percentile(result, "P50", ""), cards[1].help},
        {"P80 finish", risk_texts::percentile(result, "P80", ""), cards[2].help},
        {"P90 finish", risk_texts::percentile(result, "P90", ""), risk_texts::P90_HELP},
        {"Risk exposure (days)", member(result, "risk_exposure_days"), cards[3].help},
        {"Risk rating", member(result, "risk_rating"), cards[4].help},
    }};
    // Row 0 holds the header, so the data starts at row 1.
    int row = 1;
    for (const auto& cells : rows) {
        for (int column = 0; column < 3; ++column)
            sheet.write_value(row, column, cells[static_cast<std::size_t>(column)]);
        ++row;
    }
    sheet.set_column_width(0, 0, 22);
    sheet.set_column_width(1, 1, 22);
    sheet.set_column_width(2, 2, 70);
}

// The activity records, most often critical first; equal values keep the order of the result.
std::vector<const Doc*> by_criticality(const Doc& stats)
{
    // These are pointers into `stats`, which must outlive the returned vector. A value that is not
    // an array gives an empty list.
    std::vector<const Doc*> records;
    if (stats.is_array())
        for (const Doc& record : stats)
            records.push_back(&record);
    // A record without a numeric ci_pct sorts as -1, below any real percentage, 0 included.
    const auto ci = [](const Doc* record) {
        const Doc& value = member(*record, "ci_pct");
        return value.is_number() ? value.get<double>() : -1.0;
    };
    // Sorts descending and stably: CI values 80, missing, 80, 95 come out as 95, the first 80, the
    // second 80, then the missing one.
    std::stable_sort(records.begin(), records.end(), [&ci](const Doc* a, const Doc* b) { return ci(a) > ci(b); });
    return records;
}

void write_activities(XlsxSheet& sheet, const Doc& result, const Looks& looks)
{
    header_row(sheet, 0,
               {"Activity ID", "Name", "Trade", "Trade source", "Status", "Baseline (days)",
                "CI % (how often critical)", "SSI (sensitivity)"},
               looks);
    // Follows the header titles column by column; a new column needs an entry in both.
    static constexpr std::array<const char*, 8> KEYS = {
        "task_code", "name", "trade", "trade_source", "status", "baseline_duration_days", "ci_pct", "ssi"};
    int row = 1;
    for (const Doc* record : by_criticality(member(result, "activity_stats"))) {
        for (std::size_t column = 0; column < KEYS.size(); ++column)
            sheet.write_value(row, static_cast<int>(column), member(*record, KEYS[column]));
        ++row;
    }
    sheet.set_column_width(1, 1, 46);
    sheet.set_column_width(3, 3, 26);
}

void write_sample(XlsxSheet& sheet, const Doc& result, const Looks& looks)
{
    header_row(sheet, 0, {"Iteration", "Simulated finish date"}, looks);
    const Doc& sample = member(result, "raw_finish_sample");
    if (sample.is_array()) {
        // Longer samples are cut to SAMPLE_ROWS. A value that is not an array leaves only the
        // header.
        const std::size_t count = std::min(sample.size(), SAMPLE_ROWS);
        for (std::size_t i = 0; i < count; ++i) {
            const int row = static_cast<int>(i) + 1;
            // Iteration numbers start at 1 while the sample index starts at 0, so row i + 1 holds
            // sample[i].
            sheet.write_number(row, 0, static_cast<double>(i + 1));
            sheet.write_value(row, 1, sample[i]);
        }
    }
    sheet.set_column_width(1, 1, 22);
}

void write_estimates(XlsxSheet& sheet, const Doc& result, const Looks& looks)
{
    header_row(sheet, 0,
               {"Activity ID", "Name", "Trade", "Optimistic (days)", "Most likely (days)", "Pessimistic (days)"},
               looks);
    static constexpr std::array<const char*, 6> KEYS = {"task_code",  "name",        "trade",
                                                        "optimistic", "most_likely", "pessimistic"};
    const Doc& stats = member(result, "activity_stats");
    int row = 1;
    if (stats.is_array())
        for (const Doc& record : stats) {
            // Activities with a null most_likely get no row, so the rows stay without gaps. Unlike
            // Activity Risk, this sheet keeps the order of activity_stats.
            if (member(record, "most_likely").is_null())
                continue;
            for (std::size_t column = 0; column < KEYS.size(); ++column)
                sheet.write_value(row, static_cast<int>(column), member(record, KEYS[column]));
            ++row;
        }
    sheet.set_column_width(1, 1, 46);
}

} // namespace

std::string export_xlsx(const Doc& result, const std::string& path)
{
    // Nothing reaches `path` before close(). If any sheet throws, the book is never closed and
    // writes nothing.
    XlsxBook book(path);
    const Looks looks = looks_of(book);
    // libxlsxwriter cannot reorder sheets: they are added in the order the tabs show.
    write_guide(book.add_sheet("How to Read This"), looks);
    write_summary(book.add_sheet("Simulation Summary"), result, looks);
    write_activities(book.add_sheet("Activity Risk"), result, looks);
    write_sample(book.add_sheet("Raw Sim Sample"), result, looks);
    write_estimates(book.add_sheet("Three-Point Estimates"), result, looks);
    // Throws UserError if the file cannot be written, so the path is returned only once the
    // workbook is in place.
    book.close();
    return path;
}

} // namespace corvalith::reports
