#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "charts/palette.h"
#include "charts/score_bars.h"
#include "common/doc.h"
#include "ui/views/result_view.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

// The Portfolio tab: many schedules side by side for triage. A header with the Excel export, a row of portfolio
// figures, the worst DCMA scores as bars and a sortable table with one colour-coded row per schedule; a double-click
// on a row asks the window to open that schedule.
namespace corvalith::ui {

// The score bars card: a full-width chart whose height follows the number of bars.
class ScoreBarsChart : public QWidget
{
    Q_OBJECT
public:
    explicit ScoreBarsChart(QWidget* parent = nullptr);

    // Keeps the lowest scores of the summary rows, takes their height and repaints.
    void load(const Doc& rows);
    const charts::ScoreBarsData& data() const { return _data; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    charts::ScoreBarsData _data;
    charts::Palette _palette;
};

class PortfolioView : public ResultView
{
    Q_OBJECT
public:
    // Table columns, left to right.
    enum Column {
        PROJECT,
        DATA_DATE,
        DCMA,
        SQ,
        BEI,
        CPLI,
        FINISH,
        VARIANCE,
        PCT_COMPLETE,
        ACTIVITIES,
        COST,
        NEAR_CRIT
    };

    explicit PortfolioView(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::PORTFOLIO; }
    // Shows a portfolio roll-up {projects, aggregates, errors}; null reads as a roll-up without rows.
    void load(const SharedDoc& portfolio) override;
    void load(const Doc& portfolio);
    // No tiles, bars or rows, export off, and the opening subtitle.
    void clear() override;

    // The export button's command: asks where to save, writes the workbook and says how it went. Nothing happens
    // without rows.
    void export_to_excel();

    QString subtitle_text() const;
    QPushButton* export_button() const { return _export; }
    QTableWidget* table() const { return _table; }
    ScoreBarsChart* chart() const { return _chart; }
    // The figure tiles in order; each holds the labels "tileValue" and "tileCaption".
    QList<QFrame*> tiles() const;

signals:
    // A row was double-clicked: the schedule file it stands for.
    void project_activated(const QString& path);

private:
    QWidget* _build_header();
    QTableWidget* _build_table();
    void _show_tiles(const Doc& aggregates);
    void _fill_table(const Doc& rows);
    void _remove_tiles();

    SharedDoc _portfolio;
    QLabel* _subtitle = nullptr;
    QPushButton* _export = nullptr;
    QHBoxLayout* _tile_row = nullptr;
    ScoreBarsChart* _chart = nullptr;
    QTableWidget* _table = nullptr;
};

} // namespace corvalith::ui
