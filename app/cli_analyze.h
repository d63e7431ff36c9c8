#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/doc.h"
#include "engine/parser.h"

namespace corvalith::cli {

// The assessment of one loaded schedule: {dcma, sq, stats}, the engines reading their thresholds from the `dcma`,
// `dcma_weights` and `sq` groups of `settings` (null or a missing group: the defaults).
Doc analyze_schedule(const engine::ScheduleReader& reader, const Doc& settings);

// The settings document of a JSON file. Throws UserError with a one-line message naming the file when it cannot be
// read, is not JSON, is not an object or has a group that is not an object.
Doc read_settings_file(const std::filesystem::path& path);

// corvalith-cli analyze FILE [--settings F]: prints the assessment document. The hidden option
// --now "YYYY-MM-DD HH:MM" fixes the current time (the data date of a schedule that has none).
int command_analyze(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace corvalith::cli
