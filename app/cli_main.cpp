#include <iostream>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "common/process.h"

int main(int argc, char** argv)
{
    corvalith::restart_with_huge_page_heap(argv);
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return corvalith::cli::run(args, std::cout, std::cerr);
}
