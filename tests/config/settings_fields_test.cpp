/*
 * Tests how each settings field kind turns a stored setting into the shown number and back, that
 * every field names a factory setting of its group within its range, and how per-check weights are
 * read.
 */
#include "config/settings_fields.h"

#include <gtest/gtest.h>

#include "config/settings.h"

namespace corvalith::config {
namespace {

TEST(SettingsFields, ShowAndStoreByKind)
{
    struct Case {
        FieldKind kind;
        Doc stored;
        double shown;
    };
    // PCT shows a stored fraction times 100 and reads the text "0.25" as a number, but "x", null
    // and true all show as 0.
    const Case shown_cases[] = {
        {FieldKind::PCT, 0.05, 5.0},  {FieldKind::PCT, "0.25", 25.0}, {FieldKind::PCT, nullptr, 0.0},
        {FieldKind::DAYS, 44, 44.0},  {FieldKind::RATIO, 0.95, 0.95}, {FieldKind::INT, 3, 3.0},
        {FieldKind::RATIO, "x", 0.0}, {FieldKind::PCT, true, 0.0},
    };
    for (const Case& c : shown_cases)
        EXPECT_DOUBLE_EQ(shown_value(c.kind, c.stored), c.shown) << c.stored.dump();

    // PCT divides by 100 and keeps four decimals: 12.345 becomes 0.12345, which rounds to 0.1235.
    EXPECT_EQ(stored_value(FieldKind::PCT, 7.5), Doc(0.075));
    EXPECT_EQ(stored_value(FieldKind::PCT, 33.3), Doc(0.333));
    EXPECT_EQ(stored_value(FieldKind::PCT, 12.345), Doc(0.1235)); // 4 decimals, half to even on the binary value
    // DAYS is always stored as a float, so 44 is written "44.0", while INT stores a whole number
    // even from 7.0.
    const Doc days = stored_value(FieldKind::DAYS, 44);
    EXPECT_TRUE(days.is_number_float());
    EXPECT_EQ(dump_json(days), "44.0");
    const Doc whole = stored_value(FieldKind::INT, 7.0);
    EXPECT_TRUE(whole.is_number_integer());
    EXPECT_EQ(whole, 7);
    EXPECT_EQ(field_decimals(FieldKind::RATIO), 2);
    EXPECT_EQ(field_decimals(FieldKind::INT), 0);
}

// Every field edits a setting the engines read: its key is in the factory document of its group, and the factory
// value lies in the field's range.
TEST(SettingsFields, EveryFieldIsAFactorySetting)
{
    const Doc defaults = default_settings();
    const std::pair<const char*, const std::vector<SettingsField>*> groups[] = {
        {"dcma", &DCMA_FIELDS}, {"sq", &SQ_FIELDS}, {"manpower", &MANPOWER_FIELDS}};
    std::size_t fields = 0;
    for (const auto& [group, table] : groups)
        for (const SettingsField& field : *table) {
            ++fields;
            ASSERT_TRUE(defaults[group].contains(field.key)) << group << "." << field.key;
            const double shown = shown_value(field.kind, defaults[group][field.key]);
            EXPECT_GE(shown, field.minimum) << field.key;
            EXPECT_LE(shown, field.maximum) << field.key;
        }
    // The three groups hold 31 fields between them.
    EXPECT_EQ(fields, 31U);
}

TEST(SettingsFields, WeightsByCheckNumber)
{
    ASSERT_EQ(WEIGHT_FIELDS.size(), 14U);
    EXPECT_STREQ(WEIGHT_FIELDS[6].key, "7");
    EXPECT_STREQ(WEIGHT_FIELDS[6].label, "DCMA #7 weight");
    EXPECT_STREQ(WEIGHT_FIELDS[13].tooltip, "Scoring weight applied to DCMA check #14. 1.0 = standard, 0 = check "
                                            "ignored in score, 2.0 = double importance.");
    // weight_of uses any number, zero included; text, null, a missing key or no document at all
    // give the standard 1.0.
    const Doc weights = {{"7", 3}, {"4", "2.5"}, {"5", nullptr}, {"6", 0.0}};
    EXPECT_DOUBLE_EQ(weight_of(weights, 7), 3.0);
    EXPECT_DOUBLE_EQ(weight_of(weights, 4), 1.0); // text is not a weight
    EXPECT_DOUBLE_EQ(weight_of(weights, 5), 1.0);
    EXPECT_DOUBLE_EQ(weight_of(weights, 6), 0.0);
    EXPECT_DOUBLE_EQ(weight_of(weights, 1), 1.0);
    EXPECT_DOUBLE_EQ(weight_of(Doc(), 1), 1.0);
}

} // namespace
} // namespace corvalith::config
