#pragma once

#include <QFrame>

#include "common/doc.h"
#include "ui/widgets/check_tile.h"

class QHBoxLayout;
class QLabel;

// Two small widgets fed by the schedule statistics: the strip of project figures above the tabs, and the
// near-critical card under the dashboard tiles.
namespace corvalith::ui {

class StatsBar : public QFrame
{
    Q_OBJECT
public:
    explicit StatsBar(QWidget* parent = nullptr);

    // Replaces every cell with the figures of `stats`. Every figure stays whole down to the window's minimum width:
    // the long counts may take two lines, and only the calendar name is shortened (whole in its tooltip).
    void load(const Doc& stats);

private:
    static constexpr int CELL_MARGIN = 8;

    // `whole`, when given, is the whole text of a value that may be shortened to fit (shown in its tooltip).
    // `whole`: the whole text of a value that may be shortened (its tooltip); `wrap`: a long count that may take two
    // lines when the bar is short of width.
    void _add_cell(const QString& label, const QString& value, const QString& color, const QString& whole = {},
                   bool wrap = false);

    QHBoxLayout* _row = nullptr;
};

// The number of near-critical activities; a press on a loaded tile emits `clicked` with a check-shaped record of
// them. Starts hidden: the window shows it once a run is done.
class NearCriticalTile : public TileFrame
{
    Q_OBJECT
public:
    explicit NearCriticalTile(QWidget* parent = nullptr);

    // Builds the record a click hands out (null until loaded).
    void load(const Doc& stats);
};

} // namespace corvalith::ui
