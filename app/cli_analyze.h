#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/doc.h"

namespace corvalith::cli {

// The settings document of a JSON file. Throws UserError with a one-line message naming the file when it cannot be
// read, is not JSON, is not an object or has a group that is not an object.
Doc read_settings_file(const std::filesystem::path& path);

struct Arguments;
class Leftovers;

// The settings a command runs with: the file named by --settings, else the user's settings (defaults merged in). A
// settings file of the user's that cannot be read is left as it is, and `err` is told that the defaults stand in.
Doc cli_settings(const Arguments& arguments, std::ostream& err);

// corvalith-cli analyze FILE [--settings F] [--lookahead DAYS] [--project SHORT_NAME]: prints the analysis bundle;
// with a window of DAYS calendar days the window's assessment, statistics and manpower replace the whole schedule's;
// SHORT_NAME narrows the file to one of its projects. The hidden option --now "YYYY-MM-DD HH:MM" fixes the current
// time (the data date of a schedule that has none).
int command_analyze(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
