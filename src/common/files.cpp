#include "common/files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvalith {

void advise_huge_pages(void* data, std::size_t size)
{
#if defined(__linux__)
    constexpr std::uintptr_t HUGE_PAGE = 2u << 20;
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
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) {
        bytes.reserve(static_cast<std::size_t>(size) + spare);
        advise_huge_pages(bytes.data(), bytes.capacity());
        bytes.resize(static_cast<std::size_t>(size));
    }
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
    std::random_device random;
    const auto temp = path.parent_path() / (path.filename().string() + ".tmp" + std::to_string(random() % 1000000));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            throw UserError("Cannot write " + path.string() + ": " + std::strerror(errno));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            throw UserError("Cannot write " + path.string() + ": disk full or write error");
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw UserError("Cannot write " + path.string() + ": " + ec.message());
    }
}

} // namespace corvalith
