/*
 * Reads, checks and writes the user's files. read_json_file calls read_document_file, which
 * refuses anything but a regular file within a size limit, and then parse_json; its refusals and
 * require_regular_file both take their wording from not_a_file_reason. read_file_bytes reads files
 * of any size, with a huge-page hint for the buffer. write_file_atomic writes through AtomicFile,
 * and keep_aside moves an unreadable file out of the way. FileLock holds "{path}.lock" around a
 * read, change and write of the same path, and removes that file on release.
 */
#include "common/files.h"

#include "common/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvalith {

void advise_huge_pages(void* data, std::size_t size)
{
#if defined(__linux__)
    // 2 MB. Only whole 2 MB-aligned blocks inside the buffer are advised.
    constexpr std::uintptr_t HUGE_PAGE = 2u << 20;
    // begin rounds the start up to a 2 MB boundary and end rounds the end down. Example: data at 1
    // MB with size 5 MB gives begin 2 MB and end 6 MB, so 4 MB are advised. A buffer holding no
    // whole aligned block gives end <= begin, and nothing is advised.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HUGE_PAGE - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // advice only: failure is harmless
#else
    (void)data;
    (void)size;
#endif
}

std::string read_file_bytes(const std::filesystem::path& path, std::size_t spare)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw UserError("Cannot read " + path.string() + ": " + std::strerror(errno));
    std::string bytes;
    std::error_code ec;
    // For a pipe or another file of unknown size, ec is set and nothing is reserved; the chunk
    // loop below reads all of it.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) {
        bytes.reserve(static_cast<std::size_t>(size) + spare);
        // The hint comes before resize, whose zero-filling is the first touch of the pages.
        advise_huge_pages(bytes.data(), bytes.capacity());
        bytes.resize(static_cast<std::size_t>(size));
    }
    // fread may return fewer bytes if the file shrank, and the resize trims to what arrived.
    std::size_t filled = ec ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    bytes.resize(filled);
    // A file that grew while being read, or one whose size is unknown (a pipe), is read on in chunks.
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        throw UserError("Cannot read " + path.string() + ": read error");
    return bytes;
}

void write_file_atomic(const std::filesystem::path& path, const std::string& bytes)
{
    AtomicFile file(path);
    file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.commit();
}

std::string not_a_file_reason(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing entry or a non-folder in the path falls through to the not_found case. Any other
    // error returns the system's message.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        return ec.message();
    switch (status.type()) {
    case fs::file_type::regular:
        return {};
    case fs::file_type::not_found:
    case fs::file_type::none:
        return "not found";
    case fs::file_type::directory:
        return "is a folder, not a file";
    case fs::file_type::character:
    case fs::file_type::block:
        return "is a device, not a file";
    case fs::file_type::fifo:
        return "is a pipe, not a file";
    case fs::file_type::socket:
        return "is a socket, not a file";
    default:
        return "is not a regular file";
    }
}

void require_regular_file(const std::filesystem::path& path, std::string_view what)
{
    const std::string reason = not_a_file_reason(path);
    if (reason.empty())
        return;
    // This depends on the exact text returned above; changing "not found" there changes which
    // message is thrown here.
    if (reason == "not found")
        throw UserError(std::string(what) + " not found: " + path.string());
    throw UserError(std::string(what) + " " + path.string() + " " + reason);
}

namespace {

[[noreturn]] void refuse(const std::filesystem::path& path, std::string_view what, const std::string& reason)
{
    throw UserError("Could not read " + std::string(what) + " " + path.string() + ": " + reason);
}

std::string size_text(std::uintmax_t bytes)
{
    constexpr std::uintmax_t MB = std::uintmax_t{1} << 20;
    // 64 << 20 gives "64 MB"; 1000 gives "1000 bytes".
    return bytes % MB == 0 ? std::to_string(bytes / MB) + " MB" : std::to_string(bytes) + " bytes";
}

} // namespace

std::string read_document_file(const std::filesystem::path& path, std::string_view what, std::uintmax_t limit)
{
#if defined(_WIN32)
    // The type check here goes by name, before the open.
    if (const std::string reason = not_a_file_reason(path); !reason.empty())
        refuse(path, what, reason);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > limit)
        refuse(path, what, "larger than " + size_text(limit));
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        refuse(path, what, std::strerror(errno));
    std::string bytes;
    char buffer[1 << 16];
    std::size_t n = 0;
    // The size is checked before each append, so the text stops at most one 64 KB chunk past the
    // limit. The check after the block refuses it.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() <= limit)
        bytes.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
