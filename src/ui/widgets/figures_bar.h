#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>

class QLabel;

// The strip of summary figures at the top of the Manpower and Cost tabs: one upper-case caption over a bold value
// per figure, left to right.
namespace corvalith::ui {

class FiguresBar : public QFrame
{
    Q_OBJECT
public:
    // One figure per caption (shown in capitals), each value "—" to begin with.
    explicit FiguresBar(const QStringList& captions, QWidget* parent = nullptr);

    void set_value(int index, const QString& text);
    // Every value in order; a list shorter than the figures leaves the rest as they are.
    void set_values(const QStringList& texts);
    // Every value "—".
    void reset();

    QString caption(int index) const;
    QString value(int index) const;
    int count() const { return static_cast<int>(_values.size()); }

private:
    QList<QLabel*> _captions;
    QList<QLabel*> _values;
};

} // namespace corvalith::ui
