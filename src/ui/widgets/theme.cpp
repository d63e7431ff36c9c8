/*
 * Keeps one current palette and theme name in file-scope state. set_theme switches that state
 * between the light and dark palettes, and every other function here reads it at the moment it is
 * called. stylesheet fills the template's {NAME} tokens from the palette, apply_dark_palette
 * copies the palette into a Qt palette, and apply_theme does both on the application, so set_theme
 * has to run before apply_theme for a switch to show. themed and score_color pick per-theme values
 * from the same state. The two label helpers take their look from a style sheet of their own or
 * from an object name that the application style sheet matches.
 */
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <utility>

namespace corvalith::ui {

namespace {

// Start-up state: the dark palette and the name "dark". set_theme always replaces both together,
// so they never disagree.
Palette current_palette = DARK_PALETTE;
QString current_theme = QStringLiteral("dark");

// Rule by rule; {NAME} stands for the colour of that name in the current palette.
constexpr const char* STYLESHEET_TEMPLATE = R"(
QMainWindow, QDialog { background: {BG_BASE}; }
QWidget { font-family: "Segoe UI", "Arial", sans-serif; font-size: 13px; color: {TEXT_PRIMARY}; }
QWidget:disabled { color: {ACCENT_GRAY}; }
QMenuBar { background: {BG_HEADER}; border-bottom: 1px solid {BORDER}; padding: 2px; }
QMenuBar::item { padding: 4px 10px; background: transparent; }
QMenuBar::item:selected { background: {BG_CARD}; border-radius: 4px; }
QMenu { background: {BG_CARD}; border: 1px solid {BORDER}; padding: 4px 0; }
QMenu::item { padding: 6px 24px; }
QMenu::item:selected { background: {ACCENT_BLUE}; color: white; }
QMenu::item:disabled, QMenu::item:disabled:selected { background: transparent; color: {ACCENT_GRAY}; }
QMenuBar::item:disabled { color: {ACCENT_GRAY}; }
QMenu::separator { height: 1px; background: {BORDER}; margin: 4px 8px; }
QStatusBar { background: {BG_HEADER}; color: {TEXT_SECONDARY}; border-top: 1px solid {BORDER}; font-size: 12px; }
QPushButton { background: {ACCENT_BLUE}; color: white; border: none; border-radius: 6px; padding: 8px 20px;
    font-weight: bold; font-size: 13px; }
QPushButton:hover { background: #5aadff; }
QPushButton:pressed { background: #3a8ee0; }
QPushButton#secondary { background: {BG_CARD}; color: {TEXT_PRIMARY}; border: 1px solid {BORDER}; }
QPushButton#secondary:hover { background: {BG_TABLE_ALT}; border-color: {ACCENT_BLUE}; }
QPushButton:disabled, QPushButton#secondary:disabled { background: {BG_CARD}; color: {ACCENT_GRAY};
    border: 1px solid {BORDER}; }
QTableWidget { background: {BG_CARD}; alternate-background-color: {BG_TABLE_ALT}; border: 1px solid {BORDER};
    border-radius: 6px; gridline-color: {BORDER}; selection-background-color: {ACCENT_BLUE};
    selection-color: white; }
QTableWidget::item { padding: 6px 8px; border: none; }
QComboBox { background: {BG_CARD}; color: {TEXT_PRIMARY}; border: 1px solid {BORDER}; border-radius: 4px;
    padding: 4px 10px; }
QComboBox:hover { border-color: {ACCENT_BLUE}; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox QAbstractItemView { background: {BG_CARD}; color: {TEXT_PRIMARY}; border: 1px solid {BORDER};
    selection-background-color: {ACCENT_BLUE}; selection-color: white; }
QTableView QHeaderView::section { background: {BG_HEADER}; color: {TEXT_SECONDARY}; padding: 8px 22px 8px 8px;
    border: none; border-bottom: 1px solid {BORDER}; font-weight: bold; font-size: 12px; text-transform: uppercase;
    letter-spacing: 0.5px; }
QScrollBar:vertical { background: {BG_BASE}; width: 8px; border-radius: 4px; }
QScrollBar::handle:vertical { background: {BORDER}; border-radius: 4px; min-height: 20px; }
QScrollBar::handle:vertical:hover { background: {ACCENT_BLUE}; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
QScrollBar:horizontal { background: {BG_BASE}; height: 8px; border-radius: 4px; }
QScrollBar::handle:horizontal { background: {BORDER}; border-radius: 4px; min-width: 20px; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }
QLabel#sectionTitle { font-size: 11px; font-weight: bold; color: {TEXT_SECONDARY}; text-transform: uppercase;
    letter-spacing: 1px; }
QLabel#scoreValue { font-size: 48px; font-weight: bold; color: {TEXT_PRIMARY}; }
QFrame#card { background: {BG_CARD}; border: 1px solid {BORDER}; border-radius: 10px; }
QFrame#checkTile { border-radius: 8px; padding: 4px; }
QToolTip { background: {BG_HEADER}; color: {TEXT_PRIMARY}; border: 1px solid {BORDER}; padding: 6px 10px;
    border-radius: 4px; font-size: 12px; }
QSplitter::handle { background: {BORDER}; width: 2px; }
)";

} // namespace

// The reference stays valid, but set_theme overwrites what it points to, so a caller that keeps it
// sees the new colours after a switch.
const Palette& colors()
{
    return current_palette;
}

QString active_theme()
{
    return current_theme;
}

void set_theme(const QString& name)
{
    // The match is exact and case-sensitive, and every other name, an empty one included, falls
    // back to dark. As a result current_theme only ever holds "light" or "dark".
    const bool light = name == QLatin1String("light");
    current_palette = light ? LIGHT_PALETTE : DARK_PALETTE;
    current_theme = light ? QStringLiteral("light") : QStringLiteral("dark");
}

QString themed(const char* dark, const char* light)
{
    // Decides by the stored name rather than by the palette, so it always agrees with
    // active_theme; the chosen text is read as UTF-8.
    return QString::fromUtf8(current_theme == QLatin1String("light") ? light : dark);
}

QString stylesheet()
{
    const Palette& p = current_palette;
    // Each token is paired with a pointer into the current palette. A token used in the template
    // without a row here would stay in the style sheet as literal text, so a new colour needs
    // both.
    const std::pair<const char*, const QString*> names[] = {
        {"{BG_BASE}", &p.BG_BASE},
        {"{BG_CARD}", &p.BG_CARD},
        {"{BG_HEADER}", &p.BG_HEADER},
        {"{BG_TABLE_ALT}", &p.BG_TABLE_ALT},
        {"{ACCENT_BLUE}", &p.ACCENT_BLUE},
        {"{ACCENT_GREEN}", &p.ACCENT_GREEN},
        {"{ACCENT_RED}", &p.ACCENT_RED},
        {"{ACCENT_AMBER}", &p.ACCENT_AMBER},
        {"{ACCENT_GRAY}", &p.ACCENT_GRAY},
        {"{TEXT_PRIMARY}", &p.TEXT_PRIMARY},
        {"{TEXT_SECONDARY}", &p.TEXT_SECONDARY},
        {"{TEXT_MUTED}", &p.TEXT_MUTED},
        {"{BORDER}", &p.BORDER},
    };
    // The template is converted fresh on every call, so the result always reflects the palette
    // current at that moment; trimmed drops the raw string's leading and trailing newlines.
    QString text = QString::fromUtf8(STYLESHEET_TEMPLATE).trimmed();
    // replace swaps every occurrence of a token, for example each {BORDER} becomes the palette's
    // BORDER text.
    for (const auto& [token, colour] : names)
        text.replace(QLatin1String(token), *colour);
    return text;
}

void apply_dark_palette(QApplication& app)
{
    const Palette& c = current_palette;
    // Roles set without a colour group apply to every group. The two Disabled lines at the end
    // override only the disabled text colours, so they must come after the general ones.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(c.BG_BASE));
    palette.setColor(QPalette::WindowText, QColor(c.TEXT_PRIMARY));
    palette.setColor(QPalette::Base, QColor(c.BG_CARD));
    palette.setColor(QPalette::AlternateBase, QColor(c.BG_TABLE_ALT));
    palette.setColor(QPalette::ToolTipBase, QColor(c.BG_CARD));
    palette.setColor(QPalette::ToolTipText, QColor(c.TEXT_PRIMARY));
    palette.setColor(QPalette::Text, QColor(c.TEXT_PRIMARY));
    palette.setColor(QPalette::Button, QColor(c.BG_CARD));
    palette.setColor(QPalette::ButtonText, QColor(c.TEXT_PRIMARY));
    palette.setColor(QPalette::BrightText, QColor(c.ACCENT_RED));
    palette.setColor(QPalette::Link, QColor(c.ACCENT_BLUE));
    palette.setColor(QPalette::Highlight, QColor(c.ACCENT_BLUE));
    // Highlighted text is white in both themes, matching the white selection-color rules of the
    // style sheet.
    palette.setColor(QPalette::HighlightedText, QColor("#ffffff"));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(c.ACCENT_GRAY));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(c.ACCENT_GRAY));
    app.setPalette(palette);
}

void apply_theme(QApplication& app)
{
    // Palette first, then style sheet. Both read current_palette, so they match as long as
    // set_theme is not called between them.
    apply_dark_palette(app);
    app.setStyleSheet(stylesheet());
}

QString score_color(double pct)
{
    // Passes the active palette, so the green, amber and red come from the current theme.
    return charts::score_color(pct, current_palette);
}

QLabel* styled_label(const QString& text, const QString& style, QWidget* parent)
{
    // With a parent, the label belongs to it; with a null parent, the caller owns it and must
    // delete it.
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

QLabel* section_title(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // No style is set here. The look comes from the QLabel#sectionTitle rule of the application
    // style sheet, so the label shows it only once apply_theme has installed that sheet.
    label->setObjectName("sectionTitle");
    return label;
}

} // namespace corvalith::ui
