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

class CheckTile : public QFrame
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
    QLabel* _number = nullptr;
    QLabel* _status = nullptr;
    QLabel* _name = nullptr;
    QLabel* _metric = nullptr;
};

} // namespace corvalith::ui
