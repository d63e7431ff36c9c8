#pragma once

#include <QFrame>
#include <QWidget>
#include <array>

#include "common/doc.h"

class QLabel;

// The Dashboard tab: project header, the DCMA and Schedule Quality score dials, and one clickable tile per check.
//
// Records travel through signals as `corvalith::Doc` itself: Qt 6 records each signal's argument type when moc
// runs, so direct and queued connections and QSignalSpy carry a Doc without a wrapper or registration
// (`spy.at(0).at(0).value<corvalith::Doc>()` reads it back).
namespace corvalith::ui {

// A 270-degree arc gauge of a 0-100 score with its percentage and a caption; also used by the GAO view.
class ScoreDial : public QWidget {
    Q_OBJECT
public:
    explicit ScoreDial(const QString& label, QWidget* parent = nullptr);

    // Keeps the score, takes its colour from score_color and repaints.
    void set_score(double score);

    double score() const { return _score; }
    QString color() const { return _color; }
    // "{score rounded half to even}%", as painted.
    QString score_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _score = 0.0;
    QString _label;
    QString _color;
};

// One check: number, status, name and metric on a tint of its status. A press on a loaded tile emits `clicked`.
class CheckTile : public QFrame {
    Q_OBJECT
public:
    explicit CheckTile(QWidget* parent = nullptr);

    // `prefix` goes before "#{number}" ("DCMA ", "SQ-").
    void load(const Doc& record, const QString& prefix);
    // Back to the empty tile, which ignores clicks.
    void clear();

    const Doc& record() const { return _record; }

signals:
    void clicked(const corvalith::Doc& record);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Doc _record;
    QLabel* _number = nullptr;
    QLabel* _status = nullptr;
    QLabel* _name = nullptr;
    QLabel* _metric = nullptr;
};

class DashboardWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int DCMA_TILES = 14;
    static constexpr int SQ_TILES = 9;

    explicit DashboardWidget(QWidget* parent = nullptr);

    // `dcma` a DCMA result, `sq` a Schedule Quality result; tiles beyond the records' check lists are emptied.
    void load_results(const Doc& dcma, const Doc& sq);

    const std::array<CheckTile*, DCMA_TILES>& dcma_tiles() const { return _dcma_tiles; }
    const std::array<CheckTile*, SQ_TILES>& sq_tiles() const { return _sq_tiles; }

signals:
    void check_clicked(const corvalith::Doc& record);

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
};

}  // namespace corvalith::ui
