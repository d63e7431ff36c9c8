/*
 * Writes the duration-estimates sheet for someone to fill in, and reads a filled-in sheet back
 * into a map keyed by activity code. The writer puts down a bold header row with fixed column
 * widths, then one row per EstimateRow. The reader skips the header row and turns each row's first
 * cell into code text with code_text. It takes the three cells from FIRST_DURATION onward as
 * optional durations. Both sides depend on the column layout in HEADERS and FIRST_DURATION, so any
 * change to the columns must keep writer and reader in step.
 */
#include "reports/estimates_workbook.h"

#include <cmath>
#include <variant>

#include "common/numbers.h"
#include "common/text.h"
#include "reports/xlsx_book.h"
#include "reports/xlsx_reader.h"

namespace corvalith::reports {

namespace {

constexpr std::array<const char*, 6> HEADERS = {
    "Activity ID", "Name", "Trade", "Optimistic (days)", "Most Likely (days)", "Pessimistic (days)"};
constexpr std::array<double, 6> WIDTHS = {16, 46, 16, 16, 16, 16};
// Index of the optimistic column. The reader takes this cell and the next two, which match HEADERS
// positions 3 to 5.
constexpr std::size_t FIRST_DURATION = 3;

// A code typed into the sheet may come back as a number: 1000 reads "1000" as in P6, not "1000.0".
std::string code_text(const XlsxCell& cell)
{
    if (const double* number = std::get_if<double>(&cell)) {
        // Whole numbers under 1e18 in magnitude fit a long long, so 1000.0 becomes "1000".
        // Fractional or larger values such as 12.5 go through shortest.
        if (std::trunc(*number) == *number && std::fabs(*number) < 1e18)
            return std::to_string(static_cast<long long>(*number));
        return shortest(*number);
    }
    if (const bool* flag = std::get_if<bool>(&cell))
        return *flag ? "True" : "False";
    if (const std::string* text = std::get_if<std::string>(&cell))
        return std::string(trim_unicode_blanks(*text));
    return {};
}

} // namespace

void write_estimates_workbook(const std::filesystem::path& path, const std::vector<EstimateRow>& rows)
{
    XlsxBook book(path);
    XlsxSheet& sheet = book.add_sheet("Estimates");
    lxw_format* header = book.add_format({.bold = true});
    for (std::size_t column = 0; column < HEADERS.size(); ++column) {
        sheet.write_string(0, static_cast<int>(column), HEADERS[column], header);
        sheet.set_column_width(static_cast<int>(column), static_cast<int>(column), WIDTHS[column]);
    }
    int row = 1;
    for (const EstimateRow& estimate : rows) {
        sheet.write_string(row, 0, estimate.code);
        sheet.write_string(row, 1, estimate.name);
        sheet.write_string(row, 2, estimate.trade);
        sheet.write_number(row, 3, estimate.optimistic);
        sheet.write_number(row, 4, estimate.most_likely);
        sheet.write_number(row, 5, estimate.pessimistic);
        ++row;
    }
    book.close();
}

std::map<std::string, EstimateCells> read_estimates_workbook(const std::filesystem::path& path)
{
    const std::vector<std::vector<XlsxCell>> rows = read_active_sheet(path);
    std::map<std::string, EstimateCells> estimates;
    // Starts at 1 to skip the header row. A row with no cells, or with a first cell that yields
    // empty text, is dropped.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<XlsxCell>& cells = rows[i];
        std::string code = cells.empty() ? std::string() : code_text(cells[0]);
        if (code.empty())
            continue;
        EstimateCells values;
        // Cells missing from a short row leave their durations empty, so a row of only four cells
        // yields just the optimistic value.
        for (std::size_t k = 0; k < values.size(); ++k)
            if (FIRST_DURATION + k < cells.size())
                values[k] = cell_number(cells[FIRST_DURATION + k]);
        // Assignment replaces any earlier entry with the same code, so the last row with that code
        // wins.
        estimates[std::move(code)] = values;
    }
    return estimates;
}

} // namespace corvalith::reports
