/*
 * Shows a schedule's activities as a Gantt chart drawn by one scene item, which hands the exposed
 * area to charts::paint_gantt and stores the painted row span in the view's _painted.
 * show_schedule keeps the reader and bundle pending and defers the layout to showEvent while the
 * view is hidden. load_schedule builds a GanttLayout from gantt_activities and the statistics
 * threshold, and _show_layout then swaps the scene's item. ChartView answers tooltips by asking
 * the view which bar lies under the pointer. The zoom buttons scale only the horizontal axis of
 * the view's transform.
 */
#include "ui/views/gantt_view.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QToolTip>
#include <QVBoxLayout>

#include <functional>

#include "engine/calendars.h"
#include "engine/parser.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

// The whole chart as one item: it paints only what the view exposes (the rows in view, the month lines and the
// header), so opening, scrolling and zooming cost the same for fifty activities as for fifty thousand.
class GanttChartItem : public QGraphicsItem
{
public:
    // The three references point at members of the owning GanttView. The item reads the layout at
    // paint time, so after load_schedule reassigns _layout, the item draws the new layout.
    GanttChartItem(const charts::GanttLayout& layout, const charts::Palette& palette, charts::RowSpan& painted)
        : _layout(layout), _palette(palette), _painted(painted)
    {
        // Without this flag Qt sets exposedRect to the whole bounding rect, and every paint would
        // draw all rows.
        setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    }

    QRectF boundingRect() const override { return {QPointF(0, 0), _layout.scene_size}; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override
    {
        // The returned span is what last_painted_rows reports until the next paint.
        _painted = charts::paint_gantt(*painter, _layout, option->exposedRect, _palette);
    }

private:
    const charts::GanttLayout& _layout;
    const charts::Palette& _palette;
    charts::RowSpan& _painted;
};

namespace {

// The graphics view of the chart: it answers tooltips by asking which bar lies under the pointer instead of
// keeping a tooltip on an item per activity.
class ChartView : public QGraphicsView
{
public:
    ChartView(QGraphicsScene* scene, std::function<QString(QPoint)> tooltip_at)
        : QGraphicsView(scene), _tooltip_at(std::move(tooltip_at))
    {
    }

protected:
    bool viewportEvent(QEvent* event) override
    {
        // Every event other than a tooltip keeps its normal handling, including the hand-drag
        // scrolling.
        if (event->type() != QEvent::ToolTip)
            return QGraphicsView::viewportEvent(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = _tooltip_at(help->pos());
        // Away from a bar, any tooltip still on screen is hidden. Returning true below marks the
        // event as handled in both branches.
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport());
        }
        return true;
    }

private:
    std::function<QString(QPoint)> _tooltip_at;
};

// A 14×10 coloured swatch followed by a caption in the secondary text colour, with no margins so
// it lines up in the top bar.
QWidget* legend_chip(const QString& color, const QString& caption, const charts::Palette& c)
{
    auto* chip = new QWidget;
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* swatch = new QFrame;
    swatch->setFixedSize(14, 10);
    swatch->setStyleSheet(QString("background: %1; border-radius: 2px;").arg(color));
    row->addWidget(swatch);
    row->addWidget(styled_label(caption, QString("font-size: 11px; color: %1;").arg(c.TEXT_SECONDARY)));
    return chip;
}

QPushButton* zoom_button(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName("secondary");
    button->setFixedSize(28, 28);
    // The buttons are too small for the usual padding.
    button->setStyleSheet("QPushButton#secondary { padding: 0; }");
    return button;
}

} // namespace

