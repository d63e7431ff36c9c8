#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

// Exit statuses of corvalith-cli.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_USER_ERROR = 1;    // missing file, unreadable content: one line on stderr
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

// Runs one command line (without the program name). Documents go to `out`, messages and progress to `err`.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace corvalith::cli
