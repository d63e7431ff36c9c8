#include "reports/xlsx_book.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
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

void append_column_letters(std::string& out, int column)
{
    char letters[4];
    int count = 0;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters[count++] = static_cast<char>('A' + (n - 1) % 26);
    while (count > 0)
        out += letters[--count];
}

void append_integer(std::string& out, long long value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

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

// Text as the content of an XML element of a sheet. Control characters have no XML form: Excel writes them as
// _xHHHH_, and so do we.
void append_xml_text(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                static constexpr char HEX[] = "0123456789ABCDEF";
                out += "_x00";
                out += HEX[(c >> 4) & 0xf];
                out += HEX[c & 0xf];
                out += '_';
            } else {
                out += c;
            }
        }
    }
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// ---------------------------------------------------------------------------------------------------- bulk rows

BulkRow::BulkRow(std::string& xml, const std::vector<int>& styles, int row) : _xml(xml), _styles(styles)
{
    append_integer(_row_text, static_cast<long long>(row) + 1);
}

void BulkRow::height(double points)
{
    assert(_last_column < 0 && "a row's height comes before its cells");
    _height = points;
}

void BulkRow::_open_cell(int column, int style)
{
    assert(column > _last_column && "bulk cells go left to right");
    assert(style >= 0 && static_cast<std::size_t>(style) < _styles.size());
    if (_last_column < 0) {
        _xml += "<row r=\"";
        _xml += _row_text;
        if (_height > 0) {
            char digits[SHORTEST_CHARS];
            _xml += "\" ht=\"";
            _xml.append(digits, shortest_chars(_height, digits));
            _xml += "\" customHeight=\"1";
        }
        _xml += "\">";
    }
    _last_column = column;
    _xml += "<c r=\"";
    append_column_letters(_xml, column);
    _xml += _row_text;
    _xml += '"';
    const int xf = _styles[static_cast<std::size_t>(style)];
    if (xf > 0) {
        _xml += " s=\"";
        append_integer(_xml, xf);
        _xml += '"';
    }
}

void BulkRow::text(int column, std::string_view text, int style)
{
    // An empty text is a blank cell, as libxlsxwriter writes it.
    if (text.empty()) {
        blank(column, style);
        return;
    }
    _open_cell(column, style);
    _xml += is_blank(text.front()) || is_blank(text.back()) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                                            : " t=\"inlineStr\"><is><t>";
    append_xml_text(_xml, text);
    _xml += "</t></is></c>";
}

void BulkRow::number(int column, double value, int style)
{
    if (!std::isfinite(value)) {
        blank(column, style);
        return;
    }
    _open_cell(column, style);
    char digits[SHORTEST_CHARS];
    _xml += "><v>";
    _xml.append(digits, shortest_chars(value, digits));
    _xml += "</v></c>";
}

void BulkRow::blank(int column, int style)
{
    _open_cell(column, style);
    _xml += "/>";
}

// ---------------------------------------------------------------------------------------------------- sheet

void XlsxSheet::_check(int error, int row, int column) const
{
    if (error != LXW_NO_ERROR)
        throw UserError("Could not write cell " + cell_name(row, column) + " of the sheet \"" + _name +
                        "\": " + lxw_strerror(static_cast<lxw_error>(error)));
}

void XlsxSheet::_check_row([[maybe_unused]] int row) const
{
    assert((!_bulk || row < _bulk->first_row) && "the bulk rows come below every other row of the sheet");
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
    _check_row(row);
    // worksheet_write_string takes a C string: the view is copied to get its terminating zero.
    const std::string copy(text);
    _check(worksheet_write_string(_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), copy.c_str(),
                                  format),
           row, column);
    _note_text(column, utf8_length(copy));
}

