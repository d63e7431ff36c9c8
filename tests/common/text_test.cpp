#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

using namespace corvalith;

TEST(TrimBlanks, RemovesOnlyTheGivenBlanksAtBothEnds)
{
    struct Case {
        std::string text, blanks, expected;
    };
    const Case cases[] = {
        {" \t\r\n\v\fTT_Mile \f\v", std::string(ASCII_BLANKS), "TT_Mile"},
        {"  inner  blanks stay ", std::string(ASCII_BLANKS), "inner  blanks stay"},
        {" \t\n ", std::string(ASCII_BLANKS), ""},
        {"", std::string(ASCII_BLANKS), ""},
        {"\xC2\xA0x\xC2\xA0", std::string(ASCII_BLANKS), "\xC2\xA0x\xC2\xA0"}, // a no-break space is no ASCII blank
        {"\f \t", " \t\r\n", "\f"},                                            // a narrower set keeps the rest
        {"\v2024-01-01\r\n", " \t\r\n", "\v2024-01-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(trim_blanks(c.text, c.blanks), c.expected);
    }
}

TEST(TrimUnicodeBlanks, RemovesWholeBlankCharactersOnly)
{
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"\xC2\xA0\xE3\x80\x80 note\t\xE2\x80\xA8", "note"}, // no-break, ideographic, line separator
        {"\x1c\x1f"
         "a b\xC2\x85",
         "a b"}, // information separators and NEL
        {"\xE2\x80\x8B"
         "zero width\xE2\x80\x8B",
         "\xE2\x80\x8B"
         "zero width\xE2\x80\x8B"},       // not a blank
        {"voil\xC3\xA0", "voil\xC3\xA0"}, // a letter ending in the byte 0xA0 is no blank
        {"\xE2\x80\x83", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(trim_unicode_blanks(c.text), c.expected);
    }
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnly)
{
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8F\x97", true}, // two, three and four bytes
        {"caf\xE9", false},                                  // Windows-1252
        {"\xC3", false},                                     // cut short at the end
        {"\xC0\xAF", false},                                 // overlong "/"
        {"\xED\xA0\x80", false},                             // a surrogate
        {"\xF4\x90\x80\x80", false},                         // above U+10FFFF
        {"\x80x", false},                                    // a stray continuation byte
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(is_valid_utf8(c.text), c.valid);
    }
}

TEST(FirstCodePoints, NeverSplitsACharacter)
{
    struct Case {
        std::string text;
        std::size_t count;
        std::string first;
    };
    const Case cases[] = {
        {"Pour slab", 4, "Pour"},
        {"Pour", 10, "Pour"},
        {"caf\xC3\xA9 \xF0\x9F\x8F\x97 x", 6, "caf\xC3\xA9 \xF0\x9F\x8F\x97"}, // two- and four-byte characters whole
        {"\xE2\x80\x94\xE2\x80\x94", 1, "\xE2\x80\x94"},
        {"caf\xE9!", 4, "caf\xE9"}, // a malformed byte is one character
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(first_code_points(c.text, c.count), c.first);
    }
}
