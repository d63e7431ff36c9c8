#pragma once

#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvalith {

// Every result record is an ordered document: keys print in the order they were set.
// Absent is JSON null, distinct from 0 and "".
using Doc = nlohmann::ordered_json;

// How deep arrays and objects may nest in a JSON document the program reads. The files it writes go a few levels
// deep; a hostile file nested thousands deep would overflow the stack of any recursive walk over it (the writer
// below, a comparison), so it is refused where it is read.
inline constexpr int MAX_JSON_DEPTH = 100;

// Why a text is not a document the program reads.
class JsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The document of a JSON text (UTF-8, no comments, arrays and objects nested at most MAX_JSON_DEPTH deep). Every
// JSON file the program reads goes through here. Throws JsonError saying where and why the text is not one.
Doc parse_json(std::string_view text);

// JSON text of a document in the form our files and tools use: `indent` blanks per level (-1 for one line
// with ", " and ": " separators), floats in their shortest round-trip form (5.0, 0.95, 1e-07), integers as
// integers, and with `ascii_only` every character outside printable ASCII written as \uXXXX.
// NaN and infinities, which JSON cannot hold, are written as null.
std::string dump_json(const Doc& doc, int indent = 2, bool ascii_only = false);

// The same text written straight to `out` as it is made, through a small buffer: a large document never exists as
// one string. A failed write shows in `out`'s state.
void write_json(std::ostream& out, const Doc& doc, int indent = 2, bool ascii_only = false);

// The same text written piece by piece, for a document printed from parts that are never built as one: open and
// close objects and arrays, name each member with key(), and hand whole values to value(). The calls must describe
// one well-formed value. Text goes to `out` in large blocks; flush() hands over the rest.
class JsonWriter
{
public:
    explicit JsonWriter(std::ostream& out, int indent = 2, bool ascii_only = false);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void begin_object();
    void begin_array();
    void end(); // closes the innermost open object or array
    void key(std::string_view name);
    void value(const Doc& value);
    void flush();

private:
    class Sink;
    void _before_value();
    void _next_member();

    std::unique_ptr<Sink> _sink;
    int _indent;
    bool _ascii_only;
    std::vector<std::size_t> _members; // members written so far, by open object or array
    std::string _closers;              // '}' or ']', by open object or array
    bool _after_key = false;
};

// The member `key` of a record; null when `record` is not an object or has no such member.
const Doc& member(const Doc& record, const char* key);

// The member `key` when it is itself a record; an empty record otherwise (missing parts of a bundle read as empty).
const Doc& record_member(const Doc& record, const char* key);

// Number of a document as a double; integers convert, anything else gives `fallback`.
double number_or(const Doc& value, double fallback);

} // namespace corvalith
