/*
 * Turns optional XER cell text into dates and numbers, with nullopt wherever the text is absent,
 * empty or unreadable; the number and day-hours helpers all build on optional_number_cell.
 */
#include "xer/cells.h"

#include "common/numbers.h"
#include "common/text.h"

namespace corvalith::xer {

std::optional<DateTime> date_cell(std::optional<std::string_view> value)
{
    if (!value)
        return std::nullopt;
    return parse_p6_datetime(trim_blanks(*value));
}

double number_cell(std::optional<std::string_view> value, double default_value)
{
    return optional_number_cell(value).value_or(default_value);
}

std::optional<double> optional_number_cell(std::optional<std::string_view> value)
{
    // Empty text is turned away here, so parse_number never sees it.
    if (!value || value->empty())
        return std::nullopt;
    double out = 0.0;
    if (!parse_number(*value, out))
        return std::nullopt;
    return out;
}

std::optional<double> day_hours_cell(std::optional<std::string_view> value)
{
    const auto hours = optional_number_cell(value);
    if (!hours || !(*hours > 0.0 && *hours <= 24.0)) // NaN fails both comparisons
        return std::nullopt;
    return hours;
}

bool unusable_day_hours(std::optional<std::string_view> value)
{
    // Text that is only blanks counts as not given rather than unusable, while "0" or "25" is
    // unusable.
    return value && !trim_blanks(*value).empty() && !day_hours_cell(value);
}

} // namespace corvalith::xer
