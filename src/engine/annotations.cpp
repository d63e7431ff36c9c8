#include "engine/annotations.h"

#include <exception>
#include <string_view>
#include <utility>

#include "common/errors.h"
#include "common/files.h"
#include "common/text.h"

namespace corvalith::engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* WHAT = "the notes file";

std::string as_text(const Doc& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "";
    return dump_json(value, -1);
}

// The notes worth keeping, in a fresh object: text only, blank notes left out.
Doc kept_notes(const Doc& notes)
{
    Doc kept = Doc::object();
    if (notes.is_object()) {
        for (const auto& [code, note] : notes.items()) {
            std::string text = as_text(note);
            if (!trim_unicode_blanks(text).empty())
                kept[code] = std::move(text);
        }
    }
    return kept;
}

NotesFile read_file(const fs::path& path)
{
    NotesFile file;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return file;
    try {
        const std::string text = read_document_file(path, WHAT);
        if (trim_blanks(text).empty())
            return file;
        const Doc stored = parse_json(text); // also rejects text that is not UTF-8
        if (!stored.is_object()) {
            file.problem = "Could not read the notes file " + path.string() + ": it does not hold a JSON object";
            return file;
        }
        for (const auto& [code, note] : stored.items())
            file.notes[code] = as_text(note);
    } catch (const JsonError& e) {
        file.problem = "Could not read the notes file " + path.string() + ": " + e.what();
    } catch (const std::exception& e) {
        file.problem = e.what();
    }
    return file;
}

// Notes typed or pasted into a text box may start or end with any Unicode blank; a blank note removes the code's.
void apply_note(Doc& notes, const std::string& activity_code, const std::string& note)
{
    const std::string text(trim_unicode_blanks(note));
    if (text.empty())
        notes.erase(activity_code);
    else
        notes[activity_code] = text;
}

// Writes the notes over the file at `path`, which the caller has locked; a file there that could not be read is
// kept aside first. Throws UserError.
std::optional<fs::path> write_locked(const fs::path& path, const Doc& notes, const NotesFile& current)
{
    std::optional<fs::path> aside;
    if (!current.problem.empty())
        aside = keep_aside(path);
    write_file_atomic(path, dump_json(kept_notes(notes), 2, false));
    return aside;
}

} // namespace

fs::path notes_path(const fs::path& schedule_path)
{
    fs::path sidecar = schedule_path;
    sidecar += ".notes.json";
    return sidecar;
}

NotesFile read_notes(const fs::path& schedule_path)
{
    if (schedule_path.empty())
        return {};
    return read_file(notes_path(schedule_path));
}

Doc load_notes(const fs::path& schedule_path)
{
    // Notes never stop the work: a file that cannot be read is simply no notes here.
    return read_notes(schedule_path).notes;
}

std::optional<fs::path> save_notes(const fs::path& schedule_path, const Doc& notes)
{
    if (schedule_path.empty())
        return std::nullopt;
    const fs::path path = notes_path(schedule_path);
    // A failed write (read-only folder, full disk) leaves the old file; the note stays in the caller's hands.
    try {
        const FileLock lock(path);
        write_locked(path, notes, read_file(path));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return path;
}

StoredNote store_note(const fs::path& schedule_path, const std::string& activity_code, const std::string& note)
{
    if (schedule_path.empty())
        throw UserError("No schedule to store the note for");
    // The file holds UTF-8: text that is not would come back altered, so nothing is written for it.
    if (!is_valid_utf8(activity_code))
        throw UserError("The activity code is not UTF-8 text; the note was not stored");
    if (!is_valid_utf8(note))
        throw UserError("The note for " + activity_code + " is not UTF-8 text; it was not stored");
    const fs::path path = notes_path(schedule_path);
    const FileLock lock(path);
    NotesFile current = read_file(path);
    Doc notes = current.notes;
    apply_note(notes, activity_code, note);
    StoredNote stored;
    stored.kept_aside = write_locked(path, notes, current);
    stored.notes = kept_notes(notes);
    return stored;
}

Doc set_note(const fs::path& schedule_path, const std::string& activity_code, const std::string& note)
{
    try {
        return store_note(schedule_path, activity_code, note).notes;
    } catch (const std::exception&) {
        // Nothing was written: the caller keeps the change in hand when only the write failed.
        Doc notes = load_notes(schedule_path);
        if (is_valid_utf8(activity_code) && is_valid_utf8(note))
            apply_note(notes, activity_code, note);
        return notes;
    }
}

std::string get_note(const fs::path& schedule_path, const std::string& activity_code)
{
    const Doc notes = load_notes(schedule_path);
    const auto it = notes.find(activity_code);
    return it == notes.end() ? std::string() : it->get<std::string>();
}

} // namespace corvalith::engine
