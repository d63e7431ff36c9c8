/*
 * Splits XER text into tables in one pass and serves rows as views into a text that the result
 * shares. XerReader walks the lines and keeps a current table and "%F" block. A "%T" line picks a
 * table or skips it, a "%F" line builds a block of column names, and each "%R" line stores its
 * offset and its field starts in the current table. XerRow resolves a column name through its
 * block's index to a raw field position. XerTable::field turns that position into a view, using
 * two-byte starts relative to the row or, for long lines, absolute spans. XerColumns caches these
 * name lookups per block.
 */
#include "xer/tables.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace corvalith::xer {

int XerBlock::find(std::string_view column) const
{
    const auto it = index.find(column);
    // The index gives the column's position in `columns`, not its raw field; at() maps the one to
    // the other.
    return it == index.end() ? -1 : static_cast<int>(it->second);
}

std::optional<std::string_view> XerRow::get(std::string_view column) const
{
    const auto& ref = _table->_rows[_row];
    const int slot = _table->_blocks[ref.block]->find(column);
    if (slot < 0)
        return std::nullopt;
    // Going through at() means that a name repeated in the "%F" line reads its last occurrence.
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

std::string_view XerRow::at(std::size_t i) const
{
    const auto& ref = _table->_rows[_row];
    // A row shorter than its "%F" line reads empty text for the fields it lacks, because field()
    // checks `present`.
    return _table->field(ref, _table->_blocks[ref.block]->field_of_column[i]);
}

std::string_view XerTable::field(const RowRef& ref, std::uint32_t j) const
{
    // j counts raw fields; any j at or past the fields the line held reads as empty.
    if (j >= ref.present)
        return {};
    if (ref.wide) {
        // Wide rows keep absolute offsets into the text, with lengths.
        const Span& span = _wide[ref.first + j];
        return {_text + span.offset, span.length};
    }
    // Narrow rows keep starts relative to the first field, and the next entry is one past this
    // field's TAB. For fields "ab\tc" the starts are 0, 3 and 5, giving "ab" as 0 to 2 and "c" as
    // 3 to 4.
    const std::uint32_t start = _starts[ref.first + j];
    const std::uint32_t end = static_cast<std::uint32_t>(_starts[ref.first + j + 1]) - 1;
    return {_text + ref.line + start, end - start};
}

const XerBlock& XerRow::block() const
{
    return *_table->_blocks[_table->_rows[_row].block];
}

std::vector<std::string_view> XerTable::columns() const
{
    std::vector<std::string_view> out;
    // Collects names in order of first appearance across blocks, so a name first met in a later
    // block comes after all names of earlier blocks.
    for (const auto& block : _blocks)
        for (const auto& name : block->columns)
            if (std::find(out.begin(), out.end(), name) == out.end())
                out.push_back(name);
    return out;
}

const XerTable* XerTables::find(std::string_view name) const
{
    // Linear over kept tables; a table dropped by `wanted` gives null just like one the file
    // lacks.
    for (const auto& table : _tables)
        if (table->name() == name)
            return table.get();
    return nullptr;
}

// The single pass over the text. Lines are found with memchr; only rows of kept tables are split into fields,
// and only up to the last column, so skipped tables cost one scan for line ends.
class XerReader
{
public:
    XerReader(std::shared_ptr<const std::string> text, const std::set<std::string>* wanted) : _wanted(wanted)
    {
        // Every offset that rows and spans store is relative to _base, the start of the text the
        // result holds.
        _result._text = std::move(text);
        _base = _result._text->data();
    }

    XerTables run()
    {
        const std::string& text = *_result._text;
        const char* p = text.data();
        const char* const end = p + text.size();
        // Chosen once for the whole text, not per line.
        const char separator = line_separator(text);
        while (p < end) {
            const char* newline =
                static_cast<const char*>(std::memchr(p, separator, static_cast<std::size_t>(end - p)));
            const char* line_end = newline ? newline : end;
            const char* next = newline ? newline + 1 : end;
            // Trims trailing CR and LF bytes, so a CR LF line end leaves no CR in the last field.
            while (line_end > p && (line_end[-1] == '\r' || line_end[-1] == '\n'))
                --line_end;
            // A tag is "%X" alone or followed by a TAB, so "%Total" is neither a tag nor a header
            // and is ignored.
            if (line_end - p >= 2 && p[0] == '%' && (line_end - p == 2 || p[2] == '\t'))
                handle_tagged(p[1], p, line_end);
            else if (p < line_end && p[0] == 'E' && is_header(p, line_end))
                _result._has_header = true;
            p = next;
        }
        return std::move(_result);
    }

private:
    // LF, or CR for a text that holds CRs and no LF at all. A CR inside a value of an LF file stays in the value.
    static char line_separator(const std::string& text)
    {
        if (std::memchr(text.data(), '\n', text.size()))
            return '\n';
        // A text with neither byte is one line; LF is returned so that memchr simply finds none.
        return std::memchr(text.data(), '\r', text.size()) ? '\r' : '\n';
    }

    static bool is_header(const char* line, const char* line_end)
    {
        static constexpr std::string_view tag = "ERMHDR";
        const auto length = static_cast<std::size_t>(line_end - line);
        // "ERMHDR" must stand alone or be followed by a TAB, so "ERMHDRX" is not a header.
        return length >= tag.size() && std::string_view(line, tag.size()) == tag &&
               (length == tag.size() || line[tag.size()] == '\t');
    }

    void handle_tagged(char tag, const char* line, const char* line_end)
    {
        // A bare "%X" line has no fields; otherwise they start after the TAB.
        const char* fields = line + 2 == line_end ? line_end : line + 3; // after "%X\t"
        const bool has_fields = line + 2 != line_end;
        switch (tag) {
        case 'T':
            start_table(has_fields, fields, line_end);
            break;
        case 'F':
            start_columns(has_fields, fields, line_end);
            break;
        case 'R':
            add_row(has_fields, fields, line_end);
            break;
        case 'E':
            // Lines after "%E" are still read.
            _result._has_end = true;
            break;
        default:
            // Other tags are ignored.
            break;
        }
    }

    // The first TAB in [p, line_end), or line_end. Eight bytes at a time: fields are short, so a memchr call per
    // field would cost more than the scan itself.
    static const char* field_end(const char* p, const char* line_end)
    {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, tabs = 0x0909090909090909ULL;
        while (line_end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            const std::uint64_t x = chunk ^ tabs;
            // XOR turns each TAB into a zero byte; the test flags the high bit of the first zero
            // byte exactly, and a borrow can only cause false flags above it. Counting trailing
            // zeros and dividing by eight then gives its byte index.
            const std::uint64_t found = (x - ones) & ~x & 0x8080808080808080ULL;
            if (found)
                return p + (__builtin_ctzll(found) >> 3);
            p += 8;
        }
        // The last bytes, fewer than eight, are checked one at a time.
        while (p < line_end && *p != '\t')
            ++p;
        return p;
    }

    // Collects the starts of the first `count` fields of [fields, line_end) in _fields and returns the end of the
    // last one collected. The TABs of each 16 (or, without SSE2, eight) bytes are found at once; both masks are
    // exact per byte, so every set bit is a real TAB.
    const char* split_fields(const char* fields, const char* line_end, std::uint32_t count)
    {
        _fields.clear();
        // The first field always starts at `fields`, so even an empty row has one start. `count`
        // is at least one, since add_row skips blocks of no fields.
        _fields.push_back(fields);
        const char* q = fields;
#ifdef __SSE2__
        const __m128i tab = _mm_set1_epi8('\t');
        while (line_end - q >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            auto tabs = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, tab)));
            while (tabs) {
                const char* at = q + __builtin_ctz(tabs);
                // A TAB met once `count` starts are held ends the last kept field, so columns
                // beyond the "%F" line are never split. For count 2 and "a\tb\tc" the second TAB
                // is returned and the second field is "b".
                if (_fields.size() == count)
                    return at;
                _fields.push_back(at + 1);
                // Clears the lowest set bit to reach the chunk's next TAB.
                tabs &= tabs - 1;
            }
            q += 16;
        }
