#include "cli_notes.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "cli_commands.h"
#include "common/doc.h"
#include "common/errors.h"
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
            if (i + 2 >= args.size())
                throw ArgumentError{"--set needs an activity CODE and a TEXT"};
            note.emplace(args[i + 1], args[i + 2]);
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
    std::error_code ec;
    if (!std::filesystem::is_regular_file(schedule, ec))
        throw UserError("File not found: " + *path);

    Doc notes;
    if (note) {
        notes = engine::set_note(schedule, note->first, note->second);
        // set_note keeps quiet about a failed write, as the window does; here the user must hear of it.
        const auto it = notes.find(note->first);
        const std::string expected = it == notes.end() ? std::string() : it->get<std::string>();
        if (engine::get_note(schedule, note->first) != expected)
            throw UserError("Could not write the notes file " + engine::notes_path(schedule).string());
        err << "Note " << (expected.empty() ? "cleared" : "saved") << " for " << note->first << ".\n";
    } else {
        notes = engine::load_notes(schedule);
    }
    print_document(out, notes);
    return EXIT_OK;
}

} // namespace corvalith::cli
