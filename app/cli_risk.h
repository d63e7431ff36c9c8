#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// corvalith-cli risk FILE [--iterations N] [--seed S] [--level low|medium|high] [--inputs SIDECAR.mc.json]
//                         [--threads T] [--with-offsets]
// Runs the Monte Carlo risk analysis of a schedule and prints the result document; progress goes to `err`. N runs
// from 1 to 100,000 (10,000 when not given).
// --with-offsets appends the percentile offsets (working days, unrounded) and the deterministic finish offset.
int command_risk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