GanttView::GanttView(QWidget* parent) : ResultView(parent), _palette(colors())
{
    setObjectName("gantt");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#gantt { background: %1; }").arg(_palette.BG_BASE));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    column->addWidget(_build_top_bar());

    _scene = new QGraphicsScene(this);
    _scene->setItemIndexMethod(QGraphicsScene::NoIndex); // one item
    // The lambda captures this. The view is placed in this widget's layout, so it does not outlive
    // the GanttView it calls back into.
    auto* view = new ChartView(_scene, [this](QPoint point) { return tooltip_at(point); });
    _view = view;
    _view->setRenderHint(QPainter::Antialiasing);
    _view->setBackgroundBrush(QColor(_palette.BG_BASE));
    _view->setFrameShape(QFrame::NoFrame);
    // Dragging the chart pans it through the scroll bars instead of selecting anything.
    _view->setDragMode(QGraphicsView::ScrollHandDrag);
    _view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No arrow buttons at the ends of the horizontal scroll bar (the style would draw framed squares there), and
    // the corner between the two bars in the chart's background.
    _view->setStyleSheet("QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }");
    auto* corner = new QWidget;
    corner->setStyleSheet(QString("background: %1;").arg(_palette.BG_BASE));
    _view->setCornerWidget(corner);
    column->addWidget(_view, 1);
    // This has to come after _build_top_bar and the scene are created, because clear reaches both
    // _count and _scene through _show_layout.
    clear();
}

GanttView::~GanttView() = default;

QWidget* GanttView::_build_top_bar()
{
    // The legend uses the fixed NEAR_CRITICAL_DAYS constant, not the threshold a loaded schedule's
    // statistics may give.
    const QString near_caption = QString("Near-critical (TF ≤ %1d)").arg(charts::NEAR_CRITICAL_DAYS);
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(legend_chip(_palette.ACCENT_RED, QStringLiteral("Critical (TF ≤ 0)"), _palette));
    row->addWidget(legend_chip(_palette.ACCENT_AMBER, near_caption, _palette));
    row->addWidget(legend_chip(charts::NORMAL_BAR_COLOR, QStringLiteral("Normal"), _palette));
    row->addWidget(legend_chip(charts::COMPLETED_BAR_COLOR, QStringLiteral("Completed"), _palette));
    row->addStretch(1);
    _count = styled_label({}, QString("font-size: 12px; color: %1;").arg(_palette.TEXT_SECONDARY));
    _count->setObjectName("ganttCount");
    row->addWidget(_count);
    row->addSpacing(20);
    auto* out = zoom_button(QStringLiteral("\u2212"));
    auto* in = zoom_button(QStringLiteral("+"));
    auto* reset = zoom_button(QStringLiteral("Fit"));
    out->setToolTip(QStringLiteral("Zoom out"));
    in->setToolTip(QStringLiteral("Zoom in"));
    reset->setToolTip(QStringLiteral("Back to the original scale"));
    connect(out, &QPushButton::clicked, this, &GanttView::zoom_out);
    connect(in, &QPushButton::clicked, this, &GanttView::zoom_in);
    connect(reset, &QPushButton::clicked, this, &GanttView::fit);
    row->addWidget(out);
    row->addWidget(in);
    row->addWidget(reset);
    return bar;
}

// The bundle is ignored here; the window draws through show_schedule or load_schedule.
void GanttView::load(const SharedDoc&) {}

void GanttView::clear()
{
    // Dropping the pending reader keeps a later showEvent from drawing a schedule that has been
    // cleared.
    _pending_reader = nullptr;
    _pending_bundle = nullptr;
    _layout = {};
    _show_layout();
    _count->clear();
}

void GanttView::show_schedule(std::shared_ptr<const engine::ScheduleReader> reader, SharedDoc bundle)
{
    _pending_reader = std::move(reader);
    _pending_bundle = std::move(bundle);
    // showEvent is called with a null event, which skips the base class call and only draws the
    // pending schedule.
    if (isVisible())
        showEvent(nullptr);
}

void GanttView::showEvent(QShowEvent* event)
{
    if (event)
        ResultView::showEvent(event);
    if (!_pending_reader)
        return;
    // Moving the reader and bundle out empties the pending slots before drawing. The local bundle
    // keeps the statistics record alive while load_schedule reads it.
    const auto reader = std::move(_pending_reader);
    const auto bundle = std::move(_pending_bundle);
    load_schedule(*reader, member(*bundle, "stats"));
}

