/*
 * Wraps libxlsxwriter so that every cell write is checked and a refusal becomes a UserError naming
 * the cell and sheet. XlsxBook owns the libxlsxwriter book, its XlsxSheet objects and a cache of
 * formats. Each XlsxSheet records the longest text per column and at most one block of bulk rows.
 * close() has libxlsxwriter write everything to a ".name.partial" file beside the target. It then
 * splices each sheet's bulk rows into that file through splice_rows and finally renames it onto
 * the target. After close(), or a failed close(), nothing can be added.
 */
#include "reports/xlsx_book.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <system_error>

#include "common/errors.h"
#include "common/numbers.h"

namespace corvalith::reports {

namespace {

// Counts characters by skipping continuation bytes (10xxxxxx): "é" is the two bytes 0xC3 0xA9 and
// counts once.
std::size_t utf8_length(std::string_view text)
{
    std::size_t length = 0;
    for (const char byte : text)
        if ((static_cast<unsigned char>(byte) & 0xc0) != 0x80) // continuation bytes belong to the character before
            ++length;
    return length;
}

// Turns a zero-based row and column into an A1 name: (0, 0) gives "A1" and (4, 27) gives "AB5".
std::string cell_name(int row, int column)
{
    std::string name;
    append_column_letters(name, column);
    append_integer(name, row + 1);
    return name;
}

// Why close() failed, in the words of someone saving a file.
std::string close_reason(lxw_error error, const std::filesystem::path& folder)
{
    // A folder that cannot be checked makes is_directory return false, so it is reported as not
    // existing.
    std::error_code ignored;
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
        if (!std::filesystem::is_directory(folder, ignored))
            return "the folder " + folder.string() + " does not exist";
        return "the file cannot be created in " + folder.string() +
               " (no permission to write there, or the disk is full)";
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return "the temporary folder cannot be used (" + std::string(lxw_strerror(error)) + ")";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return "writing the file failed; the disk may be full";
    default:
        return lxw_strerror(error);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------- sheet

void XlsxSheet::_check(int error, int row, int column) const
{
    if (error != LXW_NO_ERROR)
        throw UserError("Could not write cell " + cell_name(row, column) + " of the sheet \"" + _name +
                        "\": " + lxw_strerror(static_cast<lxw_error>(error)));
}

void XlsxSheet::_check_row([[maybe_unused]] int row) const
{
    // Checked only in debug builds. Once append_rows has reserved rows from first_row down, a cell
    // written there would collide with the rows spliced in at close().
    assert((!_bulk || row < _bulk->first_row) && "the bulk rows come below every other row of the sheet");
}

void XlsxSheet::_note_text(int column, std::size_t length)
{
    // The vector grows on demand, and new columns start at 0.
    const auto index = static_cast<std::size_t>(column);
    if (_longest.size() <= index)
        _longest.resize(index + 1, 0);
    _longest[index] = std::max(_longest[index], length);
}

void XlsxSheet::write_string(int row, int column, std::string_view text, lxw_format* format)
{
    _check_row(row);
    // worksheet_write_string takes a C string: the view is copied to get its terminating zero.
    const std::string copy(text);
    _check(worksheet_write_string(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), copy.c_str(),
                                  format),
           row, column);
    // The length is counted in characters, not bytes, so non-ASCII text is not overcounted.
    _note_text(column, utf8_length(copy));
}

void XlsxSheet::write_number(int row, int column, double value, lxw_format* format)
{
    _check_row(row);
    // The sheet's XML has no form for NaN or infinity; writing one would leave a file Excel refuses to open.
    if (!std::isfinite(value)) {
        // With a null format write_blank writes nothing, so a NaN written without a format leaves
        // no cell at all.
        write_blank(row, column, format);
        return;
    }
    _check(worksheet_write_number(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value, format),
           row, column);
    // The length of the shortest text for the value, so 64.3 counts 4 characters.
    _note_text(column, shortest(value).size());
}

void XlsxSheet::write_blank(int row, int column, lxw_format* format)
{
    _check_row(row);
    // Without a format a blank cell is no cell at all, which is what an empty value means.
    if (format)
        _check(worksheet_write_blank(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), format), row,
               column);
}

void XlsxSheet::write_value(int row, int column, const Doc& value, lxw_format* format)
{
    // Integers are tested before is_number, because is_number would also accept them.
    if (value.is_null()) {
        write_blank(row, column, format);
    } else if (value.is_string()) {
        write_string(row, column, value.get_ref<const std::string&>(), format);
    } else if (value.is_number_integer()) {
        _check_row(row);
        // Integers keep every digit in their text; the cell holds a double like any Excel number.
        _check(worksheet_write_number(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                      value.get<double>(), format),
               row, column);
        // The length is taken from the integer's own digits: 123456789 counts 9.
        _note_text(column, value.dump().size());
    } else if (value.is_number()) {
        write_number(row, column, value.get<double>(), format);
    } else if (value.is_boolean()) {
        // Booleans become text cells, not Excel's own TRUE/FALSE type.
        write_string(row, column, value.get<bool>() ? "True" : "False", format);
    } else {
        write_string(row, column, dump_json(value, -1), format);
    }
}

void XlsxSheet::set_column_width(int first, int last, double width)
{
    // The error names row 0 of the first column, the only cell this call can point to.
    _check(worksheet_set_column(_sheet, static_cast<lxw_col_t>(first), static_cast<lxw_col_t>(last), width, nullptr), 0,
           first);
}

std::size_t XlsxSheet::longest_text(int column) const
{
    const auto index = static_cast<std::size_t>(column);
    return index < _longest.size() ? _longest[index] : 0;
}

void XlsxSheet::merge_range(int first_row, int first_column, int last_row, int last_column, std::string_view text,
                            lxw_format* format)
{
    // Only the last row is checked against the bulk block, since it is the lowest row the range
    // covers.
    _check_row(last_row);
    const std::string copy(text);
    _check(worksheet_merge_range(_sheet, static_cast<lxw_row_t>(first_row), static_cast<lxw_col_t>(first_column),
                                 static_cast<lxw_row_t>(last_row), static_cast<lxw_col_t>(last_column), copy.c_str(),
                                 format),
           first_row, first_column);
    // The whole text counts toward the first column alone, although it spans several.
    _note_text(first_column, utf8_length(copy));
}

void XlsxSheet::set_row_height(int row, double height)
{
    _check_row(row);
    _check(worksheet_set_row(_sheet, static_cast<lxw_row_t>(row), height, nullptr), row, 0);
}

void XlsxSheet::freeze_panes(int row, int column)
{
    worksheet_freeze_panes(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column));
}

