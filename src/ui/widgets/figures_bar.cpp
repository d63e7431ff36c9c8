/*
 * Builds one caption-over-value column per caption, in caption order, and keeps two parallel lists
 * of those labels so that each figure is addressed by its index. Values start as "—" and go back
 * to it on reset. Setters and getters ignore indices outside the range.
 */
#include "ui/widgets/figures_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/widgets/theme.h"

namespace corvalith::ui {

FiguresBar::FiguresBar(const QStringList& captions, QWidget* parent) : QFrame(parent)
{
    const Palette& c = colors();
    setObjectName("figuresBar");
    setFixedHeight(56);
    setStyleSheet(QString("QFrame#figuresBar { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(c.BG_CARD, c.BORDER));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(28);
    const QString caption_style =
        QString("background: transparent; font-size: 10px; letter-spacing: 1px; color: %1;").arg(c.TEXT_SECONDARY);
    const QString value_style =
        QString("background: transparent; font-size: 18px; font-weight: bold; color: %1;").arg(c.TEXT_PRIMARY);
    for (const QString& text : captions) {
        auto* column = new QVBoxLayout;
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(0);
        // The caption is shown in capitals, and caption() returns that upper-cased text, not the
        // string passed in.
        QLabel* caption = styled_label(text.toUpper(), caption_style);
        caption->setObjectName("figureCaption");
        QLabel* value = styled_label(QStringLiteral("—"), value_style);
        value->setObjectName("figureValue");
        column->addWidget(caption);
        column->addWidget(value);
        row->addLayout(column);
        _captions << caption;
        _values << value;
    }
    // The trailing stretch keeps the figures packed to the left when the bar is wider than they
    // need.
    row->addStretch();
}

void FiguresBar::set_value(int index, const QString& text)
{
    // Negative indices and indices past the last figure are ignored, so set_values drops any texts
    // beyond the number of figures.
    if (index >= 0 && index < _values.size())
        _values[index]->setText(text);
}

void FiguresBar::set_values(const QStringList& texts)
{
    for (int i = 0; i < texts.size(); ++i)
        set_value(i, texts[i]);
}

void FiguresBar::reset()
{
    for (QLabel* value : _values)
        value->setText(QStringLiteral("—"));
}

QString FiguresBar::caption(int index) const
{
    // An index outside the range gives an empty string, not "—".
    return index >= 0 && index < _captions.size() ? _captions[index]->text() : QString();
}

QString FiguresBar::value(int index) const
{
    return index >= 0 && index < _values.size() ? _values[index]->text() : QString();
}

} // namespace corvalith::ui
