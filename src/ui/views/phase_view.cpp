/*
 * Shows one granularity (month or quarter) of a phase record as a heat-map table: `load` or
 * `load_results` keeps the shared document and a pointer into it, and `_render` rebuilds every
 * header, cell and the TOTAL row from the record picked by `_granularity`. Each cell's heat band
 * comes from its count against the record's `max_count`, and `HeatDelegate` paints those colours.
 * The toolbar buttons call `set_granularity`, which restyles them and re-renders only once a
 * record is loaded. A click turns a cell into a payload with `cell_payload`, which `cell_record`
 * can reshape for the drill-down panel.
 */
#include "ui/views/phase_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "charts/heat.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// A string value as text; any other kind, null included, gives an empty string.
QString text_of(const Doc& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A cell's flagged count, or 0 when the cell has no numeric `count`, so a period a check never
// mentions reads as an empty cell.
int count_of(const Doc& cell)
{
    const Doc& count = member(cell, "count");
    return count.is_number() ? count.get<int>() : 0;
}

// "#1" for "DCMA #1" (and for "DCMA 1"), "SQ1" for "SQ-1".
QString column_header(const QString& label)
{
    // QString::replace works in place, so the label is copied first. "DCMA #" must be replaced
    // before "DCMA ": in the other order "DCMA #3" would become "##3".
    QString header = label;
    return header.replace("DCMA #", "#").replace("DCMA ", "#").replace("SQ-", "SQ");
}

// Bold in the charts' UI family; `_render` uses 11 points for non-zero cells and 10 for the TOTAL
// row.
QFont cell_font(int point_size)
{
    QFont font(charts::UI_FONT_FAMILY);
    font.setPointSize(point_size);
    font.setBold(true);
    return font;
}

// Paints each cell's heat colour itself: the application style sheet styles table items, and a styled item ignores
// the background its model gives.
class HeatDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The brush is filled before the base paint, and the option's own background brush is cleared,
    // so the style cannot paint over the heat colour. The foreground brush becomes the palette's
    // Text colour because the text is drawn from the palette.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QBrush>())
            painter->fillRect(option.rect, background.value<QBrush>());
        QStyleOptionViewItem plain = option;
        plain.backgroundBrush = Qt::NoBrush;
        const QVariant foreground = index.data(Qt::ForegroundRole);
        if (foreground.canConvert<QBrush>())
            plain.palette.setBrush(QPalette::Text, foreground.value<QBrush>());
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

} // namespace

PhaseViewWidget::PhaseViewWidget(QWidget* parent) : ResultView(parent)
{
    const Palette& c = colors();
    setObjectName("phaseView");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#phaseView { background: %1; }").arg(c.BG_BASE));
    // Only one of the table and the placeholder is visible at a time, and both get stretch 1, so
    // whichever shows fills the space under the toolbar and legend.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_toolbar());
    column->addWidget(_build_legend());

    _table = new QTableWidget(this);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setSelectionBehavior(QAbstractItemView::SelectItems);
    _table->setAlternatingRowColors(false);
    _table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _table->verticalHeader()->setDefaultSectionSize(32);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _table->horizontalHeader()->setDefaultSectionSize(72);
    _table->setItemDelegate(new HeatDelegate(_table));
    _table->setStyleSheet(
        QString("QTableWidget { background: %1; border: none; gridline-color: %2; }"
                "QTableWidget::item { padding: 2px; }"
                "QHeaderView::section { background: %3; color: %4; font-weight: bold; font-size: 10px; text-transform: "
                "none;"
                " border: none; border-right: 1px solid %2; border-bottom: 1px solid %2; padding: 4px 2px; }")
            .arg(c.BG_BASE, c.BORDER, c.BG_HEADER, c.TEXT_SECONDARY));
    // Hidden until `load_results` has a record to show; `clear` hides it again.
    _table->hide();
    connect(_table, &QTableWidget::cellClicked, this, [this](int row, int col) {
        // The payload is null for the TOTAL row, for out-of-range cells and for cells without
        // activities, so those clicks emit nothing.
        Doc payload = cell_payload(row, col);
        if (!payload.is_null())
            emit cell_clicked(payload);
    });
    column->addWidget(_table, 1);

    _placeholder = styled_label("Open a schedule to see the Phase Analyzer",
                                QString("font-size: 14px; color: %1;").arg(c.TEXT_MUTED), this);
    _placeholder->setAlignment(Qt::AlignCenter);
    column->addWidget(_placeholder, 1);
}

