/*
 * Builds the report's cell looks as CellFormat values that compose by copying (body, then centred,
 * bordered, filled or coloured) and turns analysis values into cell text. Sheet wraps one
 * worksheet. Each write also records the column's longest text and any cell that may wrap, so
 * auto_widths can size the columns and finish can size the rows. finish measures wrapped text
 * against the widths already set, so it belongs after widths or auto_widths, and it leaves alone
 * rows sized through height. TemporaryFiles deletes the chart pictures when it is destroyed.
 */
#include "reports/excel_styles.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include "common/errors.h"
#include "common/numbers.h"
#include "reports/pdf_styles.h"

namespace corvalith::reports::excel {

namespace {

constexpr double BODY_POINTS = 10;
constexpr double DEFAULT_WIDTH = 8.43; // Excel's, for a column given none
// Excel measures widths in digits of Calibri 11; text in Calibri 10 fits a few more characters than that.
constexpr double CHARACTERS_PER_WIDTH = 1.1;
// Points per wrapped line; wrapped_height adds 2 points of padding to the total.
constexpr double LINE_POINTS = 13;

} // namespace

CellFormat body()
{
    CellFormat look;
    look.font_size = BODY_POINTS;
    return look;
}

CellFormat bold()
{
    CellFormat look = body();
    look.bold = true;
    return look;
}

CellFormat title()
{
    CellFormat look = bold();
    look.font_size = 14;
    look.font_color = DARK_TEXT;
    return look;
}

CellFormat section()
{
    CellFormat look = bold();
    look.font_size = 11;
    return look;
}

CellFormat header()
{
    return bordered(centred(filled(coloured(body(), WHITE), HEADER_FILL)));
}

CellFormat centred(CellFormat look)
{
    // Setting wrap here lets every aligned cell wrap, which is the flag _note_wrap checks.
    look.centered = true;
    look.left = false;
    look.vertical = CellFormat::Vertical::CENTER;
    look.wrap = true;
    return look;
}

CellFormat left(CellFormat look)
{
    look.centered = false;
    look.left = true;
    look.vertical = CellFormat::Vertical::CENTER;
    look.wrap = true;
    return look;
}

CellFormat bordered(CellFormat look)
{
    look.border = BORDER;
    return look;
}

CellFormat filled(CellFormat look, std::uint32_t fill)
{
    look.fill = fill;
    return look;
}

// Sets bold to the argument, so colouring a bold look can drop its boldness.
CellFormat coloured(CellFormat look, std::uint32_t font_color, bool bold)
{
    look.font_color = font_color;
    look.bold = bold;
    return look;
}

std::uint32_t row_fill(std::size_t index)
{
    // Even indices are white and odd ones grey, so the first data row is white.
    return index % 2 == 0 ? WHITE : ALT_FILL;
}

Status status_of(const Doc& passed)
{
    // Only a boolean decides: true passes, false fails, and anything else (null, text, a number)
    // is N/A.
    if (passed.is_boolean() && passed.get<bool>())
        return {"PASS", PASS_TEXT, PASS_FILL};
    if (passed.is_boolean())
        return {"FAIL", FAIL_TEXT, FAIL_FILL};
    return {"N/A", NA_TEXT, NA_FILL};
}

std::string text_of(const Doc& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return pdf::value_text(value).toStdString();
}

std::string text_member(const Doc& record, const char* key, const std::string& fallback)
{
    const Doc& value = member(record, key);
    return value.is_null() ? fallback : text_of(value);
}

const Doc& required_member(const Doc& record, const char* key, const std::string& what)
{
    // A key that is present but null passes; only a non-object record or a missing key throws, for
    // example "manpower issue 2 has no "peak"".
    if (!record.is_object() || !record.contains(key))
        throw UserError("The analysis cannot be written as a workbook: " + what + " has no \"" + key + "\"");
    return record[key];
}

std::string signed_fixed(double value, int places)
{
    const std::string digits = fixed(value, places);
    // Zero and positive values get a plus sign: 3 with one place gives "+3.0".
    return digits.front() == '-' ? digits : "+" + digits;
}

// Counts UTF-8 characters, not bytes: "é" is two bytes and counts as 1.
std::size_t char_count(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xc0) != 0x80; // continuation bytes belong to the character before
    }));
}

double wrapped_height(std::string_view text, double width)
{
    // A width of 42 holds floor(46.2) = 46 characters per line.
    const double per_line = std::max(1.0, std::floor(width * CHARACTERS_PER_WIDTH));
    std::size_t lines = 0;
    std::size_t start = 0;
    // Each newline-separated piece takes at least one line; `<=` also counts the empty piece after
    // a trailing newline, so "a\n" is two lines.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const auto characters = static_cast<double>(char_count(text.substr(start, end - start)));
        lines += static_cast<std::size_t>(std::max(1.0, std::ceil(characters / per_line)));
        start = end + 1;
    }
    // A 100-character name at width 42 needs ceil(100/46) = 3 lines, which is 3 x 13 + 2 = 41
    // points; a single line gives 0, meaning the height is left alone.
    return lines > 1 ? static_cast<double>(lines) * LINE_POINTS + 2 : 0.0;
}

// ---------------------------------------------------------------------------------------------------- sheet

Sheet::Sheet(XlsxBook& book, XlsxSheet& sheet) : _book(book), _sheet(sheet)
{
    _sheet.hide_gridlines();
}

