#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Writes XER text: "%T" and "%F" lines for a table, then one "%R" line per row. Tabs and line breaks inside a value
// become spaces, since they would split the row.
namespace corvalith::xer {

class TableWriter
{
public:
    TableWriter() { _text = "ERMHDR\t0.0\n"; }

    void table(std::string_view name, std::initializer_list<std::string_view> columns)
    {
        _text += "%T\t";
        _text += name;
        _text += "\n%F";
        for (std::string_view column : columns) {
            _text += '\t';
            _text += column;
        }
        _text += '\n';
    }

    // Starts a row; each cell() adds the next column's value.
    void row() { _text += "%R"; }
    void cell(std::string_view value)
    {
        _text += '\t';
        for (char c : value)
            _text += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    void end_row() { _text += '\n'; }

    std::string finish()
    {
        _text += "%E\n";
        return std::move(_text);
    }

private:
    std::string _text;
};

} // namespace corvalith::xer