QWidget* PhaseViewWidget::_build_toolbar()
{
    const Palette& c = colors();
    auto* bar = new QFrame;
    bar->setObjectName("phaseToolbar");
    bar->setFixedHeight(50);
    bar->setStyleSheet(
        QString("QFrame#phaseToolbar { background: %1; border-bottom: 1px solid %2; }").arg(c.BG_HEADER, c.BORDER));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(
        styled_label("Phase Analyzer", QString("font-size: 15px; font-weight: bold; color: %1;").arg(c.TEXT_PRIMARY)));
    // The subtitle gives way to the switch on a narrow window; its whole text stays in the tooltip.
    auto* subtitle = new ElidedLabel(
        "  —  #1–#14 = DCMA (Defense Contract Management Agency) checks  •  SQ1–SQ9 = Schedule Quality checks  •  "
        "hover a column for full name  •  click a cell to drill down");
    subtitle->setStyleSheet(QString("font-size: 11px; color: %1;").arg(c.TEXT_SECONDARY));
    row->addWidget(subtitle, 1);
    row->addSpacing(12);
    row->addWidget(styled_label("Group by:", QString("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY)));
    row->addSpacing(6);
    // Both buttons must exist before `_style_buttons` runs, because it sets the checked state and
    // style of both.
    _month = new QPushButton("Month");
    _quarter = new QPushButton("Quarter");
    for (QPushButton* button : {_month, _quarter}) {
        button->setCheckable(true);
        button->setFixedSize(80, 28);
        row->addWidget(button);
    }
    connect(_month, &QPushButton::clicked, this, [this] { set_granularity("month"); });
    connect(_quarter, &QPushButton::clicked, this, [this] { set_granularity("quarter"); });
    _style_buttons();
    return bar;
}

QWidget* PhaseViewWidget::_build_legend()
{
    const Palette& c = colors();
    // The swatches use the same `heat_colors` call and theme flag as the cells in `_render`, so
    // each legend colour matches its band in the table.
    const bool light = active_theme() == "light";
    auto* legend = new QFrame;
    legend->setObjectName("phaseLegend");
    legend->setFixedHeight(30);
    legend->setStyleSheet(
        QString("QFrame#phaseLegend { background: %1; border-bottom: 1px solid %2; }").arg(c.BG_CARD, c.BORDER));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    const std::pair<charts::HeatBand, const char*> bands[] = {{charts::HeatBand::NONE, "0 issues"},
                                                              {charts::HeatBand::LOW, "Low"},
                                                              {charts::HeatBand::MEDIUM, "Medium"},
                                                              {charts::HeatBand::HIGH, "High"}};
    for (const auto& [band, caption] : bands) {
        auto* chip = new QHBoxLayout;
        chip->setSpacing(6);
        auto* swatch = new QFrame;
        swatch->setFixedSize(28, 14);
        swatch->setStyleSheet(
            QString("background: %1; border-radius: 3px;").arg(charts::heat_colors(band, light, c).background));
        chip->addWidget(swatch);
        chip->addWidget(styled_label(caption, QString("font-size: 11px; color: %1;").arg(c.TEXT_SECONDARY)));
        row->addLayout(chip);
    }
    row->addStretch();
    return legend;
}

void PhaseViewWidget::_style_buttons()
{
    const Palette& c = colors();
    const QString active =
        "QPushButton { background: " + c.ACCENT_BLUE +
        "; color: white; font-weight: bold; font-size: 12px; border: none; border-radius: 4px; padding: 0; }";
    const QString other = QString("QPushButton { background: transparent; color: %1; font-size: 12px;"
                                  " border: 1px solid %2; border-radius: 4px; padding: 0; }"
                                  "QPushButton:hover { border-color: %3; color: %4; }")
                              .arg(c.TEXT_SECONDARY, c.BORDER, c.ACCENT_BLUE, c.TEXT_PRIMARY);
    // Any granularity other than "month" shows Quarter as active. Exactly one button is checked,
    // whichever one was clicked.
    const bool month = _granularity == "month";
    _month->setChecked(month);
    _quarter->setChecked(!month);
    _month->setStyleSheet(month ? active : other);
    _quarter->setStyleSheet(month ? other : active);
}

void PhaseViewWidget::set_granularity(const QString& granularity)
{
    // Any value other than "quarter", an empty or misspelt one included, falls back to "month". No
    // record is loaded before the first `load_results` and after `clear`, so then only the buttons
    // change.
    _granularity = granularity == "quarter" ? QStringLiteral("quarter") : QStringLiteral("month");
    _style_buttons();
    if (_phase)
        _render();
}

void PhaseViewWidget::load(const SharedDoc& bundle)
{
    // A bundle with no object under `phase` leaves the current table and granularity untouched
    // instead of clearing them.
    const Doc& phase = member(*bundle, "phase");
    if (phase.is_object())
        load_results(phase, bundle);
}

void PhaseViewWidget::load_results(const Doc& phase, const SharedDoc& owner)
{
    // `_phase` points into `owner`'s document. Holding `owner` keeps that document alive while the
    // pointer is in use.
    _owner = owner;
    _phase = &phase;
    _placeholder->hide();
    _table->show();
    _render();
}

void PhaseViewWidget::clear()
{
    // The pointers are dropped together with the owner, so nothing points into a released
    // document. `_periods` is emptied so `cell_payload` rejects every row.
    _owner = nullptr;
    _phase = nullptr;
    _shown = nullptr;
    _periods.clear();
    _table->clear();
    _table->setRowCount(0);
    _table->setColumnCount(0);
    _table->hide();
    _placeholder->show();
}

void PhaseViewWidget::_render()
{
    const Palette& c = colors();
    // `_shown` is the "month" or "quarter" member of the phase record. `cell_payload` reads it
    // later, so it must match what the table shows.
    _shown = &member(*_phase, _granularity.toStdString().c_str());
    const Doc& result = *_shown;
    const Doc& periods = member(result, "periods");
    const Doc& checks = member(result, "checks");
    const Doc& labels = member(result, "period_labels");
    // With no numeric `max_count` the bands are judged against 0.
    const int max_count = member(result, "max_count").is_number() ? result["max_count"].get<int>() : 0;

    _table->clear();
    _periods.clear();
    // A record missing its periods or checks, or with none of either, leaves an empty table. The
    // table stays visible and the placeholder stays hidden.
    if (!periods.is_array() || periods.empty() || !checks.is_array() || checks.empty()) {
        _table->setRowCount(0);
        _table->setColumnCount(0);
        return;
    }
    for (const Doc& period : periods)
        _periods.push_back(period.is_string() ? period.get<std::string>() : std::string());
    const int rows = static_cast<int>(_periods.size());
    const int columns = static_cast<int>(checks.size());
    // One extra row holds the column totals. For example, 3 periods and 14 checks give a 4 × 14
    // table, with TOTAL at row 3.
    _table->setRowCount(rows + 1);
    _table->setColumnCount(columns);

    const bool light = active_theme() == "light";
    for (int col = 0; col < columns; ++col) {
        const Doc& check = checks[static_cast<std::size_t>(col)];
        const QString label = text_of(member(check, "label"));
        const QString name = text_of(member(check, "name"));
        auto* header = new QTableWidgetItem(column_header(label));
        // The header keeps only the short label, so the tooltip carries the full label, the
        // check's name and which group of checks it belongs to.
        header->setToolTip(label + " — " + name + "\n" +
                           (label.contains("DCMA") ? "Defense Contract Management Agency 14-Point Assessment"
                                                   : "Schedule Quality Group"));
        _table->setHorizontalHeaderItem(col, header);
        const Doc& by_period = member(check, "by_period");
        int total = 0;
        for (int row = 0; row < rows; ++row) {
            const std::string& key = _periods[static_cast<std::size_t>(row)];
            const int count = count_of(member(by_period, key.c_str()));
            total += count;
            const charts::HeatColors colours = charts::heat_colors(charts::heat_band(count, max_count), light, c);
            // A zero count leaves the cell blank. It still gets its band's colour and a tooltip
            // that says "Flagged: 0 activities".
            auto* item = new QTableWidgetItem(count > 0 ? QString::number(count) : QString());
            item->setTextAlignment(Qt::AlignCenter);
            item->setBackground(QColor(colours.background));
            item->setForeground(QColor(colours.text));
            if (count > 0)
                item->setFont(cell_font(11));
            const QString period_label = text_of(member(labels, key.c_str()));
            item->setToolTip(label + " – " + name + "\nPeriod: " + period_label +
                             "\nFlagged: " + QString::number(count) + (count == 1 ? " activity" : " activities"));
            _table->setItem(row, col, item);
        }
        // The total sums the column's cells. A column with no flags shows "—" in header colours
        // instead of a heat colour.
        auto* sum = new QTableWidgetItem(total > 0 ? QString::number(total) : QStringLiteral("—"));
        sum->setTextAlignment(Qt::AlignCenter);
        sum->setBackground(QColor(c.BG_HEADER));
        sum->setForeground(QColor(c.TEXT_SECONDARY));
        sum->setFont(cell_font(10));
        _table->setItem(rows, col, sum);
    }
    for (int row = 0; row < rows; ++row) {
        const std::string& key = _periods[static_cast<std::size_t>(row)];
        const QString label = text_of(member(labels, key.c_str()));
        // A period without a display label is shown by its raw key.
        _table->setVerticalHeaderItem(row, new QTableWidgetItem(label.isEmpty() ? QString::fromStdString(key) : label));
    }
    _table->setVerticalHeaderItem(rows, new QTableWidgetItem("TOTAL"));
    _table->resizeRowsToContents();
}

Doc PhaseViewWidget::cell_payload(int row, int column) const
{
    // Rows at or past `_periods.size()` are rejected, and that covers the TOTAL row, whose index
    // equals the number of periods.
    if (!_shown || row < 0 || column < 0 || row >= static_cast<int>(_periods.size()))
        return Doc();
    const Doc& checks = member(*_shown, "checks");
    if (!checks.is_array() || column >= static_cast<int>(checks.size()))
        return Doc();
    const Doc& check = checks[static_cast<std::size_t>(column)];
    const std::string& period = _periods[static_cast<std::size_t>(row)];
    const Doc& cell = member(member(check, "by_period"), period.c_str());
    const Doc& activities = member(cell, "activities");
    // Only a cell that lists activities yields a payload. A cell that has a count but no
    // `activities` array is treated as empty.
    if (!activities.is_array() || activities.empty())
        return Doc();
    Doc payload = Doc::object();
    // The check and its activities are stored in the payload itself, so the payload does not
    // depend on the view's current record.
    payload["check"] = check;
    payload["period"] = period;
    payload["period_label"] = member(member(*_shown, "period_labels"), period.c_str());
    payload["activities"] = activities;
    return payload;
}

Doc PhaseViewWidget::cell_record(const Doc& payload)
{
    const Doc& check = member(payload, "check");
    const Doc& activities = member(payload, "activities");
    // Falls back to the raw period key when the payload has no string label.
    QString period = text_of(member(payload, "period_label"));
    if (period.isEmpty())
        period = text_of(member(payload, "period"));
    const std::size_t count = activities.is_array() ? activities.size() : 0;
    Doc record = Doc::object();
    record["name"] =
        (text_of(member(check, "label")) + QStringLiteral(" – ") + text_of(member(check, "name"))).toStdString();
    record["description"] = ("Flagged activities for period: " + period).toStdString();
    const Doc& guidance = member(check, "guidance");
    // A guidance that is not a string becomes "", so the record always has a string here.
    record["guidance"] = guidance.is_string() ? guidance : Doc("");
    record["passed"] = member(check, "passed");
    record["flagged"] = activities.is_array() ? activities : Doc::array();
    record["flagged_count"] = count;
    // `metric` and `flagged_count` both carry the number of flagged activities, and the threshold
    // is "0". For example, a cell with 3 activities gives a metric of 3 against a threshold of 0.
    record["metric"] = count;
    record["threshold"] = "0";
    return record;
}

} // namespace corvalith::ui
