#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/doc.h"

// Activity notes: free text per activity code, kept beside the schedule in "{schedule path}.notes.json" so they
// travel with it. The plain functions never fail to the caller (a missing or unreadable file is no notes, a failed
// write leaves the old file); read_notes and store_note say what went wrong, for a caller that can tell the user.
// A notes file that exists but cannot be read is never written over: it is kept aside first.
namespace corvalith::engine {

// The notes file of a schedule: its full path with ".notes.json" appended.
std::filesystem::path notes_path(const std::filesystem::path& schedule_path);

// The notes as read, and why the file could not be read: empty when it was read, or when there is none (a missing
// or blank file is no notes). A file that is not a small regular file, not UTF-8 JSON or not a JSON object cannot be.
struct NotesFile {
    Doc notes = Doc::object(); // activity code -> note, both text, in the file's order
    std::string problem;
};
NotesFile read_notes(const std::filesystem::path& schedule_path);

// Activity code -> note, both text, in the file's order. Empty when the schedule path is empty or the file is
// missing or cannot be read (read_notes). Values that are not text are turned into text.
Doc load_notes(const std::filesystem::path& schedule_path);

// Writes the notes (two-space indent, non-ASCII kept as it is), leaving out notes that are empty or only blanks.
// The file's path, or nothing when the schedule path is empty or the file cannot be written.
std::optional<std::filesystem::path> save_notes(const std::filesystem::path& schedule_path, const Doc& notes);

// What store_note did: the notes as they now stand in the file, and where a notes file that could not be read was
// kept before the new one was written.
struct StoredNote {
    Doc notes;
    std::optional<std::filesystem::path> kept_aside;
};

// Stores `note` trimmed of surrounding blanks under `activity_code` (replacing an earlier note in its place); an
// empty or blank note removes the code's note. Reading, changing and writing the file happen under a lock, so
// notes stored at the same time by other programs are kept. Throws UserError, before anything is written, when the
// code or the note is not UTF-8 text, and when the file cannot be locked or written.
StoredNote store_note(const std::filesystem::path& schedule_path, const std::string& activity_code,
                      const std::string& note);

// store_note without failures: the notes as they stand after it, with the change even when only writing it failed.
Doc set_note(const std::filesystem::path& schedule_path, const std::string& activity_code, const std::string& note);

// The activity's note, or empty text.
std::string get_note(const std::filesystem::path& schedule_path, const std::string& activity_code);

} // namespace corvalith::engine
