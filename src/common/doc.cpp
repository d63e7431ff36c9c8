/*
 * Writes Doc values as JSON text and reads JSON back. write_value walks a Doc recursively and
 * sends text to a sink: StringSink appends to a string, StreamSink fills a 64 KiB buffer that it
 * hands to an ostream in blocks, and PointerSink writes into space that StreamSink has reserved.
 * JsonWriter uses the same sink and helpers to emit a document piece by piece, keeping its open
 * containers on two stacks. parse_json adds a nesting limit, while member, record_member and
 * number_or read fields whatever type they turn out to have.
 */
#include "common/doc.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "common/numbers.h"
#include "common/text.h"

namespace corvalith {
namespace {

// The text goes to one of two places: a string (dump_json) or a fixed buffer emptied into a stream in large blocks
// (write_json), so a document of hundreds of megabytes never has to exist as one piece of text.
class StringSink
{
public:
    explicit StringSink(std::string& text) : _text(text) {}
    void put(char c) { _text.push_back(c); }
    void write(const char* text, std::size_t size) { _text.append(text, size); }
    void fill(std::size_t count, char c) { _text.append(count, c); }

private:
    std::string& _text;
};

// Nothing reaches the stream until flush() is called, and no flush happens on destruction, so
// every user must call it last.
class StreamSink
{
public:
    explicit StreamSink(std::ostream& out) : _out(out), _buffer(new char[CAPACITY]) {}
    StreamSink(const StreamSink&) = delete;
    StreamSink& operator=(const StreamSink&) = delete;

