/*
 * Reads the sheet a workbook shows on opening into rows of cells, after the checks that keep a
 * crafted file from costing much time or memory. read_active_sheet builds a Workbook, whose
 * Archive opens the zip; active_sheet reads xl/workbook.xml to pick the sheet by activeTab, then
 * the relationships, then the shared strings, then the sheet's sheetData, which _value and Grid
 * turn into cells. The order matters: relationship ids lead to the sheet's part and the shared
 * strings' part, and _value indexes the shared strings. Every failure inside is thrown as Broken
 * and comes out of read_active_sheet as a UserError naming the file.
 */
#include "reports/xlsx_reader.h"

#include <pugixml.hpp>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "common/errors.h"
#include "common/files.h"
#include "common/text.h"

namespace corvalith::reports {

namespace {

// A workbook is a zip archive that anyone can craft: a few kilobytes can unpack to gigabytes, and one cell can claim
// to sit in row four billion. Nothing is allocated for a part or a cell past these.
constexpr zip_uint64_t MAX_PART_BYTES = zip_uint64_t{200} << 20;
constexpr std::size_t MAX_ROWS = 1048576; // Excel's own limits
constexpr std::size_t MAX_COLUMNS = 16384;
// A Grid counts every slot it allocates, so one value in column XFD of each of 611 rows (611 ×
// 16,384 = 10,010,624) already fails.
constexpr std::size_t MAX_CELLS = 10'000'000; // empty cells before a value count too

// What went wrong inside the file; read_active_sheet puts the path in front.
class Broken : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Broken is caught only in read_active_sheet, which puts the file's path in front of the reason.
[[noreturn]] void fail(const std::string& reason)
{
    throw Broken(reason);
}

// Unknown libzip codes fall back to libzip's own message, which needs a zip_error_t set up and
// released around the call.
std::string zip_reason(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return "it is not an Excel workbook (not a zip archive), or it is damaged or cut short";
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
    case ZIP_ER_CRC:
    case ZIP_ER_COMPRESSED_DATA:
        return "the file is damaged or cut short";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
        return "the file is encrypted";
    default:
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return "the zip archive cannot be read (" + text + ")";
    }
}

// The workbook's zip archive, read only.
class Archive
{
public:
    explicit Archive(const std::filesystem::path& path)
    {
        // libzip takes UTF-8 file names on every system.
        const std::u8string name = path.u8string();
        int code = ZIP_ER_OK;
        _zip.reset(zip_open(std::string(name.begin(), name.end()).c_str(), ZIP_RDONLY, &code));
        if (!_zip)
            fail(zip_reason(code));
    }

