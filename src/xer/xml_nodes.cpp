/*
 * Loads XML exports with pugixml and reads elements and attributes by local name, ignoring
 * namespace prefixes. Dates are first tried against fixed patterns through parse_datetime and then
 * against general ISO 8601 forms; xer_date writes the result as XER's "YYYY-MM-DD HH:MM".
 */
#include "xer/xml_nodes.h"

#include <algorithm>
#include <cstdio>

#include "common/errors.h"
#include "common/text.h"

namespace corvalith::xer {
namespace {

bool digits(std::string_view text)
{
    // Empty text is not digits, so a missing part fails rather than reading as zero.
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int to_int(std::string_view text)
{
    // Callers pass only checked runs of two or four digits, so neither a sign nor overflow can
    // occur.
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

// The general ISO 8601 forms: 2024-03-04 or 20240304, then optionally a separator and 07, 07:00, 07:00:00 or
// 070000, a fraction and a zone; the fraction and the zone are dropped.
std::optional<DateTime> iso_date(std::string_view text)
{
    Civil c;
    std::string_view rest;
    // The extended form needs dashes at 4 and 7, as in "2024-03-04T07:00"; the basic form takes
    // eight digits, as in "20240304".
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-' && digits(text.substr(0, 4)) &&
        digits(text.substr(5, 2)) && digits(text.substr(8, 2))) {
        c = {to_int(text.substr(0, 4)), to_int(text.substr(5, 2)), to_int(text.substr(8, 2))};
        rest = text.substr(10);
    } else if (text.size() >= 8 && digits(text.substr(0, 8))) {
        c = {to_int(text.substr(0, 4)), to_int(text.substr(4, 2)), to_int(text.substr(6, 2))};
        rest = text.substr(8);
    } else {
        return std::nullopt;
    }
    if (!rest.empty()) {
        // The character after the date is skipped as the separator, whatever it is, such as 'T' or
        // a space. A lone separator leaves no time, and the date then fails.
        std::string_view time = rest.substr(1);
        // The zone starts at the first Z, + or -, so "07:00:00+01:00" keeps "07:00:00".
        const std::size_t zone = time.find_first_of("Z+-");
        if (zone != std::string_view::npos)
            time = time.substr(0, zone);
        const std::size_t fraction = time.find_first_of(".,");
        if (fraction != std::string_view::npos) {
            // A fraction must be all digits and is then dropped: "07:00:00.5" keeps "07:00:00",
            // while "07:00." fails.
            if (!digits(time.substr(fraction + 1)))
                return std::nullopt;
            time = time.substr(0, fraction);
        }
        std::string compact;
        for (char ch : time)
            if (ch != ':')
                compact += ch;
        // Colons are allowed only as hh:mm or hh:mm:ss, and basic times have none. "0700" gives
        // 07:00, while "7:00" fails.
        const bool colons_ok = time.find(':') == std::string_view::npos || (time.size() == 5 && time[2] == ':') ||
                               (time.size() == 8 && time[2] == ':' && time[5] == ':');
        if (!colons_ok || !digits(compact) || (compact.size() != 2 && compact.size() != 4 && compact.size() != 6))
            return std::nullopt;
        c.hour = to_int(compact.substr(0, 2));
        c.minute = compact.size() >= 4 ? to_int(compact.substr(2, 2)) : 0;
        c.second = compact.size() == 6 ? to_int(compact.substr(4, 2)) : 0;
    }
    return DateTime::from_civil(c);
}

} // namespace

void load_xml(pugi::xml_document& document, std::string& data, std::string_view what)
{
    // pugixml never fetches an external entity nor expands a declared one; a declaration is refused outright, so
    // that a reference to it cannot pass on as literal text. An element's text is kept as its value rather than as a
    // node of its own (child_value reads either): half the nodes of a large export.
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        data.data(), data.size(), pugi::parse_default | pugi::parse_doctype | pugi::parse_embed_pcdata,
        pugi::encoding_auto);
    // The message gives the caller's `what`, the parser's description and the byte offset of the
    // error.
    if (!parsed)
        throw UserError(std::string(what) + ": " + parsed.description() + " (at byte " + std::to_string(parsed.offset) +
                        ")");
    // parse_doctype keeps the DOCTYPE as a node, so its text can be searched here; any DOCTYPE
    // that contains "ENTITY" refuses the file.
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_doctype &&
            std::string_view(node.value()).find("ENTITY") != std::string_view::npos)
            throw UserError(std::string(what) +
                            ": entity declarations are refused (external entities and entity expansion are not read)");
}

