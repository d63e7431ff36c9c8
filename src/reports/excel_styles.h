#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/doc.h"
#include "reports/xlsx_book.h"

// The look the sheets of the Excel report share (Calibri throughout: 10 pt body, bold white header rows on dark
// grey, thin light borders, rows alternating white and light grey, pass/fail/N/A colours), and a sheet writer that
// remembers what the automatic column widths need.
namespace corvalith::reports::excel {

inline constexpr std::uint32_t HEADER_FILL = 0x1E2229;
inline constexpr std::uint32_t GUIDE_HEADER_FILL = 0x252B35;
inline constexpr std::uint32_t ALT_FILL = 0xF0F2F5;
inline constexpr std::uint32_t WHITE = 0xFFFFFF;
inline constexpr std::uint32_t BORDER = 0xDEE2E6;
inline constexpr std::uint32_t DARK_TEXT = 0x1E2229;
inline constexpr std::uint32_t PASS_TEXT = 0x155724;
inline constexpr std::uint32_t FAIL_TEXT = 0x721C24;
inline constexpr std::uint32_t NA_TEXT = 0x856404;
inline constexpr std::uint32_t PASS_FILL = 0xD4EDDA;
inline constexpr std::uint32_t FAIL_FILL = 0xF8D7DA;
inline constexpr std::uint32_t NA_FILL = 0xFFF3CD;

// 10 pt.
CellFormat body();
// Bold, 10 pt.
CellFormat bold();
// Bold, 14 pt, dark.
CellFormat title();
// Bold, 11 pt: the sub-headings of a sheet.
CellFormat section();
// Bold white 10 pt on the header fill, centred, bordered: the column titles of a table.
CellFormat header();

// Centred both ways, text wrapped.
CellFormat centred(CellFormat look);
// Left-aligned, vertically centred, text wrapped.
CellFormat left(CellFormat look);
// Thin lines on all four sides.
CellFormat bordered(CellFormat look);
CellFormat filled(CellFormat look, std::uint32_t fill);
CellFormat coloured(CellFormat look, std::uint32_t font_color, bool bold = true);

// The fill of a table row counted from 0: white, then the alternate grey, and so on.
std::uint32_t row_fill(std::size_t index);

// "PASS" when `passed` is true, "FAIL" when false, "N/A" otherwise, with the colours of each.
struct Status {
    std::string word;
    std::uint32_t text, fill;
};
Status status_of(const Doc& passed);

// A value as the report writes it in a text: text as it is, numbers in their shortest form (12.0, 0.95, 5), "True" or
// "False"; nothing for null.
std::string text_of(const Doc& value);
// The member `key` of `record` as text, `fallback` when it is missing or null.
std::string text_member(const Doc& record, const char* key, const std::string& fallback = {});
// The member `key` of `record`; throws UserError naming `what` and the key when the record has no such member.
const Doc& required_member(const Doc& record, const char* key, const std::string& what);
// With `places` decimals and a sign in front: +2.5, -0.8, +0.0.
std::string signed_fixed(double value, int places);
// The number of code points of UTF-8 text.
std::size_t char_count(std::string_view text);
// The height in points that a row needs to show `text` wrapped in the body font across `width` (Excel's character
// units); 0 when one line holds it. An estimate that rather errs on the tall side: neither Excel's own autofit nor
// LibreOffice's can be counted on for a file that states no height.
double wrapped_height(std::string_view text, double width);

// One sheet of the report: every cell goes through here so that the automatic widths know the longest text of each
// column. Rows and columns count from 0. Gridlines are hidden.
class Sheet
{
public:
    Sheet(XlsxBook& book, XlsxSheet& sheet);

    void text(int row, int column, std::string_view text, const CellFormat& look);
    void number(int row, int column, double value, const CellFormat& look);
    // A document value as its own type (text as text, numbers as numbers; null leaves the cell empty).
    void value(int row, int column, const Doc& value, const CellFormat& look);
    void merge(int row, int first_column, int last_row, int last_column, std::string_view text, const CellFormat& look);
    void height(int row, double points);
    // Column titles in the header look from column `first_column`, the row `height` points high.
    void header_row(int row, const std::vector<std::string>& titles, double height = 22, int first_column = 0);
    // Widths from column A on, in Excel's character units.
    void widths(std::initializer_list<double> widths);
    // Every column up to the last one used: the length in characters of its longest text (a blank, a zero or a
    // false value counts 0) plus 2, kept between 8 and 50.
    void auto_widths();
    // The first `rows` rows stay in view.
    void freeze_rows(int rows);
    // Once the sheet is written: rows whose wrapped text needs more than one line and that got no height of their
    // own are made tall enough for it, and the sheet prints landscape, one page wide.
    void finish();

    XlsxBook& book() { return _book; }
    XlsxSheet& sheet() { return _sheet; }
    lxw_format* format(const CellFormat& look) { return _book.format(look); }

private:
    void _note(int column, std::size_t length);
    void _note_wrap(int row, int first_column, int last_column, std::string_view text, const CellFormat& look);
    double _width(int column) const;

    struct Wrapped {
        int row, first_column, last_column;
        std::string text;
    };

    XlsxBook& _book;
    XlsxSheet& _sheet;
    std::vector<std::size_t> _lengths; // by column; its size is one past the last used column
    std::vector<double> _widths;       // by column; 0 for Excel's default
    std::vector<Wrapped> _wrapped;     // wrapped texts longer than the narrowest column could hold on one line
    std::set<int> _sized_rows;         // rows given a height of their own
};

// Files that live until the workbook that embeds them is saved, then go.
class TemporaryFiles
{
public:
    TemporaryFiles() = default;
    ~TemporaryFiles();
    TemporaryFiles(const TemporaryFiles&) = delete;
    TemporaryFiles& operator=(const TemporaryFiles&) = delete;

    void add(std::filesystem::path path) { _paths.push_back(std::move(path)); }

private:
    std::vector<std::filesystem::path> _paths;
};

} // namespace corvalith::reports::excel