    // The unpacked bytes of the part `name`; nothing when the archive has no such part.
    std::optional<std::string> part(const std::string& name) const
    {
        // ZIP_FL_NOCASE makes "XL/Workbook.xml" match "xl/workbook.xml".
        const zip_int64_t index = zip_name_locate(_zip.get(), name.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            return std::nullopt;
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The size must be known before a buffer is allocated for it.
        if (zip_stat_index(_zip.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0)
            fail(name + " cannot be read (" + zip_error_strerror(zip_get_error(_zip.get())) + ")");
        // This is the size the archive claims, checked before allocating; the read loop below
        // verifies it against the bytes that really come out.
        if (stat.size > MAX_PART_BYTES)
            fail(name + " unpacks to " + std::to_string(stat.size >> 20) + " MB, more than the 200 MB read at most");

        const std::unique_ptr<zip_file_t, CloseFile> file(
            zip_fopen_index(_zip.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file)
            fail(name + ": " + zip_reason(zip_error_code_zip(zip_get_error(_zip.get()))));
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        std::size_t done = 0;
        // Say the entry claims 10 bytes: reads fill the buffer, then one read of 1 byte goes into
        // past_end; 0 means the entry ended there, 1 means it is longer than claimed, and a 0
        // before 10 bytes arrive leaves done short.
        for (;;) {
            // One read past the stated size reaches the end of the entry, where libzip checks its CRC.
            char past_end = 0;
            char* into = done < bytes.size() ? bytes.data() + done : &past_end;
            const zip_int64_t got = zip_fread(file.get(), into, done < bytes.size() ? bytes.size() - done : 1);
            if (got < 0)
                fail(name + ": " + zip_reason(zip_error_code_zip(zip_file_get_error(file.get()))));
            if (got == 0)
                break;
            if (into == &past_end)
                fail(name + " is longer than the archive says");
            done += static_cast<std::size_t>(got);
        }
        if (done != bytes.size())
            fail(name + ": the file is damaged or cut short");
        return bytes;
    }

private:
    // zip_discard closes the archive without writing anything back.
    struct Discard {
        void operator()(zip_t* zip) const { zip_discard(zip); }
    };
    struct CloseFile {
        void operator()(zip_file_t* file) const { zip_fclose(file); }
    };
    std::unique_ptr<zip_t, Discard> _zip;
};

// Parses `bytes` in place: the document points into them, so they must outlive it. Blank text that is an element's
// only content is kept (a cell holding "  ").
void parse_xml(pugi::xml_document& document, std::string& bytes, const std::string& name)
{
    // load_buffer_inplace leaves the document's names and values pointing into `bytes`;
    // parse_ws_pcdata_single keeps blank text when it is an element's only child.
    const pugi::xml_parse_result result =
        document.load_buffer_inplace(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result)
        fail(name + " is not valid XML (" + result.description() + " at byte " + std::to_string(result.offset) + ")");
}

// The element name without its namespace prefix: some writers spell every element "x:c".
std::string_view local_name(const pugi::xml_node& node)
{
    const std::string_view name = node.name();
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Matches on the local name only, so "c" and "x:c" both count; text, comments and other node kinds
// are skipped.
template <typename Visit> void for_each_child(const pugi::xml_node& parent, std::string_view name, Visit&& visit)
{
    for (const pugi::xml_node& node : parent.children())
        if (node.type() == pugi::node_element && local_name(node) == name)
            visit(node);
}

// An absent child gives pugixml's empty node, whose children and attributes are empty, so calls
// can be chained without checks.
pugi::xml_node first_child(const pugi::xml_node& parent, std::string_view name)
{
    for (const pugi::xml_node& node : parent.children())
        if (node.type() == pugi::node_element && local_name(node) == name)
            return node;
    return {};
}

// Only the element's direct text and CDATA are joined; nested elements are ignored.
void append_text(const pugi::xml_node& element, std::string& out)
{
    for (const pugi::xml_node& piece : element.children())
        if (piece.type() == pugi::node_pcdata || piece.type() == pugi::node_cdata)
            out += piece.value();
}

// Seven characters are needed, "_x", four hex digits and "_", all consumed: "_x000D_" gives
// 0x000D, "_x00G1_" is not an escape.
bool read_hex_escape(std::string_view text, std::size_t at, unsigned& unit)
{
    if (at + 7 > text.size() || text.substr(at, 2) != "_x" || text[at + 6] != '_')
        return false;
    const auto [end, error] = std::from_chars(text.data() + at + 2, text.data() + at + 6, unit, 16);
    return error == std::errc() && end == text.data() + at + 6;
}

// One to four bytes by the code's range: 0xE9 becomes C3 A9.
void append_utf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// Excel writes the characters XML cannot carry (a carriage return, other control characters) as "_x000D_", one
// UTF-16 unit each, and a "_x" of the text that would read as such an escape as "_x005F_x".
std::string decode_escapes(const std::string& text)
{
    if (text.find("_x") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned unit = 0, low = 0;
        // A lone low surrogate is not decoded; its escape is copied as plain characters.
        if (!read_hex_escape(text, i, unit) || (unit >= 0xdc00 && unit < 0xe000)) {
            out += text[i++];
        } else if (unit < 0xd800 || unit >= 0xe000) {
            append_utf8(out, unit);
            i += 7;
        } else if (read_hex_escape(text, i + 7, low) && low >= 0xdc00 && low < 0xe000) {
            append_utf8(out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
            i += 14;
        } else {
            out += text[i++]; // half a surrogate pair stays as written
        }
    }
    return out;
}

// The text of a shared string <si> or an inline string <is>: all its runs, without the phonetic reading (<rPh>) that
// Japanese workbooks add.
void append_string_item(const pugi::xml_node& item, std::string& out)
{
    // Runs (<r>) are entered recursively and only <t> elements give text, so formatting elements
    // add nothing.
    for (const pugi::xml_node& node : item.children()) {
        if (node.type() != pugi::node_element || local_name(node) == "rPh")
            continue;
        if (local_name(node) == "t")
            append_text(node, out);
        else
            append_string_item(node, out);
    }
}

std::string string_item(const pugi::xml_node& item)
{
    std::string text;
    append_string_item(item, text);
    return decode_escapes(text);
}

// from_chars takes neither a leading '+' nor blanks, so both are removed first; "+-1" keeps its
// '+' and fails. The whole text must be a number and "inf" or "nan" are refused: " +1.5 " gives
// 1.5.
bool read_finite(std::string_view text, double& out)
{
    text = trim_unicode_blanks(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// A relationship's target is relative to xl/, or absolute in the archive when it starts with "/".
std::string part_of(const std::string& target)
{
    // "." is dropped and ".." removes the segment before it, stopping at the top:
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", "../../a" gives "a".
    std::vector<std::string_view> segments;
    std::string_view rest = target;
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    else
        segments.emplace_back("xl");
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    std::string part;
    for (const std::string_view segment : segments)
        part.append(part.empty() ? "" : "/").append(segment);
    return part;
}

// The workbook's parts and where its sheets are, read once.
class Workbook
{
public:
    // Opening the archive here means a file that is not a zip fails before any part is read.
    explicit Workbook(const std::filesystem::path& path) : _archive(path) {}

    std::vector<std::vector<XlsxCell>> active_sheet();

private:
    void _read_relationships();
    void _read_shared_strings();
    std::vector<std::vector<XlsxCell>> _read_sheet(const std::string& name, const std::string& part);
    XlsxCell _value(const pugi::xml_node& cell, const std::string& part) const;

    struct Relationship {
        std::string target, type;
    };

    Archive _archive;
    std::map<std::string, Relationship> _relationships; // by id
    std::vector<std::string> _shared_strings;
};

void Workbook::_read_relationships()
{
    const std::string name = "xl/_rels/workbook.xml.rels";
    std::optional<std::string> bytes = _archive.part(name);
    if (!bytes)
        fail(name + " is missing, so the workbook's sheets cannot be found");
    pugi::xml_document document;
    parse_xml(document, *bytes, name);
    // External targets are not parts of the archive, so they are left out; a repeated Id keeps the
    // last one.
    for_each_child(document.document_element(), "Relationship", [this](const pugi::xml_node& node) {
        if (std::string_view(node.attribute("TargetMode").value()) != "External")
            _relationships[node.attribute("Id").value()] = {node.attribute("Target").value(),
                                                            node.attribute("Type").value()};
    });
}

void Workbook::_read_shared_strings()
{
    std::string name = "xl/sharedStrings.xml";
    // With several sharedStrings relationships the last one in Id order is used.
    for (const auto& [id, relationship] : _relationships)
        if (relationship.type.ends_with("/sharedStrings"))
            name = part_of(relationship.target);
    std::optional<std::string> bytes = _archive.part(name);
    if (!bytes)
        return; // openpyxl writes every string inline and leaves this part out
    pugi::xml_document document;
    parse_xml(document, *bytes, name);
    // Indices into _shared_strings follow the order of <si>, which is what an "s" cell's value
    // counts.
    for_each_child(document.document_element(), "si",
                   [this](const pugi::xml_node& item) { _shared_strings.push_back(string_item(item)); });
}

std::vector<std::vector<XlsxCell>> Workbook::active_sheet()
{
    const std::string name = "xl/workbook.xml";
    std::optional<std::string> bytes = _archive.part(name);
    if (!bytes)
        fail("it is not an Excel workbook (it has no " + name + ")");
    pugi::xml_document document;
    parse_xml(document, *bytes, name);

    std::vector<pugi::xml_node> sheets; // in tab order
    // A workbook without <sheets> passes the empty node, so no sheet is found and the check below
    // fails.
    for_each_child(first_child(document.document_element(), "sheets"), "sheet",
                   [&sheets](const pugi::xml_node& sheet) { sheets.push_back(sheet); });
    if (sheets.empty())
        fail("the workbook has no sheets");
    const pugi::xml_node view = first_child(first_child(document.document_element(), "bookViews"), "workbookView");
    // A missing or unreadable activeTab reads as 0, and one past the last sheet falls back to the
    // first.
    std::size_t active = view.attribute("activeTab").as_uint(0);
    if (active >= sheets.size())
        active = 0;

    // The sheet's relationship id is "r:id", whatever prefix the file gives that namespace.
    std::string id;
    // When several attributes end in ":id", the last one wins.
    for (const pugi::xml_attribute& attribute : sheets[active].attributes()) {
        const std::string_view attribute_name = attribute.name();
        if (attribute_name.ends_with(":id"))
            id = attribute.value();
    }
    const std::string sheet_name = sheets[active].attribute("name").value();

    // Relationships come first because both the sheet lookup and _read_shared_strings need them;
    // shared strings must be in place before _read_sheet calls _value.
    _read_relationships();
    const auto relationship = _relationships.find(id);
    if (relationship == _relationships.end())
        fail("its sheet \"" + sheet_name + "\" is missing (no relationship \"" + id + "\")");
    _read_shared_strings();
    return _read_sheet(sheet_name, part_of(relationship->second.target));
}

// Cell and row positions ---------------------------------------------------------------------------------------

// The 1-based row and column of a reference such as "B12".
void read_reference(std::string_view reference, std::size_t& row, std::size_t& column, const std::string& part)
{
    // Every failure names the part and the reference as written.
    const auto bad = [&](const std::string& why) {
        fail(part + ": the cell reference \"" + std::string(reference) + "\" " + why);
    };
    std::size_t i = 0;
    column = 0;
    // Letters are read without regard to case and in base 26 without a zero: "AB" is 1 × 26 + 2 =
    // 28, "XFD" is 16,384. The check on each letter keeps the sum from overflowing.
    for (; i < reference.size(); ++i) {
        const char letter = reference[i] >= 'a' && reference[i] <= 'z' ? reference[i] - 'a' + 'A' : reference[i];
        if (letter < 'A' || letter > 'Z')
            break;
        column = column * 26 + static_cast<std::size_t>(letter - 'A' + 1);
        if (column > MAX_COLUMNS)
            bad("lies beyond column XFD");
    }
    const std::string_view digits = reference.substr(i);
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // No letters, no digits, trailing characters or a sign are all "not valid"; a number too large
    // for size_t is reported as beyond the last row below.
    if (column == 0 || digits.empty() || end != digits.data() + digits.size() || error == std::errc::invalid_argument)
        bad("is not valid");
    if (error == std::errc::result_out_of_range || number > MAX_ROWS)
        bad("lies beyond row 1,048,576");
    if (number == 0)
        bad("is not valid");
    row = number;
}

// "0", "", "12a" are not valid; "99999999999999999999" overflows size_t and, like 1,048,577, is
// reported as beyond the last row.
std::size_t read_row_number(std::string_view text, const std::string& part)
{
    std::size_t row = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), row);
    if (end != text.data() + text.size() || text.empty() || (error == std::errc() && row == 0))
        fail(part + ": the row number \"" + std::string(text) + "\" is not valid");
    if (error != std::errc() || row > MAX_ROWS)
        fail(part + ": the row number " + std::string(text) + " lies beyond row 1,048,576");
    return row;
}

// The cells read so far, rows and columns growing as values arrive.
class Grid
{
public:
    explicit Grid(const std::string& part) : _part(part) {}

    // Row and column are 0-based here; only growth of a row's cells is counted, so put(0, 4) on an
    // empty row adds 5 to _cells while empty rows add nothing.
    void put(std::size_t row, std::size_t column, XlsxCell value)
    {
        if (row >= _rows.size())
            _rows.resize(row + 1);
        std::vector<XlsxCell>& cells = _rows[row];
        if (column >= cells.size()) {
            _cells += column + 1 - cells.size();
            if (_cells > MAX_CELLS)
                fail(_part + ": the sheet spans more than 10,000,000 cells");
            cells.resize(column + 1);
        }
        cells[column] = std::move(value);
    }

    std::vector<std::vector<XlsxCell>> take() { return std::move(_rows); }

private:
    // A reference: the string given must outlive the Grid, as _read_sheet's `part` does.
    const std::string& _part;
    std::vector<std::vector<XlsxCell>> _rows;
    std::size_t _cells = 0;
};

XlsxCell Workbook::_value(const pugi::xml_node& cell, const std::string& part) const
{
    // A cell without "t" reads as "", which the number branch below handles.
    const std::string_view type = cell.attribute("t").value();
    if (type == "inlineStr") {
        const pugi::xml_node item = first_child(cell, "is");
        // An inline string without <is> is an empty cell.
        return item ? XlsxCell(string_item(item)) : XlsxCell();
    }
    const pugi::xml_node stored = first_child(cell, "v"); // a formula's cached result, when it has one
    if (!stored)
        return {};
    std::string text;
    append_text(stored, text);
    if (type == "s") {
        std::size_t index = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
        // The index must be a whole decimal within the shared strings read; otherwise the whole
        // read fails.
        if (error != std::errc() || end != text.data() + text.size() || index >= _shared_strings.size())
            fail(part + ": a cell refers to shared string \"" + text + "\", which the workbook does not have");
        return _shared_strings[index];
    }
    // Any other text in a "b" cell falls through to the final return and stays text.
    if (type == "b" && (text == "1" || text == "0" || text == "true" || text == "false"))
        return text == "1" || text == "true";
    if (type.empty() || type == "n") {
        if (trim_blanks(text).empty())
            return {};
        double value = 0;
        // A cell typed as a number whose text does not parse keeps the text.
        return read_finite(text, value) ? XlsxCell(value) : XlsxCell(std::move(text));
    }
    if (type == "str")
        return decode_escapes(text);
    return text; // "e" errors (#DIV/0!), "d" ISO dates, anything newer
}

std::vector<std::vector<XlsxCell>> Workbook::_read_sheet(const std::string& name, const std::string& part)
{
    std::optional<std::string> bytes = _archive.part(part);
    if (!bytes)
        fail("its sheet \"" + name + "\" is missing (" + part + ")");
    pugi::xml_document document;
    parse_xml(document, *bytes, part);

    Grid grid(part);
    // Starting at 0 makes the first row without "r" row 1.
    std::size_t row = 0; // 1-based; a row or cell without a reference follows the one before
    for_each_child(first_child(document.document_element(), "sheetData"), "row", [&](const pugi::xml_node& row_node) {
        const pugi::xml_attribute number = row_node.attribute("r");
        row = number ? read_row_number(number.value(), part) : row + 1;
        // read_row_number already checks numbered rows; this catches an unnumbered row after row
        // 1,048,576.
        if (row > MAX_ROWS)
            fail(part + ": a row lies beyond row 1,048,576");
        // The column restarts for each row; a cell's "r" sets both column and row, so the cell's
        // own reference decides its row even when it differs from the row's.
        std::size_t column = 0;
        for_each_child(row_node, "c", [&](const pugi::xml_node& cell) {
            std::size_t cell_row = row;
            if (const pugi::xml_attribute reference = cell.attribute("r"))
                read_reference(reference.value(), cell_row, column, part);
            else if (++column > MAX_COLUMNS)
                fail(part + ": a cell of row " + std::to_string(row) + " lies beyond column XFD");
            XlsxCell value = _value(cell, part);
            // Empty cells are not stored, so trailing blank cells neither widen a row nor count
            // toward MAX_CELLS.
            if (!std::holds_alternative<std::monostate>(value))
                grid.put(cell_row - 1, column - 1, std::move(value));
        });
    });
    // Rows are 0-based; rows with no values come back as empty vectors.
    return grid.take();
}

} // namespace

// Only Broken is rewrapped; other exceptions pass through as they are.
std::vector<std::vector<XlsxCell>> read_active_sheet(const std::filesystem::path& path)
{
    try {
        if (const std::string reason = not_a_file_reason(path); !reason.empty())
            fail(reason);
        return Workbook(path).active_sheet();
    } catch (const Broken& broken) {
        throw UserError("Could not read the workbook " + path.string() + ": " + broken.what());
    }
}

// A double is returned as it is and text is parsed by read_finite, so " 42 " gives 42; booleans
// and empty cells give nothing.
std::optional<double> cell_number(const XlsxCell& cell)
{
    if (const double* number = std::get_if<double>(&cell))
        return *number;
    double value = 0;
    if (const std::string* text = std::get_if<std::string>(&cell); text && read_finite(*text, value))
        return value;
    return std::nullopt;
}

} // namespace corvalith::reports
