#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/doc.h"

namespace corvalith::cli {

// One condition of a review gate: a figure of the analysed file compared with a value, e.g. "dcma>=75" or
// "check:5==pass".
struct GateCondition {
    enum class Field { DCMA_SCORE, SQ_SCORE, WARNINGS, DCMA_CHECK, SQ_CHECK };
    enum class Comparison { AT_LEAST, AT_MOST, ABOVE, BELOW, EQUAL, NOT_EQUAL };

    Field field = Field::DCMA_SCORE;
    int check = 0; // the check's number, for DCMA_CHECK and SQ_CHECK
    Comparison comparison = Comparison::EQUAL;
    double number = 0.0; // the value a score or the warning count is compared with
    bool pass = false;   // the value a check is compared with: pass (true) or fail
    std::string text;    // the condition as written, without surrounding blanks
};

// Conditions that must all hold.
struct Gate {
    std::vector<GateCondition> conditions;
};

// Reads a gate such as "dcma>=75,sq>=60,check:5==pass,warnings==0": conditions joined by commas, each a field
// (dcma, sq, warnings, check:N for DCMA check N from 1 to 14, sq:N for quality check N from 1 to 9), an operator
// (>= <= > < == !=) and a value (a number, or pass or fail for a check, compared only with == or !=). Blanks around
// the parts are allowed. Throws ArgumentError "--gate: {what} in \"{condition}\"" naming the part that cannot be read.
Gate parse_gate(std::string_view expression);

// The figures of one analysed file that a gate looks at. A score is null when the document has none; a check maps
// to whether it passed, null when it could not be computed.
struct GateFacts {
    std::optional<double> dcma_score;
    std::optional<double> sq_score;
    std::int64_t warnings = 0;
    std::map<int, std::optional<bool>> dcma_checks;
    std::map<int, std::optional<bool>> sq_checks;
};

// The facts of an analysis bundle ({dcma, sq, warnings, ...}).
GateFacts gate_facts(const Doc& bundle);

// The conditions the facts do not meet, as written, in the gate's order; empty when the file passes. A missing score
// meets no condition; a check that could not be computed is neither pass nor fail, so only "!=" holds for it.
std::vector<std::string> gate_failures(const Gate& gate, const GateFacts& facts);

} // namespace corvalith::cli
