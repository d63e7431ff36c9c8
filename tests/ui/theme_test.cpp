/*
 * Tests theme switching: set_theme picks the palette, stylesheet() fills in its colours,
 * apply_theme installs the palette and sheet on the application, and score_color maps scores to
 * accent colours. The fixture switches back to dark after every test, and tests that apply a theme
 * also clear the application style sheet, so later tests start from the same state. Button
 * legibility is measured on grabbed pixels using the standard relative-luminance and
 * contrast-ratio formulas.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMap>
#include <QPalette>
#include <QPushButton>

#include <cmath>

#include "ui/widgets/stats_bar.h"
#include "ui/widgets/theme.h"

using namespace corvalith::ui;

namespace {

// Every test leaves the program in the dark theme it starts in.
struct ThemeTest : testing::Test {
    void TearDown() override { set_theme("dark"); }
};

double luminance(QColor colour)
{
    // Converts a 0 to 1 sRGB channel to linear light: a straight division below the 0.03928 knee,
    // a power curve above it.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white; the added 0.05 keeps black
    // from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Rendered {
    QRgb background;
    double text_contrast;
};

// A rendered button's background (its centre row's most common colour) and the contrast of the text pixel that
// stands out most against it.
Rendered render(QPushButton& button)
{
    // A fixed size keeps the 8- and 20-pixel insets used below inside the button.
    button.resize(160, 32);
    const QImage image = button.grab().toImage();
    QMap<QRgb, int> counts;
    for (int x = 0; x < image.width(); ++x)
        ++counts[image.pixel(x, image.height() / 2)];
    // The most common colour along the centre row is taken as the background; on a tie the earlier
    // key is kept.
    QRgb background = counts.firstKey();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > counts[background])
            background = it.key();
    // Starting at 1.0, the minimum possible ratio, means a blank button scores 1 rather than less;
    // the insets skip the border and corners.
    double best = 1.0;
    for (int y = 8; y < image.height() - 8; ++y)
        for (int x = 20; x < image.width() - 20; ++x)
            best = std::max(best, contrast(QColor(image.pixel(x, y)), QColor(background)));
    return {background, best};
}

} // namespace

// A disabled button looks different from an enabled one yet its text stays legible, in both themes.
TEST_F(ThemeTest, DisabledButtonsAreDimButLegible)
{
    for (const char* theme : {"dark", "light"}) {
        set_theme(theme);
        apply_theme(*qApp);
        QPushButton enabled("Export PDF"), disabled("Export PDF");
        disabled.setEnabled(false);
        const Rendered on = render(enabled), off = render(disabled);
        // The disabled text must still reach a 3:1 contrast with its own background.
        EXPECT_GE(off.text_contrast, 3.0) << theme;
        EXPECT_NE(off.background, on.background) << theme;
    }
    set_theme("dark");
    apply_theme(*qApp);
    // Clears the sheet apply_theme installed so it does not carry into later tests.
    qApp->setStyleSheet({});
}

TEST_F(ThemeTest, OnlyLowerCaseLightSelectsTheLightPalette)
{
    EXPECT_EQ(active_theme(), "dark");
    const struct {
        const char* name;
        const char* active;
        const char* bg_base;
    } cases[] = {{"light", "light", "#f4f6f9"},
                 {"Light", "dark", "#1e2229"},
                 {"", "dark", "#1e2229"},
                 {"dark", "dark", "#1e2229"}};
    for (const auto& c : cases) {
        // Switching to light first makes each case a real switch away from light: "Light" and ""
        // fall back to dark just as "dark" does.
        set_theme("light");
        set_theme(c.name);
        EXPECT_EQ(active_theme(), c.active) << c.name;
        EXPECT_EQ(colors().BG_BASE, c.bg_base) << c.name;
    }
}

TEST_F(ThemeTest, StyleSheetAndApplicationPaletteFollowTheTheme)
{
    set_theme("light");
    const QString sheet = stylesheet();
    EXPECT_TRUE(sheet.contains("QMainWindow, QDialog { background: #f4f6f9; }"));
    EXPECT_TRUE(sheet.contains("QPushButton#secondary:hover { background: #f0f2f5; border-color: #2c7be5; }"));
    // Neither the dark base colour nor any unfilled brace placeholder may remain in the light
    // sheet.
    EXPECT_FALSE(sheet.contains("#1e2229"));
    EXPECT_FALSE(sheet.contains("{BG") || sheet.contains("{TEXT") || sheet.contains("{ACCENT") ||
                 sheet.contains("{BORDER"));

    apply_theme(*qApp);
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Window), QColor("#f4f6f9"));
    EXPECT_EQ(palette.color(QPalette::Highlight), QColor("#2c7be5"));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor("#7e8693"));
    EXPECT_EQ(qApp->styleSheet(), sheet);

    // Widgets built after the switch take the light tints.
    NearCriticalTile tile;
    // An empty document puts the tile in its none state, whose light-theme tint the tile's sheet
    // must carry.
    tile.load(corvalith::Doc::object());
    EXPECT_TRUE(tile.styleSheet().contains("#e8f5ec"));

    set_theme("dark");
    apply_theme(*qApp);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#1e2229"));
    qApp->setStyleSheet({});
}

TEST_F(ThemeTest, ScoreColourBands)
{
    // The bands are 80 and above green, 60 up to 80 amber, and below 60 red.
    const Palette& c = colors();
    EXPECT_EQ(score_color(100), c.ACCENT_GREEN);
    EXPECT_EQ(score_color(80), c.ACCENT_GREEN);
    EXPECT_EQ(score_color(79.9), c.ACCENT_AMBER);
    EXPECT_EQ(score_color(60), c.ACCENT_AMBER);
    EXPECT_EQ(score_color(59.9), c.ACCENT_RED);
    EXPECT_EQ(score_color(0), c.ACCENT_RED);
}
