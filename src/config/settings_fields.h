#pragma once

#include <string>
#include <vector>

#include "common/doc.h"

// The threshold inputs of the settings editor: one row per field of the `dcma`, `sq` and `manpower` groups, with how
// a stored value is shown and how a shown value is stored. Percentages are stored as fractions and shown as percents.
namespace corvalith::config {

enum class FieldKind {
    PCT,   // shown x 100 with 1 decimal; stored as shown / 100, rounded to 4 decimals
    DAYS,  // 1 decimal, stored as a double (44 as 44.0)
    RATIO, // 2 decimals, stored as a double
    INT,   // a whole number
};

struct SettingsField {
    const char* key;
    const char* label;
    FieldKind kind;
    double minimum;
    double maximum;
    double step;
    const char* suffix;
    const char* tooltip;
};

extern const std::vector<SettingsField> DCMA_FIELDS;
extern const std::vector<SettingsField> SQ_FIELDS;
extern const std::vector<SettingsField> MANPOWER_FIELDS;
// The fourteen DCMA weights, keyed "1" to "14" in the `dcma_weights` group (RATIO, 0 to 10, step 0.1).
extern const std::vector<SettingsField> WEIGHT_FIELDS;

// Decimals the field's input shows (0 for whole numbers).
int field_decimals(FieldKind kind);

// The value a field shows for a stored value: numbers (numeric text too) converted by kind, anything else 0.
double shown_value(FieldKind kind, const Doc& stored);

// The value stored for what a field shows: PCT -> shown / 100 rounded to 4 decimals (half to even), DAYS and RATIO
// -> the double itself, INT -> the whole number (rounded).
Doc stored_value(FieldKind kind, double shown);

// The weight a `dcma_weights` group gives check `check` (stored under "{check}"): 1.0 when missing or not a number.
double weight_of(const Doc& weights, int check);

} // namespace corvalith::config
