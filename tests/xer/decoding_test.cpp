/*
 * Checks that decode turns file bytes into UTF-8 text, dropping a leading byte order mark and
 * keeping valid UTF-8 as it is; input that is not valid UTF-8 is read through a single-byte code
 * page instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "xer/decoding.h"

using namespace corvalith::xer;

TEST(Decode, TriesUtf8ThenWindows1252ThenLatin1)
{
    struct Case {
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBFwith bom", "with bom"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\x93quoted\x94 \x80 \xA3", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC \xC2\xA3"}, // cp1252
        {"\x81\x93", "\xC2\x81\xC2\x93"},                                                     // 0x81: latin-1
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // an encoded surrogate is no UTF-8
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                 // nor is an overlong form
        {"cut \xE2\x82", "cut \xC3\xA2\xE2\x80\x9A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes), c.expected);
}
