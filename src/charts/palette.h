#pragma once

#include <QString>

// The two colour palettes every picture is drawn with: the window's widgets, the chart pictures of the workbook and
// the drawings of the PDF report all take their colours from one of these.
namespace corvalith::charts {

struct Palette {
    QString BG_BASE;
    QString BG_CARD;
    QString BG_HEADER;
    QString BG_TABLE_ALT;
    QString ACCENT_BLUE;
    QString ACCENT_GREEN;
    QString ACCENT_RED;
    QString ACCENT_AMBER;
    QString ACCENT_GRAY;
    QString TEXT_PRIMARY;
    QString TEXT_SECONDARY;
    QString TEXT_MUTED;
    QString BORDER;
};

inline const Palette DARK_PALETTE = {
    "#1e2229", "#252b35", "#1a1f27", "#2a313c", "#4a9eff", "#2ecc71", "#e74c3c",
    "#f39c12", "#6c757d", "#e8eaed", "#9aa0aa", "#5c6370", "#323942",
};

inline const Palette LIGHT_PALETTE = {
    "#f4f6f9", "#ffffff", "#e9edf3", "#f0f2f5", "#2c7be5", "#22a06b", "#c83a30",
    "#d9821a", "#7e8693", "#1a1f27", "#5b6573", "#8a93a0", "#d6dbe2",
};

// The plain bar of the time charts (a normal day, a normal activity), the same in both themes.
inline const QString NORMAL_BAR_COLOR = QStringLiteral("#5a6470");

// The family pictures and widgets write their text in (the platform substitutes an installed sans serif).
inline const QString UI_FONT_FAMILY = QStringLiteral("Segoe UI");

// ACCENT_GREEN from 80, ACCENT_AMBER from 60, else ACCENT_RED.
inline QString score_color(double pct, const Palette& palette)
{
    if (pct >= 80)
        return palette.ACCENT_GREEN;
    if (pct >= 60)
        return palette.ACCENT_AMBER;
    return palette.ACCENT_RED;
}

} // namespace corvalith::charts
