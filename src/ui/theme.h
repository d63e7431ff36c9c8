#pragma once

#include <QString>

class QApplication;

// The two colour themes. One palette is current for the whole program; widgets read its colours when they are
// built and bake them into their own styles, so a theme switch only shows in widgets built after it.
// Written on the window thread only.
namespace corvalith::ui {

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

// The current palette ("dark" until set_theme says otherwise).
const Palette& colors();

// "dark" or "light".
QString active_theme();

// "light" selects the light palette; any other name (also "Light") the dark one.
void set_theme(const QString& name);

// The value meant for the current theme, for the few tints that are not palette colours.
QString themed(const char* dark, const char* light);

// The application style sheet, built from the current palette.
QString stylesheet();

// Puts the current palette (whichever theme is active) into the application's Qt palette.
void apply_dark_palette(QApplication& app);

// Palette and style sheet of the current theme on the application, as at start-up and after a theme switch.
void apply_theme(QApplication& app);

// ACCENT_GREEN from 80, ACCENT_AMBER from 60, else ACCENT_RED.
QString score_color(double pct);

}  // namespace corvalith::ui
