#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The XER table layout: a P6 export is a text file of tab-separated lines; "%T" starts a table, "%F" names its
// columns and every "%R" line is one row. The reader keeps one copy of the decoded text and hands out views of it.
namespace corvalith::xer {

class XerTable;

// The columns of one "%F" line, each name once (at its first position).
struct XerBlock {
    std::vector<std::string_view> columns;
    std::vector<std::uint32_t> field_of_column; // index in `columns` -> raw %F position of its last occurrence
    std::uint32_t field_count = 0;              // raw %F positions, duplicates included
    std::unordered_map<std::string_view, std::uint32_t> index;
    int find(std::string_view column) const; // -1 when the block has no such column
};

// One data row: a view of its table; valid while the XerTables it came from lives.
class XerRow
{
public:
    XerRow(const XerTable* table, std::size_t row) : _table(table), _row(row) {}

    // The value of a column; absent when this row's "%F" line has no such column. Values are exactly as in the file.
    std::optional<std::string_view> get(std::string_view column) const;
    // The value of a column, empty text when the row has no such column.
    std::string_view value(std::string_view column) const { return get(column).value_or(std::string_view{}); }

    std::size_t size() const; // number of columns, in "%F" order
    std::string_view column(std::size_t i) const;
    std::string_view at(std::size_t i) const; // value of the i-th column
    const XerBlock& block() const;

private:
    const XerTable* _table;
    std::size_t _row;
};

class XerTable
{
public:
    explicit XerTable(std::string name) : _name(std::move(name)) {}

    const std::string& name() const { return _name; }
    std::size_t size() const { return _rows.size(); }
    bool empty() const { return _rows.empty(); }
    XerRow row(std::size_t i) const { return XerRow(this, i); }
    // Every column name of the table in order of first appearance (a table given twice may name more).
    std::vector<std::string_view> columns() const;

    class iterator
    {
    public:
        iterator(const XerTable* table, std::size_t i) : _table(table), _i(i) {}
        XerRow operator*() const { return XerRow(_table, _i); }
        iterator& operator++()
        {
            ++_i;
            return *this;
        }
        bool operator!=(const iterator& other) const { return _i != other._i; }

    private:
        const XerTable* _table;
        std::size_t _i;
    };
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, _rows.size()); }

private:
    friend class XerRow;
    friend class XerReader;
    // A row keeps where its line starts and where each of its fields starts, relative to the line (two bytes a
    // field), plus one entry past the end of the last kept field. Lines of 64 KiB or more keep absolute spans.
    struct RowRef {
        std::uint32_t block, first;
        std::uint64_t line;
        std::uint32_t present; // fields present on the line, at most the block's field count
        bool wide;
    };
    struct Span {
        std::uint64_t offset;
        std::uint32_t length;
    };
    std::string_view field(const RowRef& ref, std::uint32_t j) const;

    std::string _name;
    const char* _text = nullptr;
    std::vector<std::unique_ptr<XerBlock>> _blocks;
    std::vector<RowRef> _rows;
    std::vector<std::uint16_t> _starts;
    std::vector<Span> _wide;
};

// How often a table name starts a table ("%T" line) in a file.
struct TableStart {
    std::string name;
    std::size_t count = 0;
};

// The tables of one file in the order their first "%T" line appears. Owns the text the rows point into.
class XerTables
{
public:
    const XerTable* find(std::string_view name) const; // null when the file has no such table
    const std::vector<std::unique_ptr<XerTable>>& tables() const { return _tables; }
    const std::string& text() const { return *_text; }

    // What the file shows of its own frame, whatever tables were kept: a header line (first field "ERMHDR"), the
    // closing "%E" line, and every table name with the number of its "%T" lines, in order of first appearance.
    bool has_header() const { return _has_header; }
    bool has_end() const { return _has_end; }
    const std::vector<TableStart>& table_starts() const { return _starts; }

private:
    friend class XerReader;
    std::shared_ptr<const std::string> _text;
    std::vector<std::unique_ptr<XerTable>> _tables;
    std::vector<TableStart> _starts;
    bool _has_header = false;
    bool _has_end = false;
};

// Splits decoded XER text into tables. Lines end in LF or CR LF; a text without any LF is split at its CRs (an
// export saved with classic Mac line ends). `wanted` limits the tables kept (absent: all). Never fails on malformed
// content: other tags, short or long rows, rows before their "%F" line are absorbed.
XerTables read_xer_tables(std::shared_ptr<const std::string> text, const std::set<std::string>* wanted = nullptr);
XerTables read_xer_tables(std::string text, const std::set<std::string>* wanted = nullptr);

// Resolves a fixed list of column names against rows, caching the positions per "%F" block. Row-by-row lookups
// of a few columns of a big table stay cheap.
class XerColumns
{
public:
    explicit XerColumns(std::vector<std::string_view> names) : _names(std::move(names)) {}
    std::optional<std::string_view> get(const XerRow& row, std::size_t k);
    std::string_view value(const XerRow& row, std::size_t k) { return get(row, k).value_or(std::string_view{}); }

private:
    std::vector<std::string_view> _names;
    const XerBlock* _block = nullptr;
    std::vector<int> _positions;
};

} // namespace corvalith::xer
