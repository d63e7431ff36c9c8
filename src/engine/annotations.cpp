#include "engine/annotations.h"

#include <exception>
#include <string_view>

#include "common/files.h"
#include "common/text.h"

namespace corvalith::engine {

namespace fs = std::filesystem;

namespace {

std::string as_text(const Doc& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "";
    return dump_json(value, -1);
}

} // namespace

fs::path notes_path(const fs::path& schedule_path)
{
    fs::path sidecar = schedule_path;
    sidecar += ".notes.json";
    return sidecar;
}

Doc load_notes(const fs::path& schedule_path)
{
    Doc notes = Doc::object();
    if (schedule_path.empty())
        return notes;
    // Notes never stop the work: a missing, unreadable or malformed file is simply no notes.
    std::string text;
    try {
        text = read_file_bytes(notes_path(schedule_path));
    } catch (const std::exception&) {
        return notes;
    }
    const Doc stored = Doc::parse(text, nullptr, false); // also rejects text that is not UTF-8
    if (stored.is_discarded() || !stored.is_object())
        return notes;
    for (const auto& [code, note] : stored.items())
        notes[code] = as_text(note);
    return notes;
}

std::optional<fs::path> save_notes(const fs::path& schedule_path, const Doc& notes)
{
    if (schedule_path.empty())
        return std::nullopt;
    Doc kept = Doc::object();
    if (notes.is_object()) {
        for (const auto& [code, note] : notes.items()) {
            std::string text = as_text(note);
            if (!trim_unicode_blanks(text).empty())
                kept[code] = std::move(text);
        }
    }
    const fs::path path = notes_path(schedule_path);
    // A failed write (read-only folder, full disk) leaves the old file; the note stays in the caller's hands.
    try {
        write_file_atomic(path, dump_json(kept, 2, false));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return path;
}

Doc set_note(const fs::path& schedule_path, const std::string& activity_code, const std::string& note)
{
    Doc notes = load_notes(schedule_path);
    // Notes typed or pasted into a text box may start or end with any Unicode blank.
    const std::string text(trim_unicode_blanks(note));
    if (text.empty())
        notes.erase(activity_code);
    else
        notes[activity_code] = text;
    save_notes(schedule_path, notes);
    return notes;
}

std::string get_note(const fs::path& schedule_path, const std::string& activity_code)
{
    const Doc notes = load_notes(schedule_path);
    const auto it = notes.find(activity_code);
    return it == notes.end() ? std::string() : it->get<std::string>();
}

} // namespace corvalith::engine
