/*
 * Runs the snapshots command. One pass over the arguments collects exactly one project name and at
 * most one of --clear or --prune AGE COUNT, and throws ArgumentError for anything else. A single
 * call to the snapshot store then either deletes records and prints the count as {"deleted": n},
 * or loads the records and prints them as one array. Once the arguments pass, it returns EXIT_OK.
 */
#include "cli_snapshots.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <utility>

#include "cli_commands.h"
#include "common/doc.h"
#include "common/numbers.h"
#include "config/snapshots.h"

namespace corvalith::cli {
namespace {

// Turns one --prune value into an int; `what` names that value in the error message.
int limit_of(const std::string& text, const char* what)
{
    std::int64_t value = 0;
    if (!parse_integer(text, value))
        throw ArgumentError{std::string("--prune takes ") + what + " as a whole number, not \"" + text + "\""};
    // Numbers outside int are clamped rather than rejected: an AGE of 5000000000 becomes INT_MAX.
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

Doc deleted_count(std::size_t count)
{
    Doc doc = Doc::object();
    doc["deleted"] = count;
    return doc;
}

} // namespace

int command_snapshots(const std::vector<std::string>& args, std::ostream& out, std::ostream&, Leftovers&)
{
    // Parsed by hand: --prune takes two values.
    std::optional<std::string> project;
    bool clear = false;
    std::optional<std::pair<int, int>> prune;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--clear") {
            clear = true;
        } else if (args[i] == "--prune") {
            if (prune)
                throw ArgumentError{"--prune given twice"};
            // Both values must follow --prune: for {"P", "--prune", "30"} at i = 1, 1 + 2 >= 3, so
            // it fails.
            if (i + 2 >= args.size())
                throw ArgumentError{"--prune needs an AGE in days and a COUNT"};
            prune.emplace(limit_of(args[i + 1], "AGE"), limit_of(args[i + 2], "COUNT"));
            i += 2;
        } else if (args[i].size() > 2 && args[i].rfind("--", 0) == 0) {
            throw ArgumentError{"unknown option " + args[i]};
        } else if (project) {
            throw ArgumentError{"snapshots takes exactly one PROJECT name"};
        } else {
            project = args[i];
        }
    }
    if (!project)
        throw ArgumentError{"snapshots takes exactly one PROJECT name"};
    if (clear && prune)
        throw ArgumentError{"--clear and --prune cannot be combined"};

    if (clear) {
        print_document(out, deleted_count(config::clear_snapshots(*project)));
    } else if (prune) {
        print_document(out, deleted_count(config::prune_snapshots(*project, prune->first, prune->second)));
    } else {
        // Records are moved one by one into a fresh array, keeping the order the store returned.
        Doc records = Doc::array();
        for (Doc& record : config::load_snapshots(*project))
            records.push_back(std::move(record));
        print_document(out, records);
    }
    return EXIT_OK;
}

} // namespace corvalith::cli
