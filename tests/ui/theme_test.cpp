#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "ui/widgets/stats_bar.h"
#include "ui/widgets/theme.h"

using namespace corvalith::ui;

namespace {

// Every test leaves the program in the dark theme it starts in.
struct ThemeTest : testing::Test {
    void TearDown() override { set_theme("dark"); }
};

} // namespace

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
    tile.load(corvalith::Doc::object());
    EXPECT_TRUE(tile.styleSheet().contains("#e8f5ec"));

    set_theme("dark");
    apply_theme(*qApp);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#1e2229"));
    qApp->setStyleSheet({});
}

TEST_F(ThemeTest, ScoreColourBands)
{
    const Palette& c = colors();
    EXPECT_EQ(score_color(100), c.ACCENT_GREEN);
    EXPECT_EQ(score_color(80), c.ACCENT_GREEN);
    EXPECT_EQ(score_color(79.9), c.ACCENT_AMBER);
    EXPECT_EQ(score_color(60), c.ACCENT_AMBER);
    EXPECT_EQ(score_color(59.9), c.ACCENT_RED);
    EXPECT_EQ(score_color(0), c.ACCENT_RED);
}
