/*
 * Shows a portfolio roll-up: a header with a subtitle and an Excel export button, a row of summary
 * tiles, a score bar chart and a sortable table with one row per project. `load` keeps the shared
 * document, rebuilds the tiles from `aggregates`, feeds `projects` to the chart and the table, and
 * enables the export only when there are projects. The helpers in the anonymous namespace format
 * each column and colour it against the engine's thresholds, and `TableCell` carries numeric sort
 * keys. Double-clicking a row emits the project's path, and `export_to_excel` writes the kept
 * document to a workbook.
 */
#include "ui/views/portfolio_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

#include "charts/cost_chart.h"
#include "common/numbers.h"
#include "engine/portfolio.h"
#include "reports/portfolio_workbook.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_actions.h"
#include "ui/widgets/table_cell.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// Shown before the first load and again after `clear`.
const QString OPENING_SUBTITLE = QStringLiteral("Open multiple schedules to compare them side by side.");

QString text_of(const Doc& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A number rounded to no decimals, such as 72.6 → "73".
QString whole(double value)
{
    return QString::fromStdString(fixed(value, 0));
}

// Scores: green from SCORE_GOOD, amber from SCORE_WARN, red below; gray when there is none.
QString score_color(const Doc& score, const Palette& c)
{
    if (!score.is_number())
        return c.ACCENT_GRAY;
    // A score equal to a threshold takes the better colour, because both checks use >=.
    const double value = score.get<double>();
    if (value >= engine::SCORE_GOOD)
        return c.ACCENT_GREEN;
    return value >= engine::SCORE_WARN ? c.ACCENT_AMBER : c.ACCENT_RED;
}

// BEI and CPLI: green from the minimum, amber within 0.1 below it, red further down; gray when there is none.
QString index_color(const Doc& index, double minimum, const Palette& c)
{
    if (!index.is_number())
        return c.ACCENT_GRAY;
    // For example, with a minimum of 0.95: 0.95 is green, 0.90 is amber (it is at least 0.85) and
    // 0.80 is red.
    const double value = index.get<double>();
    if (value >= minimum)
        return c.ACCENT_GREEN;
    return value >= minimum - 0.1 ? c.ACCENT_AMBER : c.ACCENT_RED;
}

// No cost reads as a dash rather than "$0".
QString money(const Doc& amount)
{
    // Any value that `number_or` reads as 0, or any non-finite value, shows a dash.
    const double value = number_or(amount, 0.0);
    return value == 0.0 || !std::isfinite(value) ? QStringLiteral("—") : charts::money_text(value);
}

QFrame* make_tile(const QString& caption, const QString& value, const QString& value_color)
{
    const Palette& c = colors();
    auto* tile = new QFrame;
    tile->setObjectName("portfolioTile");
    tile->setStyleSheet(QString("QFrame#portfolioTile { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(c.BG_CARD, c.BORDER));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(2);
    QLabel* value_label =
        styled_label(value, QString("font-size: 20px; font-weight: bold; color: %1; border: none;").arg(value_color));
    // The object names let the value and the caption labels be found inside a tile.
    value_label->setObjectName("tileValue");
    QLabel* caption_label =
        styled_label(caption, QString("font-size: 11px; color: %1; border: none;").arg(c.TEXT_SECONDARY));
    caption_label->setObjectName("tileCaption");
    column->addWidget(value_label);
    column->addWidget(caption_label);
    return tile;
}

QTableWidgetItem* text_cell(const QString& text)
{
    auto* cell = new QTableWidgetItem(text);
    cell->setTextAlignment(Qt::AlignCenter);
    return cell;
}

TableCell* number_cell(const QString& text, double number)
{
    // The cell shows `text` but sorts by `number`, so "1,200" sorts after "900".
    auto* cell = new TableCell(text, number);
    cell->setTextAlignment(Qt::AlignCenter);
    return cell;
}

// A score with no decimals in its colour; the score's number sorts it.
TableCell* score_cell(const Doc& score, const Palette& c)
{
    // A missing score shows "—" but sorts with a key of 0, so it lands among the lowest scores.
    TableCell* cell = score.is_number() ? number_cell(whole(score.get<double>()), score.get<double>())
                                        : number_cell(QStringLiteral("—"), 0.0);
    cell->setForeground(QColor(score_color(score, c)));
    return cell;
}

// An index with 2 decimals in its colour. Without a number the dash sorts as text, after every number.
TableCell* index_cell(const Doc& index, double minimum, const Palette& c)
{
    TableCell* cell = nullptr;
    if (index.is_number()) {
        cell = number_cell(QString::fromStdString(fixed(index.get<double>(), 2)), index.get<double>());
    } else {
        cell = new TableCell(QStringLiteral("—"));
        cell->setTextAlignment(Qt::AlignCenter);
    }
    cell->setForeground(QColor(index_color(index, minimum, c)));
    return cell;
}

// "+N" behind plan, "N" otherwise: red past 5 days late, green when early.
TableCell* variance_cell(const Doc& days, const Palette& c)
{
    if (!days.is_number()) {
        auto* cell = new TableCell(QStringLiteral("—"));
        cell->setTextAlignment(Qt::AlignCenter);
        return cell;
    }
    const double value = days.get<double>();
    // Integers print exactly. Other numbers round to whole days, so 2.6 becomes "3".
    const QString text =
        QString::fromStdString(days.is_number_integer() ? std::to_string(days.get<std::int64_t>()) : fixed(value, 0));
    // For example, 7 shows "+7" in red, 3 shows "+3" in the default colour, 0 shows "0" and −2
    // shows "-2" in green.
    TableCell* cell = number_cell(value > 0 ? QLatin1Char('+') + text : text, value);
    if (value > 5)
        cell->setForeground(QColor(c.ACCENT_RED));
    else if (value < 0)
        cell->setForeground(QColor(c.ACCENT_GREEN));
    return cell;
}

} // namespace

// ---------------------------------------------------------------------------------------------------- chart

ScoreBarsChart::ScoreBarsChart(QWidget* parent) : QWidget(parent), _palette(colors())
{
    // The height follows the data, so the chart grows with the number of rows instead of
    // stretching. It starts at the empty data's minimum.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(_data.min_height());
}

void ScoreBarsChart::load(const Doc& rows)
{
    // Each load rebuilds the data and resets the fixed height before repainting.
    _data = charts::ScoreBarsData::from_rows(rows);
    setFixedHeight(_data.min_height());
    update();
}

void ScoreBarsChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The palette was captured when the chart was built.
    charts::paint_score_bars(painter, QRectF(rect()), _data, _palette);
}

// ---------------------------------------------------------------------------------------------------- view

PortfolioView::PortfolioView(QWidget* parent) : ResultView(parent)
{
    const Palette& c = colors();
    setObjectName("portfolioView");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#portfolioView { background: %1; }").arg(c.BG_BASE));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(_build_header());
    // The tile row starts empty. `_show_tiles` fills it on each load.
    _tile_row = new QHBoxLayout;
    _tile_row->setSpacing(10);
    column->addLayout(_tile_row);
    _chart = new ScoreBarsChart;
    column->addWidget(_chart);
    column->addWidget(_build_table(), 1);
    column->addWidget(styled_label(QStringLiteral("Double-click a project to open it in the analysis tabs."),
                                   QString("font-size: 11px; color: %1;").arg(c.TEXT_MUTED)));
}

QWidget* PortfolioView::_build_header()
{
    const Palette& c = colors();
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(styled_label(QStringLiteral("Portfolio"),
                                   QString("font-size: 20px; font-weight: bold; color: %1;").arg(c.TEXT_PRIMARY)));
    _subtitle = styled_label(OPENING_SUBTITLE, QString("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY));
    _subtitle->setObjectName("portfolioSubtitle");
    titles->addWidget(_subtitle);
    row->addLayout(titles);
    row->addStretch();

    _export = new QPushButton(QStringLiteral("  Export to Excel"));
    _export->setObjectName("portfolioExport");
    _export->setStyleSheet(
        QString("QPushButton#portfolioExport { background: %1; color: white; font-weight: bold; border: none; "
                "border-radius: 6px; padding: 8px 16px; }"
                "QPushButton#portfolioExport:hover { background: #5aadff; }"
                "QPushButton#portfolioExport:disabled { background: %2; color: %3; }")
            .arg(c.ACCENT_BLUE, c.ACCENT_GRAY, c.TEXT_MUTED));
    // Stays disabled until a load brings at least one project.
    _export->setEnabled(false);
    connect(_export, &QPushButton::clicked, this, &PortfolioView::export_to_excel);
    row->addWidget(_export, 0, Qt::AlignVCenter);
    return header;
}

QTableWidget* PortfolioView::_build_table()
{
    const Palette& c = colors();
    const std::vector<reports::PortfolioColumn>& columns = reports::portfolio_columns();
    _table = new QTableWidget(0, static_cast<int>(columns.size()));
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        auto* header = new QTableWidgetItem(QString::fromStdString(columns[static_cast<std::size_t>(i)].header));
        header->setToolTip(QString::fromStdString(columns[static_cast<std::size_t>(i)].tooltip));
        _table->setHorizontalHeaderItem(i, header);
    }
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setAlternatingRowColors(true);
    _table->verticalHeader()->setVisible(false);
    _table->setSortingEnabled(true);
    _table->setStyleSheet(
        QString("QTableWidget { background: %1; alternate-background-color: %2; border: 1px solid %3; "
                "border-radius: 6px; gridline-color: %3; }"
                "QHeaderView::section { background: %4; color: %5; font-weight: bold; padding: 6px; border: none; "
                "border-bottom: 1px solid %3; }")
            .arg(c.BG_CARD, c.BG_TABLE_ALT, c.BORDER, c.BG_HEADER, c.TEXT_SECONDARY));
    QHeaderView* header = _table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column fits its contents except the project name, which takes the remaining width.
    header->setSectionResizeMode(PROJECT, QHeaderView::Stretch);
    attach_table_actions(_table, this, {}, QStringLiteral("portfolio.csv"));

    // `row` is the row as currently sorted, and the path is read from that same row's project
    // item, so sorting cannot mismatch the two. A row without a path emits nothing.
    connect(_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QTableWidgetItem* project = _table->item(row, PROJECT);
        const QString path = project ? project->data(Qt::UserRole).toString() : QString();
        if (!path.isEmpty())
            emit project_activated(path);
    });
    return _table;
}

void PortfolioView::load(const SharedDoc& portfolio)
{
    // A null document is replaced by an empty one, so the lookups below and a later export work on
    // an empty portfolio.
    _portfolio = portfolio ? portfolio : std::make_shared<const Doc>();
    const Doc& rows = member(*_portfolio, "projects");
    const Doc& aggregates = member(*_portfolio, "aggregates");
    const Doc& errors = member(*_portfolio, "errors");

    _show_tiles(aggregates);
    _chart->load(rows);
    _fill_table(rows);
    _export->setEnabled(rows.is_array() && !rows.empty());

    const auto count = static_cast<std::int64_t>(number_or(member(aggregates, "count"), 0.0));
    // For example, 1 schedule gives "1 schedule analyzed", and 3 schedules with 2 parse errors
    // give "3 schedules analyzed  ·  2 could not be parsed".
    QString subtitle = QString("%1 schedule%2 analyzed").arg(count).arg(count == 1 ? "" : "s");
    if (errors.is_array() && !errors.empty())
        subtitle += QString("  ·  %1 could not be parsed").arg(errors.size());
    _subtitle->setText(subtitle);
}

void PortfolioView::load(const Doc& portfolio)
{
    // Wraps a copy of the document in a shared pointer so that `_portfolio` owns it.
    load(std::make_shared<const Doc>(portfolio));
}

void PortfolioView::clear()
{
    _portfolio.reset();
    _remove_tiles();
    // An empty document gives the chart no rows, which also shrinks it back to its minimum height.
    _chart->load(Doc());
    _table->setRowCount(0);
    _export->setEnabled(false);
    _subtitle->setText(OPENING_SUBTITLE);
}

QString PortfolioView::subtitle_text() const
{
    return _subtitle->text();
}

QList<QFrame*> PortfolioView::tiles() const
{
    QList<QFrame*> tiles;
    // Only widgets that are QFrames are returned. The trailing stretch has no widget and is
    // skipped.
    for (int i = 0; i < _tile_row->count(); ++i)
        if (auto* tile = qobject_cast<QFrame*>(_tile_row->itemAt(i)->widget()))
            tiles << tile;
    return tiles;
}

void PortfolioView::_remove_tiles()
{
    // Takes items from the front until the layout is empty. The stretch has no widget, and
    // deleting its null widget does nothing.
    while (QLayoutItem* item = _tile_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void PortfolioView::_show_tiles(const Doc& aggregates)
{
    _remove_tiles();
    const Doc& count = member(aggregates, "count");
    // With no projects counted, the row stays empty and no zero-valued tiles are shown.
    if (number_or(count, 0.0) <= 0)
        return;
    const Palette& c = colors();
    const auto above_zero = [&](const char* key, const QString& color) {
        // A positive count gets the warning colour. Zero or a missing count reads in the plain
        // text colour.
        return number_or(member(aggregates, key), 0.0) > 0 ? color : c.TEXT_PRIMARY;
    };
    const Doc& avg_dcma = member(aggregates, "avg_dcma");
    const Doc& avg_sq = member(aggregates, "avg_sq");
    _tile_row->addWidget(make_tile("Projects", count_text(count), c.TEXT_PRIMARY));
    // A missing average shows "0" but is coloured gray by `score_color`, which marks it as absent
    // rather than as a low score.
    _tile_row->addWidget(make_tile("Avg DCMA", whole(number_or(avg_dcma, 0.0)), score_color(avg_dcma, c)));
    _tile_row->addWidget(make_tile("Avg Schedule Quality", whole(number_or(avg_sq, 0.0)), score_color(avg_sq, c)));
    _tile_row->addWidget(make_tile("At Risk (DCMA < 60)", count_text(member(aggregates, "at_risk_count")),
                                   above_zero("at_risk_count", c.ACCENT_RED)));
    _tile_row->addWidget(make_tile(QString("Stale (> %1d)").arg(engine::STALE_AFTER_DAYS),
                                   count_text(member(aggregates, "stale_count")),
                                   above_zero("stale_count", c.ACCENT_AMBER)));
    _tile_row->addWidget(
        make_tile("Total Activities", count_text(member(aggregates, "total_activities")), c.TEXT_PRIMARY));
    _tile_row->addWidget(make_tile("Total Cost", money(member(aggregates, "total_cost")), c.TEXT_PRIMARY));
    _tile_row->addStretch();
}

void PortfolioView::_fill_table(const Doc& rows)
{
    const Palette& c = colors();
    // While sorting is on, QTableWidget can re-sort rows as items are set, which would move a
    // half-filled row before its other cells arrive.
    _table->setSortingEnabled(false); // rows are set in the roll-up's order, then sorted once
    _table->setRowCount(0);
    const int count = rows.is_array() ? static_cast<int>(rows.size()) : 0;
    _table->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        const Doc& project = rows[static_cast<std::size_t>(row)];

        auto* name = new QTableWidgetItem("  " + text_of(member(project, "name")));
        const QString path = text_of(member(project, "path"));
        name->setData(Qt::UserRole, path);
        name->setToolTip(path);
        _table->setItem(row, PROJECT, name);

        QTableWidgetItem* data_date = text_cell(text_of(member(project, "data_date")));
        // Only a literal true marks a stale date. It adds a warning mark, amber text and a tooltip
        // with the age in days.
        if (member(project, "stale") == true) {
            data_date->setText(data_date->text() + QStringLiteral("  ⚠"));
            data_date->setForeground(QColor(c.ACCENT_AMBER));
            data_date->setToolTip(
                QString("Data date is %1 days old").arg(doc_text(member(project, "days_since_update"))));
        }
        _table->setItem(row, DATA_DATE, data_date);

        TableCell* dcma = score_cell(member(project, "dcma_score"), c);
        QFont bold = dcma->font();
        bold.setBold(true);
        dcma->setFont(bold);
        _table->setItem(row, DCMA, dcma);
        _table->setItem(row, SQ, score_cell(member(project, "sq_score"), c));
        _table->setItem(row, BEI, index_cell(member(project, "bei"), engine::BEI_MIN, c));
        _table->setItem(row, CPLI, index_cell(member(project, "cpli"), engine::CPLI_MIN, c));
        _table->setItem(row, FINISH, text_cell(text_of(member(project, "finish"))));
        _table->setItem(row, VARIANCE, variance_cell(member(project, "finish_variance_days"), c));

        const double pct = number_or(member(project, "pct_complete"), 0.0);
        _table->setItem(row, PCT_COMPLETE, number_cell(whole(pct) + QStringLiteral("%"), pct));
        const Doc& activities = member(project, "activity_count");
        _table->setItem(row, ACTIVITIES, number_cell(count_text(activities), number_or(activities, 0.0)));
        const Doc& cost = member(project, "total_cost");
        _table->setItem(row, COST, number_cell(money(cost), number_or(cost, 0.0)));
        const Doc& near_critical = member(project, "near_critical_count");
        _table->setItem(row, NEAR_CRIT, number_cell(count_text(near_critical), number_or(near_critical, 0.0)));
    }
    _table->setSortingEnabled(true);
    // Ascending DCMA puts the lowest scores first, and a missing score sorts with them because its
    // key is 0.
    _table->sortItems(DCMA, Qt::AscendingOrder);
}

void PortfolioView::export_to_excel()
{
    // The same emptiness check that gates the button, so a direct call with no projects does
    // nothing.
    if (!_portfolio || !member(*_portfolio, "projects").is_array() || member(*_portfolio, "projects").empty())
        return;
    const QString path =
        prompts::save_file(this, QStringLiteral("Export Portfolio"), QStringLiteral("Corvalith_Portfolio.xlsx"),
                           QStringLiteral("Excel Workbook (*.xlsx)"));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    try {
        // The path goes through UTF-16 so names outside the local code page reach the filesystem
        // intact.
        reports::write_portfolio_workbook(std::filesystem::path(path.toStdU16String()), *_portfolio);
    } catch (const std::exception& e) {
        // A failed write shows the exception's text and skips the success message.
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Export Error"), QString::fromUtf8(e.what()));
        return;
    }
    prompts::message(this, QMessageBox::Information, QStringLiteral("Export Complete"), "Saved:\n" + path);
}

} // namespace corvalith::ui
