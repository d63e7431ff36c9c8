/*
 * Shows an analysis bundle as a header, DCMA and SQ score dials with pass/fail counts, two grids
 * of check tiles, a near-critical card, and a drill-down panel below them in a vertical splitter.
 * Every tile click and the near-critical card emit `check_clicked`, which is wired to
 * `show_record`. `show_record` loads the record into the drill-down and remembers it as a source
 * key (`_shown`) together with the file path it came from (`_shown_path`). When `load` later
 * receives a bundle with the same path, it finds the matching record and refreshes the open panel;
 * a bundle with a different path hides the panel. `_split` keeps the splitter proportions the user
 * last chose, for the next time the panel opens.
 */
#include "ui/views/dashboard_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/numbers.h"
#include "ui/widgets/check_tile.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/drilldown.h"
#include "ui/widgets/score_dial.h"
#include "ui/widgets/stats_bar.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// Compared by value against `_shown`, which holds one of these source keys.
const char* const NEAR_CRITICAL = "near-critical";

std::string path_of(const SharedDoc& bundle)
{
    // A null bundle or a non-string `path` gives an empty path.
    if (!bundle)
        return {};
    const Doc& path = member(*bundle, "path");
    return path.is_string() ? path.get<std::string>() : std::string();
}

// What a record is, so that another variant of the bundle can show the same thing.
QString record_source(const Doc& record)
{
    // Both here and in `find_check` the number is formatted by `arg(double)`, so the two strings
    // match; a check number 3 gives "dcma 3".
    if (member(record, "check").is_number())
        return QString("dcma %1").arg(member(record, "check").get<double>());
    if (member(record, "sq_check").is_number())
        return QString("sq %1").arg(member(record, "sq_check").get<double>());
    // The order matters: a record with a `check` number is keyed by it even if its name is the
    // near-critical one.
    if (member(record, "name") == "Near-Critical Activities")
        return NEAR_CRITICAL;
    return "other";
}

// The check of `result` with the source's number, or null.
const Doc* find_check(const Doc& result, const char* number_key, const QString& source, const char* prefix)
{
    // A linear scan that rebuilds each check's key and compares it to the remembered source; a
    // missing `checks` list gives null.
    const Doc& checks = member(result, "checks");
    if (!checks.is_array())
        return nullptr;
    for (const Doc& check : checks)
        if (member(check, number_key).is_number() &&
            QString("%1 %2").arg(prefix).arg(member(check, number_key).get<double>()) == source)
            return &check;
    return nullptr;
}

} // namespace

DashboardView::DashboardView(QWidget* parent) : ResultView(parent)
{
    setObjectName("dashboard");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#dashboard, QWidget#dashboardBody { background: %1; }").arg(colors().BG_BASE));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_header());

    auto* top = new QWidget;
    auto* top_column = new QVBoxLayout(top);
    top_column->setContentsMargins(0, 0, 0, 0);
    top_column->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    body->setObjectName("dashboardBody");
    body->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    row->addWidget(_build_scores(), 0, Qt::AlignTop);
    row->addWidget(_build_tiles(), 1);
    scroll->setWidget(body);
    top_column->addWidget(scroll, 1);

    // The near-critical card keeps the dashboard's side margins and stays in view below the scrolling tiles.
    auto* card_row = new QHBoxLayout;
    card_row->setContentsMargins(20, 0, 20, 12);
    // Hidden until `load` fills it, so `clear` and a fresh view show no card.
    _near_critical = new NearCriticalTile;
    _near_critical->hide();
    card_row->addWidget(_near_critical);
    top_column->addLayout(card_row);

    _drilldown = new DrillDownWidget;
    _drilldown->hide();
    _splitter = new QSplitter(Qt::Vertical);
    // Children cannot collapse, so the panel never drops to zero height while it is shown.
    _splitter->setChildrenCollapsible(false);
    _splitter->addWidget(top);
    _splitter->addWidget(_drilldown);
    _splitter->setStretchFactor(0, 1);
    _splitter->setStretchFactor(1, 1);
    column->addWidget(_splitter, 1);
    connect(_splitter, &QSplitter::splitterMoved, this, [this] {
        // Sizes are recorded only while the panel is visible, so a hidden panel's layout does not
        // overwrite the user's proportions.
        if (_drilldown->isVisibleTo(this))
            _split = _splitter->sizes();
    });
    // Every emitter of `check_clicked` (tiles and the near-critical card) opens the drill-down
    // through this one connection.
    connect(this, &DashboardView::check_clicked, this, &DashboardView::show_record);
    connect(_near_critical, &NearCriticalTile::clicked, this, &DashboardView::check_clicked);
    connect(_drilldown, &DrillDownWidget::edit_note_requested, this, &DashboardView::edit_note_requested);
}

