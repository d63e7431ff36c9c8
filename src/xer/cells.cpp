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
    if (!value || value->empty())
        return std::nullopt;
    double out = 0.0;
    if (!parse_number(*value, out))
        return std::nullopt;
    return out;
}

} // namespace corvalith::xer
