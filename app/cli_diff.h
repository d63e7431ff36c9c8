#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// corvalith-cli diff BASE CURRENT [--project NAME]: what changed from one update of a schedule to the next,
// activity by activity, and why the finish moved (forensics/update_diff.h lays out the document).
int command_diff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
