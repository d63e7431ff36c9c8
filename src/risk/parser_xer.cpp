/*
 * Splits XER text into named tables of rows without copying it. XerReader makes one pass, storing
 * every value as an offset and length into the shared text that the returned XerTables keeps
 * alive. Each %T line opens or reopens a table, each %F line adds a column block to it, and each
 * %R line becomes a row tied to the latest block, so rows of one table may carry different column
 * layouts. XerRow and XerColumns turn a column name into a slot of the row's block, and the
 * helpers at the end turn raw bytes into UTF-8 and cells into dates and numbers.
 */
#include "risk/parser_xer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "common/numbers.h"

namespace corvalith::risk {

int XerBlock::find(std::string_view column) const
{
    const auto it = index.find(column);
    return it == index.end() ? -1 : static_cast<int>(it->second);
}

std::optional<std::string_view> XerRow::get(std::string_view column) const
{
    // The row's block decides which column names exist, so one name can sit at different slots in
    // rows read under different %F lines of the same table.
    const auto& ref = _table->_rows[_row];
    const int slot = _table->_blocks[ref.block]->find(column);
    if (slot < 0)
        return std::nullopt;
    return at(static_cast<std::size_t>(slot));
}

std::size_t XerRow::size() const
{
    return block().columns.size();
}

std::string_view XerRow::column(std::size_t i) const
{
    return block().columns[i];
}

// Slot i counts from the row's first span in the table's flat value array and must be below the
// block's column count. A slot that no field filled holds a zero-length span, so it reads as an
// empty view.
std::string_view XerRow::at(std::size_t i) const
{
    const auto& ref = _table->_rows[_row];
    const auto& span = _table->_values[ref.first + i];
    return {_table->_text + span.offset, span.length};
}

const XerBlock& XerRow::block() const
{
    return *_table->_blocks[_table->_rows[_row].block];
}

std::vector<std::string_view> XerTable::columns() const
{
    std::vector<std::string_view> out;
    for (const auto& block : _blocks)
        for (const auto& name : block->columns)
            if (std::find(out.begin(), out.end(), name) == out.end())
                out.push_back(name);
    return out;
}

const XerTable* XerTables::find(std::string_view name) const
{
    for (const auto& table : _tables)
        if (table->name() == name)
            return table.get();
    return nullptr;
}

// The single pass over the text. Lines are found with memchr; only rows of kept tables are split into fields,
// and only up to the last column, so skipped tables cost one scan for line ends.
class XerReader {
public:
    // The reader takes over the shared text so that the offsets it records stay valid for as long
    // as the returned XerTables lives.
    XerReader(std::shared_ptr<const std::string> text, const std::set<std::string>* wanted)
        : _wanted(wanted)
    {
        _result._text = std::move(text);
        _base = _result._text->data();
    }

    XerTables run()
    {
        const std::string& text = *_result._text;
        if (text.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("XER text larger than 4 GiB");
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* line_end = newline ? newline : end;
            const char* next = newline ? newline + 1 : end;
            // Trailing carriage returns are cut, so CRLF files give the same last field as LF
            // files.
            while (line_end > p && (line_end[-1] == '\r' || line_end[-1] == '\n'))
                --line_end;
            // A tag line is exactly two characters such as %T, or two characters and a tab; a line
            // like %TX is skipped.
            if (line_end - p >= 2 && p[0] == '%' && (line_end - p == 2 || p[2] == '\t'))
                handle_tagged(p[1], p, line_end);
            p = next;
        }
        return std::move(_result);
    }

private:
    void handle_tagged(char tag, const char* line, const char* line_end)
    {
        // For a bare tag line, fields points at line_end and has_fields is false; a bare %R still
        // adds a row whose values are all empty.
        const char* fields = line + 2 == line_end ? line_end : line + 3;   // after "%X\t"
        const bool has_fields = line + 2 != line_end;
        switch (tag) {
        case 'T': start_table(has_fields, fields, line_end); break;
        case 'F': start_columns(has_fields, fields, line_end); break;
        case 'R': add_row(has_fields, fields, line_end); break;
        default: break;
        }
    }