#else
    // Opened without waiting, so a pipe with no writer cannot hold the program; what it is decides before any read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // errno is saved first, because not_a_file_reason may change it.
        const std::string reason = not_a_file_reason(path);
        refuse(path, what, reason.empty() ? std::strerror(error) : reason);
    }
    struct stat info {
    };
    // fstat looks at the descriptor that was opened, so the file that is checked is the file that
    // is read, even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        const std::string reason = not_a_file_reason(path);
        refuse(path, what, reason.empty() ? "is not a regular file" : reason);
    }
    if (static_cast<std::uintmax_t>(info.st_size) > limit) {
        ::close(fd);
        refuse(path, what, "larger than " + size_text(limit));
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    bool failed = false;
    // A file that grows while it is read is read on, up to the limit.
    for (;;) {
        // The buffer doubles when full, starting at 4096 bytes and capped at limit + 1, so a
        // single byte past the limit shows. Example: limit 10 and st_size 10. Once 10 bytes are
        // read the buffer grows to 11. End of file then keeps 10 bytes; one more byte makes filled
        // 11 > 10 and the file is refused.
        if (filled == bytes.size()) {
            if (filled > limit)
                break;
            bytes.resize(static_cast<std::size_t>(
                std::min<std::uintmax_t>(std::max<std::size_t>(bytes.size() * 2, 4096), limit + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A read cut short by a signal is retried. A read of 0 bytes ends the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(filled);
#endif
    if (failed)
        refuse(path, what, "read error");
    // This holds on both platforms and covers the extra chunk on Windows.
    if (bytes.size() > limit)
        refuse(path, what, "larger than " + size_text(limit));
    return bytes;
}

Doc read_json_file(const std::filesystem::path& path, std::string_view what)
{
    const std::string text = read_document_file(path, what);
    try {
        return parse_json(text);
    } catch (const JsonError& e) {
        // refuse never returns, so no value is needed after the catch.
        refuse(path, what, e.what());
    }
}

std::filesystem::path keep_aside(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    // The names tried are ".unreadable", then ".unreadable-2" up to ".unreadable-999".
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = path;
        aside += n == 1 ? std::string(".unreadable") : ".unreadable-" + std::to_string(n);
        std::error_code ec;
        // symlink_status counts a link at the name as taken, even one that points nowhere.
        if (fs::exists(fs::symlink_status(aside, ec)))
            continue;
        // A failed rename throws at once; no later name is tried.
        fs::rename(path, aside, ec);
        if (ec)
            throw UserError("Could not keep the unreadable file " + path.string() + " aside: " + ec.message());
        return aside;
    }
    throw UserError("Could not keep the unreadable file " + path.string() + " aside: too many earlier copies");
}

// For example, data.json gives data.json.lock.
std::filesystem::path FileLock::lock_path(const std::filesystem::path& path)
{
    std::filesystem::path lock = path;
    lock += ".lock";
    return lock;
}

namespace {

[[noreturn]] void lock_failed(const std::filesystem::path& path, const std::string& reason)
{
    throw UserError("Could not lock " + path.string() + " for writing: " + reason);
}

} // namespace

#if defined(_WIN32)

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience) : _lock_path(lock_path(path))
{
    // A file opened without sharing is the lock; the system removes it when the handle closes, even after a crash.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Share mode 0 makes any second open fail while this handle lives. OPEN_ALWAYS creates the
        // lock file or opens an existing one.
        HANDLE handle = CreateFileW(_lock_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            _handle = handle;
            return;
        }
        const DWORD error = GetLastError();
        // Sharing violations and access-denied errors are retried every 10 ms until the deadline;
        // any other error fails at once.
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ||
            std::chrono::steady_clock::now() >= deadline)
            lock_failed(path, error == ERROR_SHARING_VIOLATION ? "another program is changing it"
                                                               : "error " + std::to_string(error));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

FileLock::~FileLock()
{
    CloseHandle(static_cast<HANDLE>(_handle));
}

#else

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience) : _lock_path(lock_path(path))
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // O_NOFOLLOW refuses a symbolic link at the lock name. A failed open is not retried.
        const int fd = ::open(_lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            lock_failed(path, std::strerror(errno));
        // The lock is taken without blocking and polled every 5 ms, so the wait never goes past
        // the deadline. An interrupted call is simply tried again.
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error != EWOULDBLOCK && error != EINTR) {
                ::close(fd);
                lock_failed(path, std::strerror(error));
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                lock_failed(path, "another program is changing it");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The holder before us removes the lock file as it lets go: the lock counts only on the file that is
        // still there under the name, or two holders could each lock a file of their own.
        struct stat held {
        }, named{};
        // The device and inode of the locked descriptor are compared with those of the current
        // name. On a mismatch the loop opens the name again, recreating the file if needed, still
        // under the first deadline.
        if (::fstat(fd, &held) == 0 && ::stat(_lock_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            _fd = fd;
            return;
        }
        ::close(fd);
    }
}

FileLock::~FileLock()
{
    // Removed while still held, so that nobody locks a file that is on its way out.
    ::unlink(_lock_path.c_str());
    ::close(_fd);
}

#endif

} // namespace corvalith
