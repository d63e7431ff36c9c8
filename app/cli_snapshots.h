#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// corvalith-cli snapshots PROJECT [--clear | --prune AGE COUNT]: prints the project's saved snapshot records in
// data-date order; --clear deletes them, --prune deletes those older than AGE days and then the earliest until COUNT
// remain (0 for no limit); both print {"deleted": n}.
int command_snapshots(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
