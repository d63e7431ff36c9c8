#pragma once

#include <QLabel>

// A one-line label that gives way to its neighbours: it asks for no width of its own, shortens its text with "…"
// to the width it gets, and shows the whole text as its tooltip.
namespace corvalith::ui {

class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    const QString& full_text() const { return _full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _full;
};

} // namespace corvalith::ui
