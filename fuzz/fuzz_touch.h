#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Folds a value into a running total so that the compiler cannot drop the work that made it. A double is taken by
// its bits: casting a negative, huge or not-a-number double to an integer is undefined behaviour, which the
// sanitizers would rightly report as a fault of the harness.
inline std::size_t touch(double value)
{
    return static_cast<std::size_t>(std::bit_cast<std::uint64_t>(value) & 0xFF);
}
