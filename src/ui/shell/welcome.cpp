/*
 * Builds the start page as one centred column: a title, a subtitle, a thin rule, a prompt, the
 * open button and a footer line, with stretch above and below. Colours are read from the current
 * palette once, here in the constructor, and baked into each child's style sheet. A click on the
 * button is re-emitted as open_requested, and the page opens nothing itself.
 */
#include "ui/shell/welcome.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// The new label belongs to `parent`, but the caller still has to add it to a layout for it to be
// placed.
QLabel* centred_label(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    return label;
}

} // namespace

WelcomeWidget::WelcomeWidget(QWidget* parent) : QWidget(parent)
{
    const Palette& c = colors();
    // A plain QWidget subclass paints style-sheet backgrounds only with WA_StyledBackground set.
    // The "#welcome" selector limits the background rule to this widget, so its children do not
    // inherit it.
    setObjectName(QStringLiteral("welcome"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#welcome { background: %1; }").arg(c.BG_BASE));

    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    // Spare height is split 2:3 by this stretch and the one at the end, which puts the content a
    // little above centre.
    column->addStretch(2);
    column->addWidget(centred_label(
        QStringLiteral("Corvalith"),
        QStringLiteral("font-size: 42px; font-weight: bold; color: %1; letter-spacing: 2px;").arg(c.ACCENT_BLUE),
        this));
    column->addWidget(centred_label(QStringLiteral("Offline P6 Schedule Quality Analyzer"),
                                    QStringLiteral("font-size: 16px; color: %1;").arg(c.TEXT_SECONDARY), this));

    // A 300×1 frame with no border, drawn as a horizontal rule by its background colour.
    auto* rule = new QFrame(this);
    rule->setFixedSize(300, 1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(c.BORDER));
    column->addWidget(rule, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(centred_label(QStringLiteral("Open a Primavera P6 export to begin"),
                                    QStringLiteral("font-size: 14px; color: %1;").arg(c.TEXT_SECONDARY), this));

    auto* open = new QPushButton(QStringLiteral("  Open .XER File"), this);
    open->setObjectName(QStringLiteral("welcomeOpen"));
    open->setFixedSize(220, 48);
    open->setCursor(Qt::PointingHandCursor);
    // The hover colour is a fixed tint and does not follow the theme.
    open->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; font-size: 15px; font-weight: bold; border: none; "
                       "border-radius: 8px; } QPushButton:hover { background: #5aadff; }")
            .arg(c.ACCENT_BLUE));
    // Signal-to-signal connection: each click emits open_requested directly.
    connect(open, &QPushButton::clicked, this, &WelcomeWidget::open_requested);
    column->addWidget(open, 0, Qt::AlignHCenter);

    column->addWidget(centred_label(QStringLiteral("Supports .xer  •  100% offline  •  nothing uploaded"),
                                    QStringLiteral("font-size: 11px; color: %1;").arg(c.TEXT_SECONDARY), this));
    column->addStretch(3);
}

} // namespace corvalith::ui
