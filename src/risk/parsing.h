#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "risk/models.h"
#include "xer/projects.h"

// The risk engine's entry for schedule files: tells a P6 XER export from a P6 XML export and builds the same
// `Schedule` from either.
namespace corvalith::risk {

enum class ScheduleFormat { XER, XML };

// The format of a file's content: the name's extension (".xer", ".xml", any case) first, then the first bytes
// ("ERMHDR" is XER, "<" is XML), then a "%T" table line within the first 4096 bytes. Absent when it cannot be told.
std::optional<ScheduleFormat> detect_format(std::string_view data, std::string_view filename = {});

// Reads and builds the schedule of a file. `filename` (the file's own name when empty) is used only to detect the
// format. Throws UserError when the file is missing, no regular file (the message says what it is) or unreadable, its
// format cannot be told or an XER file is no export. `options` may choose one project of an XER file (a P6 XML file
// with a choice throws UserError).
Schedule parse_schedule(const std::filesystem::path& path, std::string_view filename = {},
                        const xer::ReadOptions& options = {});

// Builds the schedule of file content held in memory. Throws UserError when the format cannot be told or XER content
// is no export, and whatever the P6 XML builder throws for XML that is not well formed.
Schedule parse_schedule_data(std::string data, std::string_view filename = {}, const xer::ReadOptions& options = {});

} // namespace corvalith::risk
