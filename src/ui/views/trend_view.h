#pragma once

#include "charts/trend_chart.h"
#include "common/doc.h"
#include "ui/views/result_view.h"
#include "ui/widgets/curve_charts.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The Trend tab: key figures of a schedule's revisions over time. A summary card with the net change from the first
// to the last revision and the tab's commands, the choice of the revision the deltas are taken from, the trend chart
// and the table of deltas. The window holds the revisions and builds the trend; the tab only shows it and asks for
// changes through its signals.
namespace corvalith::ui {

// The chart card of the tab: DCMA score, SQ score and peak crew across the revisions, painted by the same function
// as the report picture.
class TrendChart : public CurveChart
{
    Q_OBJECT
public:
    explicit TrendChart(QWidget* parent = nullptr);

    // Keeps a trend's revision list and repaints.
    void load(const Doc& revisions);
    const charts::TrendChartData& data() const { return _data; }

protected:
    void paint_chart(QPainter& painter, const QRectF& bounds, const QRectF& exposed) const override;

private:
    charts::TrendChartData _data;
};

class TrendView : public ResultView
{
    Q_OBJECT
public:
    explicit TrendView(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::TREND; }
    // Shows a trend {revisions, deltas} with the baseline index in force (the last one loaded or chosen).
    void load(const SharedDoc& trend) override;
    // Shows a trend (null reads as empty) whose deltas were taken with `baseline_index` (-1: each revision against
    // the one before); the selector shows that revision, or the sequential item when there is no such revision.
    void load(const Doc& trend, int baseline_index = -1);
    // No revisions: the empty summary, the chart's hint and no delta rows. The baseline index stays in force.
    void clear() override;

    // Rebuilds the selector (without emitting baseline_changed): the sequential item, then one item per revision
    // (its label, else its data date, else "?"); selects the item of `current_index`, or the sequential one when
    // the index is below 0 or past the last revision.
    void populate_baseline_combo(const Doc& revisions, int current_index);

    // The revision the deltas are taken from; -1 for each revision against the one before.
    int baseline_index() const { return _baseline_index; }

    QLabel* summary_label() const { return _summary; }
    QPushButton* add_button() const { return _add; }
    QPushButton* clear_button() const { return _clear; }
    QPushButton* clear_snapshots_button() const { return _clear_snapshots; }
    QComboBox* baseline_combo() const { return _baseline; }
    TrendChart* chart() const { return _chart; }
    QTableWidget* table() const { return _table; }

signals:
    void add_revision_requested();
    void clear_requested();
    // The revision chosen as the deltas' base; -1 for each revision against the one before.
    void baseline_changed(int index);
    void clear_snapshots_requested();

private:
    QWidget* _build_summary_card();
    QWidget* _build_baseline_row();
    void _show_summary(const Doc& revisions);
    void _fill_table(const Doc& deltas);

    int _baseline_index = -1;
    QLabel* _summary = nullptr;
    QPushButton* _add = nullptr;
    QPushButton* _clear = nullptr;
    QPushButton* _clear_snapshots = nullptr;
    QComboBox* _baseline = nullptr;
    TrendChart* _chart = nullptr;
    QTableWidget* _table = nullptr;
};

} // namespace corvalith::ui
