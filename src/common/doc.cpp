#include "common/doc.h"

#include <cmath>
#include <cstdio>

#include "common/numbers.h"

namespace corvalith {
namespace {

void append_hex_escape(std::string& out, unsigned code)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    out += buffer;
}

// Decodes one UTF-8 sequence at text[i]; returns false (and a length of 1) for a malformed one.
bool next_code_point(const std::string& text, std::size_t i, unsigned& code, std::size_t& length)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned c = byte(i);
    length = 1;
    if (c < 0x80) {
        code = c;
        return true;
    }
    std::size_t need = 0;
    unsigned min = 0;
    if ((c & 0xE0) == 0xC0) {
        need = 1;
        code = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2;
        code = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        need = 3;
        code = c & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    if (i + need >= text.size())
        return false;
    for (std::size_t k = 1; k <= need; ++k) {
        const unsigned cc = byte(i + k);
        if ((cc & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (cc & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    length = need + 1;
    return true;
}

void append_string(std::string& out, const std::string& text, bool ascii_only)
{
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; ++i; continue;
        case '\\': out += "\\\\"; ++i; continue;
        case '\n': out += "\\n"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        case '\b': out += "\\b"; ++i; continue;
        case '\f': out += "\\f"; ++i; continue;
        default: break;
        }
        if (c < 0x20) {
            append_hex_escape(out, c);
            ++i;
            continue;
        }
        if (c < 0x7F || (c == 0x7F && !ascii_only)) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        unsigned code = 0;
        std::size_t length = 1;
        if (!next_code_point(text, i, code, length))
            code = 0xFFFD;  // a stray byte never reaches a file as invalid UTF-8
        if (ascii_only) {
            if (code >= 0x10000) {
                const unsigned v = code - 0x10000;
                append_hex_escape(out, 0xD800 + (v >> 10));
                append_hex_escape(out, 0xDC00 + (v & 0x3FF));
            } else {
                append_hex_escape(out, code);
            }
        } else if (code == 0xFFFD && length == 1) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    out.push_back('"');
}

void append_value(std::string& out, const Doc& doc, int indent, bool ascii_only, int depth)
{
    const auto newline = [&](int level) {
        if (indent < 0)
            return;
        out.push_back('\n');
        out.append(static_cast<std::size_t>(indent * level), ' ');
    };
    switch (doc.type()) {
    case Doc::value_t::null: out += "null"; break;
    case Doc::value_t::boolean: out += doc.get<bool>() ? "true" : "false"; break;
    case Doc::value_t::number_integer: out += std::to_string(doc.get<std::int64_t>()); break;
    case Doc::value_t::number_unsigned: out += std::to_string(doc.get<std::uint64_t>()); break;
    case Doc::value_t::number_float: {
        const double v = doc.get<double>();
        out += std::isfinite(v) ? shortest(v) : "null";
        break;
    }
    case Doc::value_t::string: append_string(out, doc.get_ref<const std::string&>(), ascii_only); break;
    case Doc::value_t::array: {
        if (doc.empty()) {
            out += "[]";
            break;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& item : doc) {
            if (!first)
                out += indent < 0 ? ", " : ",";
            first = false;
            newline(depth + 1);
            append_value(out, item, indent, ascii_only, depth + 1);
        }
        newline(depth);
        out.push_back(']');
        break;
    }
    case Doc::value_t::object: {
        if (doc.empty()) {
            out += "{}";
            break;
        }
        out.push_back('{');
        bool first = true;
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (!first)
                out += indent < 0 ? ", " : ",";
            first = false;
            newline(depth + 1);
            append_string(out, it.key(), ascii_only);
            out += ": ";
            append_value(out, it.value(), indent, ascii_only, depth + 1);
        }
        newline(depth);
        out.push_back('}');
        break;
    }
    case Doc::value_t::binary:
    case Doc::value_t::discarded: out += "null"; break;
    }
}

}  // namespace

std::string dump_json(const Doc& doc, int indent, bool ascii_only)
{
    std::string out;
    append_value(out, doc, indent, ascii_only, 0);
    return out;
}

const Doc& member(const Doc& record, const char* key)
{
    static const Doc absent;
    if (!record.is_object())
        return absent;
    const auto it = record.find(key);
    return it == record.end() ? absent : *it;
}

const Doc& record_member(const Doc& record, const char* key)
{
    static const Doc empty = Doc::object();
    const Doc& value = member(record, key);
    return value.is_object() ? value : empty;
}

double number_or(const Doc& value, double fallback)
{
    if (value.is_number())
        return value.get<double>();
    return fallback;
}

}  // namespace corvalith
