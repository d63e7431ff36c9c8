/*
 * Restarts the program once with glibc's huge-page heap tunable set, on glibc Linux only; on other
 * platforms it does nothing.
 */
#include "common/process.h"

#include <cstdlib>
#include <string>

#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>
#endif

namespace corvalith {

void restart_with_huge_page_heap(char** argv)
{
#if defined(__linux__) && defined(__GLIBC__)
    constexpr const char* MARK = "CORVALITH_HEAP_TUNED";
    // The restarted image inherits the marker variable, and that stops a second restart. An
    // existing hugetlb setting stops it too.
    if (argv == nullptr || argv[0] == nullptr || std::getenv(MARK) != nullptr)
        return;
    const char* current = std::getenv("GLIBC_TUNABLES");
    std::string tunables = current ? current : "";
    if (tunables.find("glibc.malloc.hugetlb") != std::string::npos)
        return;
    tunables += tunables.empty() ? "glibc.malloc.hugetlb=1" : ":glibc.malloc.hugetlb=1";
    if (setenv(MARK, "1", 1) != 0 || setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0)
        return;
    // On success execv does not return. The new image gets the same arguments and the environment
    // just set.
    execv("/proc/self/exe", argv);
    // Still here: the restart failed. Run on as we are, with the environment as it was.
    if (current)
        setenv("GLIBC_TUNABLES", current, 1);
    else
        unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
#endif
}

} // namespace corvalith
