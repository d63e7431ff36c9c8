#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// The schedules a portfolio run covers: each argument in order; a folder stands for its own .xer files (any letter
// case, sub-folders not searched) sorted by their full path text; anything else stays as given, so a missing file
// is reported by the run. Throws UserError when a folder cannot be listed.
std::vector<std::filesystem::path> portfolio_paths(const std::vector<std::string>& arguments);

// corvalith-cli portfolio FILE...|DIR [--settings F]: prints the portfolio roll-up of the schedules, with one
// "Portfolio: analyzed {done}/{total}  ({name})" line per file on `err`. Files that cannot be analysed are listed in
// the document's `errors`; the command still succeeds.
int command_portfolio(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
