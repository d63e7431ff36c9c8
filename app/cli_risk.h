#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// corvalith-cli risk FILE [--iterations N] [--seed S] [--level low|medium|high] [--inputs SIDECAR.mc.json]
//                         [--threads T] [--with-offsets] [--until-stable [--max-iterations M]]
// Runs the Monte Carlo risk analysis of a schedule and prints the result document; progress goes to `err`. N runs
// from 1 to 100,000 (10,000 when not given). Before the run the schedule's logic goes through the risk quality gate:
// a failed gate is told on `err`, and the gate's record is the document's last key `quality_gate`.
// --until-stable grows the run from N (1,000 when not given) until the P80 is known to within a working day or M
// (100,000 when not given) iterations have run, and adds an `until_stable` record.
// --with-offsets appends the percentile offsets (working days, unrounded) and the deterministic finish offset.
int command_risk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
