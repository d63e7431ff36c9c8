#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// corvalith-cli notes FILE [--set CODE TEXT]: prints the activity notes of a schedule; with --set, first stores TEXT
// as the note of activity CODE (blank text removes it) and says so on stderr. A notes file that cannot be read is
// reported on stderr: left as it is when listing, kept aside (the warning says where) before --set starts a new
// one. A note that is not UTF-8 text or cannot be written is a user error, and then nothing was written.
int command_notes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
