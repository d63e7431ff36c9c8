#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// The status of `verify` for a file that fails its check (the document is printed all the same).
inline constexpr int EXIT_CHECK_FAILED = 3;

// corvalith-cli verify FILE [--project SHORT_NAME]: recomputes the schedule's dates and float from the file itself
// and prints how far they agree with the values P6 stored, with the likely cause of every disagreement. Exits 0 when
// the file passes (at least 95 % agreement, or every disagreement has a cause), else EXIT_CHECK_FAILED with a line on
// `err`.
int command_verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
