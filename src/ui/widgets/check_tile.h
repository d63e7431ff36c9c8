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

// The card every kind of tile shares: 68 px high, a pointing hand, a tag (10 px bold, muted) and a status (11 px
// bold) on the top row, then a title (12 px, weight 600) and a line of figures (11 px, secondary). A press on a
// tile that holds a record emits `clicked` with it; an empty tile ignores presses.
class TileFrame : public QFrame
{
    Q_OBJECT
public:
    // The loaded record; null when empty.
    const Doc& record() const;

signals:
    void clicked(const corvalith::Doc& record);

protected:
    TileFrame(const QString& object_name, QWidget* parent);

    // The tile holds the record, not a copy of it: a check of a large schedule carries thousands of entries.
    void set_record(SharedDoc record) { _record = std::move(record); }
    // Back to the empty tile: no record, no texts, no style, no tooltip.
    void clear_tile();
    void mousePressEvent(QMouseEvent* event) override;

    QLabel* _tag = nullptr;
    QLabel* _status = nullptr;
    QLabel* _title = nullptr;
    QLabel* _detail = nullptr;

private:
    SharedDoc _record;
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
    void clear() { clear_tile(); }
};

} // namespace corvalith::ui