void DashboardView::load(const SharedDoc& bundle)
{
    const Doc& shown = *bundle;
    // Kept so that `show_record` can later read which file the shown record came from.
    _bundle = bundle;
    // Aliasing pointers: each part keeps the whole bundle alive and points into it.
    load_results(SharedDoc(bundle, &member(shown, "dcma")), SharedDoc(bundle, &member(shown, "sq")));
    _near_critical->load(member(shown, "stats"));
    _near_critical->show();

    // With the panel closed there is nothing to refresh.
    if (!_drilldown->isVisibleTo(this))
        return;
    // A different file means the remembered record cannot match, so the panel closes.
    if (path_of(bundle) != _shown_path) {
        _drilldown->hide();
        return;
    }
    const Doc* record = nullptr;
    // Looks up the remembered source again in the new bundle, so the panel shows that file's new
    // figures.
    if (_shown == NEAR_CRITICAL)
        record = &_near_critical->record();
    else if (_shown.startsWith("dcma "))
        record = find_check(member(shown, "dcma"), "check", _shown, "dcma");
    else if (_shown.startsWith("sq "))
        record = find_check(member(shown, "sq"), "sq_check", _shown, "sq");
    // A source keyed "other" cannot be found again, so the panel keeps its old record; a check
    // that disappeared closes the panel.
    if (record)
        _drilldown->load_check(*record);
    else if (_shown != "other")
        _drilldown->hide();
}

void DashboardView::clear()
{
    // Empty documents make every member read as missing. `load_results` therefore sets the name to
    // "Unknown", and the next line overwrites it with "—".
    load_results(std::make_shared<const Doc>(), std::make_shared<const Doc>());
    _project_name->setText(QStringLiteral("—"));
    _meta->clear();
    _near_critical->hide();
    _drilldown->hide();
}

void DashboardView::show_record(const Doc& record)
{
    _shown = record_source(record);
    // Pairs the record with the current bundle's path, which `load` compares before refreshing.
    _shown_path = path_of(_bundle);
    _drilldown->load_check(record);
    _open_drilldown();
}

void DashboardView::set_split(const QList<int>& sizes)
{
    // Only two positive sizes are accepted; anything else leaves the remembered split unchanged.
    if (sizes.size() == 2 && sizes[0] > 0 && sizes[1] > 0)
        _split = sizes;
}

void DashboardView::_open_drilldown()
{
    // An already open panel keeps whatever sizes it has now.
    if (_drilldown->isVisibleTo(this))
        return;
    // The total is summed before the panel is shown, so it covers the space the splitter currently
    // has.
    int total = 0;
    for (const int size : _splitter->sizes())
        total += size;
    _drilldown->show();
    // A splitter that has not been laid out yet (total 0) just shows the panel and leaves the
    // sizes to Qt.
    if (total <= 0)
        return;
    int panel = 0;
    if (_split.size() == 2) {
        // Reuses the remembered proportion, widened to 64 bits for the product: a split of {600,
        // 200} and a total of 1000 give a panel of 250.
        panel = static_cast<int>(static_cast<qint64>(total) * _split[1] / (_split[0] + _split[1]));
    } else {
        // Without a remembered split, the panel is sized to fit up to 12 table rows plus its own
        // chrome and 8 pixels. That size is kept between `MIN_HEIGHT` and half the total.
        const int rows = std::min(_drilldown->table()->rowCount(), 12);
        const int wanted = _drilldown->sizeHint().height() - _drilldown->table()->sizeHint().height() +
                           _drilldown->table()->horizontalHeader()->sizeHint().height() +
                           rows * _drilldown->table()->verticalHeader()->defaultSectionSize() + 8;
        panel = std::clamp(wanted, DrillDownWidget::MIN_HEIGHT, std::max(DrillDownWidget::MIN_HEIGHT, total / 2));
    }
    // At least 120 pixels are left for the top part when there is room, e.g. a total of 1000 caps
    // the panel at 880; `MIN_HEIGHT` always wins.
    panel = std::clamp(panel, DrillDownWidget::MIN_HEIGHT, std::max(DrillDownWidget::MIN_HEIGHT, total - 120));
    _splitter->setSizes({total - panel, panel});
}

