#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>

namespace corvalith {

// A file written as it is made and put in place whole: stream() goes to a temporary file in the target's folder, and
// commit() renames it over `path`, so a crash or a full disk never leaves a half-written file. Destroyed without a
// commit (a failure on the way), the temporary file is removed and `path` is left as it was. The constructor and
// commit() throw UserError "Cannot write {path}: {reason}".
class AtomicFile
{
public:
    explicit AtomicFile(std::filesystem::path path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    std::ostream& stream() { return _out; }
    void commit();

private:
    std::filesystem::path _path;
    std::filesystem::path _temp;
    std::ofstream _out;
    bool _committed = false;
};

} // namespace corvalith