    void put(char c)
    {
        if (_used == CAPACITY)
            flush();
        _buffer[_used++] = c;
    }
    void write(const char* text, std::size_t size)
    {
        while (size > 0) {
            if (_used == CAPACITY)
                flush();
            // Copies as much as fits, flushes the full buffer and goes on, so a write longer than
            // the whole buffer still works.
            const std::size_t part = std::min(size, CAPACITY - _used);
            std::memcpy(_buffer.get() + _used, text, part);
            _used += part;
            text += part;
            size -= part;
        }
    }
    void fill(std::size_t count, char c)
    {
        while (count > 0) {
            if (_used == CAPACITY)
                flush();
            const std::size_t part = std::min(count, CAPACITY - _used);
            std::memset(_buffer.get() + _used, c, part);
            _used += part;
            count -= part;
        }
    }
    void flush()
    {
        // Writes only the used part. The stream's error state is left for the caller to check.
        _out.write(_buffer.get(), static_cast<std::streamsize>(_used));
        _used = 0;
    }
    // Where `size` characters can be written in one go (advance() then says how far they went); null when they
    // would not fit even in an empty buffer.
    char* room(std::size_t size)
    {
        // A request larger than the whole buffer can never be served in place, and the caller then
        // falls back to the checked writes.
        if (size > CAPACITY)
            return nullptr;
        // Flushing first leaves the requested space free in one piece from _used.
        if (CAPACITY - _used < size)
            flush();
        return _buffer.get() + _used;
    }
    // end must lie within the block that room() returned.
    void advance(const char* end) { _used = static_cast<std::size_t>(end - _buffer.get()); }

private:
    static constexpr std::size_t CAPACITY = std::size_t{1} << 16;
    std::ostream& _out;
    std::unique_ptr<char[]> _buffer;
    std::size_t _used = 0;
};

// Writes into memory known to have room.
class PointerSink
{
public:
    explicit PointerSink(char* at) : _at(at) {}
    // There is no bounds check, so this sink is used only inside a block reserved by room().
    void put(char c) { *_at++ = c; }
    void write(const char* text, std::size_t size)
    {
        std::memcpy(_at, text, size);
        _at += size;
    }
    char* at() const { return _at; }

private:
    char* _at;
};

template <typename Sink> void write_text(Sink& out, std::string_view text)
{
    out.write(text.data(), text.size());
}

template <typename Sink> void write_hex_escape(Sink& out, unsigned code)
{
    constexpr char DIGITS[] = "0123456789abcdef";
    const char text[6] = {'\\',
                          'u',
                          DIGITS[(code >> 12) & 0xF],
                          DIGITS[(code >> 8) & 0xF],
                          DIGITS[(code >> 4) & 0xF],
                          DIGITS[code & 0xF]};
    out.write(text, sizeof text);
}

// A line break and the indentation of the next line, in one piece up to 64 blanks.
constexpr auto LINE_BREAK = [] {
    // 65 characters: a newline and up to 64 blanks.
    std::array<char, 65> line{};
    line.fill(' ');
    line[0] = '\n';
    return line;
}();

template <typename Sink> void write_line_break(Sink& out, std::size_t blanks)
{
    // Worked: indent 2 at depth 3 needs 6 blanks, so the first 7 characters go out in one call. 65
    // or more blanks go out as a newline followed by a fill.
    if (blanks < LINE_BREAK.size()) {
        out.write(LINE_BREAK.data(), blanks + 1);
        return;
    }
    out.put('\n');
    out.fill(blanks, ' ');
}

// Printable ASCII other than the quote and the backslash goes out as it is.
bool is_plain(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// Whether eight bytes are all plain, tested at once: no byte below 0x20, none with the high bit, and none equal
// to '"', '\\' or 0x7F (a byte is zero exactly where it equals the one it was XORed with).
bool all_plain(std::uint64_t word)
{
    constexpr std::uint64_t ONES = 0x0101010101010101, HIGH = 0x8080808080808080;
    const auto has_zero = [](std::uint64_t v) { return ((v - ONES) & ~v & HIGH) != 0; };
    // Subtracting 0x20 from every byte leaves the high bit set where a byte is below 0x20. Bytes
    // that already have the high bit set are rejected by the next test.
    const bool below_space = ((word - ONES * 0x20) & ~word & HIGH) != 0;
    // A byte equal to the target becomes zero after the XOR, which has_zero detects.
    return !below_space && (word & HIGH) == 0 && !has_zero(word ^ (ONES * '"')) && !has_zero(word ^ (ONES * '\\')) &&
           !has_zero(word ^ (ONES * 0x7F));
}

// Where the plain run that starts at `i` ends.
std::size_t plain_run_end(std::string_view text, std::size_t i)
{
    std::uint64_t word;
    // Eight bytes at a time while a whole word fits; memcpy avoids an unaligned read.
    while (i + sizeof word <= text.size()) {
        std::memcpy(&word, text.data() + i, sizeof word);
        if (!all_plain(word))
            break;
        i += sizeof word;
    }
    // Finishes byte by byte, both the tail and the word that stopped the fast loop.
    while (i < text.size() && is_plain(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

template <typename Sink> void write_string(Sink& out, std::string_view text, bool ascii_only)
{
    if constexpr (requires { out.room(std::size_t{}); }) {
        // No character becomes more than six: with room for that, write in place without a check per character.
        if (char* at = out.room(text.size() * 6 + 2)) {
            PointerSink in_place(at);
            // PointerSink has no room(), so the recursive call takes the general path.
            write_string(in_place, text, ascii_only);
            out.advance(in_place.at());
            return;
        }
    }
    out.put('"');
    for (std::size_t i = 0; i < text.size();) {
        // Most text is plain: copy each plain run in one piece.
        const std::size_t run = plain_run_end(text, i);
        if (run > i) {
            out.write(text.data() + i, run - i);
            i = run;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            write_text(out, "\\\"");
            ++i;
            continue;
        case '\\':
            write_text(out, "\\\\");
            ++i;
            continue;
        case '\n':
            write_text(out, "\\n");
            ++i;
            continue;
        case '\r':
            write_text(out, "\\r");
            ++i;
            continue;
        case '\t':
            write_text(out, "\\t");
            ++i;
            continue;
        case '\b':
            write_text(out, "\\b");
            ++i;
            continue;
        case '\f':
            write_text(out, "\\f");
            ++i;
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            write_hex_escape(out, c);
            ++i;
            continue;
        }
        // 0x7F is not plain but it is valid ASCII, so only ascii_only escapes it.
        if (c == 0x7F && !ascii_only) {
            out.put(static_cast<char>(c));
            ++i;
            continue;
        }
        unsigned code = 0;
        std::size_t length = 1;
        if (!next_code_point(text, i, code, length))
            code = 0xFFFD; // a stray byte never reaches a file as invalid UTF-8
        if (ascii_only) {
            if (code >= 0x10000) {
                const unsigned v = code - 0x10000;
                write_hex_escape(out, 0xD800 + (v >> 10));
                write_hex_escape(out, 0xDC00 + (v & 0x3FF));
            } else {
                write_hex_escape(out, code);
            }
        } else if (code == 0xFFFD && length == 1) {
            // A stray byte (length 1) is replaced by the three-byte UTF-8 form of U+FFFD. A real
            // U+FFFD in the text is copied with its own bytes in the branch below.
            write_text(out, "\xEF\xBF\xBD");
        } else {
            out.write(text.data() + i, length);
        }
        i += length;
    }
    out.put('"');
}

template <typename Sink, typename Integer> void write_integer(Sink& out, Integer value)
{
    // 24 characters hold any 64-bit integer, which needs at most 20 digits and a sign.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.write(text, static_cast<std::size_t>(end - text));
}

template <typename Sink> void write_value(Sink& out, const Doc& doc, int indent, bool ascii_only, int depth)
{
    // A negative indent means compact output on one line.
    const auto newline = [&](int level) {
        if (indent >= 0)
            write_line_break(out, static_cast<std::size_t>(indent * level));
    };
    switch (doc.type()) {
    case Doc::value_t::null:
        write_text(out, "null");
        break;
    case Doc::value_t::boolean:
        write_text(out, doc.get<bool>() ? "true" : "false");
        break;
    case Doc::value_t::number_integer:
        write_integer(out, doc.get<std::int64_t>());
        break;
    case Doc::value_t::number_unsigned:
        write_integer(out, doc.get<std::uint64_t>());
        break;
    case Doc::value_t::number_float: {
        const double v = doc.get<double>();
        // JSON has no NaN or infinity, so those values are written as null.
        if (!std::isfinite(v)) {
            write_text(out, "null");
            break;
        }
        char text[SHORTEST_CHARS];
        // shortest_chars fills the buffer and returns the count of characters it wrote.
        out.write(text, shortest_chars(v, text));
        break;
    }
    case Doc::value_t::string:
        write_string(out, doc.get_ref<const std::string&>(), ascii_only);
        break;
    case Doc::value_t::array: {
        // An empty container stays on one line in both modes.
        if (doc.empty()) {
            write_text(out, "[]");
            break;
        }
        out.put('[');
        bool first = true;
        for (const Doc& item : doc.get_ref<const Doc::array_t&>()) {
            // Compact output separates items with ", ". Indented output ends the line with "," and
            // puts the item on the next line; with indent 2, [1, 2] becomes "[\n  1,\n  2\n]".
            if (!first)
                write_text(out, indent < 0 ? ", " : ",");
            first = false;
            newline(depth + 1);
            write_value(out, item, indent, ascii_only, depth + 1);
        }
        newline(depth);
        out.put(']');
        break;
    }
    case Doc::value_t::object: {
        if (doc.empty()) {
            write_text(out, "{}");
            break;
        }
        out.put('{');
        bool first = true;
        for (const auto& [key, value] : doc.get_ref<const Doc::object_t&>()) {
            if (!first)
                write_text(out, indent < 0 ? ", " : ",");
            first = false;
            newline(depth + 1);
            write_string(out, key, ascii_only);
            write_text(out, ": ");
            write_value(out, value, indent, ascii_only, depth + 1);
        }
        newline(depth);
        out.put('}');
        break;
    }
    // Binary values and discarded parse results have no JSON form and become null.
    case Doc::value_t::binary:
    case Doc::value_t::discarded:
        write_text(out, "null");
        break;
    }
}

} // namespace

std::string dump_json(const Doc& doc, int indent, bool ascii_only)
{
    std::string text;
    StringSink sink(text);
    write_value(sink, doc, indent, ascii_only, 0);
    return text;
}

void write_json(std::ostream& out, const Doc& doc, int indent, bool ascii_only)
{
    StreamSink sink(out);
    write_value(sink, doc, indent, ascii_only, 0);
    // Required, because the sink does not flush on its own: without this call the last block would
    // be lost.
    sink.flush();
}

// Derives from the buffered stream sink, so the Sink type that JsonWriter declares gets
// StreamSink's behaviour, room() included, unchanged.
class JsonWriter::Sink : public StreamSink
{
public:
    using StreamSink::StreamSink;
};

JsonWriter::JsonWriter(std::ostream& out, int indent, bool ascii_only)
    : _sink(std::make_unique<Sink>(out)), _indent(indent), _ascii_only(ascii_only)
{
}

JsonWriter::~JsonWriter()
{
    // Sends whatever is still buffered, so a writer that goes out of scope leaves its output
    // behind.
    flush();
}

void JsonWriter::flush()
{
    _sink->flush();
}

// Before an array item or an object member: the separator, then the new line at the member's depth.
void JsonWriter::_next_member()
{
    // _members holds one member count for each open container, and the indentation is _indent
    // times the number of open containers.
    std::size_t& count = _members.back();
    if (count > 0)
        write_text(*_sink, _indent < 0 ? ", " : ",");
    ++count;
    if (_indent >= 0)
        write_line_break(*_sink, static_cast<std::size_t>(_indent) * _members.size());
}

void JsonWriter::_before_value()
{
    // After key(), the separator and the line break are already written, so the value follows ": "
    // directly. At top level, with nothing open, no separator is written at all.
    if (_after_key)
        _after_key = false;
    else if (!_members.empty())
        _next_member();
}

// Each begin_ pushes onto both stacks and must be matched by one end().
void JsonWriter::begin_object()
{
    _before_value();
    _sink->put('{');
    _members.push_back(0);
    _closers.push_back('}');
}

void JsonWriter::begin_array()
{
    _before_value();
    _sink->put('[');
    _members.push_back(0);
    _closers.push_back(']');
}

void JsonWriter::end()
{
    // end() needs an open container. An empty one closes right after its opener, giving {} or []
    // with no line break.
    const bool empty = _members.back() == 0;
    const char closer = _closers.back();
    _members.pop_back();
    _closers.pop_back();
    // The closer goes on its own line at the parent's depth.
    if (!empty && _indent >= 0)
        write_line_break(*_sink, static_cast<std::size_t>(_indent) * _members.size());
    _sink->put(closer);
}

// Meant for use inside an object, and a value or a begin_ call must follow it.
void JsonWriter::key(std::string_view name)
{
    _next_member();
    write_string(*_sink, name, _ascii_only);
    write_text(*_sink, ": ");
    _after_key = true;
}

void JsonWriter::value(const Doc& value)
{
    _before_value();
    // The depth is the count of open containers, so a nested value indents to match what the
    // writer has already written around it.
    write_value(*_sink, value, _indent, _ascii_only, static_cast<int>(_members.size()));
}

namespace {

struct TooDeep {
};

} // namespace

Doc parse_json(std::string_view text)
{
    // The parser itself keeps its nesting on the heap; the limit guards every walk over the document afterwards.
    const Doc::parser_callback_t guard = [](int depth, Doc::parse_event_t event, Doc&) {
        // depth counts the enclosing containers. Throwing stops the parse at the first container
        // opened at MAX_JSON_DEPTH.
        if ((event == Doc::parse_event_t::object_start || event == Doc::parse_event_t::array_start) &&
            depth >= MAX_JSON_DEPTH)
            throw TooDeep{};
        // Returning true keeps every value.
        return true;
    };
    try {
        return Doc::parse(text.begin(), text.end(), guard);
    } catch (const TooDeep&) {
        // Both kinds of failure leave as JsonError, so TooDeep never escapes this function.
        throw JsonError("arrays and objects nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels");
    } catch (const Doc::exception& e) {
        throw JsonError(e.what());
    }
}

const Doc& member(const Doc& record, const char* key)
{
    // A function-local static gives every miss a reference that stays valid and holds null.
    static const Doc absent;
    if (!record.is_object())
        return absent;
    const auto it = record.find(key);
    return it == record.end() ? absent : *it;
}

const Doc& record_member(const Doc& record, const char* key)
{
    // A missing member, or one that is not an object, reads as an empty object, so lookups on the
    // result can be chained.
    static const Doc empty = Doc::object();
    const Doc& value = member(record, key);
    return value.is_object() ? value : empty;
}

double number_or(const Doc& value, double fallback)
{
    // Integers count as numbers and are converted to double. A numeric string gives the fallback.
    if (value.is_number())
        return value.get<double>();
    return fallback;
}

} // namespace corvalith
