/*
 * Shows one manpower record as a figures bar of five values, a colour legend, a scrollable daily
 * crew chart and a table of issues, stacked top to bottom by the constructor. load takes the
 * bundle's record and hands it to load_record. load_record fills the figures, passes the whole
 * record to the chart and rebuilds the table from the record's "issues" array. clear resets those
 * same three widgets. The helpers in the unnamed namespace turn Doc values into display text, and
 * any value of the wrong kind becomes an empty text or 0 rather than an error.
 */
#include "ui/views/manpower_view.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "charts/manpower_chart.h"
#include "common/numbers.h"
#include "ui/widgets/curve_charts.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/figures_bar.h"
#include "ui/widgets/table_actions.h"
#include "ui/widgets/table_cell.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// Any non-string value, a missing member included, gives an empty text instead of failing.
QString text_of(const Doc& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// places is the count of decimals passed to thousands_fixed, and 0.0 is the fallback handed to
// number_or.
QString number_text(const Doc& value, int places)
{
    return QString::fromStdString(thousands_fixed(number_or(value, 0.0), places));
}

// "resource_overload" reads "Resource_overload": first letter up, the rest down.
QString type_text(const QString& type)
{
    return type.left(1).toUpper() + type.mid(1).toLower();
}

QString window_text(const Doc& issue)
{
    const QString start = text_of(member(issue, "start"));
    const QString end = text_of(member(issue, "end"));
    // Equal start and end texts show once, so a one-day issue reads as a single date and two empty
    // texts read as empty; otherwise the window reads "start to end".
    return start == end ? start : start + QStringLiteral(" to ") + end;
}

QWidget* legend_item(QWidget* marker, const QString& caption, const QString& caption_style)
{
    auto* item = new QWidget;
    auto* row = new QHBoxLayout(item);
    // Zero margins, so each marker and its caption line up with the legend row's own 12-pixel
    // spacing.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(marker);
    row->addWidget(styled_label(caption, caption_style));
    return item;
}

QWidget* swatch(const QString& color)
{
    auto* box = new QFrame;
    // A fixed 14 by 10 block; the colour text goes straight into the style sheet.
    box->setFixedSize(14, 10);
    box->setStyleSheet(QString("background: %1; border-radius: 2px;").arg(color));
    return box;
}

} // namespace

ManpowerView::ManpowerView(QWidget* parent) : ResultView(parent)
{
    const Palette& c = colors();
    setObjectName("manpowerView");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#manpowerView { background: %1; }").arg(c.BG_BASE));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    // Index 4 is the Issues figure. It is set to 0 up front, while the other four keep whatever
    // FiguresBar starts them with.
    _figures = new FiguresBar({"Peak crew", "Avg crew", "Total hours", "Active days", "Issues"});
    _figures->set_value(4, QStringLiteral("0"));
    column->addWidget(_figures);
    column->addWidget(_build_legend());

    _chart = new ManpowerChart;
    _scroll = chart_scroll_area(_chart);
    // Stretch 1 gives the chart's scroll area all spare height, while the table keeps at least 150
    // pixels.
    column->addWidget(_scroll, 1);

    _table = curve_table({"Type", "Window", "Peak", "Description"});
    _table->setMinimumHeight(150);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 3 (Description) takes the remaining width, and the other columns fit their contents.
    _table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    attach_table_actions(_table, this, {}, QStringLiteral("manpower_issues.csv"));
    column->addWidget(_table);
}

QWidget* ManpowerView::_build_legend()
{
    const Palette& c = colors();
    const QString caption_style = QString("font-size: 11px; color: %1;").arg(c.TEXT_SECONDARY);
    auto* legend = new QWidget;
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(legend_item(swatch(charts::NORMAL_BAR_COLOR), "Normal day", caption_style));
    row->addWidget(legend_item(swatch(c.ACCENT_RED), "Spike / over capacity", caption_style));
    row->addWidget(legend_item(swatch(c.ACCENT_AMBER), "Sudden drop", caption_style));
    QLabel* dots = styled_label("•••", QString("font-size: 14px; font-weight: bold; color: %1;").arg(c.ACCENT_AMBER));
    dots->setMinimumWidth(20); // at least 20 wide, and wider where the font's dots need it: never cut
    row->addWidget(legend_item(dots, "Gap (no labor)", caption_style));
    row->addStretch();
    return legend;
}

void ManpowerView::load(const SharedDoc& bundle)
{
    // This only picks the bundle's record; load_record does all the filling.
    load_record(record_member(*bundle, "manpower"));
}

void ManpowerView::load_record(const Doc& manpower)
{
    // Active days is the count of positive entries in the record's own "manpower" member, the
    // daily series.
    const std::int64_t active_days = count_positive(member(manpower, "manpower"));
    const Doc& issues = member(manpower, "issues");
    // A missing or non-array issues member counts as 0, and _fill_table then leaves the table
    // empty.
    const std::int64_t issue_count = issues.is_array() ? static_cast<std::int64_t>(issues.size()) : 0;

    _figures->set_values({number_text(member(manpower, "peak_crew"), 0), number_text(member(manpower, "avg_crew"), 1),
                          number_text(member(manpower, "total_hours"), 0),
                          QString::fromStdString(thousands(active_days)),
                          QString::fromStdString(thousands(issue_count))});
    // The chart receives the whole record, not just the issues, and draws the issue overlays from
    // it.
    _chart->load(manpower);
    _fill_table(issues);
}

void ManpowerView::clear()
{
    // The chart is emptied by loading an empty object through the same load call that draws a
    // record.
    _chart->load(Doc::object());
    _table->setRowCount(0);
    _figures->reset();
}

void ManpowerView::_fill_table(const Doc& issues)
{
    const Palette& c = colors();
    // Rows are dropped before the array check, so non-array input leaves an empty table rather
    // than the previous record's rows.
    _table->setRowCount(0);
    if (!issues.is_array())
        return;
    // The row count is set once up front so setItem can address every row in the loop.
    _table->setRowCount(static_cast<int>(issues.size()));
    int row = 0;
    for (const Doc& issue : issues) {
        const QString type = text_of(member(issue, "type"));
        auto* type_cell = new TableCell(type_text(type));
        QFont bold = type_cell->font();
        bold.setBold(true);
        type_cell->setFont(bold);
        // Types that issue_color has no colour for fall back to amber, the same colour as the
        // "Sudden drop" swatch.
        type_cell->setForeground(QColor(charts::issue_color(type, c).value_or(c.ACCENT_AMBER)));
        _table->setItem(row, 0, type_cell);
        _table->setItem(row, 1, new TableCell(window_text(issue)));
        _table->setItem(row, 2, new TableCell(number_text(member(issue, "peak"), 0)));
        _table->setItem(row, 3, new TableCell(text_of(member(issue, "label"))));
        ++row;
    }
}

} // namespace corvalith::ui
