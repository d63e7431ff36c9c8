/*
 * Checks a parsed XER file's frame and date cells and turns the findings into an error or into
 * plain warnings. All three functions only read the XerTables. require_xer_export decides whether
 * the file is refused, layout_warnings reports repeated table starts and a missing end line, and
 * date_warnings scans a fixed list of date columns for text that date_cell rejects.
 */
#include "xer/layout.h"

#include "common/errors.h"
#include "common/text.h"
#include "xer/cells.h"

namespace corvalith::xer {

void require_xer_export(const XerTables& tables, std::string_view file)
{
    if (tables.has_header())
        return;
    // A header line alone is enough; without one, a single TASK or PROJECT table start anywhere in
    // the file suffices.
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

std::vector<std::string> date_warnings(const XerTables& tables)
{
    struct DateColumns {
        std::string_view table;
        std::vector<std::string_view> columns;
    };
    static const DateColumns read[] = {
        {"PROJECT", {"last_recalc_date", "last_schedule_date", "plan_start_date", "plan_end_date", "scd_end_date"}},
        {"TASK",
         {"act_start_date", "act_end_date", "early_start_date", "early_end_date", "late_start_date", "late_end_date",
          "target_start_date", "target_end_date", "cstr_date"}},
        {"TASKRSRC", {"target_start_date", "target_end_date"}},
    };
    std::vector<std::string> out;
    for (const DateColumns& dates : read) {
        const XerTable* table = tables.find(dates.table);
        if (table == nullptr)
            continue;
        // Column positions are looked up once per table from the listed names, and c.get(row, k)
        // then yields the k-th listed column's cell.
        XerColumns c(dates.columns);
        std::vector<std::size_t> counts(dates.columns.size(), 0);
        std::vector<std::string> first(dates.columns.size());
        for (const XerRow row : *table)
            for (std::size_t k = 0; k < dates.columns.size(); ++k) {
                const auto cell = c.get(row, k);
                // Skips missing cells, cells that are blank after trimming and cells that
                // date_cell can read, so only rejected text is counted.
                if (!cell || trim_blanks(*cell).empty() || date_cell(cell))
                    continue;
                // Post-increment: the first bad cell of a column records its trimmed text while
                // the count goes from 0 to 1, and later bad cells only raise the count. For
                // example, three bad cells leave count 3 and the first one's text.
                if (counts[k]++ == 0)
                    first[k] = std::string(trim_blanks(*cell));
            }
        for (std::size_t k = 0; k < dates.columns.size(); ++k) {
            if (counts[k] == 0)
                continue;
            const std::string column = std::string(dates.table) + "." + std::string(dates.columns[k]);
            // One bad cell is named with its value. Several are reported with their count and the
            // first value.
            out.push_back(counts[k] == 1
                              ? column + " holds an unreadable date \"" + first[k] + "\"; it is read as empty"
                              : column + " holds " + std::to_string(counts[k]) + " unreadable dates, the first \"" +
                                    first[k] + "\"; they are read as empty");
        }
    }
    return out;
}

} // namespace corvalith::xer
