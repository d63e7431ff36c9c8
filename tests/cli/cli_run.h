#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "common/doc.h"

// One corvalith-cli command run in this process: its exit status and what it printed.
struct CliOutcome {
    int status;
    std::string out, err;
    corvalith::Doc doc() const { return corvalith::Doc::parse(out); }
};

inline CliOutcome run_cli(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int status = corvalith::cli::run(args, out, err);
    return {status, out.str(), err.str()};
}
