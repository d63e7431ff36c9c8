#pragma once

// Process-wide set-up shared by the programs (desktop, command line, benchmarks).
namespace corvalith {

// Loading a large schedule touches a few hundred megabytes of fresh memory; on Linux, faulting it in 4 KB pages costs
// more than the parsing itself. When the C library's heap does not yet ask for transparent huge pages, this restarts
// the program once with that tunable added (GLIBC_TUNABLES glibc.malloc.hugetlb=1), the arguments unchanged.
// Returns normally when nothing needs doing or the restart is not possible. Call first thing in main().
void restart_with_huge_page_heap(char** argv);

} // namespace corvalith
