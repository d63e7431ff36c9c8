#pragma once

#include <QString>

#include "charts/palette.h"

class QApplication;
class QLabel;
class QWidget;

// The two colour themes. One palette is current for the whole program; widgets read its colours when they are
// built and bake them into their own styles, so a theme switch only shows in widgets built after it.
// Written on the window thread only.
namespace corvalith::ui {

using charts::DARK_PALETTE;
using charts::LIGHT_PALETTE;
using charts::Palette;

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

// A label with its own style sheet (a size and a palette colour, as the cards and tiles use).
QLabel* styled_label(const QString& text, const QString& style, QWidget* parent = nullptr);

// A card's heading: a label named `sectionTitle`, which the style sheet draws small, bold and in capitals.
QLabel* section_title(const QString& text, QWidget* parent = nullptr);

} // namespace corvalith::ui