void XlsxSheet::hide_gridlines()
{
    worksheet_gridlines(_sheet, LXW_HIDE_ALL_GRIDLINES);
}

void XlsxSheet::print_landscape_fit_width()
{
    worksheet_set_landscape(_sheet);
    // Zero pages tall lets the print run as many pages down as it needs while staying one page
    // wide.
    worksheet_fit_to_pages(_sheet, 1, 0);
}

bool XlsxSheet::insert_image(int row, int column, const std::filesystem::path& png, double x_scale, double y_scale)
{
    lxw_image_options options{};
    options.x_scale = x_scale;
    options.y_scale = y_scale;
    // Unlike the cell writes, a failure here is returned as false rather than thrown.
    return worksheet_insert_image_opt(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), png.c_str(),
                                      &options) == LXW_NO_ERROR;
}

bool XlsxSheet::insert_image(int row, int column, const std::string& image_bytes, double x_scale, double y_scale)
{
    lxw_image_options options{};
    options.x_scale = x_scale;
    options.y_scale = y_scale;
    return worksheet_insert_image_buffer_opt(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                             reinterpret_cast<const unsigned char*>(image_bytes.data()),
                                             image_bytes.size(), &options) == LXW_NO_ERROR;
}

bool XlsxSheet::insert_chart(int row, int column, lxw_chart* chart, double x_scale, double y_scale)
{
    // A null chart, which add_chart gives when the chart cannot be made, is refused here.
    if (!chart)
        return false;
    lxw_chart_options options{};
    options.x_scale = x_scale;
    options.y_scale = y_scale;
    return worksheet_insert_chart_opt(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), chart,
                                      &options) == LXW_NO_ERROR;
}

