#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/doc.h"
#include "reports/xlsx_bulk.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;
struct lxw_chart;

// A workbook being written with libxlsxwriter, owned for its whole life: sheets and formats belong to the book, and a
// book that is never closed (an exception on the way) is freed without writing anything.
namespace corvalith::reports {

// How a cell looks. Colours are 0xRRGGBB; NO_COLOR leaves the default.
struct CellFormat {
    static constexpr std::uint32_t NO_COLOR = 0xffffffff;

    bool bold = false;
    std::uint32_t font_color = NO_COLOR;
    std::uint32_t fill = NO_COLOR; // a solid fill
    bool centered = false;         // horizontally

    // The rest keeps libxlsxwriter's defaults unless set: Calibri 11 pt, text to the left and numbers to the right,
    // at the bottom of the cell, no border.
    enum class Vertical : std::uint8_t { BOTTOM, CENTER, TOP };
    double font_size = 0; // points; 0 keeps 11
    bool italic = false;
    bool left = false; // horizontally, when not centred
    Vertical vertical = Vertical::BOTTOM;
    bool wrap = false;
    std::uint32_t border = NO_COLOR; // thin lines on all four sides in this colour
    std::string number_format{};     // Excel's code, such as "\"$\"#,##0"

    auto operator<=>(const CellFormat&) const = default;
};

// One sheet of a book. Every write throws UserError naming the cell when libxlsxwriter refuses it.
class XlsxSheet
{
public:
    // Text is always written as text (a name starting with "=" is never a formula). UTF-8.
    void write_string(int row, int column, std::string_view text, lxw_format* format = nullptr);
    // A number that is not finite (NaN, infinity) has no cell form: it leaves the cell blank.
    void write_number(int row, int column, double value, lxw_format* format = nullptr);
    void write_blank(int row, int column, lxw_format* format = nullptr);
    // A document value as its own type: text as text, numbers (integers too) as numbers, true/false as "True"/"False",
    // null as a blank cell; lists and records as their JSON text.
    void write_value(int row, int column, const Doc& value, lxw_format* format = nullptr);

    void set_column_width(int first, int last, double width);

    // The length in characters of the longest text written to `column` (numbers in their shortest form, "64.3",
    // "12"); 0 when nothing but blanks went there.
    std::size_t longest_text(int column) const;

    const std::string& name() const { return _name; }

    // One text across the cells from (first_row, first_column) to (last_row, last_column), all of them in `format`.
    void merge_range(int first_row, int first_column, int last_row, int last_column, std::string_view text,
                     lxw_format* format);
    // In points.
    void set_row_height(int row, double height);
    // The rows above `row` and the columns left of `column` stay in view while the rest scrolls.
    void freeze_panes(int row, int column);
    void hide_gridlines();
    // Printed landscape, scaled to one page wide (as many pages down as it takes).
    void print_landscape_fit_width();
    // A picture with its top-left corner in the cell, scaled from its own size (libxlsxwriter takes a PNG's dots per
    // inch into account: 1320 px at 120 dpi show 11 inches wide). False when the file cannot be read or placed.
    bool insert_image(int row, int column, const std::filesystem::path& png, double x_scale = 1, double y_scale = 1);
    bool insert_image(int row, int column, const std::string& image_bytes, double x_scale = 1, double y_scale = 1);
    // A chart of this sheet's book with its top-left corner in the cell; the default size (480 x 288 px) scaled.
    bool insert_chart(int row, int column, lxw_chart* chart, double x_scale = 1, double y_scale = 1);

    // `count` rows from `first_row` down, written straight into the sheet when the book is closed: far quicker than
    // cell by cell for long tables (a cost curve can run for a million days). The rows come below everything else the
    // sheet holds: nothing else may be written from `first_row` on, and a sheet takes one such block. `fill` is
    // called for each row during close(), so what it reads must live until then. Rows past the last row of a sheet
    // (1,048,576) are left out; returns how many rows the sheet takes.
    std::size_t append_rows(int first_row, std::size_t count, const std::vector<lxw_format*>& styles, BulkFill fill);

private:
    friend class XlsxBook;
    XlsxSheet(lxw_worksheet* sheet, std::string name, int number)
        : _sheet(sheet), _name(std::move(name)), _number(number)
    {
    }
    void _check(int error, int row, int column) const;
    void _check_row(int row) const;
    void _note_text(int column, std::size_t length);

    struct Bulk {
        int first_row = 0;
        std::size_t count = 0;
        std::vector<int> styles; // the book's cell format numbers
        BulkFill fill;
    };

    lxw_worksheet* _sheet;
    std::string _name;
    int _number;                       // 1 for the first sheet added: its part is xl/worksheets/sheet1.xml
    std::vector<std::size_t> _longest; // by column
    std::unique_ptr<Bulk> _bulk;
};

class XlsxBook
{
public:
    // A book that close() writes to `path`. Nothing is written before then.
    explicit XlsxBook(const std::filesystem::path& path);
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    // Sheets keep the order they are added in (libxlsxwriter cannot move them). Throws UserError for a name Excel
    // refuses (more than 31 characters, one of []:*?/\, a name already used).
    XlsxSheet& add_sheet(const std::string& name);
    // A format that lives as long as the book.
    lxw_format* add_format(const CellFormat& look);
    // The book's one format for `look`, made on first use: cells that look alike share it.
    lxw_format* format(const CellFormat& look);
    // A new chart of libxlsxwriter's type (LXW_CHART_COLUMN, LXW_CHART_LINE, ...); null when it cannot be made.
    lxw_chart* add_chart(std::uint8_t type);

    // Writes the file through a temporary one beside it, so a failure never leaves half a workbook at `path`.
    // Throws UserError "Could not write the workbook {path}: {reason}" (or what a bulk row's fill threw). Nothing can
    // be added afterwards.
    void close();

private:
    struct Free {
        void operator()(lxw_workbook* book) const;
    };
    void _write_bulk_rows() const;

    std::filesystem::path _path;
    std::filesystem::path _partial;
    std::unique_ptr<lxw_workbook, Free> _book;
    std::vector<std::unique_ptr<XlsxSheet>> _sheets;
    std::map<CellFormat, lxw_format*> _formats;
};

} // namespace corvalith::reports
