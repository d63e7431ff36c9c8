/*
 * Parses a --gate expression into conditions and tests them against figures taken from an analysis
 * bundle. parse_gate splits the text at commas and passes each piece to read_condition. That
 * function finds the operator first and then reads the field on its left and the value on its
 * right, so read_value already knows which field and comparison it serves. gate_facts pulls the
 * scores, the warning count and the per-check results out of the bundle, and gate_failures tests
 * every condition against them, keeping the text of each one that does not hold. Any unreadable
 * part throws ArgumentError through refuse().
 */
#include "cli_gate.h"

#include <cmath>
#include <utility>

#include "cli_commands.h"
#include "common/numbers.h"
#include "common/text.h"
#include "engine/dcma14.h"
#include "engine/schedule_quality.h"

namespace corvalith::cli {
namespace {

using Field = GateCondition::Field;
using Comparison = GateCondition::Comparison;

// The whole run of these characters is taken as one operator, so "dcma=>75" reads "=>" and is
// refused as unknown.
constexpr std::string_view OPERATOR_CHARACTERS = "<>=!";

[[noreturn]] void refuse(const std::string& what, std::string_view condition)
{
    throw ArgumentError{"--gate: " + what + " in \"" + std::string(condition) + "\""};
}

// Only an exact match of the whole run is accepted; for example, ">==" matches nothing.
Comparison comparison_of(std::string_view text, std::string_view condition)
{
    static constexpr std::pair<std::string_view, Comparison> OPERATORS[] = {
        {">=", Comparison::AT_LEAST}, {"<=", Comparison::AT_MOST}, {">", Comparison::ABOVE},
        {"<", Comparison::BELOW},     {"==", Comparison::EQUAL},   {"!=", Comparison::NOT_EQUAL},
    };
    for (const auto& [word, comparison] : OPERATORS)
        if (text == word)
            return comparison;
    refuse("unknown operator \"" + std::string(text) + "\" (>=, <=, >, <, ==, !=)", condition);
}

// "check:N" or "sq:N" with N from 1 to `count`.
int check_number(std::string_view number_text, int count, const char* group, std::string_view condition)
{
    std::int64_t number = 0;
    // A text that is not an integer and a number out of range get the same message; "check:0" is
    // refused this way.
    if (!parse_integer(number_text, number) || number < 1 || number > count)
        refuse(std::string(group) + " checks are numbered 1 to " + std::to_string(count) + ", not \"" +
                   std::string(number_text) + "\"",
               condition);
    return static_cast<int>(number);
}

void read_field(std::string_view name, GateCondition& condition)
{
    if (name == "dcma") {
        condition.field = Field::DCMA_SCORE;
    } else if (name == "sq") {
        condition.field = Field::SQ_SCORE;
    } else if (name == "warnings") {
        condition.field = Field::WARNINGS;
    } else if (name.substr(0, 6) == "check:") {
        condition.field = Field::DCMA_CHECK;
        condition.check = check_number(trim_blanks(name.substr(6)), engine::DCMA_CHECK_COUNT, "DCMA", condition.text);
    } else if (name.substr(0, 3) == "sq:") {
        condition.field = Field::SQ_CHECK;
        condition.check = check_number(trim_blanks(name.substr(3)), engine::SQ_CHECK_COUNT, "quality", condition.text);
    } else {
        // An empty name means the condition began with its operator, e.g. ">=75".
        refuse(name.empty() ? std::string("no field")
                            : "unknown field \"" + std::string(name) + "\" (dcma, sq, warnings, check:N, sq:N)",
               condition.text);
    }
}

void read_value(std::string_view value, GateCondition& condition)
{
    if (value.empty())
        refuse("no value", condition.text);
    // The field is already set here, because read_condition reads the field before the value.
    if (condition.field == Field::DCMA_CHECK || condition.field == Field::SQ_CHECK) {
        if (condition.comparison != Comparison::EQUAL && condition.comparison != Comparison::NOT_EQUAL)
            refuse("a check compares only with == or !=", condition.text);
        if (value != "pass" && value != "fail")
            refuse("a check is pass or fail, not \"" + std::string(value) + "\"", condition.text);
        condition.pass = value == "pass";
        return;
    }
    // NaN and infinity are refused as well as text that does not parse.
    if (!parse_number(value, condition.number) || !std::isfinite(condition.number))
        refuse("\"" + std::string(value) + "\" is not a number", condition.text);
}

GateCondition read_condition(std::string_view text)
{
    GateCondition condition;
    condition.text = std::string(text);
    // The first operator character splits the field from the operator: in "sq:3 != fail", start is
    // 5 and end is 7, giving the operator "!=", the field "sq:3" and the value "fail".
    const std::size_t start = text.find_first_of(OPERATOR_CHARACTERS);
    if (start == std::string_view::npos)
        refuse("no operator (>=, <=, >, <, ==, !=)", text);
    std::size_t end = text.find_first_not_of(OPERATOR_CHARACTERS, start);
    if (end == std::string_view::npos)
        end = text.size();
    condition.comparison = comparison_of(text.substr(start, end - start), text);
    read_field(trim_blanks(text.substr(0, start)), condition);
    read_value(trim_blanks(text.substr(end)), condition);
    return condition;
}

// The final return false is reached only for a value outside the six listed comparisons.
template <typename T> bool holds(Comparison comparison, T actual, T wanted)
{
    switch (comparison) {
    case Comparison::AT_LEAST:
        return actual >= wanted;
    case Comparison::AT_MOST:
        return actual <= wanted;
    case Comparison::ABOVE:
        return actual > wanted;
    case Comparison::BELOW:
        return actual < wanted;
    case Comparison::EQUAL:
        return actual == wanted;
    case Comparison::NOT_EQUAL:
        return actual != wanted;
    }
    return false;
}

// A check missing from the map is handled like one that could not be computed: equal is false, so
// == fails and != holds, even for "!=pass".
bool check_holds(const GateCondition& condition, const std::map<int, std::optional<bool>>& checks)
{
    const auto found = checks.find(condition.check);
    const std::optional<bool> passed = found == checks.end() ? std::nullopt : found->second;
    const bool equal = passed.has_value() && *passed == condition.pass;
    return condition.comparison == Comparison::EQUAL ? equal : !equal;
}

bool condition_holds(const GateCondition& condition, const GateFacts& facts)
{
    switch (condition.field) {
    case Field::DCMA_SCORE:
        // A missing score fails the condition whatever the operator, including !=.
        return facts.dcma_score && holds(condition.comparison, *facts.dcma_score, condition.number);
    case Field::SQ_SCORE:
        return facts.sq_score && holds(condition.comparison, *facts.sq_score, condition.number);
    case Field::WARNINGS:
        // The count is compared as a double, so "warnings<0.5" holds when there are zero warnings.
        return holds(condition.comparison, static_cast<double>(facts.warnings), condition.number);
    case Field::DCMA_CHECK:
        return check_holds(condition, facts.dcma_checks);
    case Field::SQ_CHECK:
        return check_holds(condition, facts.sq_checks);
    }
    return false;
}

// Records whose number is not an integer are skipped, a duplicate number keeps the last record's
// result, and a non-boolean "passed" is stored as null.
std::map<int, std::optional<bool>> checks_of(const Doc& group, const char* key)
{
    std::map<int, std::optional<bool>> checks;
    const Doc& records = member(group, "checks");
    if (!records.is_array())
        return checks;
    for (const Doc& record : records) {
        const Doc& number = member(record, key);
        const Doc& passed = member(record, "passed");
        if (number.is_number_integer())
            checks[number.get<int>()] = passed.is_boolean() ? std::optional<bool>(passed.get<bool>()) : std::nullopt;
    }
    return checks;
}

std::optional<double> score_of(const Doc& group, const char* key)
{
    const Doc& score = member(group, key);
    return score.is_number() ? std::optional<double>(score.get<double>()) : std::nullopt;
}

} // namespace

Gate parse_gate(std::string_view expression)
{
    Gate gate;
    if (trim_blanks(expression).empty())
        throw ArgumentError{"--gate: the expression is empty"};
    std::size_t start = 0;
    // Using <= lets the loop take the piece after a trailing comma, so "dcma>=75," fails with an
    // empty condition instead of passing.
    while (start <= expression.size()) {
        const std::size_t comma = std::min(expression.find(',', start), expression.size());
        const std::string_view condition = trim_blanks(expression.substr(start, comma - start));
        // The position is 1-based: in "dcma>=75,,sq>=60" the empty condition is at character 10.
        if (condition.empty())
            throw ArgumentError{"--gate: empty condition at character " + std::to_string(start + 1) + " of \"" +
                                std::string(expression) + "\""};
        gate.conditions.push_back(read_condition(condition));
        start = comma + 1;
    }
    return gate;
}

GateFacts gate_facts(const Doc& bundle)
{
    GateFacts facts;
    const Doc& dcma = member(bundle, "dcma");
    const Doc& sq = member(bundle, "sq");
    // The two groups use different score keys: health_score for DCMA and quality_score for
    // quality.
    facts.dcma_score = score_of(dcma, "health_score");
    facts.sq_score = score_of(sq, "quality_score");
    const Doc& warnings = member(bundle, "warnings");
    // An absent or non-array warnings member counts as zero warnings.
    facts.warnings = warnings.is_array() ? static_cast<std::int64_t>(warnings.size()) : 0;
    facts.dcma_checks = checks_of(dcma, "check");
    facts.sq_checks = checks_of(sq, "sq_check");
    return facts;
}

std::vector<std::string> gate_failures(const Gate& gate, const GateFacts& facts)
{
    std::vector<std::string> failures;
    for (const GateCondition& condition : gate.conditions)
        if (!condition_holds(condition, facts))
            failures.push_back(condition.text);
    return failures;
}

} // namespace corvalith::cli
