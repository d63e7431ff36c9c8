/*
 * Draws the results screen: a header with project facts, a card with two score dials and their
 * counts, and two grids of check tiles. The constructor builds every widget once and keeps
 * pointers to them. load_results then only fills in text, scores and colours, so it can be called
 * again for each new run. Each tile keeps its own record and hands it back through clicked, which
 * the dashboard forwards as check_clicked.
 */
#include "ui/dashboard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/numbers.h"
#include "ui/doc_text.h"
#include "ui/theme.h"

namespace corvalith::ui {

namespace {

constexpr int DIAL_SIZE = 140;
constexpr int DIAL_MARGIN = 14;
constexpr int ARC_START = 225 * 16;           // sixteenths of a degree, counter-clockwise from three o'clock
// Together these give a 270 degree sweep that leaves the gap at the bottom, from lower left round
// to lower right.
constexpr int ARC_FULL_SPAN = -270 * 16;      // clockwise

QLabel* styled_label(const QString& text, const QString& style, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

QLabel* section_title(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName("sectionTitle");
    return label;
}

QString tile_number(const Doc& record)
{
    // check is preferred over sq_check. A record with neither leaves the tile labelled with the
    // prefix and "#" alone.
    if (record.contains("check"))
        return doc_text(record["check"]);
    if (record.contains("sq_check"))
        return doc_text(record["sq_check"]);
    return {};
}

// `flagged_count`, or the length of `flagged` for records that carry only the list.
QString flagged_count_text(const Doc& record)
{
    const Doc& count = member(record, "flagged_count");
    // A non-null flagged_count wins even when flagged also exists. With neither, or with a flagged
    // that is not an array, the text is "0".
    if (!count.is_null())
        return doc_text(count);
    const Doc& flagged = member(record, "flagged");
    return QString::number(flagged.is_array() ? flagged.size() : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

ScoreDial::ScoreDial(const QString& label, QWidget* parent)
    : QWidget(parent), _label(label), _color(colors().ACCENT_RED)
{
    setFixedSize(DIAL_SIZE, DIAL_SIZE);
}

void ScoreDial::set_score(double score)
{
    _score = score;
    // The colour is recomputed on every call, and update() schedules a repaint instead of drawing
    // at once.
    _color = score_color(score);
    update();
}

QString ScoreDial::score_text() const
{
    return QString::fromStdString(fixed(_score, 0)) + "%";
}

void ScoreDial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With 14 px cut from each side the arc's box is 112 px square, so the 10 px pen and its round
    // caps stay inside the 140 px widget.
    const QRect arc = rect().adjusted(DIAL_MARGIN, DIAL_MARGIN, -DIAL_MARGIN, -DIAL_MARGIN);

    QPen pen(QColor(colors().BORDER), 10);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The full track is drawn first in the border colour. The score arc is then painted over it
    // from the same start.
    painter.drawArc(arc, ARC_START, ARC_FULL_SPAN);

    // -4320 is the full -270 * 16 span scaled by the score, and the cast truncates toward zero. A
    // score of 50 gives -2160, half the sweep, and 0.4 gives -17, which still draws a sliver.
    const int span = static_cast<int>(-4320.0 * _score / 100.0);
    if (span != 0) {                             // a zero span would still leave a round cap dot
        pen.setColor(QColor(_color));
        painter.setPen(pen);
        painter.drawArc(arc, ARC_START, span);
    }

    painter.setPen(QColor(colors().TEXT_PRIMARY));
    painter.setFont(QFont("Segoe UI", 18, QFont::Bold));
    // Trimming 10 px at top and bottom keeps the centre where it was, so the percentage sits in
    // the middle of the dial.
    painter.drawText(rect().adjusted(0, 10, 0, -10), Qt::AlignCenter, score_text());

    painter.setPen(QColor(colors().TEXT_SECONDARY));
    painter.setFont(QFont("Segoe UI", 8));
    painter.drawText(QRect(0, height() / 2 + 14, width(), 24), Qt::AlignCenter, _label);
}

// ---------------------------------------------------------------------------------------------------------------

CheckTile::CheckTile(QWidget* parent) : QFrame(parent)
{
    const Palette& c = colors();
    setObjectName("checkTile");
    setFixedHeight(68);
    setCursor(Qt::PointingHandCursor);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    // The labels are made without a parent. Adding them to layouts installed on this frame gives
    // them their parent.
    _number = styled_label({}, QString("font-size: 10px; font-weight: bold; color: %1;").arg(c.TEXT_MUTED));
    _status = styled_label({}, "font-size: 11px; font-weight: bold;");
    top->addWidget(_number);
    top->addStretch();
    top->addWidget(_status);
    column->addLayout(top);
    _name = styled_label({}, QString("font-size: 12px; font-weight: 600; color: %1;").arg(c.TEXT_PRIMARY));
    _metric = styled_label({}, QString("font-size: 11px; color: %1;").arg(c.TEXT_SECONDARY));
    column->addWidget(_name);
    column->addWidget(_metric);

    _number->setObjectName("number");
    _status->setObjectName("status");
    _name->setObjectName("name");
    _metric->setObjectName("metric");
}

void CheckTile::load(const Doc& record, const QString& prefix)
{
    const Palette& c = colors();
    // The record is kept whole so a click can hand it back without the dashboard looking it up.
    _record = record;
    _number->setText(prefix + "#" + tile_number(record));
    const Doc& name = member(record, "name");
    // A null name shows as empty instead of being passed to doc_text. Any other name is cut to 28
    // characters by first_chars.
    _name->setText(first_chars(name.is_null() ? QString() : doc_text(name), 28));
    _metric->setText(doc_text(member(record, "metric")) + "  (threshold: " + doc_text(member(record, "threshold")) +
                     ")");

    const Doc& passed = member(record, "passed");
    QString tint;
    QString color;
    // There are three cases. true passes, false fails and shows the flagged count, and a missing
    // or non-boolean value is N/A, so the string "true" also counts as N/A.
    if (passed.is_boolean() && passed.get<bool>()) {
        tint = themed("#1a3a28", "#e8f5ec");
        color = c.ACCENT_GREEN;
        _status->setText("PASS");
    } else if (passed.is_boolean()) {
        tint = themed("#3a1a1a", "#fdecea");
        color = c.ACCENT_RED;
        _status->setText("FAIL  " + flagged_count_text(record));
    } else {
        tint = themed("#2a2a1a", "#fff8e1");
        color = c.ACCENT_AMBER;
        _status->setText("N/A");
    }
    _status->setStyleSheet(QString("font-size: 11px; font-weight: bold; color: %1;").arg(color));
    // The selector names this frame by its object name because QLabel derives from QFrame. A bare
    // QFrame rule would also tint and border every label inside the tile.
    setStyleSheet(QString("QFrame#checkTile { background: %1; border: 1.5px solid %2; border-radius: 8px; }")
                      .arg(tint, color));

    // The description is read only when it is a string. With no description but with guidance, the
    // tooltip starts with the blank line and "Fix:".
    QString tooltip = member(record, "description").is_string() ? doc_text(record["description"]) : QString();
    const Doc& guidance = member(record, "guidance");
    if (guidance.is_string() && !guidance.get<std::string>().empty())
        tooltip += "\n\nFix: " + doc_text(guidance);
    setToolTip(tooltip);
}

void CheckTile::clear()
{
    // mousePressEvent checks for a null record, so a cleared tile no longer emits clicked.
    _record = Doc();
    for (QLabel* label : {_number, _status, _name, _metric})
        label->clear();
    setStyleSheet({});
    setToolTip({});
}

void CheckTile::mousePressEvent(QMouseEvent* event)
{
    if (!_record.is_null())
        emit clicked(_record);
    QFrame::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------------------------

DashboardWidget::DashboardWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName("dashboard");
    // A plain QWidget paints a style sheet background only with WA_StyledBackground. The body
    // below sets the same attribute for the shared rule.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#dashboard, QWidget#dashboardBody { background: %1; }").arg(colors().BG_BASE));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_header());

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A resizable widget with the horizontal bar switched off makes the body follow the view's
    // width, leaving only vertical scrolling.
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
    column->addWidget(scroll, 1);
}

QWidget* DashboardWidget::_build_header()
{
    const Palette& c = colors();
    auto* header = new QFrame;
    header->setObjectName("dashboardHeader");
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

QWidget* DashboardWidget::_build_scores()
{
    const QString counts_style = QString("font-size: 12px; color: %1;").arg(colors().TEXT_SECONDARY);
    auto* card = new QFrame;
    card->setObjectName("card");
    card->setFixedWidth(200);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // Each score gets its heading, dial and counts in that order down the card. The lambda only
    // places widgets that were made outside it.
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

QWidget* DashboardWidget::_build_tiles()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Generic, so one lambda fills both tile arrays. It creates each tile, forwards its clicked to
    // check_clicked and places it in two columns, so index 5 goes to row 2, column 1.
    auto add_grid = [&](auto& tiles) {
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            tiles[i] = new CheckTile;
            connect(tiles[i], &CheckTile::clicked, this, &DashboardWidget::check_clicked);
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

void DashboardWidget::load_results(const Doc& dcma, const Doc& sq)
{
    const Doc& name = member(dcma, "project_name");
    // Only a null name gives "Unknown". An empty string is shown as it is.
    _project_name->setText(name.is_null() ? QStringLiteral("Unknown") : doc_text(name));
    _meta->setText("Data Date: " + doc_text(member(dcma, "data_date")) + "  •  " +
                   doc_text(member(dcma, "activity_count")) + " activities  •  " +
                   doc_text(member(dcma, "relationship_count")) + " relationships");

    // number_or falls back to 0.0 here, which gives a zero span and so draws no score arc.
    _dcma_dial->set_score(number_or(member(dcma, "health_score"), 0.0));
    _sq_dial->set_score(number_or(member(sq, "quality_score"), 0.0));

    QString dcma_counts =
        doc_text(member(dcma, "passed")) + " pass  •  " + doc_text(member(dcma, "failed")) + " fail";
    // The N/A part is added only when na_count is above zero, so the usual line shows just pass
    // and fail.
    if (number_or(member(dcma, "na_count"), 0.0) > 0)
        dcma_counts += "  •  " + doc_text(dcma["na_count"]) + " N/A";
    _dcma_counts->setText(dcma_counts);
    _sq_counts->setText(doc_text(member(sq, "passed")) + " pass  •  " + doc_text(member(sq, "failed")) + " fail");

    // Tiles are filled from checks by position. Tiles past the end of checks are cleared, and so
    // are all of them when checks is not an array. Checks beyond the last tile are not shown.
    auto load_tiles = [](auto& tiles, const Doc& result, const QString& prefix) {
        const Doc& checks = member(result, "checks");
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (checks.is_array() && i < checks.size())
                tiles[i]->load(checks[i], prefix);
            else
                tiles[i]->clear();
        }
    };
    load_tiles(_dcma_tiles, dcma, "DCMA ");
    load_tiles(_sq_tiles, sq, "SQ-");
}

}  // namespace corvalith::ui