std::string_view local_name(const pugi::xml_node& node)
{
    // One pass over the name for both its end and its last colon: this runs for every element of a large file.
    const char* name = node.name();
    const char* local = name;
    const char* end = name;
    for (; *end != '\0'; ++end)
        if (*end == ':')
            local = end + 1;
    // The part after the last colon: "p6:Project" gives "Project", and a name without a colon
    // stays whole.
    return std::string_view(local, static_cast<std::size_t>(end - local));
}

std::string_view child_text(const pugi::xml_node& node, std::string_view name)
{
    // Only the first matching element counts; a missing child reads as empty text, the same as a
    // blank one.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && local_name(child) == name)
            return trim_blanks(child.child_value());
    return {};
}

std::string_view child_text_or(const pugi::xml_node& node, std::string_view name, std::string_view fallback)
{
    const std::string_view value = child_text(node, name);
    // The fallback child is read when the first one is absent or blank.
    return value.empty() ? child_text(node, fallback) : value;
}

std::string_view attribute_text(const pugi::xml_node& node, std::string_view name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        std::string_view attribute_name = a.name();
        // Attributes match by local name, as elements do; the first match wins.
        const std::size_t colon = attribute_name.rfind(':');
        if (colon != std::string_view::npos)
            attribute_name = attribute_name.substr(colon + 1);
        if (attribute_name == name)
            return trim_blanks(a.value());
    }
    return {};
}

std::vector<pugi::xml_node> p6_projects(const std::vector<pugi::xml_node>& project_elements)
{
    std::vector<pugi::xml_node> full, summaries;
    for (const pugi::xml_node& node : project_elements)
        (local_name(node.parent()) == "ProjectList" ? summaries : full).push_back(node);
    return full.empty() ? summaries : full;
}

std::optional<DateTime> xml_date(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // Only the first 19 characters are tried against the patterns, with each 'T' made a space;
    // text that no pattern accepts goes whole to the ISO parser.
    std::string spaced(text.substr(0, 19));
    for (char& ch : spaced)
        if (ch == 'T')
            ch = ' ';
    for (const std::string_view pattern : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d"})
        if (auto value = parse_datetime(spaced, pattern))
            return value;
    return iso_date(text);
}

std::string xer_date(std::string_view text)
{
    std::array<char, 16> buffer;
    // The view points into a local buffer, so it is copied into a string before the buffer goes.
    return std::string(xer_date(text, buffer));
}

std::string_view xer_date(std::string_view text, std::array<char, 16>& buffer)
{
    // Text already shaped "YYYY-MM-DDTHH:MM" is copied as its first 16 characters, with the T made
    // a space and no parsing.
    if (text.size() >= 16 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':') {
        std::copy_n(text.data(), 16, buffer.data());
        buffer[10] = ' ';
        return std::string_view(buffer.data(), 16);
    }
    const auto value = xml_date(text);
    // Text that no form accepts gives empty text.
    if (!value)
        return {};
    const Civil c = value->civil();
    char out[32];
    const int length =
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour, c.minute);
    if (length != 16) // a year beyond four digits
        return {};
    std::copy_n(out, 16, buffer.data());
    return std::string_view(buffer.data(), 16);
}

} // namespace corvalith::xer
