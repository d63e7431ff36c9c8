#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/doc.h"
#include "xer/projects.h"

namespace corvalith::cli {

// Exit statuses of corvalith-cli.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_USER_ERROR = 1; // missing file, unreadable content: one line on stderr
inline constexpr int EXIT_BAD_ARGUMENTS = 2;

// Thrown for a bad command line; the message goes to stderr with the usage hint.
struct ArgumentError {
    std::string message;
};

// The command line after the command word: positional arguments in order and "--name value" options.
// Flags (options without a value) are listed in `flags`.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    std::vector<std::string> flags;

    bool has_flag(const std::string& name) const;
    const std::string* option(const std::string& name) const;
};

// Splits argv. `value_options` are the options that take a value; `flag_options` those that do not.
Arguments parse_arguments(const std::vector<std::string>& args, const std::vector<std::string>& value_options,
                          const std::vector<std::string>& flag_options);

// How a command reads its schedules: "--project SHORT_NAME" narrows each to that project.
xer::ReadOptions read_options(const Arguments& arguments);

// What a command built and no longer needs once it has printed: handed over instead of freed when the command ends.
// Whoever ran the command decides: in-process callers free them with this holder; corvalith-cli ends the process
// without freeing them, since a large analysis is millions of small blocks that take longer to free than to print.
class Leftovers
{
public:
    template <typename T> void keep(T&& value)
    {
        _kept.push_back(std::make_shared<std::remove_cvref_t<T>>(std::forward<T>(value)));
    }

private:
    std::vector<std::shared_ptr<void>> _kept;
};

// Prints a document the way every command does: JSON text with a two-space indent and a final newline, written to
// `out` as it is made.
void print_document(std::ostream& out, const Doc& doc);

// Runs one command line (without the program name). Documents go to `out`, messages and progress to `err`; what the
// command built is freed before this returns.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same, with what the command built handed to `leftovers` instead of freed.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
