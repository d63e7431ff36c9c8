#pragma once

#include <cstdio>
#include <cstdlib>

// CORVALITH_ASSERT(condition): a broken internal invariant, a mistake in this program and never in the user's file.
// Checked in every build type: a failure prints "file:line: assertion failed: condition" to stderr and aborts, so
// the fault shows where it happens instead of as a wrong result or a message that blames the schedule.
#define CORVALITH_ASSERT(condition)                                                                                    \
    ((condition) ? static_cast<void>(0) : ::corvalith::detail::assertion_failed(#condition, __FILE__, __LINE__))

namespace corvalith::detail {

[[noreturn]] inline void assertion_failed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace corvalith::detail
