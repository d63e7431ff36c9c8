#pragma once

#include <QString>

#include <cstdint>

#include "common/doc.h"

// How record values read on screen.
namespace corvalith::ui {

// Text of a record value: text as it is, integers as digits, floats in their shortest form (1.0, 0.714),
// booleans "True"/"False", lists and maps as JSON; "—" for an absent value.
QString doc_text(const Doc& value);

// The same, but empty for an absent value (a table cell that has nothing to show).
QString value_text(const Doc& value);

// An ISO date-time ("2024-03-05T08:00:00") as a table shows it, "2024-03-05 08:00"; any other text as it is.
QString short_date_time(const QString& text);

// A count with comma thousands separators and no decimals ("1,234"); "—" when the value is not a number.
QString count_text(const Doc& value);

// The first `count` characters (code points, so an emoji is never split).
QString first_chars(const QString& text, int count);

// How many entries of a list are numbers above 0 (the active days of a daily curve); 0 for anything but a list.
std::int64_t count_positive(const Doc& values);

// The member `key` of an object record, or null when the record is not an object or lacks it.
using corvalith::member;

} // namespace corvalith::ui