std::size_t XlsxSheet::append_rows(int first_row, std::size_t count, const std::vector<lxw_format*>& styles,
                                   BulkFill fill)
{
    assert(!_bulk && "one block of bulk rows a sheet");
    assert(first_row >= 0 && first_row < static_cast<int>(LXW_ROW_MAX));
    auto bulk = std::make_unique<Bulk>();
    bulk->first_row = first_row;
    // Clipped so the block never passes the last sheet row. LXW_ROW_MAX is 1,048,576, so a block
    // starting at row 1,048,570 keeps 6 rows whatever count asks for.
    bulk->count = std::min(count, static_cast<std::size_t>(LXW_ROW_MAX) - static_cast<std::size_t>(first_row));
    // A format's number is fixed the first time it is asked for, and close() writes the styles by those numbers.
    for (lxw_format* format : styles)
        bulk->styles.push_back(format ? std::max(0, static_cast<int>(lxw_format_get_xf_index(format))) : 0);
    bulk->fill = std::move(fill);
    // The fill now lives with the sheet and is called only during XlsxBook::close().
    _bulk = std::move(bulk);
    return _bulk->count;
}

// ---------------------------------------------------------------------------------------------------- book

void XlsxBook::Free::operator()(lxw_workbook* book) const
{
    lxw_workbook_free(book);
}

XlsxBook::XlsxBook(const std::filesystem::path& path) : _path(path), _partial(path)
{
    // "report.xlsx" becomes ".report.xlsx.partial" in the same folder, so the final rename stays
    // within one file system.
    std::string name = path.filename().string();
    name.insert(name.begin(), '.');
    name.append(".partial");
    _partial.replace_filename(name);
    _book.reset(workbook_new(_partial.c_str()));
    if (!_book)
        throw UserError("Could not start the workbook " + _path.string() + ": out of memory");
}

XlsxBook::~XlsxBook()
{
    // A book given up after close() wrote the file, but before its bulk rows went in.
    std::error_code ignored;
    // _book is null only after close() released it, so only a closed book can have left a partial
    // file. After a successful rename the remove finds nothing, and the error is ignored.
    if (!_book)
        std::filesystem::remove(_partial, ignored);
}

XlsxSheet& XlsxBook::add_sheet(const std::string& name)
{
    if (!_book)
        throw UserError("The workbook " + _path.string() + " is already closed");
    // The name is validated first so the error names the exact rule that was broken.
    const lxw_error error = workbook_validate_sheet_name(_book.get(), name.c_str());
    if (error != LXW_NO_ERROR)
        throw UserError("Could not add the sheet \"" + name + "\": " + lxw_strerror(error));
    lxw_worksheet* sheet = workbook_add_worksheet(_book.get(), name.c_str());
    if (!sheet)
        throw UserError("Could not add the sheet \"" + name + "\" to " + _path.string());
    // Sheets are numbered from 1 in the order they are added, which is the N that splice_rows uses
    // to find xl/worksheets/sheetN.xml.
    const int number = static_cast<int>(_sheets.size()) + 1;
    // This uses new because the constructor is private and reachable only from XlsxBook, a friend.
    // The unique_ptr keeps returned references valid as the vector grows.
    _sheets.push_back(std::unique_ptr<XlsxSheet>(new XlsxSheet(sheet, name, number)));
    return *_sheets.back();
}

