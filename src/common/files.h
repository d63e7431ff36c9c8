#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/doc.h"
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

// What keeps `path` from being read as a file: empty for a regular file (or a link to one), else "not found",
// "is a folder, not a file", "is a device, not a file", "is a pipe, not a file" and the like.
std::string not_a_file_reason(const std::filesystem::path& path);

// Throws UserError "{what} not found: {path}" for a missing path, and "{what} {path} {reason}" for anything else
// that is not a regular file (a folder, a device, a pipe).
void require_regular_file(const std::filesystem::path& path, std::string_view what);

// The largest settings, notes, inputs or snapshot file the program reads. Far beyond any it writes; a larger one is
// refused rather than filling the memory.
inline constexpr std::uintmax_t MAX_DOCUMENT_FILE_BYTES = std::uintmax_t{64} << 20;

// The bytes of a small file of the user's: only a regular file of at most `limit` bytes is read, so a folder, a
// device such as /dev/zero or a pipe that no program writes to is refused at once instead of read forever. Throws
// UserError "Could not read {what} {path}: {reason}".
std::string read_document_file(const std::filesystem::path& path, std::string_view what,
                               std::uintmax_t limit = MAX_DOCUMENT_FILE_BYTES);

// The JSON document of such a file (read_document_file, then parse_json). Throws UserError "Could not read {what}
// {path}: {reason}", the reason saying where the text stops being JSON.
Doc read_json_file(const std::filesystem::path& path, std::string_view what);

// Keeps a file the program could not read out of the way of a new one: renames it to "{path}.unreadable" (or
// "{path}.unreadable-2", -3, ... when that is taken) in the same folder and returns the new path. Throws UserError
// when it cannot be renamed.
std::filesystem::path keep_aside(const std::filesystem::path& path);

// Holds the right to read, change and write back `path` against other programs and threads doing the same: an
// exclusive lock on the file "{path}.lock" beside it, taken on construction and given up (the lock file removed) on
// destruction. Waits up to `patience` for another holder to finish; throws UserError naming the file when the lock
// cannot be had.
class FileLock
{
public:
    explicit FileLock(const std::filesystem::path& path,
                      std::chrono::milliseconds patience = std::chrono::milliseconds(20000));
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    static std::filesystem::path lock_path(const std::filesystem::path& path);

private:
    std::filesystem::path _lock_path;
#if defined(_WIN32)
    void* _handle = nullptr;
#else
    int _fd = -1;
#endif
};

} // namespace corvalith
