#pragma once

#include <memory>

#include "common/doc.h"

namespace corvalith {

// A finished document handed between threads and holders: shared, never copied, never changed. Null stands for
// "no document" (nothing loaded yet, or cleared).
using SharedDoc = std::shared_ptr<const Doc>;

} // namespace corvalith