    static const char* field_end(const char* p, const char* line_end)
    {
        const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<std::size_t>(line_end - p)));
        return tab ? tab : line_end;
    }

    // Any %T, even a bare or filtered one, ends the current table and block, so the rows that
    // follow are dropped until a kept table and its %F line appear. A name met again continues the
    // earlier table rather than making a second one.
    void start_table(bool has_fields, const char* fields, const char* line_end)
    {
        _table = nullptr;
        _block = nullptr;
        if (!has_fields)
            return;
        const std::string_view name(fields, static_cast<std::size_t>(field_end(fields, line_end) - fields));
        if (name.empty())
            return;
        // With a wanted set, tables outside it are never split into fields; a null set keeps every
        // table.
        if (_wanted && _wanted->find(std::string(name)) == _wanted->end())
            return;
        for (const auto& table : _result._tables)
            if (table->name() == name)
                _table = table.get();
        if (!_table) {
            _result._tables.push_back(std::make_unique<XerTable>(std::string(name)));
            _table = _result._tables.back().get();
            _table->_text = _base;
        }
    }

    // A bare %F, or one outside a kept table, leaves no current block, so rows are dropped until
    // the next usable %F.
    void start_columns(bool has_fields, const char* fields, const char* line_end)
    {
        _block = nullptr;
        if (!_table || !has_fields)
            return;
        auto block = std::make_unique<XerBlock>();
        const char* p = fields;
        while (true) {
            const char* e = field_end(p, line_end);
            const std::string_view name(p, static_cast<std::size_t>(e - p));
            // A repeated column name keeps its first slot: index holds each name once, while
            // slot_of_field records the slot of every raw field, so fields a, b, a give slots 0,
            // 1, 0 and rows store two values.
            const auto [it, inserted] = block->index.emplace(name, static_cast<std::uint32_t>(block->columns.size()));
            if (inserted)
                block->columns.push_back(name);
            block->slot_of_field.push_back(it->second);
            if (e == line_end)
                break;
            p = e + 1;
        }
        _table->_blocks.push_back(std::move(block));
        _block = _table->_blocks.back().get();
        _block_index = static_cast<std::uint32_t>(_table->_blocks.size() - 1);
    }

    void add_row(bool has_fields, const char* fields, const char* line_end)
    {
        if (!_table || !_block)
            return;
        auto& values = _table->_values;
        const std::size_t first = values.size();
        if (first + _block->columns.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("XER table too large");
        // Each row reserves one span per distinct column, all empty until filled, so a row with
        // fewer fields than the header leaves the rest empty.
        values.resize(first + _block->columns.size(), XerTable::Span{0, 0});
        if (has_fields) {
            const std::size_t raw_count = _block->slot_of_field.size();
            const char* p = fields;
            // Only as many fields as the header has are read, and text after them is never split.
            // With a repeated column name, the later field overwrites the shared slot.
            for (std::size_t j = 0; j < raw_count; ++j) {
                const char* e = field_end(p, line_end);
                values[first + _block->slot_of_field[j]] =
                    XerTable::Span{static_cast<std::uint32_t>(p - _base), static_cast<std::uint32_t>(e - p)};
                if (e == line_end)
                    break;
                p = e + 1;
            }
        }
        _table->_rows.push_back(XerTable::RowRef{_block_index, static_cast<std::uint32_t>(first)});
    }

    const std::set<std::string>* _wanted;
    XerTables _result;
    const char* _base = nullptr;
    // These are the current targets of %F and %R lines; while null, such lines are ignored.
    XerTable* _table = nullptr;
    const XerBlock* _block = nullptr;
    std::uint32_t _block_index = 0;
};

