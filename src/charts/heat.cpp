/*
 * Sorts a cell's flagged count into one of four heat bands relative to the fullest cell, and gives
 * each band a background and text colour for the light or dark theme.
 */
#include "charts/heat.h"

#include <algorithm>

namespace corvalith::charts {

HeatBand heat_band(int count, int max_count)
{
    if (count == 0)
        return HeatBand::NONE;
    // Dividing by at least 1 avoids a division by zero when max_count is 0. The cut-offs are 0.33
    // and 0.66, not exact thirds, so 2 of 6 (0.333…) is already MEDIUM.
    const double ratio = static_cast<double>(count) / std::max(max_count, 1);
    if (ratio <= 0.33)
        return HeatBand::LOW;
    if (ratio <= 0.66)
        return HeatBand::MEDIUM;
    return HeatBand::HIGH;
}

HeatColors heat_colors(HeatBand band, bool light, const Palette& palette)
{
    switch (band) {
    case HeatBand::NONE:
        return light ? HeatColors{"#e8f5ec", "#155724"} : HeatColors{"#1a3a28", palette.ACCENT_GREEN};
    case HeatBand::LOW:
        return light ? HeatColors{"#fff8e1", "#856404"} : HeatColors{"#3a3010", palette.ACCENT_AMBER};
    case HeatBand::MEDIUM:
        return light ? HeatColors{"#ffe2cc", "#a04d10"} : HeatColors{"#3a2010", "#ff8c42"};
    case HeatBand::HIGH:
        break;
    }
    return light ? HeatColors{"#fdecea", "#721c24"} : HeatColors{"#3a1010", palette.ACCENT_RED};
}

} // namespace corvalith::charts
