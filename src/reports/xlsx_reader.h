#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Reading back the values of a workbook a user filled in (libzip for the archive, pugixml for its XML). Values only:
// no formats, no formulas, no dates told apart from numbers.
namespace corvalith::reports {

// One cell's stored value: empty, a number, text, or true/false.
using XlsxCell = std::variant<std::monostate, double, std::string, bool>;

// The rows of the workbook's active sheet (the tab it was saved on, else the first tab), each a row of cells indexed
// by column (A = 0). A row ends at its last cell with a value and the list at its last row with one; cells and rows
// missing in between are empty. A formula cell gives its cached result, or nothing when it has none; an error cell
// gives its text ("#DIV/0!"). Throws UserError "Could not read the workbook {path}: {reason}" when the file is
// missing, not a zip archive, damaged or cut short, not a workbook (no xl/workbook.xml), when its sheet is missing or
// its XML is broken, and when it is too large to read safely (a part over 200 MB unpacked, a cell beyond row 1,048,576
// or column XFD, a sheet spanning more than 10 million cells).
std::vector<std::vector<XlsxCell>> read_active_sheet(const std::filesystem::path& path);

// The cell as a number: a stored number, or text that reads fully as a finite number once blanks around it are
// trimmed (" 12.5 ", "1e3"). Absent for anything else, empty cells and true/false included.
std::optional<double> cell_number(const XlsxCell& cell);

} // namespace corvalith::reports
