#pragma once

#include <filesystem>
#include <string>

#include "common/errors.h"

namespace corvalith {

// Asks the system to back a large, not yet touched buffer with huge pages (the 2 MB-aligned part of it): filling
// tens of megabytes page by page otherwise costs more than reading them. Only advice; nothing happens elsewhere.
void advise_huge_pages(void* data, std::size_t size);

// The whole file as bytes. `spare` extra bytes of capacity are reserved, so a caller that grows the text in place
// (re-encoding it) does not make a second copy of the file. Throws UserError naming the path when it cannot be read.
std::string read_file_bytes(const std::filesystem::path& path, std::size_t spare = 0);

// Writes bytes through a temporary file in the same folder and renames it over the target, so a crash or a full
// disk never leaves a half-written file. Throws UserError on failure.
void write_file_atomic(const std::filesystem::path& path, const std::string& bytes);

} // namespace corvalith
