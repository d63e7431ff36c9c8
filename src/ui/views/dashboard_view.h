#pragma once

#include <array>

#include "common/doc.h"
#include "ui/views/result_view.h"

class QLabel;
class QSplitter;

// The Dashboard tab: project header, the DCMA and Schedule Quality score dials, one clickable tile per check, the
// near-critical card, and the drill-down panel that a tile (or another view) opens with a check-shaped record.
namespace corvalith::ui {

class CheckTile;
class DrillDownWidget;
class NearCriticalTile;
class ScoreDial;

class DashboardView : public ResultView
{
    Q_OBJECT
public:
    static constexpr int DCMA_TILES = 14;
    static constexpr int SQ_TILES = 9;

    explicit DashboardView(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::ANALYSIS; }
    // The bundle's `dcma`, `sq` and `stats`. An open drill-down follows: for another variant of the same schedule (a
    // look-ahead window) a check or the near-critical list is shown again from the new bundle and any other record
    // stays; for another schedule the panel closes.
    void load(const SharedDoc& bundle) override;
    void clear() override;

    // `dcma` a DCMA result, `sq` a Schedule Quality result; tiles beyond the records' check lists are emptied.
    // The view holds the results (the tiles point into them) instead of copying them.
    void load_results(SharedDoc dcma, SharedDoc sq);
    void load_results(const Doc& dcma, const Doc& sq);
    // Opens the drill-down panel on any check-shaped record.
    void show_record(const Doc& record);

    const std::array<CheckTile*, DCMA_TILES>& dcma_tiles() const { return _dcma_tiles; }
    const std::array<CheckTile*, SQ_TILES>& sq_tiles() const { return _sq_tiles; }
    DrillDownWidget* drilldown() const { return _drilldown; }
    // Dashboard above, drill-down panel below; the user drags the handle between them.
    QSplitter* splitter() const { return _splitter; }
    // The heights (dashboard, panel) the panel opens with, kept in proportion; by default the panel takes what
    // its rows need, between its minimum and half the height. A drag of the handle sets them too.
    void set_split(const QList<int>& sizes);
    NearCriticalTile* near_critical_tile() const { return _near_critical; }

signals:
    // A tile or the near-critical card was clicked; the view opens its drill-down on the record itself.
    void check_clicked(const corvalith::Doc& record);
    void edit_note_requested(const QString& code, const QString& name);

private:
    QWidget* _build_header();
    QWidget* _build_scores();
    QWidget* _build_tiles();
    void _open_drilldown();

    QLabel* _project_name = nullptr;
    QLabel* _meta = nullptr;
    ScoreDial* _dcma_dial = nullptr;
    ScoreDial* _sq_dial = nullptr;
    QLabel* _dcma_counts = nullptr;
    QLabel* _sq_counts = nullptr;
    std::array<CheckTile*, DCMA_TILES> _dcma_tiles{};
    std::array<CheckTile*, SQ_TILES> _sq_tiles{};
    NearCriticalTile* _near_critical = nullptr;
    DrillDownWidget* _drilldown = nullptr;
    QSplitter* _splitter = nullptr;
    QList<int> _split;
    // Which record the panel shows ("dcma 3", "sq 2", "near-critical" or "other") and for which schedule.
    QString _shown;
    std::string _shown_path;
    SharedDoc _bundle;
};

} // namespace corvalith::ui
