#include "ui/views/placeholder_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/widgets/theme.h"

namespace corvalith::ui {

PlaceholderView::PlaceholderView(const QString& title, DocumentKind kind, QWidget* parent)
    : ResultView(parent), _kind(kind)
{
    const Palette& c = colors();
    auto* column = new QVBoxLayout(this);
    const auto add_label = [&](const QString& text, const QString& style) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(style);
        column->addWidget(label);
    };
    // The equal stretches above and below keep the two labels centred vertically.
    column->addStretch(1);
    add_label(title, QStringLiteral("font-size: 18px; font-weight: bold; color: %1;").arg(c.TEXT_SECONDARY));
    add_label(QStringLiteral("This view is not available yet in this version."),
              QStringLiteral("font-size: 13px; color: %1;").arg(c.TEXT_MUTED));
    column->addStretch(1);
}

} // namespace corvalith::ui
