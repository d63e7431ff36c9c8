#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xer/tables.h"

// What a file must show to be read as a P6 export, and what a reader tells the user about a damaged one.
namespace corvalith::xer {

// Throws UserError "{file} is not an XER export (no ERMHDR header line and no TASK or PROJECT table)" when the file
// has neither a header line nor a TASK or PROJECT table, so stray bytes that happen to hold "%T" are refused instead
// of read as an empty schedule. `file` names the file in the message.
void require_xer_export(const XerTables& tables, std::string_view file);

// Plain-text warnings about the file's frame, in this order: every table that starts more than once (its rows are
// all read, so a doubled TASK table doubles the activities) and, for a text with a header or a table, a missing "%E"
// end line (the file may be cut short).
std::vector<std::string> layout_warnings(const XerTables& tables);

// One warning per date column of PROJECT, TASK and TASKRSRC that holds text the readers cannot take as a date (an
// impossible day such as 2023-02-30, a year before 1900): they read such a cell as empty. Columns in file order of
// the tables, then in the order the readers use them.
std::vector<std::string> date_warnings(const XerTables& tables);

} // namespace corvalith::xer
