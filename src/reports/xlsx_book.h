#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/doc.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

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

private:
    friend class XlsxBook;
    XlsxSheet(lxw_worksheet* sheet, std::string name) : _sheet(sheet), _name(std::move(name)) {}
    void _check(int error, int row, int column) const;
    void _note_text(int column, std::size_t length);

    lxw_worksheet* _sheet;
    std::string _name;
    std::vector<std::size_t> _longest; // by column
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

    // Writes the file through a temporary one beside it, so a failure never leaves half a workbook at `path`.
    // Throws UserError "Could not write the workbook {path}: {reason}". Nothing can be added afterwards.
    void close();

private:
    struct Free {
        void operator()(lxw_workbook* book) const;
    };

    std::filesystem::path _path;
    std::filesystem::path _partial;
    std::unique_ptr<lxw_workbook, Free> _book;
    std::vector<std::unique_ptr<XlsxSheet>> _sheets;
};

} // namespace corvalith::reports
