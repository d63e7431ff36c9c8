#pragma once

#include <string>
#include <vector>

#include "common/doc.h"

// The keys of a record in their order, for tests of documented key orders.
inline std::vector<std::string> keys_of(const corvalith::Doc& record)
{
    std::vector<std::string> keys;
    for (const auto& item : record.items())
        keys.push_back(item.key());
    return keys;
}
