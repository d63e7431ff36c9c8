#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// corvalith-cli report FILE --pdf OUT [--baseline FILE] [--settings F] [--project SHORT_NAME]: writes the schedule's
// health report as the window exports it (the user's branding and report sections, the comparison with the
// baseline, the schedule's activity notes). Prints the path written.
int command_report(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
