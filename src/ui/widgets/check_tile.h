#pragma once

#include <QFrame>
#include <QString>

#include "common/shared_doc.h"

class QLabel;

// One check of the dashboard: number, status, name and metric on a tint of its status. A press on a loaded tile
// emits `clicked` with the check's record.
//
// Records travel through signals as `corvalith::Doc` itself: Qt 6 records each signal's argument type when moc
// runs, so direct and queued connections and QSignalSpy carry a Doc without a wrapper or registration
// (`spy.at(0).at(0).value<corvalith::Doc>()` reads it back).
namespace corvalith::ui {

// The card both kinds of tile share: 68 px high, a pointing hand, a tag (10 px bold, muted) and a status (11 px
// bold) on the top row, then a title (12 px, weight 600) and a line of figures (11 px, secondary).
class TileFrame : public QFrame
{
    Q_OBJECT
protected:
    TileFrame(const QString& object_name, QWidget* parent);

    QLabel* _tag = nullptr;
    QLabel* _status = nullptr;
    QLabel* _title = nullptr;
    QLabel* _detail = nullptr;
};

class CheckTile : public TileFrame
{
    Q_OBJECT
public:
    explicit CheckTile(QWidget* parent = nullptr);

    // `prefix` goes before "#{number}" ("DCMA ", "SQ-"). The tile holds the record, not a copy of it: a check of a
    // large schedule carries thousands of flagged entries.
    void load(SharedDoc record, const QString& prefix);
    // Back to the empty tile, which ignores clicks.
    void clear();

    // The loaded record; null when empty.
    const Doc& record() const;

signals:
    void clicked(const corvalith::Doc& record);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    SharedDoc _record;
};

} // namespace corvalith::ui