XerTables read_xer_tables(std::shared_ptr<const std::string> text, const std::set<std::string>* wanted)
{
    return XerReader(std::move(text), wanted).run();
}

XerTables read_xer_tables(std::string text, const std::set<std::string>* wanted)
{
    return read_xer_tables(std::make_shared<const std::string>(std::move(text)), wanted);
}

namespace {

// True when every byte sequence is well-formed (no overlongs, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p + i, 8);
            if (chunk & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t need = 0;
        // lo and hi narrow only the first continuation byte: they reject overlongs after 0xE0 and
        // 0xF0, surrogates after 0xED and code points above U+10FFFF after 0xF4.
        unsigned char lo = 0x80, hi = 0xBF;
        // 0xC0 and 0xC1 could only start overlong two-byte forms, and lead bytes above 0xF4 would
        // exceed U+10FFFF, so they fall to the rejecting branch together with stray continuation
        // bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        // The last continuation byte sits at i + need, which must be below n, so a sequence cut
        // off by the end of the text is invalid.
        if (i + need >= n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k <= need; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += need + 1;
    }
    return true;
}

// Windows-1252 code points of the bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char32_t CP1252_HIGH[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Writes at most three bytes, enough for every code point produced here; byte 0xE9 read as
// Latin-1, for example, becomes C3 A9.
void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// With windows_1252, the bytes 0x80..0x9F go through the table, and every other high byte becomes
// the code point of the same value, as in Latin-1. Each high byte grows to two or three UTF-8
// bytes, so the reserve adds one byte per sixteen.
std::string decode_single_byte(const std::string& bytes, bool windows_1252)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out.push_back(ch);
        else if (windows_1252 && c < 0xA0)
            append_utf8(out, CP1252_HIGH[c - 0x80]);
        else
            append_utf8(out, c);
    }
    return out;
}

std::string_view trim_blanks(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

// Valid UTF-8, empty input included, is returned as it is, less a leading byte-order mark.
// Otherwise the text is read as Windows-1252, unless it holds one of the five bytes that code page
// leaves undefined, in which case every byte is read as Latin-1.
std::string _decode(std::string bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (is_valid_utf8(data, bytes.size())) {
        if (bytes.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
            bytes.erase(0, 3);
        return bytes;
    }
    bool windows_1252 = true;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) {
            windows_1252 = false;
            break;
        }
    }
    return decode_single_byte(bytes, windows_1252);
}

std::optional<DateTime> _date(std::optional<std::string_view> value)
{
    if (!value)
        return std::nullopt;
    // Absent and whitespace-only cells mean no date. The patterns are tried in the listed order,
    // and the first that parses wins.
    const std::string_view text = trim_blanks(*value);
    if (text.empty())
        return std::nullopt;
    for (const std::string_view pattern : {"%Y-%m-%d %H:%M", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d"})
        if (auto parsed = parse_datetime(text, pattern))
            return parsed;
    return std::nullopt;
}

// An absent, empty or unparseable cell gives default_value.
double _num(std::optional<std::string_view> value, double default_value)
{
    return _num_opt(value).value_or(default_value);
}

std::optional<double> _num_opt(std::optional<std::string_view> value)
{
    if (!value || value->empty())
        return std::nullopt;
    double out = 0.0;
    if (!parse_number(*value, out))
        return std::nullopt;
    return out;
}

// The positions of all _names are looked up again only when the row comes from a different block
// than on the last call, so many rows of one block cost one lookup per name. k indexes _names and
// must be below its size; the result is absent when the row's block lacks that column.
std::optional<std::string_view> XerColumns::get(const XerRow& row, std::size_t k)
{
    const XerBlock* block = &row.block();
    if (block != _block) {
        _block = block;
        _positions.clear();
        for (const auto& name : _names)
            _positions.push_back(block->find(name));
    }
    const int position = _positions[k];
    if (position < 0)
        return std::nullopt;
    return row.at(static_cast<std::size_t>(position));
}

}  // namespace corvalith::risk
