#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"

// Files that hold several projects. P6 often exports a project together with others it links to, and the rules that
// speak of "the project" must then pick the one the file is about.
namespace corvalith::xer {

// Which part of a file an analysis reads.
struct ReadOptions {
    // The proj_short_name of the one project to analyse: only its activities, the relationships between them, and it
    // as the only project. Absent: every activity, the schedule named and dated after the project that owns the most.
    std::optional<std::string> project;
};

// The order in which a file's projects are read, as indexes into `activity_counts` (each project's number of
// activities, in file order): the project that owns the most activities first (ties: the earlier one), then the
// others in file order. A file with one project keeps it first, whatever its count.
std::vector<std::size_t> reading_order(std::span<const std::size_t> activity_counts);

// "File holds {count} projects; analysed as {name}": said whenever a file holds more than one project.
std::string several_projects_warning(std::size_t count, std::string_view name);

// The failure for a project name the file does not hold; the message lists the file's project names.
UserError unknown_project(std::string_view name, const std::vector<std::string>& names);

} // namespace corvalith::xer
