/*
 * Tests the text rules for numbers, dates and JSON: rounding half to even on the stored binary
 * value, the fixed, shortest, general and thousands formats, number parsing with blanks and
 * underscores, dates that must match a whole pattern and their arithmetic, and JSON output whose
 * streamed and piece-by-piece forms must equal dump_json exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <utility>

#include "common/dates.h"
#include "common/doc.h"
#include "common/numbers.h"

using namespace corvalith;

TEST(RoundHalfEven, FollowsTheStoredBinaryValue)
{
    struct Case {
        double value;
        int places;
        double expected;
    };
    // 0.375 is exact in binary, so it is a true half and goes to the even 8; 62.5 and 63.5 both go
    // to the even whole number.
    const Case cases[] = {{2.675, 2, 2.67}, // stored as 2.67499999...
                          {0.125, 2, 0.12}, // an exact half goes to the even digit
                          {0.375, 2, 0.38},   {62.5, 0, 62.0}, {63.5, 0, 64.0},        {83.33333333, 1, 83.3},
                          {-0.125, 2, -0.12}, {0.05, 4, 0.05}, {1.0 / 3.0, 4, 0.3333}, {1e20, 2, 1e20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " to " << c.places << " places");
        EXPECT_EQ(round_half_even(c.value, c.places), c.expected);
    }
    // NaN comes back as NaN instead of being turned into a number.
    EXPECT_TRUE(std::isnan(round_half_even(std::nan(""), 1)));
}

TEST(NumberText, FixedShortestAndThousands)
{
    struct Case {
        std::string actual, expected;
    };
    // fixed rounds like round_half_even and keeps the sign of a negative that rounds to zero;
    // shortest adds ".0" to whole numbers and switches to an exponent from 1e16 up and below
    // 0.0001; general keeps six significant digits and drops trailing zeros.
    const Case cases[] = {
        {fixed(2.675, 2), "2.67"},
        {fixed(0.125, 2), "0.12"},
        {fixed(62.5, 0), "62"},
        {fixed(0.25, 1), "0.2"},
        {fixed(-0.001, 2), "-0.00"},
        {fixed(5.0, 1), "5.0"},
        {shortest(1.0), "1.0"},
        {shortest(0.95), "0.95"},
        {shortest(1e-07), "1e-07"},
        {shortest(44.0), "44.0"},
        {shortest(0.1 + 0.2), "0.30000000000000004"},
        {shortest(1e16), "1e+16"},
        {shortest(1e15), "1000000000000000.0"},
        {shortest(1234567890123456.7), "1234567890123456.8"},
        {shortest(0.0001), "0.0001"},
        {shortest(0.00001), "1e-05"},
        {shortest(-0.0), "-0.0"},
        {shortest(1.5e300), "1.5e+300"},
        {shortest(std::numeric_limits<double>::infinity()), "inf"},
        {general(12.5), "12.5"},
        {general(3.0), "3"},
        {general(0.375), "0.375"},
        {general(1234567), "1.23457e+06"},
        {general(123456), "123456"},
        {general(0.00001), "1e-05"},
        {general(-2.0000004), "-2"},
        {thousands(0), "0"},
        {thousands(999), "999"},
        {thousands(1234567), "1,234,567"},
        {thousands(-1234), "-1,234"},
        {thousands_fixed(1234.5, 2), "1,234.50"},
        {thousands_fixed(-987654.125, 2), "-987,654.12"},
        {thousands_fixed(12.5, 0), "12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(NumberText, ParsesNumbersLikeFloatText)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Single underscores between digits are allowed, leading or doubled ones are not; "1e999"
    // overflows to infinity and still counts as read.
    const Case cases[] = {{" 12.5 ", true, 12.5}, {"1e3", true, 1000.0},   {"-.5", true, -0.5},      {"+7", true, 7.0},
                          {"5.", true, 5.0},      {"1_000", true, 1000.0}, {"1__0", false, 0},       {"_1", false, 0},
                          {"abc", false, 0},      {"", false, 0},          {"1e", false, 0},         {"0x10", false, 0},
                          {"1,5", false, 0},      {"nan(1)", false, 0},    {"1e999", true, HUGE_VAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The sentinel shows that a failed parse leaves the output untouched.
        double value = -42.0;
        EXPECT_EQ(parse_number(c.text, value), c.ok);
        if (c.ok)
            EXPECT_EQ(value, c.value);
        else
            EXPECT_EQ(value, -42.0);
    }
    double value = 0;
    // The words Infinity and NaN are accepted, although "nan(1)" above was refused.
    ASSERT_TRUE(parse_number(" -Infinity", value));
    EXPECT_EQ(value, -HUGE_VAL);
    ASSERT_TRUE(parse_number("NaN", value));
    EXPECT_TRUE(std::isnan(value));

    std::int64_t whole = 0;
    EXPECT_TRUE(parse_integer(" 42 ", whole));
    EXPECT_EQ(whole, 42);
    // An integer parse refuses text with a fraction.
    EXPECT_FALSE(parse_integer("4.2", whole));
    EXPECT_FALSE(parse_integer("x", whole));
}

TEST(DateText, ParsesOnlyWholeValidPatterns)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* expected;
    }; // expected null: no match
    // Zero padding is optional, but extra seconds, 24:00, a two-digit year, another layout, a
    // doubled blank and a non-leap 29 February are refused; a far-off year like 4637 still parses.
    const Case cases[] = {{"2024-03-05 08:00", "%Y-%m-%d %H:%M", "2024-03-05 08:00:00"},
                          {"2024-3-5 8:0", "%Y-%m-%d %H:%M", "2024-03-05 08:00:00"},
                          {"2024-03-05 08:00:30", "%Y-%m-%d %H:%M:%S", "2024-03-05 08:00:30"},
                          {"2024-03-05 08:00:30", "%Y-%m-%d %H:%M", nullptr},
                          {"2024-02-29", "%Y-%m-%d", "2024-02-29 00:00:00"},
                          {"2023-02-29", "%Y-%m-%d", nullptr},
                          {"2024-02-30", "%Y-%m-%d", nullptr},
                          {"2024-03-05 24:00", "%Y-%m-%d %H:%M", nullptr},
                          {"24-03-05", "%Y-%m-%d", nullptr},
                          {"05/03/2024", "%Y-%m-%d", nullptr},
                          {"2024-03-05  08:00", "%Y-%m-%d %H:%M", nullptr},
                          {"4637-12-31 17:00", "%Y-%m-%d %H:%M", "4637-12-31 17:00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_datetime(c.text, c.pattern);
        if (c.expected) {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->text(), c.expected);
        } else {
            EXPECT_FALSE(parsed.has_value());
        }
    }
}

TEST(DateText, ArithmeticAndFormatting)
{
    const DateTime a = *parse_datetime("2024-03-05 08:00", "%Y-%m-%d %H:%M");
    const DateTime b = *parse_datetime("2024-03-01 20:00", "%Y-%m-%d %H:%M");
    // Mar 1 20:00 to Mar 5 08:00 is 3.5 days, so forward is 3 days + 12 h and backward, floored,
    // is -4 days + 12 h.
    const Span forward = a - b, backward = b - a;
    EXPECT_EQ(forward.days(), 3);
    EXPECT_EQ(forward.seconds(), 12 * 3600);
    EXPECT_EQ(backward.days(), -4); // spans floor like calendar spans
    EXPECT_EQ(backward.seconds(), 12 * 3600);
    EXPECT_EQ(a.iso(), "2024-03-05T08:00:00");
    EXPECT_EQ(a.date().iso(), "2024-03-05");
    // Tuesday gives 1, so weekday() counts from Monday as 0.
    EXPECT_EQ(a.date().weekday(), 1); // a Tuesday
    EXPECT_EQ(format_datetime(a, "%b %Y"), "Mar 2024");
    EXPECT_EQ(format_datetime(a, "%A %d %B %y, day %j"), "Tuesday 05 March 24, day 065");
    // Dates count days from 1970-01-01, so 31 December 1969 is day -1; year 0 is refused.
    EXPECT_EQ(Date::from_ymd(1969, 12, 31)->days, -1);
    EXPECT_FALSE(Date::from_ymd(0, 1, 1).has_value());

    // Pins the clock; resetting it to nullopt gives later tests the live clock again.
    set_fixed_now(a);
    EXPECT_EQ(now_local(), a);
    set_fixed_now(std::nullopt);
}

TEST(JsonText, MatchesTheUsualIndentedForm)
{
    // Keys keep the order they were added in, zeta before alpha, as the expected text shows.
    Doc doc = Doc::object();
    doc["zeta"] = 1;
    doc["alpha"] = 5.0;
    doc["list"] = Doc::array({0.95, 1e-07, 1e15});
    doc["empty"] = Doc::object();
    doc["none"] = Doc();
    doc["text"] = "Zürich \"q\"\t\x7f \xF0\x9F\x98\x80";
    doc["nan"] = std::nan("");
    EXPECT_EQ(
        dump_json(doc, 2, true),
        "{\n  \"zeta\": 1,\n  \"alpha\": 5.0,\n  \"list\": [\n    0.95,\n    1e-07,\n    1000000000000000.0\n  ],\n"
        "  \"empty\": {},\n  \"none\": null,\n"
        "  \"text\": \"Z\\u00fcrich \\\"q\\\"\\t\\u007f \\ud83d\\ude00\",\n  \"nan\": null\n}");
    // An indent of -1 writes one line with ", " between items, and non-ASCII text stays as it is
    // when ASCII is not required.
    EXPECT_EQ(dump_json(Doc::array({1, "ü"}), -1, false), "[1, \"ü\"]");
    // A byte that is not valid UTF-8 is replaced by U+FFFD.
    EXPECT_EQ(dump_json(Doc("bad \xff byte"), 2, false), "\"bad \xEF\xBF\xBD byte\"");
}

TEST(JsonText, StreamedTextIsTheSameText)
{
    // The extreme int64 and uint64 values are written digit for digit.
    EXPECT_EQ(
        dump_json(
            Doc::array({-42, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()}), -1),
        "[-42, -9223372036854775808, 18446744073709551615]");

    // Far larger than the writer's buffer, so its blocks end inside strings, escapes and numbers.
    Doc doc = Doc::array();
    // Each element also holds a control character and an invalid byte, so every escaping rule is
    // crossed at block ends.
    for (int i = 0; i < 20000; ++i)
        doc.push_back(Doc{{"n", -i}, {"x", i / 7.0}, {"text", "Zürich \"q\"\t\x01 \xff \xF0\x9F\x98\x80"}});
    for (const auto& [indent, ascii_only] : {std::pair{2, false}, std::pair{2, true}, std::pair{-1, false}}) {
        SCOPED_TRACE(testing::Message() << "indent " << indent << (ascii_only ? ", ASCII only" : ""));
        std::ostringstream out;
        write_json(out, doc, indent, ascii_only);
        EXPECT_EQ(out.str(), dump_json(doc, indent, ascii_only));
    }
}

TEST(JsonText, WriterPiecesMakeTheSameText)
{
    const Doc doc = Doc::parse(R"({"a": [], "b": {}, "c": [1, {"d": [true, null]}, [], {}], "e": "x"})");
    for (const int indent : {2, -1}) {
        SCOPED_TRACE(testing::Message() << "indent " << indent);
        std::ostringstream out;
        {
            // Kept inside its own block, so the writer is gone before out.str() is read.
            JsonWriter writer(out, indent);
            writer.begin_object();
            writer.key("a");
            writer.begin_array();
            // end() closes the innermost open array or object, whichever it is.
            writer.end();
            writer.key("b");
            writer.begin_object();
            writer.end();
            writer.key("c");
            writer.begin_array();
            writer.value(1);
            writer.begin_object();
            writer.key("d");
            // A whole Doc can be passed and is written nested at the current depth.
            writer.value(Doc::array({true, nullptr}));
            writer.end();
            writer.value(Doc::array());
            writer.value(Doc::object());
            writer.end();
            writer.key("e");
            writer.value("x");
            writer.end();
        }
        EXPECT_EQ(out.str(), dump_json(doc, indent));
    }
}
