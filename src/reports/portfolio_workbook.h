#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/doc.h"

// The portfolio as a workbook: one row per schedule with its raw figures and the portfolio summary below them, then a
// glossary of the figures.
namespace corvalith::reports {

// A column of the Portfolio tab's table and the tooltip of its header; the workbook's glossary explains the same
// figures in the same words.
struct PortfolioColumn {
    std::string header;
    std::string tooltip;
};

// The twelve columns, left to right.
const std::vector<PortfolioColumn>& portfolio_columns();

// Writes the portfolio roll-up {projects, aggregates, errors} to `path` as the sheets "Portfolio" and "Glossary".
// Rows keep the roll-up's order (worst DCMA first) and their raw values: numbers stay numbers and a null leaves its
// cell empty. An existing file is replaced only once the new one is complete. Throws UserError saying what failed
// (a folder that does not exist or cannot be written to, a full disk).
void write_portfolio_workbook(const std::filesystem::path& path, const Doc& portfolio);

} // namespace corvalith::reports