QWidget* DashboardView::_build_header()
{
    const Palette& c = colors();
    auto* header = new QFrame;
    header->setObjectName("dashboardHeader");
    // The fixed height keeps the header steady while the splitter below it resizes.
    header->setFixedHeight(64);
    header->setStyleSheet(
        QString("QFrame#dashboardHeader { background: %1; border-bottom: 1px solid %2; }").arg(c.BG_CARD, c.BORDER));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 0, 24, 0);
    _project_name = styled_label("—", QString("font-size: 18px; font-weight: bold; color: %1;").arg(c.TEXT_PRIMARY));
    _meta = styled_label({}, QString("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY));
    _project_name->setObjectName("projectName");
    _meta->setObjectName("meta");
    row->addWidget(_project_name);
    row->addSpacing(20);
    row->addWidget(_meta);
    row->addStretch();
    return header;
}

QWidget* DashboardView::_build_scores()
{
    const QString counts_style = QString("font-size: 12px; color: %1;").arg(colors().TEXT_SECONDARY);
    auto* card = new QFrame;
    card->setObjectName("card");
    // The fixed width keeps the dials from stretching; the tile panel takes the remaining width.
    card->setFixedWidth(200);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto add_score = [&](const QString& title, ScoreDial* dial, QLabel* counts) {
        QLabel* heading = section_title(title);
        heading->setAlignment(Qt::AlignCenter);
        counts->setAlignment(Qt::AlignCenter);
        column->addWidget(heading);
        column->addWidget(dial, 0, Qt::AlignHCenter);
        column->addWidget(counts);
    };
    _dcma_dial = new ScoreDial("DCMA");
    _sq_dial = new ScoreDial("SQ");
    _dcma_counts = styled_label({}, counts_style);
    _sq_counts = styled_label({}, counts_style);
    _dcma_counts->setObjectName("dcmaCounts");
    _sq_counts->setObjectName("sqCounts");
    add_score("DCMA 14-Point", _dcma_dial, _dcma_counts);
    column->addSpacing(12);
    add_score("Schedule Quality", _sq_dial, _sq_counts);
    column->addStretch();
    return card;
}

QWidget* DashboardView::_build_tiles()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto add_grid = [&](auto& tiles) {
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            tiles[i] = new CheckTile;
            connect(tiles[i], &CheckTile::clicked, this, &DashboardView::check_clicked);
            // Tiles fill two columns row by row, so tile 5 goes to row 2, column 1.
            grid->addWidget(tiles[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
        }
        column->addLayout(grid);
    };
    column->addWidget(section_title("DCMA 14-POINT ASSESSMENT"));
    add_grid(_dcma_tiles);
    column->addSpacing(8);
    column->addWidget(section_title("SCHEDULE QUALITY GROUP"));
    add_grid(_sq_tiles);
    column->addStretch();
    return panel;
}

void DashboardView::load_results(const Doc& dcma, const Doc& sq)
{
    // Copies both results into shared documents that the tiles can keep alive.
    load_results(std::make_shared<const Doc>(dcma), std::make_shared<const Doc>(sq));
}

void DashboardView::load_results(SharedDoc dcma_part, SharedDoc sq_part)
{
    const Doc& dcma = *dcma_part;
    const Doc& sq = *sq_part;
    const Doc& name = member(dcma, "project_name");
    // A null name reads "Unknown"; any other value is turned into text by `doc_text`.
    _project_name->setText(name.is_null() ? QStringLiteral("Unknown") : doc_text(name));
    _meta->setText("Data Date: " + doc_text(member(dcma, "data_date")) + "  •  " +
                   count_text(member(dcma, "activity_count")) + " activities  •  " +
                   count_text(member(dcma, "relationship_count")) + " relationships");

    _dcma_dial->set_score(number_or(member(dcma, "health_score"), 0.0));
    _sq_dial->set_score(number_or(member(sq, "quality_score"), 0.0));

    QString dcma_counts = doc_text(member(dcma, "passed")) + " pass  •  " + doc_text(member(dcma, "failed")) + " fail";
    // The N/A part is added only when the count is positive; a missing count reads 0 and is left
    // out.
    if (number_or(member(dcma, "na_count"), 0.0) > 0)
        dcma_counts += "  •  " + doc_text(dcma["na_count"]) + " N/A";
    _dcma_counts->setText(dcma_counts);
    _sq_counts->setText(doc_text(member(sq, "passed")) + " pass  •  " + doc_text(member(sq, "failed")) + " fail");

    // Tile i gets the i-th check through an aliasing pointer that keeps the whole result alive.
    // Tiles past the end of the list, or all tiles when `checks` is not an array, are cleared.
    auto load_tiles = [](auto& tiles, const SharedDoc& result, const QString& prefix) {
        const Doc& checks = member(*result, "checks");
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (checks.is_array() && i < checks.size())
                tiles[i]->load(SharedDoc(result, &checks[i]), prefix);
            else
                tiles[i]->clear();
        }
    };
    load_tiles(_dcma_tiles, dcma_part, "DCMA ");
    load_tiles(_sq_tiles, sq_part, "SQ-");
}

} // namespace corvalith::ui
