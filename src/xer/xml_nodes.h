#pragma once

#include <array>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.h"

// Reading the XML exports of scheduling tools: the document is loaded once with pugixml, elements are matched by
// their local name (a default namespace or a prefix makes no difference), and values are the trimmed text of a
// child element.
namespace corvalith::xer {

// Parses `data` in place into `document`. Throws UserError "{what}: {reason} (at byte N)" for bytes that are not
// well-formed XML, and "{what}: entity declarations are refused ..." for a document type declaration that declares
// entities: no external entity is fetched and no entity is expanded.
void load_xml(pugi::xml_document& document, std::string& data, std::string_view what);

// The name of an element without its namespace prefix.
std::string_view local_name(const pugi::xml_node& node);

// The trimmed text of the first direct child element named `name`; empty when there is none.
std::string_view child_text(const pugi::xml_node& node, std::string_view name);
// The first of two children that is not empty.
std::string_view child_text_or(const pugi::xml_node& node, std::string_view name, std::string_view fallback);
// The trimmed value of an attribute, matched by its local name; empty when there is none.
std::string_view attribute_text(const pugi::xml_node& node, std::string_view name);

// Every element of the subtree, the node itself included, in document order; iterative, so a deeply nested file
// cannot exhaust the stack.
template <typename Visit> void walk_elements(const pugi::xml_node& root, Visit visit)
{
    if (root.type() == pugi::node_element)
        visit(root);
    pugi::xml_node node = root.first_child();
    while (node && node != root) {
        if (node.type() == pugi::node_element)
            visit(node);
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling())
            node = node.parent();
        if (node != root)
            node = node.next_sibling();
    }
}

// Every element of the subtree named `name`, in document order.
template <typename Visit> void each_element(const pugi::xml_node& root, std::string_view name, Visit visit)
{
    walk_elements(root, [&](const pugi::xml_node& node) {
        if (local_name(node) == name)
            visit(node);
    });
}

// The projects of a P6 XML export, in document order. Exports may list project summaries (`ProjectList`, an id and
// a name each) before the projects themselves: the summaries count only when the file holds nothing else.
std::vector<pugi::xml_node> p6_projects(const std::vector<pugi::xml_node>& project_elements);

// A date of an XML export: "2024-03-04T07:00:00" and the other ISO 8601 forms; a zone or a fraction of a second is
// dropped. Absent for empty or unreadable text.
std::optional<DateTime> xml_date(std::string_view text);

// An XML export's date as XER writes it ("2024-03-04T07:00:00" -> "2024-03-04 07:00"); empty for empty or
// unreadable text.
std::string xer_date(std::string_view text);
// The same written into `buffer`, which the result views: the rewrites write millions of dates.
std::string_view xer_date(std::string_view text, std::array<char, 16>& buffer);

} // namespace corvalith::xer
