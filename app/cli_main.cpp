#include <cstdio>
#include <cstdlib>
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
    corvalith::cli::Leftovers leftovers;
    int status = corvalith::cli::run(args, std::cout, std::cerr, leftovers);
    std::cout.flush();
    if (!std::cout && status == corvalith::cli::EXIT_OK) {
        std::cerr << "corvalith-cli: could not write the output\n";
        status = corvalith::cli::EXIT_USER_ERROR;
    }
    std::cerr.flush();
    std::fflush(nullptr);
    // Everything is written. The analysis of a large schedule leaves hundreds of megabytes of documents in millions
    // of small blocks, and freeing them one by one takes longer than printing them: end the process here and let the
    // system take the memory back at once.
    std::_Exit(status);
}
