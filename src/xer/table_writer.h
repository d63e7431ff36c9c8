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

    // Room for about `bytes` of text, so that a large file's text does not grow by copies.
    void reserve(std::size_t bytes) { _text.reserve(bytes); }

    // Starts a row; each cell() adds the next column's value.
    void row() { _text += "%R"; }
    void cell(std::string_view value)
    {
        _text += '\t';
        // Without an early exit the check vectorises; find_first_of with a set of three calls memchr per character.
        bool breaks = false;
        for (const char c : value)
            breaks |= c == '\t' || c == '\n' || c == '\r';
        const std::size_t start = _text.size();
        _text += value;
        if (breaks)
            for (std::size_t i = start; i < _text.size(); ++i)
                if (_text[i] == '\t' || _text[i] == '\n' || _text[i] == '\r')
                    _text[i] = ' ';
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
