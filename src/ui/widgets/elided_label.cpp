/*
 * Keeps the full text apart from the text shown: sizeHint asks for the full width, minimumSizeHint
 * asks for none, and each resize elides the full text again to the new width.
 */
#include "ui/widgets/elided_label.h"

namespace corvalith::ui {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent), _full(text)
{
    setToolTip(text.trimmed());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(_full) + 2, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
}

} // namespace corvalith::ui
