#include "xer/layout.h"

#include "common/errors.h"

namespace corvalith::xer {

void require_xer_export(const XerTables& tables, std::string_view file)
{
    if (tables.has_header())
        return;
    for (const TableStart& start : tables.table_starts())
        if (start.name == "TASK" || start.name == "PROJECT")
            return;
    throw UserError(std::string(file) + " is not an XER export (no ERMHDR header line and no TASK or PROJECT table)");
}

std::vector<std::string> layout_warnings(const XerTables& tables)
{
    std::vector<std::string> out;
    for (const TableStart& start : tables.table_starts())
        if (start.count > 1)
            out.push_back("Table " + start.name + " appears " + std::to_string(start.count) +
                          " times in the file; the rows of every copy are read");
    // Text with neither a header nor a table is no export to be cut short (and is refused where a file is read).
    if (!tables.has_end() && (tables.has_header() || !tables.table_starts().empty()))
        out.emplace_back("The file has no \"%E\" end line; it may be cut short");
    return out;
}

} // namespace corvalith::xer
