#pragma once

#include <QString>

#include "charts/palette.h"

// The heat scale of the phase matrix: how many flagged entries a period holds for one check, against the most any
// cell holds, in four bands from "none" to "many".
namespace corvalith::charts {

enum class HeatBand { NONE, LOW, MEDIUM, HIGH };

// NONE for 0; otherwise by count ÷ max(max_count, 1): LOW up to 0.33, MEDIUM up to 0.66, HIGH above.
HeatBand heat_band(int count, int max_count);

struct HeatColors {
    QString background;
    QString text;
};

// The colours of a band; `light` selects the light theme's tints, `palette` gives the accents.
HeatColors heat_colors(HeatBand band, bool light, const Palette& palette);

} // namespace corvalith::charts
