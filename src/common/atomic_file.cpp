/*
 * Writes a file through a temporary sibling: the constructor opens it, the caller writes through
 * stream(), commit() closes it and renames it over the target, and the destructor deletes it when
 * no commit succeeded.
 */
#include "common/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include "common/errors.h"

namespace corvalith {

AtomicFile::AtomicFile(std::filesystem::path path) : _path(std::move(path))
{
    std::random_device random;
    // A random suffix of up to six digits makes a clash between two writers of the same target
    // unlikely.
    _temp = _path.parent_path() / (_path.filename().string() + ".tmp" + std::to_string(random() % 1000000));
    _out.open(_temp, std::ios::binary | std::ios::trunc);
    if (!_out)
        throw UserError("Cannot write " + _path.string() + ": " + std::strerror(errno));
}

AtomicFile::~AtomicFile()
{
    if (_committed)
        return;
    _out.close();
    std::error_code ignored; // the failure that ended the writing is the one worth reporting
    std::filesystem::remove(_temp, ignored);
}

void AtomicFile::commit()
{
    _out.flush();
    _out.close();
    // The stream's failure state is sticky, so this also reports a write that failed earlier.
    if (!_out)
        throw UserError("Cannot write " + _path.string() + ": disk full or write error");
    std::error_code ec;
    // The rename replaces an existing target in one step.
    std::filesystem::rename(_temp, _path, ec);
    if (ec)
        throw UserError("Cannot write " + _path.string() + ": " + ec.message());
    _committed = true;
}

} // namespace corvalith
