/*
 * Reads threshold documents for the engines. merge_over lays a user object over the factory
 * defaults, and the two readers fetch single values either as numbers or as on/off switches. A
 * document or value of the wrong shape raises UserError with its JSON text.
 */
#include "engine/thresholds.h"

#include <string>

#include "common/errors.h"

namespace corvalith::engine {

Doc merge_over(const Doc& defaults, const Doc& given, std::string_view what)
{
    // The merge is shallow: a given nested value replaces the default's whole value under that
    // key.
    Doc merged = defaults;
    if (given.is_null())
        return merged;
    if (!given.is_object())
        throw UserError(std::string(what) + " must be a JSON object, not " + dump_json(given, -1));
    for (const auto& [key, value] : given.items())
        merged[key] = value;
    return merged;
}

double threshold_number(const Doc& thresholds, std::string_view key)
{
    const auto it = thresholds.find(key);
    // Booleans are taken as 1 or 0. Text such as "5" is rejected, not parsed, and a missing key is
    // reported as "missing".
    if (it != thresholds.end()) {
        if (it->is_boolean())
            return it->get<bool>() ? 1.0 : 0.0;
        if (it->is_number())
            return it->get<double>();
    }
    throw UserError("Threshold " + std::string(key) + " must be a number, not " +
                    (it == thresholds.end() ? std::string("missing") : dump_json(*it, -1)));
}

bool threshold_flag(const Doc& thresholds, std::string_view key)
{
    const auto it = thresholds.find(key);
    // An absent or null switch reads as off, so a switch left out of the document defaults to
    // false.
    if (it == thresholds.end() || it->is_null())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0.0;
    return !it->empty(); // text, list or object: on unless empty
}

} // namespace corvalith::engine
