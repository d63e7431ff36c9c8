#pragma once

#include <QString>

#include <map>
#include <vector>

#include "common/doc.h"
#include "ui/views/result_view.h"
#include "ui/widgets/check_tile.h"

class QLabel;

// The GAO tab: the GAO re-scoring of the bundle in the dashboard's language (a reliability dial and the score of
// each characteristic on the left, one tile per best practice on the right), with a drill-down panel of its own
// that a practice opens without leaving the tab.
namespace corvalith::ui {

class DrillDownWidget;
class ScoreDial;

// One best practice: "BP #{num}", its status (with the flagged count when it fails), name and metric on a tint of
// its status. A press on a loaded tile emits `clicked` with the practice record.
class GaoTile : public TileFrame
{
    Q_OBJECT
public:
    explicit GaoTile(QWidget* parent = nullptr);

    // The tile holds the record (a part of the shown bundle), not a copy of it.
    void load(SharedDoc practice);
    // Back to the empty tile, which ignores clicks.
    void clear() { clear_tile(); }

    QString status_text() const;
    QString number_text() const;

    // The label and the colour of a practice status; any unknown status reads as "na".
    static QString status_label(const QString& status);
    static QString status_color(const QString& status);
    // The tile's tint for a status in the current theme.
    static QString status_tint(const QString& status);
};

class GAOView : public ResultView
{
    Q_OBJECT
public:
    struct Characteristic {
        const char* key;
        const char* name;
        int practices;
    };
    static const std::vector<Characteristic> CHARACTERISTICS;

    explicit GAOView(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::ANALYSIS; }
    // The bundle's `gao`; a bundle without one leaves the view as it is.
    void load(const SharedDoc& bundle) override;
    void clear() override;
    // Fills the view from a GAO result (the record stays shared with `owner`, which keeps it alive).
    void load_result(const Doc& gao, const SharedDoc& owner);

    // Opens the tab's drill-down on a GAO practice.
    void show_practice(const Doc& practice);
    DrillDownWidget* drilldown() const { return _drilldown; }

    QString title_text() const;
    QString meta_text() const;
    QString counts_text() const;
    ScoreDial* dial() const { return _dial; }
    QString score_text(const QString& characteristic) const;
    const std::vector<GaoTile*>& tiles(const QString& characteristic) const;

    // The check-shaped record of a GAO practice: pass and fail become `passed`; review and n/a leave it out.
    static Doc practice_record(const Doc& practice);

signals:
    void practice_clicked(const corvalith::Doc& practice);
    void edit_note_requested(const QString& code, const QString& name);

private:
    QWidget* _build_header();
    QWidget* _build_card();
    QWidget* _build_practices();

    QLabel* _title = nullptr;
    QLabel* _meta = nullptr;
    ScoreDial* _dial = nullptr;
    QLabel* _counts = nullptr;
    std::map<QString, QLabel*> _scores;
    std::map<QString, std::vector<GaoTile*>> _tiles;
    DrillDownWidget* _drilldown = nullptr;
};

} // namespace corvalith::ui
