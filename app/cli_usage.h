#pragma once

#include <string>
#include <string_view>

namespace corvalith::cli {

// What `corvalith-cli --help` and `corvalith-cli COMMAND --help` print about one command.
struct CommandHelp {
    const char* name;
    const char* synopsis;    // the command line, from the command word on
    const char* description; // lines without indent, each ending in '\n'
    bool prints_document;    // takes --output FILE
    bool reads_schedules;    // takes --project SHORT_NAME
};

// The help of a command; null for an unknown one.
const CommandHelp* command_help(std::string_view name);

// The text of `corvalith-cli --help`: every command, the common options and the exit statuses.
std::string program_usage();

// The text of `corvalith-cli COMMAND --help`: its synopsis, what it does and the options every command takes.
std::string command_usage(const CommandHelp& help);

} // namespace corvalith::cli