#else
        while (line_end - q >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, q, 8);
            const std::uint64_t x = chunk ^ 0x0909090909090909ULL;
            // Exact zero-byte test: adding 0x7F to the low seven bits sets each byte's high bit
            // unless those bits are all zero, OR-ing x covers bytes with their own high bit set,
            // and no carry crosses into the next byte.
            std::uint64_t tabs = ~(((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | x) & 0x8080808080808080ULL;
            while (tabs) {
                const char* at = q + (__builtin_ctzll(tabs) >> 3);
                if (_fields.size() == count)
                    return at;
                _fields.push_back(at + 1);
                tabs &= tabs - 1;
            }
            q += 8;
        }
#endif
        for (; q < line_end; ++q) {
            if (*q != '\t')
                continue;
            if (_fields.size() == count)
                return q;
            _fields.push_back(q + 1);
        }
        // Fewer fields than `count`: the last one runs to the end of the line.
        return line_end;
    }

    void start_table(bool has_fields, const char* fields, const char* line_end)
    {
        // A new "%T" line closes the previous table and block. Rows that come before this table's
        // own "%F" line are dropped, even for a name seen before.
        _table = nullptr;
        _block = nullptr;
        if (!has_fields)
            return;
        const std::string_view name(fields, static_cast<std::size_t>(field_end(fields, line_end) - fields));
        // A bare "%T" or an empty name leaves no current table. Its rows are skipped and it is not
        // counted in table_starts.
        if (name.empty())
            return;
        // A name seen before continues its table (its kept rows or none); names are looked up in a map, so a file
        // of many small tables stays linear.
        const auto [seen, first] = _seen.try_emplace(std::string(name), Seen{_result._starts.size(), nullptr});
        if (first)
            _result._starts.push_back(TableStart{std::string(name), 0});
        // Every "%T" line of a name is counted, kept or not.
        ++_result._starts[seen->second.start].count;
        if (!first) {
            _table = seen->second.table;
            return;
        }
        // An unwanted name stays in _seen with a null table, so later "%T" lines for it are
        // counted and skipped again.
        if (_wanted && _wanted->find(seen->first) == _wanted->end())
            return;
        _result._tables.push_back(std::make_unique<XerTable>(seen->first));
        _table = _result._tables.back().get();
        // Rows of this table store offsets from this pointer.
        _table->_text = _base;
        seen->second.table = _table;
    }

    void start_columns(bool has_fields, const char* fields, const char* line_end)
    {
        // A "%F" line outside a kept table clears the block, so the rows after it are dropped.
        _block = nullptr;
        if (!_table || !has_fields)
            return;
        auto block = std::make_unique<XerBlock>();
        const char* p = fields;
        while (true) {
            const char* e = field_end(p, line_end);
            const std::string_view name(p, static_cast<std::size_t>(e - p));
            // Names are views into the text. A repeated name keeps its first position but the
            // field of its last: "a\tb\ta" gives columns {a, b}, field_of_column {2, 1} and
            // field_count 3.
            const auto [it, inserted] = block->index.emplace(name, static_cast<std::uint32_t>(block->columns.size()));
            if (inserted) {
                block->columns.push_back(name);
                block->field_of_column.push_back(block->field_count);
            } else {
                block->field_of_column[it->second] = block->field_count; // the last occurrence gives the value
            }
            ++block->field_count;
            if (e == line_end)
                break;
            p = e + 1;
        }
        _table->_blocks.push_back(std::move(block));
        _block = _table->_blocks.back().get();
        // Rows keep this index rather than a pointer, which keeps RowRef small.
        _block_index = static_cast<std::uint32_t>(_table->_blocks.size() - 1);
    }

    void add_row(bool has_fields, const char* fields, const char* line_end)
    {
        if (!_table || !_block)
            return;
        // Offset of the first field, not of "%R"; narrow starts are relative to it.
        const std::uint64_t line = static_cast<std::uint64_t>(fields - _base);
        const std::uint32_t count = _block->field_count;
        // A bare "%R" or a block of no fields still adds a row, and every column of that row reads
        // empty.
        if (!has_fields || count == 0) {
            _table->_rows.push_back(XerTable::RowRef{_block_index, 0, line, 0, false});
            return;
        }
        // Relative starts are two bytes. Below 0xFFFF bytes, even the one-past entry e - fields +
        // 1 fits; longer lines keep absolute spans.
        const bool wide = line_end - fields >= 0xFFFF;
        const char* e = split_fields(fields, line_end, count);
        const auto present = static_cast<std::uint32_t>(_fields.size());
        if (wide) {
            const auto first = static_cast<std::uint32_t>(_table->_wide.size());
            for (std::uint32_t j = 0; j < present; ++j) {
                // Each field stops at the TAB before the next field's start; the last one stops at
                // e.
                const char* field_stop = j + 1 < present ? _fields[j + 1] - 1 : e;
                _table->_wide.push_back(XerTable::Span{static_cast<std::uint64_t>(_fields[j] - _base),
                                                       static_cast<std::uint32_t>(field_stop - _fields[j])});
            }
            _table->_rows.push_back(XerTable::RowRef{_block_index, first, line, present, true});
            return;
        }
        auto& starts = _table->_starts;
        const auto first = static_cast<std::uint32_t>(starts.size());
        // Row indexes into the starts are 32-bit, so the table's start list is capped, and going
        // past the cap throws.
        if (starts.size() + present + 1 > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("XER table too large");
        for (const char* start : _fields)
            starts.push_back(static_cast<std::uint16_t>(start - fields));
        starts.push_back(static_cast<std::uint16_t>(e - fields + 1)); // one past the end of the last kept field
        _table->_rows.push_back(XerTable::RowRef{_block_index, first, line, present, false});
    }

    struct Seen {
        std::size_t start; // index in the result's table_starts
        XerTable* table;   // null when the table is not kept
    };

    const std::set<std::string>* _wanted;
    // Every table name met so far, kept or not, with its table_starts index and its table.
    std::unordered_map<std::string, Seen> _seen;
    XerTables _result;
    const char* _base = nullptr;
    // Current table and block; when either is null, rows are skipped.
    XerTable* _table = nullptr;
    const XerBlock* _block = nullptr;
    std::uint32_t _block_index = 0;
    // Scratch for field starts, reused across rows so that splitting allocates nothing once it has
    // grown.
    std::vector<const char*> _fields;
};

XerTables read_xer_tables(std::shared_ptr<const std::string> text, const std::set<std::string>* wanted)
{
    return XerReader(std::move(text), wanted).run();
}

XerTables read_xer_tables(std::string text, const std::set<std::string>* wanted)
{
    // The text is moved into a shared string that the result keeps alive.
    return read_xer_tables(std::make_shared<const std::string>(std::move(text)), wanted);
}

std::optional<std::string_view> XerColumns::get(const XerRow& row, std::size_t k)
{
    const XerBlock* block = &row.block();
    // Positions are worked out again only when the row's block differs from the last one. Rows of
    // a table with one "%F" line resolve each name once.
    if (block != _block) {
        _block = block;
        _positions.clear();
        for (const auto& name : _names)
            _positions.push_back(block->find(name));
    }
    // k indexes the names given at construction; a column the block lacks gives nullopt.
    const int position = _positions[k];
    if (position < 0)
        return std::nullopt;
    return row.at(static_cast<std::size_t>(position));
}

} // namespace corvalith::xer