void GanttView::load_schedule(const engine::ScheduleReader& reader, const Doc& statistics)
{
    _pending_reader = nullptr;
    _pending_bundle = nullptr;
    // A direct call also drops whatever was pending, so a later showEvent cannot replace this
    // schedule with an older one.
    _layout = charts::GanttLayout::of(gantt_activities(reader), near_critical_threshold(statistics));
    _show_layout();
}

void GanttView::_show_layout()
{
    // Clearing the scene deletes the old chart item, so _chart must be reset in the same step.
    _scene->clear();
    _chart = nullptr;
    _painted = {};
    _count->setText(_layout.count_text());
    // When the layout has no usable dates, no item is added and only the count text is shown.
    if (_layout.missing_dates) {
        _scene->setSceneRect(0, 0, 1, 1); // a null rectangle would keep the old chart's extent
        return;
    }
    _chart = new GanttChartItem(_layout, _palette, _painted);
    _scene->addItem(_chart);
    _scene->setSceneRect(QRectF(QPointF(0, 0), _layout.scene_size));
    // A new chart opens scrolled to its top-left corner; the zoom is left untouched.
    _view->horizontalScrollBar()->setValue(_view->horizontalScrollBar()->minimum());
    _view->verticalScrollBar()->setValue(_view->verticalScrollBar()->minimum());
}

double GanttView::zoom() const
{
    // m11 is the horizontal scale factor. Only x is ever scaled, so this is the zoom. For example,
    // two zoom_in calls give 1.25 × 1.25 = 1.5625.
    return _view->transform().m11();
}

void GanttView::zoom_in()
{
    // ZOOM_IN_STEP and ZOOM_OUT_STEP multiply to 1.25 × 0.8 = 1.0, so one step in and one step out
    // return to the same scale.
    _view->scale(ZOOM_IN_STEP, 1.0);
}

void GanttView::zoom_out()
{
    _view->scale(ZOOM_OUT_STEP, 1.0);
}

void GanttView::fit()
{
    // Without a chart the transform is kept, so the zoom survives until a chart is shown again.
    if (_chart)
        _view->resetTransform();
}

QString GanttView::tooltip_at(QPoint viewport_point) const
{
    if (!_chart)
        return {};
    // mapToScene takes the scroll position and the zoom into account, so bar_at works in unscaled
    // scene coordinates.
    const auto row = _layout.bar_at(_view->mapToScene(viewport_point));
    return row ? _layout.tooltip(*row) : QString();
}

charts::RowSpan GanttView::last_painted_rows() const
{
    return _painted;
}

std::vector<charts::GanttActivity> gantt_activities(const engine::ScheduleReader& reader)
{
    // The calendar map built from the reader lets each activity's float hours be converted with
    // its own calendar's working hours per day.
    const engine::CalendarMap calendars(reader);
    std::vector<charts::GanttActivity> activities;
    activities.reserve(reader.activities().size());
    for (const engine::Activity& a : reader.activities()) {
        charts::GanttActivity& out = activities.emplace_back();
        out.code = std::string(a.task_code);
        out.name = std::string(a.task_name);
        out.early_start = a.early_start_date;
        out.early_finish = a.early_end_date;
        // When total_float_hr_cnt tests false, total_float_days keeps its default, so the chart
        // gets no float for that activity.
        if (a.total_float_hr_cnt)
            out.total_float_days = calendars.to_days(a.total_float_hr_cnt, a);
        // Only the exact status string counts as complete; any other status gives a normal,
        // not-completed bar.
        out.completed = a.status_code == "TK_Complete";
    }
    return activities;
}

std::optional<double> near_critical_threshold(const Doc& statistics)
{
    const Doc& value = member(statistics, "near_critical_threshold_days");
    // An absent, null or non-numeric value gives nullopt and leaves the choice of threshold to
    // GanttLayout::of.
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

} // namespace corvalith::ui
