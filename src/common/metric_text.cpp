#include "common/metric_text.h"

#include <cmath>
#include <string>

#include "common/numbers.h"

namespace corvalith {

double percent_metric_number(const Doc& metric)
{
    if (!metric.is_string())
        return 0.0;
    const std::string& text = metric.get_ref<const std::string&>();
    if (text.find('%') == std::string::npos)
        return 0.0;
    std::string rest;
    rest.reserve(text.size());
    for (const char c : text) {
        if (c != '%')
            rest.push_back(c);
    }
    // parse_number trims the blanks itself. "nan%" would read as a number but no figure can be made of it.
    double value = 0.0;
    if (!parse_number(rest, value) || !std::isfinite(value))
        return 0.0;
    return value;
}

} // namespace corvalith
