#include "xer/decoding.h"

#include <cstdint>
#include <cstring>

namespace corvalith::xer {
namespace {

// True when every byte sequence is well-formed (no overlongs, no
// surrogates, nothing above U+10FFFF).
bool is_valid_utf8(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p + i, 8);
            if (chunk & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (i + need >= n)
            return false;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k <= need; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += need + 1;
    }
    return true;
}

// Windows-1252 code points of the bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr char32_t CP1252_HIGH[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int utf8_length(char32_t code)
{
    return code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
}

// Writes the UTF-8 form of `code` so that it ends just before `out`; returns the new write position.
char* put_utf8_backwards(char* out, char32_t code)
{
    if (code < 0x800) {
        *--out = static_cast<char>(0x80 | (code & 0x3F));
        *--out = static_cast<char>(0xC0 | (code >> 6));
    } else {
        *--out = static_cast<char>(0x80 | (code & 0x3F));
        *--out = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *--out = static_cast<char>(0xE0 | (code >> 12));
    }
    return out;
}

char32_t single_byte_code(unsigned char c, bool windows_1252)
{
    return windows_1252 && c >= 0x80 && c < 0xA0 ? CP1252_HIGH[c - 0x80] : c;
}

bool is_undefined_in_1252(unsigned char c)
{
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// Re-encodes a single-byte text as UTF-8 inside its own buffer: grow it by the extra bytes, then fill it from the
// back, so the file never sits in memory twice. Windows-1252 unless one of its five undefined bytes occurs; then
// ISO-8859-1, which maps every byte.
void decode_single_byte_in_place(std::string& bytes)
{
    std::size_t extra_1252 = 0, extra_latin1 = 0;
    bool windows_1252 = true;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        if (n - i >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, data + i, 8);
            if (!(chunk & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = data[i++];
        if (c < 0x80)
            continue;
        windows_1252 = windows_1252 && !is_undefined_in_1252(c);
        extra_1252 += static_cast<std::size_t>(utf8_length(single_byte_code(c, true)) - 1);
        extra_latin1 += 1;
    }
    const std::size_t old_size = n;
    bytes.resize(old_size + (windows_1252 ? extra_1252 : extra_latin1));
    char* const base = bytes.data();
    const char* in = base + old_size;
    char* out = base + bytes.size();
    while (in > base) {
        if (in - base >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, in - 8, 8);
            if (!(chunk & 0x8080808080808080ULL)) {
                in -= 8;
                out -= 8;
                std::memcpy(out, &chunk, 8); // the bytes are in the register already, so overlap is harmless
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(*--in);
        if (c < 0x80)
            *--out = static_cast<char>(c);
        else
            out = put_utf8_backwards(out, single_byte_code(c, windows_1252));
    }
}

} // namespace

std::string decode(std::string bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (is_valid_utf8(data, bytes.size())) {
        if (bytes.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
            bytes.erase(0, 3);
        return bytes;
    }
    decode_single_byte_in_place(bytes);
    return bytes;
}

} // namespace corvalith::xer