void XlsxSheet::write_number(int row, int column, double value, lxw_format* format)
{
    _check_row(row);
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
    _check_row(row);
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
        _check_row(row);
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

void XlsxSheet::merge_range(int first_row, int first_column, int last_row, int last_column, std::string_view text,
                            lxw_format* format)
{
    _check_row(last_row);
    const std::string copy(text);
    _check(worksheet_merge_range(_sheet, static_cast<lxw_row_t>(first_row), static_cast<lxw_col_t>(first_column),
                                 static_cast<lxw_row_t>(last_row), static_cast<lxw_col_t>(last_column), copy.c_str(),
                                 format),
           first_row, first_column);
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
    worksheet_fit_to_pages(_sheet, 1, 0);
}

bool XlsxSheet::insert_image(int row, int column, const std::filesystem::path& png, double x_scale, double y_scale)
{
    lxw_image_options options{};
    options.x_scale = x_scale;
    options.y_scale = y_scale;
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
    bulk->count = std::min(count, static_cast<std::size_t>(LXW_ROW_MAX) - static_cast<std::size_t>(first_row));
    // A format's number is fixed the first time it is asked for, and close() writes the styles by those numbers.
    for (lxw_format* format : styles)
        bulk->styles.push_back(format ? std::max(0, static_cast<int>(lxw_format_get_xf_index(format))) : 0);
    bulk->fill = std::move(fill);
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
    if (!_book)
        std::filesystem::remove(_partial, ignored);
}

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
    const int number = static_cast<int>(_sheets.size()) + 1;
    _sheets.push_back(std::unique_ptr<XlsxSheet>(new XlsxSheet(sheet, name, number)));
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
    if (look.centered)
        format_set_align(format, LXW_ALIGN_CENTER);
    else if (look.left)
        format_set_align(format, LXW_ALIGN_LEFT);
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
        std::filesystem::remove(_partial, ignored);
        throw UserError(failed + close_reason(error, _path.parent_path().empty() ? "." : _path.parent_path()));
    }
    _write_bulk_rows(); // the destructor removes the partial file when this throws
    std::error_code renamed;
    std::filesystem::rename(_partial, _path, renamed);
    if (renamed) {
        std::filesystem::remove(_partial, ignored);
        throw UserError(failed + (std::filesystem::is_directory(_path, ignored) ? "a folder of that name is in the way"
                                                                                : renamed.message()));
    }
}

// ---------------------------------------------------------------------------------------------------- bulk rows

namespace {

// A sheet's XML with its bulk rows spliced in before the end of its sheet data, as libzip reads it. The rows are
// written once, into a temporary file (a million of them are a few hundred megabytes of XML, better not held in
// memory), so that libzip knows the size before it starts: without one it marks the entry as ZIP64, which not every
// reader takes.
class BulkSource
{
public:
    BulkSource(int first_row, std::size_t count, const std::vector<int>& styles, const BulkFill& fill)
        : _first_row(first_row), _count(count), _styles(styles), _fill(fill)
    {
        zip_error_init(&_error);
    }
    ~BulkSource() { zip_error_fini(&_error); }
    BulkSource(const BulkSource&) = delete;
    BulkSource& operator=(const BulkSource&) = delete;

    // Writes the rows and returns the last column any of them writes to; throws what a fill throws. False, with the
    // reason in `problem`, when the temporary file cannot be written.
    bool write_rows(int& last_column, std::string& problem)
    {
        _rows_file.reset(std::tmpfile());
        if (!_rows_file) {
            problem = "the temporary folder cannot be used (" + std::string(std::strerror(errno)) + ")";
            return false;
        }
        constexpr std::size_t PIECE_BYTES = 1 << 20;
        std::string piece;
        last_column = -1;
        for (std::size_t index = 0; index < _count;) {
            piece.clear();
            for (; index < _count && piece.size() < PIECE_BYTES; ++index) {
                BulkRow row(piece, _styles, _first_row + static_cast<int>(index));
                _fill(index, row);
                if (row.last_column() >= 0) // a row without cells needs no element
                    piece += "</row>";
                last_column = std::max(last_column, row.last_column());
            }
            if (std::fwrite(piece.data(), 1, piece.size(), _rows_file.get()) != piece.size()) {
                problem = "the temporary folder cannot be used; the disk may be full";
                return false;
            }
            _rows_bytes += piece.size();
        }
        if (std::fflush(_rows_file.get()) != 0) {
            problem = "the temporary folder cannot be used; the disk may be full";
            return false;
        }
        return true;
    }

    // What comes before and after the rows.
    void set_frame(std::string head, std::string tail)
    {
        _head = std::move(head);
        _tail = std::move(tail);
    }

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<BulkSource*>(state)->_command(data, length, command);
    }

private:
    // Copies what comes next into `out`; 0 at the end, -1 when the temporary file cannot be read.
    zip_int64_t _read(char* out, zip_uint64_t length)
    {
        zip_uint64_t done = 0;
        while (done < length && _stage < 3) {
            if (_stage == 1) {
                const std::size_t got =
                    std::fread(out + done, 1, static_cast<std::size_t>(length - done), _rows_file.get());
                if (got == 0) {
                    if (std::ferror(_rows_file.get())) {
                        zip_error_set(&_error, ZIP_ER_READ, errno);
                        return -1;
                    }
                    ++_stage;
                    _offset = 0;
                }
                done += got;
                continue;
            }
            const std::string& text = _stage == 0 ? _head : _tail;
            const std::size_t take = std::min<std::size_t>(length - done, text.size() - _offset);
            std::memcpy(out + done, text.data() + _offset, take);
            _offset += take;
            done += take;
            if (_offset == text.size()) {
                ++_stage;
                _offset = 0;
            }
        }
        return static_cast<zip_int64_t>(done);
    }

