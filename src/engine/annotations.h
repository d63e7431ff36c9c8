#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/doc.h"

// Activity notes: free text per activity code, kept beside the schedule in "{schedule path}.notes.json" so they
// travel with it. Reading and writing never fail to the caller: a missing, unreadable or malformed file is no notes,
// and a failed write leaves the old file.
namespace corvalith::engine {

// The notes file of a schedule: its full path with ".notes.json" appended.
std::filesystem::path notes_path(const std::filesystem::path& schedule_path);

// Activity code -> note, both text, in the file's order. Empty when the schedule path is empty or the file is
// missing, unreadable, not UTF-8, not JSON or not a JSON object. Values that are not text are turned into text.
Doc load_notes(const std::filesystem::path& schedule_path);

// Writes the notes (two-space indent, non-ASCII kept as it is), leaving out notes that are empty or only blanks.
// The file's path, or nothing when the schedule path is empty or the file cannot be written.
std::optional<std::filesystem::path> save_notes(const std::filesystem::path& schedule_path, const Doc& notes);

// Stores `note` trimmed of surrounding blanks under `activity_code` (replacing an earlier note in its place); an
// empty or blank note removes the code's note. Saves, and returns the notes as they now stand.
Doc set_note(const std::filesystem::path& schedule_path, const std::string& activity_code, const std::string& note);

// The activity's note, or empty text.
std::string get_note(const std::filesystem::path& schedule_path, const std::string& activity_code);

} // namespace corvalith::engine