// Keeps each column's longest character count for auto_widths, growing the list as new columns
// appear.
void Sheet::_note(int column, std::size_t length)
{
    const auto index = static_cast<std::size_t>(column);
    if (_lengths.size() <= index)
        _lengths.resize(index + 1, 0);
    _lengths[index] = std::max(_lengths[index], length);
}

void Sheet::_note_wrap(int row, int first_column, int last_column, std::string_view text, const CellFormat& look)
{
    // Nothing that fits the narrowest column of the report on one line can need more.
    if (look.wrap && (text.size() > 6 || text.find('\n') != std::string_view::npos))
        _wrapped.push_back({row, first_column, last_column, std::string(text)});
}

double Sheet::_width(int column) const
{
    const auto index = static_cast<std::size_t>(column);
    // A column with no width set, or set to 0, measures as Excel's default width.
    return index < _widths.size() && _widths[index] > 0 ? _widths[index] : DEFAULT_WIDTH;
}

void Sheet::text(int row, int column, std::string_view text, const CellFormat& look)
{
    _sheet.write_string(row, column, text, format(look));
    _note(column, char_count(text));
    _note_wrap(row, column, column, text, look);
}

void Sheet::number(int row, int column, double value, const CellFormat& look)
{
    _sheet.write_number(row, column, value, format(look));
    // Zero and non-finite values add no length; other values count the length of their shortest
    // printed form.
    _note(column, value == 0 || !std::isfinite(value) ? 0 : shortest(value).size());
}

void Sheet::value(int row, int column, const Doc& value, const CellFormat& look)
{
    _sheet.write_value(row, column, value, format(look));
    std::size_t length = 0;
    if (value.is_string())
        length = char_count(value.get_ref<const std::string&>());
    else if (value.is_number_integer())
        length = value.get<std::int64_t>() == 0 ? 0 : value.dump().size();
    else if (value.is_number())
        length = value.get<double>() == 0 ? 0 : shortest(value.get<double>()).size();
    else if (value.is_boolean())
        length = value.get<bool>() ? 4 : 0;
    else if (!value.is_null())
        length = char_count(dump_json(value, -1));
    _note(column, length);
    if (value.is_string())
        _note_wrap(row, column, column, value.get_ref<const std::string&>(), look);
}

void Sheet::merge(int row, int first_column, int last_row, int last_column, std::string_view text,
                  const CellFormat& look)
{
    _sheet.merge_range(row, first_column, last_row, last_column, text, format(look));
    // A merge's text counts against its first column only; the last column is noted with 0 so that
    // the length list reaches it.
    _note(first_column, char_count(text));
    _note(last_column, 0);
    // Only merges within a single row are checked for wrapping.
    if (row == last_row)
        _note_wrap(row, first_column, last_column, text, look);
}

void Sheet::height(int row, double points)
{
    _sheet.set_row_height(row, points);
    // Recorded so that finish leaves this height in place.
    _sized_rows.insert(row);
}

void Sheet::header_row(int row, const std::vector<std::string>& titles, double height, int first_column)
{
    for (std::size_t i = 0; i < titles.size(); ++i)
        text(row, first_column + static_cast<int>(i), titles[i], header());
    _sheet.set_row_height(row, height);
}

void Sheet::widths(std::initializer_list<double> widths)
{
    int column = 0;
    // Replaces every recorded width, starting from column A.
    _widths.assign(widths.begin(), widths.end());
    for (const double width : widths) {
        _sheet.set_column_width(column, column, width);
        ++column;
    }
}

void Sheet::auto_widths()
{
    for (std::size_t column = 0; column < _lengths.size(); ++column) {
        // Adds two characters of padding and keeps the result between 8 and 50: 3 characters give
        // 8, 20 give 22, 60 give 50.
        const double width = static_cast<double>(std::clamp<std::size_t>(_lengths[column] + 2, 8, 50));
        _sheet.set_column_width(static_cast<int>(column), static_cast<int>(column), width);
        if (_widths.size() <= column)
            _widths.resize(column + 1, 0);
        _widths[column] = width;
    }
}

void Sheet::freeze_rows(int rows)
{
    _sheet.freeze_panes(rows, 0);
}

void Sheet::finish()
{
    std::map<int, double> needed;
    for (const Wrapped& cell : _wrapped) {
        // Rows sized through height() keep that height.
        if (_sized_rows.count(cell.row))
            continue;
        double width = 0;
        // A merged cell wraps across the sum of its columns' widths.
        for (int column = cell.first_column; column <= cell.last_column; ++column)
            width += _width(column);
        const double height = wrapped_height(cell.text, width);
        if (height > 0)
            needed[cell.row] = std::max(needed[cell.row], height);
    }
    for (const auto& [row, height] : needed)
        _sheet.set_row_height(row, height);
    // Cleared, so a later call has nothing to resize.
    _wrapped.clear();
    _sheet.print_landscape_fit_width();
}

// ---------------------------------------------------------------------------------------------------- files

TemporaryFiles::~TemporaryFiles()
{
    // Removal errors are ignored rather than thrown from the destructor.
    for (const auto& path : _paths) {
        std::error_code ignored; // a picture that cannot be removed stays in the temporary folder
        std::filesystem::remove(path, ignored);
    }
}

} // namespace corvalith::reports::excel
