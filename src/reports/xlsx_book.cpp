#include "reports/xlsx_book.h"

#include <xlsxwriter.h>

#include <cmath>
#include <system_error>

#include "common/errors.h"
#include "common/numbers.h"

namespace corvalith::reports {

namespace {

std::size_t utf8_length(std::string_view text)
{
    std::size_t length = 0;
    for (const char byte : text)
        if ((static_cast<unsigned char>(byte) & 0xc0) != 0x80) // continuation bytes belong to the character before
            ++length;
    return length;
}

std::string cell_name(int row, int column)
{
    std::string letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + std::to_string(row + 1);
}

// Why close() failed, in the words of someone saving a file.
std::string close_reason(lxw_error error, const std::filesystem::path& folder)
{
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

void XlsxSheet::_note_text(int column, std::size_t length)
{
    const auto index = static_cast<std::size_t>(column);
    if (_longest.size() <= index)
        _longest.resize(index + 1, 0);
    _longest[index] = std::max(_longest[index], length);
}

void XlsxSheet::write_string(int row, int column, std::string_view text, lxw_format* format)
{
    // worksheet_write_string takes a C string: the view is copied to get its terminating zero.
    const std::string copy(text);
    _check(worksheet_write_string(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), copy.c_str(),
                                  format),
           row, column);
    _note_text(column, utf8_length(copy));
}

void XlsxSheet::write_number(int row, int column, double value, lxw_format* format)
{
    // The sheet's XML has no form for NaN or infinity; writing one would leave a file Excel refuses to open.
    if (!std::isfinite(value)) {
        write_blank(row, column, format);
        return;
    }
    _check(worksheet_write_number(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value, format),
           row, column);
    _note_text(column, shortest(value).size());
}

void XlsxSheet::write_blank(int row, int column, lxw_format* format)
{
    // Without a format a blank cell is no cell at all, which is what an empty value means.
    if (format)
        _check(worksheet_write_blank(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), format), row,
               column);
}

void XlsxSheet::write_value(int row, int column, const Doc& value, lxw_format* format)
{
    if (value.is_null()) {
        write_blank(row, column, format);
    } else if (value.is_string()) {
        write_string(row, column, value.get_ref<const std::string&>(), format);
    } else if (value.is_number_integer()) {
        // Integers keep every digit in their text; the cell holds a double like any Excel number.
        _check(worksheet_write_number(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                      value.get<double>(), format),
               row, column);
        _note_text(column, value.dump().size());
    } else if (value.is_number()) {
        write_number(row, column, value.get<double>(), format);
    } else if (value.is_boolean()) {
        write_string(row, column, value.get<bool>() ? "True" : "False", format);
    } else {
        write_string(row, column, dump_json(value, -1), format);
    }
}

void XlsxSheet::set_column_width(int first, int last, double width)
{
    _check(worksheet_set_column(_sheet, static_cast<lxw_col_t>(first), static_cast<lxw_col_t>(last), width, nullptr), 0,
           first);
}

std::size_t XlsxSheet::longest_text(int column) const
{
    const auto index = static_cast<std::size_t>(column);
    return index < _longest.size() ? _longest[index] : 0;
}

// ---------------------------------------------------------------------------------------------------- book

void XlsxBook::Free::operator()(lxw_workbook* book) const
{
    lxw_workbook_free(book);
}

XlsxBook::XlsxBook(const std::filesystem::path& path)
    : _path(path), _partial(path.parent_path() / ("." + path.filename().string() + ".partial"))
{
    _book.reset(workbook_new(_partial.c_str()));
    if (!_book)
        throw UserError("Could not start the workbook " + _path.string() + ": out of memory");
}

XlsxBook::~XlsxBook() = default;

XlsxSheet& XlsxBook::add_sheet(const std::string& name)
{
    if (!_book)
        throw UserError("The workbook " + _path.string() + " is already closed");
    const lxw_error error = workbook_validate_sheet_name(_book.get(), name.c_str());
    if (error != LXW_NO_ERROR)
        throw UserError("Could not add the sheet \"" + name + "\": " + lxw_strerror(error));
    lxw_worksheet* sheet = workbook_add_worksheet(_book.get(), name.c_str());
    if (!sheet)
        throw UserError("Could not add the sheet \"" + name + "\" to " + _path.string());
    _sheets.push_back(std::unique_ptr<XlsxSheet>(new XlsxSheet(sheet, name)));
    return *_sheets.back();
}

lxw_format* XlsxBook::add_format(const CellFormat& look)
{
    if (!_book)
        throw UserError("The workbook " + _path.string() + " is already closed");
    lxw_format* format = workbook_add_format(_book.get());
    if (!format)
        throw UserError("Could not start the workbook " + _path.string() + ": out of memory");
    if (look.bold)
        format_set_bold(format);
    if (look.font_color != CellFormat::NO_COLOR)
        format_set_font_color(format, look.font_color);
    if (look.fill != CellFormat::NO_COLOR) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, look.fill);
    }
    if (look.centered)
        format_set_align(format, LXW_ALIGN_CENTER);
    return format;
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
        std::filesystem::remove(_partial, ignored);
        throw UserError(failed + close_reason(error, _path.parent_path().empty() ? "." : _path.parent_path()));
    }
    std::error_code renamed;
    std::filesystem::rename(_partial, _path, renamed);
    if (renamed) {
        std::filesystem::remove(_partial, ignored);
        throw UserError(failed + (std::filesystem::is_directory(_path, ignored) ? "a folder of that name is in the way"
                                                                                : renamed.message()));
    }
}

} // namespace corvalith::reports
