#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// corvalith-cli compare BASE CURRENT [--settings F]: analyses both schedules with the same settings and prints how
// the current one moved against the baseline, check by check.
int command_compare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

// corvalith-cli trend FILE... [--baseline-index N] [--settings F]: analyses the revisions in the given order and
// prints their key figures with deltas between consecutive revisions, or from revision N (counted from 0) when N is
// 0 or more.
int command_trend(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
