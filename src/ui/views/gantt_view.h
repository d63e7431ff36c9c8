#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "charts/gantt.h"
#include "common/doc.h"
#include "ui/views/result_view.h"

class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPushButton;

namespace corvalith::engine {
class ScheduleReader;
}

// The Gantt tab: every activity of the schedule as a bar on a calendar-day axis, coloured by total float and status,
// with a legend, the critical and near-critical counts and a horizontal zoom. It draws from the schedule itself, so
// the window loads it with the analysed reader rather than with the bundle.
namespace corvalith::ui {

class GanttChartItem;

class GanttView : public ResultView
{
    Q_OBJECT
public:
    static constexpr double ZOOM_IN_STEP = 1.25;
    static constexpr double ZOOM_OUT_STEP = 0.8;

    explicit GanttView(QWidget* parent = nullptr);
    ~GanttView() override;

    DocumentKind kind() const override { return DocumentKind::ANALYSIS; }
    // The bundle holds no activity dates; the chart changes only through load_schedule.
    void load(const SharedDoc& bundle) override;
    // Empties the chart and the count label.
    void clear() override;

    // Draws every activity of `reader`; `statistics` (a statistics record) gives the near-critical threshold
    // (`near_critical_threshold_days`; absent or 0 stands for 10 days). The zoom stays as it was.
    void load_schedule(const engine::ScheduleReader& reader, const Doc& statistics);
    // The same, when the chart is next on screen: laying out a large schedule takes a moment on the window thread,
    // which a run should not spend on a tab nobody looks at. Draws at once when the view is visible. `bundle` is the
    // shown analysis; its `stats` give the threshold.
    void show_schedule(std::shared_ptr<const engine::ScheduleReader> reader, SharedDoc bundle);
    // Whether a schedule waits to be drawn until the view is shown.
    bool pending() const { return _pending_reader != nullptr; }

    // Horizontal scale of the chart (1 at start and after "Fit").
    double zoom() const;
    void zoom_in();
    void zoom_out();
    // Back to scale 1, when a chart is shown.
    void fit();

    QLabel* count_label() const { return _count; }
    QGraphicsView* chart_view() const { return _view; }
    const charts::GanttLayout& chart_layout() const { return _layout; }
    // The tooltip of the bar under a point of the chart's viewport; empty away from bars.
    QString tooltip_at(QPoint viewport_point) const;
    // The rows the chart painted last time it was drawn (a paint draws only the rows in view).
    charts::RowSpan last_painted_rows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _build_top_bar();
    void _show_layout();

    charts::Palette _palette;
    charts::GanttLayout _layout;
    QLabel* _count = nullptr;
    QGraphicsScene* _scene = nullptr;
    QGraphicsView* _view = nullptr;
    GanttChartItem* _chart = nullptr; // owned by the scene; null while the scene is empty
    charts::RowSpan _painted;
    std::shared_ptr<const engine::ScheduleReader> _pending_reader;
    SharedDoc _pending_bundle;
};

// The chart's input from a schedule: every activity in file order, its total float in days of its own calendar
// (absent when the file gives none) and whether its status is complete.
std::vector<charts::GanttActivity> gantt_activities(const engine::ScheduleReader& reader);

// The statistics record's near-critical threshold in days; absent when it gives none.
std::optional<double> near_critical_threshold(const Doc& statistics);

} // namespace corvalith::ui
