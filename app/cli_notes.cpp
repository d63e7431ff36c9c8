/*
 * Runs the notes command on one schedule: the arguments are read into a path and an optional
 * activity code with its text, and the schedule must be an existing regular file. With a note, the
 * engine stores it and the outcome is told on `err`; without one, the notes are only read, and a
 * problem with them becomes a warning. Either way the notes document ends up on `out`.
 */
#include "cli_notes.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "cli_commands.h"
#include "common/doc.h"
#include "common/errors.h"
#include "common/files.h"
#include "engine/annotations.h"

namespace corvalith::cli {

int command_notes(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers&)
{
    // Parsed by hand: --set takes two values, and a note may itself start with "--".
    std::optional<std::string> path;
    std::optional<std::pair<std::string, std::string>> note;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--set") {
            if (note)
                throw ArgumentError{"--set given twice"};
            // Two values must follow: for {"--set", "A"}, i is 0 and 2 >= 2, so the call throws.
            if (i + 2 >= args.size())
                throw ArgumentError{"--set needs an activity CODE and a TEXT"};
            note.emplace(args[i + 1], args[i + 2]);
            // Skips both values, so a TEXT such as "--draft" is never taken for an option or the
            // FILE.
            i += 2;
        } else if (args[i].size() > 2 && args[i].rfind("--", 0) == 0) {
            throw ArgumentError{"unknown option " + args[i]};
        } else if (path) {
            throw ArgumentError{"notes takes exactly one FILE"};
        } else {
            path = args[i];
        }
    }
    if (!path)
        throw ArgumentError{"notes takes exactly one FILE"};
    if (note && note->first.empty())
        throw ArgumentError{"--set needs a non-empty activity CODE"};

    const std::filesystem::path schedule = *path;
    require_regular_file(schedule, "File");

    Doc notes;
    if (note) {
        engine::StoredNote stored = engine::store_note(schedule, note->first, note->second);
        if (stored.kept_aside)
            err << "corvalith-cli: warning: the notes file " << engine::notes_path(schedule).string()
                << " could not be read; it was kept as " << stored.kept_aside->string() << " and a new one started\n";
        // Judged from what the engine kept rather than from the text: a code missing from the
        // returned notes was removed.
        const bool cleared = !stored.notes.contains(note->first);
        err << "Note " << (cleared ? "cleared" : "saved") << " for " << note->first << ".\n";
        notes = std::move(stored.notes);
    } else {
        engine::NotesFile file = engine::read_notes(schedule);
        if (!file.problem.empty())
            err << "corvalith-cli: warning: " << file.problem << "; it is left as it is\n";
        notes = std::move(file.notes);
    }
    print_document(out, notes);
    return EXIT_OK;
}

} // namespace corvalith::cli
