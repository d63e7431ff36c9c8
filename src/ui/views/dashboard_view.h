#pragma once

#include <array>

#include "common/doc.h"
#include "ui/views/result_view.h"

class QLabel;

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
    // The bundle's `dcma`, `sq` and `stats`; a drill-down of the previous document is closed.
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
    NearCriticalTile* near_critical_tile() const { return _near_critical; }

signals:
    // A tile or the near-critical card was clicked; the view opens its drill-down on the record itself.
    void check_clicked(const corvalith::Doc& record);
    void edit_note_requested(const QString& code, const QString& name);

private:
    QWidget* _build_header();
    QWidget* _build_scores();
    QWidget* _build_tiles();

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
};

} // namespace corvalith::ui
