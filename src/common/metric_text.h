#pragma once

#include "common/doc.h"

namespace corvalith {

// The number in a percentage metric such as "3.2%": for text that holds a "%", every "%" removed, surrounding blanks
// trimmed and the rest read as a real number. Anything else (no "%", not a number, not text at all, or a value that
// is not finite) gives 0.0.
double percent_metric_number(const Doc& metric);

} // namespace corvalith
