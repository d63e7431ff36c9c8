#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Long tables written straight into a sheet of a saved workbook: libxlsxwriter takes microseconds a cell, too long
// for a cost curve of a million days, so such rows skip it and go as XML into the sheet's part of the package, after
// the rows libxlsxwriter wrote. Text goes in as inline strings, never as formulas.
namespace corvalith::reports {

// A sheet's column letters (0 -> "A", 26 -> "AA") and a whole number, appended to `out`: the two parts of a cell's
// name.
void append_column_letters(std::string& out, int column);
void append_integer(std::string& out, long long value);

// The cells of one row of a sheet's bulk rows (XlsxSheet::append_rows), written left to right. `style` is the index
// of the cell's format in the list given to append_rows.
class BulkRow
{
public:
    // Made by splice_rows as it writes the rows: the cells of the sheet's row `row` (0 for the first) go to `xml`,
    // `styles` turning a style index into the book's number of the format.
    BulkRow(std::string& xml, const std::vector<int>& styles, int row);

    // In points, before the first cell; without it the row has the sheet's default height.
    void height(double points);

    // Text is always text, as in XlsxSheet::write_string.
    void text(int column, std::string_view text, int style);
    // A number that is not finite leaves the cell blank.
    void number(int column, double value, int style);
    void blank(int column, int style);

    // -1 while no cell is written.
    int last_column() const { return _last_column; }

private:
    void _open_cell(int column, int style);

    std::string& _xml;
    const std::vector<int>& _styles;
    std::string _row_text; // the row's number as Excel counts (from 1)
    double _height = 0;
    int _last_column = -1;
};

// Fills the row `index` (0 for the first of the block) of a block of bulk rows.
using BulkFill = std::function<void(std::size_t index, BulkRow& row)>;

// Appends `count` rows, from the sheet's row `first_row` (0 for the first) on, to the part
// xl/worksheets/sheet{sheet_number}.xml of the workbook saved at `file`, behind the rows it holds; `styles` turns a
// style index into the book's number of the format. Returns "" when done, else the reason it failed (the file is then
// as it was); throws what `fill` throws.
std::string splice_rows(const std::filesystem::path& file, int sheet_number, int first_row, std::size_t count,
                        const std::vector<int>& styles, const BulkFill& fill);

} // namespace corvalith::reports
