#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace corvalith {

// Every result record is an ordered document: keys print in the order they were set.
// Absent is JSON null, distinct from 0 and "".
using Doc = nlohmann::ordered_json;

// JSON text of a document in the form our files and tools use: `indent` blanks per level (-1 for one line
// with ", " and ": " separators), floats in their shortest round-trip form (5.0, 0.95, 1e-07), integers as
// integers, and with `ascii_only` every character outside printable ASCII written as \uXXXX.
// NaN and infinities, which JSON cannot hold, are written as null.
std::string dump_json(const Doc& doc, int indent = 2, bool ascii_only = false);

// The same text written straight to `out` as it is made, through a small buffer: a large document never exists as
// one string. A failed write shows in `out`'s state.
void write_json(std::ostream& out, const Doc& doc, int indent = 2, bool ascii_only = false);

// The member `key` of a record; null when `record` is not an object or has no such member.
const Doc& member(const Doc& record, const char* key);

// The member `key` when it is itself a record; an empty record otherwise (missing parts of a bundle read as empty).
const Doc& record_member(const Doc& record, const char* key);

// Number of a document as a double; integers convert, anything else gives `fallback`.
double number_or(const Doc& value, double fallback);

}  // namespace corvalith