    zip_int64_t _command(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            _stage = 0;
            _offset = 0;
            std::rewind(_rows_file.get());
            return 0;
        case ZIP_SOURCE_READ:
            return _read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = _head.size() + _rows_bytes + _tail.size();
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&_error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    int _first_row;
    std::size_t _count;
    const std::vector<int>& _styles;
    const BulkFill& _fill;
    std::unique_ptr<std::FILE, CloseFile> _rows_file; // removed by the system once closed
    zip_uint64_t _rows_bytes = 0;
    std::string _head, _tail;
    int _stage = 0; // 0 the head, 1 the rows, 2 the tail, 3 done
    std::size_t _offset = 0;
    zip_error_t _error;
};

struct DiscardZip {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

std::string read_part(zip_t* zip, zip_uint64_t index)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return {};
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (!file)
        return {};
    const zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    if (got != static_cast<zip_int64_t>(bytes.size()))
        return {};
    return bytes;
}

// The sheet's `<dimension ref="A1:F9"/>` widened to take in the rows and columns up to (last_row, last_column).
void widen_dimension(std::string& xml, int last_row, int last_column)
{
    const std::string open = "<dimension ref=\"";
    const std::size_t at = xml.find(open);
    if (at == std::string::npos)
        return;
    const std::size_t from = at + open.size();
    const std::size_t to = xml.find('"', from);
    if (to == std::string::npos)
        return;
    const std::string ref = xml.substr(from, to - from);
    const std::size_t colon = ref.find(':');
    const std::string end = colon == std::string::npos ? ref : ref.substr(colon + 1);
    int column = -1;
    std::size_t i = 0;
    for (; i < end.size() && end[i] >= 'A' && end[i] <= 'Z'; ++i)
        column = (column + 1) * 26 + (end[i] - 'A');
    int row = 0;
    std::from_chars(end.data() + i, end.data() + end.size(), row);
    std::string widened = "A1:";
    append_column_letters(widened, std::max(column, last_column));
    append_integer(widened, std::max(row, last_row + 1));
    xml.replace(from, to - from, widened);
}

} // namespace

void XlsxBook::_write_bulk_rows() const
{
    const auto fail = [this](const std::string& reason) {
        throw UserError("Could not write the workbook " + _path.string() + ": " + reason);
    };
    for (const auto& sheet : _sheets) {
        const XlsxSheet::Bulk* bulk = sheet->_bulk.get();
        if (!bulk || bulk->count == 0)
            continue;
        // Declared before the archive, so libzip can still call it while the archive is discarded.
        BulkSource source(bulk->first_row, bulk->count, bulk->styles, bulk->fill);
        int code = 0;
        std::unique_ptr<zip_t, DiscardZip> zip(zip_open(_partial.c_str(), 0, &code));
        if (!zip)
            fail("the file written cannot be opened again (libzip error " + std::to_string(code) + ")");
        const std::string part = "xl/worksheets/sheet" + std::to_string(sheet->_number) + ".xml";
        const zip_int64_t index = zip_name_locate(zip.get(), part.c_str(), 0);
        std::string xml = index < 0 ? std::string() : read_part(zip.get(), static_cast<zip_uint64_t>(index));
        if (xml.find("</sheetData>") == std::string::npos) {
            const std::size_t empty = xml.find("<sheetData/>");
            if (empty == std::string::npos)
                fail("the sheet \"" + sheet->_name + "\" cannot be read back");
            xml.replace(empty, 12, "<sheetData></sheetData>");
        }
        int last_column = -1;
        std::string problem;
        if (!source.write_rows(last_column, problem))
            fail(problem);
        widen_dimension(xml, bulk->first_row + static_cast<int>(bulk->count) - 1, last_column);
        const std::size_t split = xml.find("</sheetData>");
        source.set_frame(xml.substr(0, split), xml.substr(split));

        zip_source_t* stream = zip_source_function(zip.get(), &BulkSource::callback, &source);
        if (!stream)
            fail("out of memory");
        // Removed and added anew rather than replaced: libzip keeps a replaced entry's compression level (its best,
        // and slowest, for these), whatever is asked for.
        const zip_int64_t added = zip_delete(zip.get(), static_cast<zip_uint64_t>(index)) == 0
                                      ? zip_file_add(zip.get(), part.c_str(), stream, ZIP_FL_ENC_UTF_8)
                                      : -1;
        if (added < 0) {
            zip_source_free(stream);
            fail(zip_error_strerror(zip_get_error(zip.get())));
        }
        // Long tables of dates and numbers repeat themselves: the fastest level packs them nearly as well.
        zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, 1);
        if (zip_close(zip.get()) != 0)
            fail(zip_error_strerror(zip_get_error(zip.get())));
        zip.release(); // zip_close freed it
    }
}

} // namespace corvalith::reports
