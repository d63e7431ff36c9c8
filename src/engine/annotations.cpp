#include "engine/annotations.h"

#include <exception>
#include <string_view>

#include "common/files.h"

namespace corvalith::engine {

namespace fs = std::filesystem;

namespace {

// Blanks in the Unicode sense (tabs, line breaks, no-break and ideographic spaces, ...) as UTF-8, since notes typed
// or pasted into a text box may start or end with any of them.
constexpr std::string_view BLANKS[] = {
    "\t", "\n", "\v", "\f", "\r", "\x1c", "\x1d", "\x1e", "\x1f", " ", "\u0085", "\u00a0", "\u1680", "\u2000",
    "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
    "\u2029", "\u202f", "\u205f", "\u3000",
};

// Byte length of the blank that `text` starts with (`at_end`: ends with), or 0. No blank's bytes can be the tail of
// another character, so matching the raw bytes is exact.
std::size_t blank_length(std::string_view text, bool at_end)
{
    for (const std::string_view blank : BLANKS) {
        if (at_end ? text.ends_with(blank) : text.starts_with(blank))
            return blank.size();
    }
    return 0;
}

std::string trimmed_blanks(std::string_view text)
{
    while (const std::size_t length = blank_length(text, false))
        text.remove_prefix(length);
    while (const std::size_t length = blank_length(text, true))
        text.remove_suffix(length);
    return std::string(text);
}

std::string as_text(const Doc& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "";
    return dump_json(value, -1);
}

}  // namespace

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
    const Doc stored = Doc::parse(text, nullptr, false);  // also rejects text that is not UTF-8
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
            if (!trimmed_blanks(text).empty())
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
    const std::string text = trimmed_blanks(note);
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

}  // namespace corvalith::engine