lxw_format* XlsxBook::add_format(const CellFormat& look)
{
    if (!_book)
        throw UserError("The workbook " + _path.string() + " is already closed");
    // Each call makes a new format, even for a look already made; format() is the cached route.
    lxw_format* format = workbook_add_format(_book.get());
    if (!format)
        throw UserError("Could not start the workbook " + _path.string() + ": out of memory");
    if (look.bold)
        format_set_bold(format);
    if (look.italic)
        format_set_italic(format);
    if (look.font_size > 0)
        format_set_font_size(format, look.font_size);
    if (look.font_color != CellFormat::NO_COLOR)
        format_set_font_color(format, look.font_color);
    if (look.fill != CellFormat::NO_COLOR) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, look.fill);
    }
    // centered takes precedence over left when both are set.
    if (look.centered)
        format_set_align(format, LXW_ALIGN_CENTER);
    else if (look.left)
        format_set_align(format, LXW_ALIGN_LEFT);
    // BOTTOM sets nothing and keeps libxlsxwriter's default.
    if (look.vertical == CellFormat::Vertical::CENTER)
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    else if (look.vertical == CellFormat::Vertical::TOP)
        format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
    if (look.wrap)
        format_set_text_wrap(format);
    if (look.border != CellFormat::NO_COLOR) {
        format_set_border(format, LXW_BORDER_THIN);
        format_set_border_color(format, look.border);
    }
    if (!look.number_format.empty())
        format_set_num_format(format, look.number_format.c_str());
    return format;
}

lxw_format* XlsxBook::format(const CellFormat& look)
{
    // The key is the whole CellFormat compared field by field, so looks differing in any one field
    // get separate formats.
    const auto found = _formats.find(look);
    if (found != _formats.end())
        return found->second;
    lxw_format* format = add_format(look);
    _formats.emplace(look, format);
    return format;
}

lxw_chart* XlsxBook::add_chart(std::uint8_t type)
{
    if (!_book)
        throw UserError("The workbook " + _path.string() + " is already closed");
    return workbook_add_chart(_book.get(), type);
}

void XlsxBook::close()
{
    if (!_book)
        throw UserError("The workbook " + _path.string() + " is already closed");
    // workbook_close frees the book whatever happens, so the owner lets go first.
    const lxw_error error = workbook_close(_book.release());
    const std::string failed = "Could not write the workbook " + _path.string() + ": ";
    std::error_code ignored;
    if (error != LXW_NO_ERROR) {
        // The partial file is removed before throwing. A path with no folder, such as
        // "report.xlsx", is reported against ".".
        std::filesystem::remove(_partial, ignored);
        throw UserError(failed + close_reason(error, _path.parent_path().empty() ? "." : _path.parent_path()));
    }
    _write_bulk_rows(); // the destructor removes the partial file when this throws
    std::error_code renamed;
    // The rename replaces any file already at _path.
    std::filesystem::rename(_partial, _path, renamed);
    if (renamed) {
        std::filesystem::remove(_partial, ignored);
        // A directory at _path makes the rename fail, and that case gets its own message.
        throw UserError(failed + (std::filesystem::is_directory(_path, ignored) ? "a folder of that name is in the way"
                                                                                : renamed.message()));
    }
}

void XlsxBook::_write_bulk_rows() const
{
    for (const auto& sheet : _sheets) {
        const XlsxSheet::Bulk* bulk = sheet->_bulk.get();
        // Sheets without bulk rows, or whose block was clipped to nothing, leave their XML
        // untouched.
        if (!bulk || bulk->count == 0)
            continue;
        // An empty string from splice_rows means success; any other text is the reason for the
        // failure.
        const std::string problem =
            splice_rows(_partial, sheet->_number, bulk->first_row, bulk->count, bulk->styles, bulk->fill);
        if (!problem.empty())
            throw UserError("Could not write the workbook " + _path.string() + ": " + problem);
    }
}

} // namespace corvalith::reports
