#pragma once

#include <stdexcept>

namespace corvalith {

// A failure the user can act on (a missing file, unreadable content, a bad setting). The message is written
// for a scheduler and names the file.
class UserError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace corvalith
