/*
 * Builds the GAO tab. The left card holds a reliability dial, the pass/fail/review/N/A counts and
 * one score label per characteristic; the right side holds a grid of GaoTile per characteristic,
 * sized from CHARACTERISTICS. The constructor fills _scores and _tiles keyed by characteristic
 * key. load_result later looks labels and tiles up through those keys, groups the record's
 * practices by characteristic and gives each tile a SharedDoc that shares the owner bundle, hiding
 * the unused tiles. A tile click is forwarded as practice_clicked, and show_practice turns a
 * practice into a check-shaped record for the drill-down panel under the scroll area.
 */
#include "ui/views/gao_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/widgets/doc_text.h"
#include "ui/widgets/drilldown.h"
#include "ui/widgets/score_dial.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// Any status outside the four known ones, the empty string included, maps to "na".
QString known_status(const QString& status)
{
    static const QStringList known = {"pass", "fail", "review", "na"};
    return known.contains(status) ? status : QStringLiteral("na");
}

// A null value gives the fallback; any other value, even a number, is shown through doc_text.
QString text_or(const Doc& value, const QString& fallback)
{
    return value.is_null() ? fallback : doc_text(value);
}

double number_or_zero(const Doc& value)
{
    return value.is_number() ? value.get<double>() : 0.0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------- tile

GaoTile::GaoTile(QWidget* parent) : TileFrame("gaoTile", parent)
{
    setFixedHeight(72);
    _tag->setObjectName("number");
    _status->setObjectName("status");
    _title->setObjectName("name");
    _title->setWordWrap(true);
    _detail->setObjectName("metric");
}

// at() cannot throw here, because known_status only returns keys of this map.
QString GaoTile::status_label(const QString& status)
{
    static const std::map<QString, QString> labels = {
        {"pass", "PASS"}, {"fail", "FAIL"}, {"review", "REVIEW"}, {"na", "N/A"}};
    return labels.at(known_status(status));
}

QString GaoTile::status_color(const QString& status)
{
    const Palette& c = colors();
    const QString known = known_status(status);
    if (known == "pass")
        return c.ACCENT_GREEN;
    if (known == "fail")
        return c.ACCENT_RED;
    if (known == "review")
        return c.ACCENT_BLUE;
    return c.ACCENT_GRAY;
}

// Unlike status_label and status_color, this compares the raw status. An unrecognised value such
// as "PASS" misses every case and reaches the last line.
QString GaoTile::status_tint(const QString& status)
{
    if (status == "pass")
        return themed("#1a3a28", "#e8f5ec");
    if (status == "fail")
        return themed("#3a1a1a", "#fdecea");
    if (status == "review")
        return themed("#16283f", "#eef4fb");
    if (status == "na")
        return themed("#26262b", "#f1f0ec");
    return QStringLiteral("#26262b"); // an unknown status, in either theme
}

QString GaoTile::status_text() const
{
    return _status->text();
}

QString GaoTile::number_text() const
{
    return _tag->text();
}

void GaoTile::load(SharedDoc practice)
{
    set_record(std::move(practice));
    const Doc& record = this->record();
    const Doc& status_value = member(record, "status");
    // A missing or non-string status is shown as "na".
    const QString status = status_value.is_string() ? doc_text(status_value) : QStringLiteral("na");
    const QString color = status_color(status);

    setStyleSheet(QString("QFrame#gaoTile { background: %1; border: 1.5px solid %2; border-radius: 8px; }")
                      .arg(status_tint(status), color));
    _tag->setText("BP #" + doc_text(member(record, "num")));
    QString label = status_label(status);
    const Doc& flagged = member(record, "flagged_count");
    // The flagged count is shown only on a failing practice with a non-zero count. For example,
    // status "fail" with flagged_count 3 reads "FAIL", two spaces, then count_text of 3.
    if (known_status(status) == "fail" && flagged.is_number() && flagged.get<double>() != 0.0)
        label += "  " + count_text(flagged);
    _status->setText(label);
    _status->setStyleSheet(QString("font-size: 11px; font-weight: bold; color: %1;").arg(color));
    _title->setText(text_or(member(record, "name"), {}));
    _detail->setText(text_or(member(record, "metric"), {}));

    // The tooltip is the detail text, followed by the guidance after a blank line when there is
    // any. With no detail it starts with the blank line.
    QString tooltip = text_or(member(record, "detail"), {});
    const QString guidance = text_or(member(record, "guidance"), {});
    if (!guidance.isEmpty())
        tooltip += "\n\nDo: " + guidance;
    setToolTip(tooltip);
}

// ---------------------------------------------------------------------------------------------------- view

const std::vector<GAOView::Characteristic> GAOView::CHARACTERISTICS = {
    {"comprehensive", "Comprehensive", 4},
    {"well_constructed", "Well-Constructed", 3},
    {"credible", "Credible", 1},
    {"controlled", "Controlled", 2},
};

GAOView::GAOView(QWidget* parent) : ResultView(parent)
{
    setObjectName("gaoView");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#gaoView, QWidget#gaoBody { background: %1; }").arg(colors().BG_BASE));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_header());

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    body->setObjectName("gaoBody");
    body->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    // The card keeps its fixed width at the top, and the practices column takes the remaining
    // width.
    row->addWidget(_build_card(), 0, Qt::AlignTop);
    row->addWidget(_build_practices(), 1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // The panel stays hidden until show_practice opens it. It sits below the scroll area rather
    // than inside it.
    _drilldown = new DrillDownWidget(this);
    _drilldown->hide();
    column->addWidget(_drilldown);
    connect(_drilldown, &DrillDownWidget::edit_note_requested, this, &GAOView::edit_note_requested);
}

QWidget* GAOView::_build_header()
{
    const Palette& c = colors();
    auto* header = new QFrame;
    header->setObjectName("gaoHeader");
    header->setFixedHeight(64);
    header->setStyleSheet(
        QString("QFrame#gaoHeader { background: %1; border-bottom: 1px solid %2; }").arg(c.BG_CARD, c.BORDER));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 0, 24, 0);
    _title = styled_label("GAO Schedule Assessment",
                          QString("font-size: 18px; font-weight: bold; color: %1;").arg(c.TEXT_PRIMARY));
    _meta = styled_label({}, QString("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY));
    row->addWidget(_title);
    row->addSpacing(20);
    row->addWidget(_meta);
    row->addStretch();
    return header;
}

QWidget* GAOView::_build_card()
{
    const Palette& c = colors();
    auto* card = new QFrame;
    card->setObjectName("card");
    card->setFixedWidth(220);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    QLabel* heading = section_title("Reliability");
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    _dial = new ScoreDial("GAO");
    column->addWidget(_dial, 0, Qt::AlignHCenter);
    _counts = styled_label({}, QString("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY));
    _counts->setAlignment(Qt::AlignCenter);
    _counts->setWordWrap(true); // four counts do not fit on one line of the card
    column->addWidget(_counts);
    column->addSpacing(10);
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QString("background: %1; border: none;").arg(c.BORDER));
    column->addWidget(divider);
    for (const Characteristic& characteristic : CHARACTERISTICS) {
        auto* line = new QHBoxLayout;
        line->addWidget(styled_label(characteristic.name, QString("font-size: 12px; color: %1;").arg(c.TEXT_PRIMARY)));
        QLabel* score =
            styled_label("—", QString("font-size: 12px; font-weight: bold; color: %1;").arg(c.TEXT_SECONDARY));
        score->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(score);
        column->addLayout(line);
        // Filled only here; load_result and score_text find the labels by these keys.
        _scores[characteristic.key] = score;
    }
    column->addStretch();
    return card;
}

QWidget* GAOView::_build_practices()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    for (const Characteristic& characteristic : CHARACTERISTICS) {
        column->addWidget(section_title(QString(characteristic.name).toUpper()));
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        // Two equal columns, also for a characteristic of one practice, so every tile has the same width.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        std::vector<GaoTile*>& tiles = _tiles[characteristic.key];
        // The tile count is fixed per characteristic. Tile i goes to row i/2, column i%2; for
        // example, three practices fill (0,0), (0,1) and (1,0).
        for (int i = 0; i < characteristic.practices; ++i) {
            auto* tile = new GaoTile;
            grid->addWidget(tile, i / 2, i % 2);
            // The view itself does not open the drill-down on a click; whoever receives
            // practice_clicked calls show_practice.
            connect(tile, &GaoTile::clicked, this, &GAOView::practice_clicked);
            tiles.push_back(tile);
        }
        column->addLayout(grid);
    }
    column->addStretch();
    return panel;
}

void GAOView::load(const SharedDoc& bundle)
{
    // A missing, non-object or empty `gao` leaves everything shown as it was, the drill-down
    // included.
    const Doc& gao = member(*bundle, "gao");
    if (gao.is_object() && !gao.empty())
        load_result(gao, bundle);
}

void GAOView::load_result(const Doc& gao, const SharedDoc& owner)
{
    QString title = "GAO Schedule Assessment — " + text_or(member(gao, "project_name"), {});
    // With no project name the title would end in " — ". Chopping trailing spaces and em dashes
    // turns that back into "GAO Schedule Assessment".
    while (!title.isEmpty() && (title.back().isSpace() || title.back() == QChar(0x2014)))
        title.chop(1);
    _title->setText(title);
    // A data date that is null shows "—"; an activity count that is not a number shows as 0.
    _meta->setText("Data Date: " + text_or(member(gao, "data_date"), "—") + "  •  " +
                   count_text(member(gao, "activity_count").is_number() ? gao["activity_count"] : Doc(0)) +
                   " activities");
    _dial->set_score(number_or_zero(member(gao, "reliable_score")));
    const auto count = [&](const char* key) {
        const Doc& value = member(gao, key);
        return count_text(value.is_number() ? value : Doc(0));
    };
    // A count keeps its word on the same line when the card wraps the line between two counts.
    const QChar keep(0x00a0);
    // Each count is bound to its word with a no-break space, for example "3" NBSP "pass".
    // counts_text turns these back into plain spaces.
    _counts->setText(count("passed") + keep + "pass  •  " + count("failed") + keep + "fail  •  " + count("review") +
                     keep + "review  •  " + count("na") + keep + "N/A");

    const Doc& characteristics = member(gao, "characteristics");
    if (characteristics.is_array())
        for (const Doc& characteristic : characteristics) {
            // Characteristics with an unknown or missing key are skipped; a null score shows "—"
            // and any other score gets a percent sign.
            const auto label = _scores.find(text_or(member(characteristic, "key"), {}));
            if (label == _scores.end())
                continue;
            const Doc& score = member(characteristic, "score");
            label->second->setText(score.is_null() ? QStringLiteral("—") : doc_text(score) + "%");
        }

    // Practices are grouped by their characteristic key in array order. A practice without one
    // lands under the empty key, which matches no tile list, so it is never shown.
    std::map<QString, std::vector<const Doc*>> groups;
    const Doc& practices = member(gao, "practices");
    if (practices.is_array())
        for (const Doc& practice : practices)
            groups[text_or(member(practice, "characteristic"), {})].push_back(&practice);
    for (auto& [key, tiles] : _tiles) {
        // operator[] gives an empty group for a characteristic the result lacks, so all of its
        // tiles are hidden.
        const std::vector<const Doc*>& group = groups[key];
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (i < group.size()) {
                // Extra practices beyond the tile count are dropped; fewer practices leave the
                // remaining tiles hidden.
                tiles[i]->load(SharedDoc(owner, group[i])); // shares the bundle's ownership
                tiles[i]->show();
            } else {
                tiles[i]->hide();
            }
        }
    }
    // Any record the panel showed from the previous result is closed on every load.
    _drilldown->hide();
}

void GAOView::clear()
{
    _title->setText("GAO Schedule Assessment");
    _meta->clear();
    _dial->set_score(0.0);
    _counts->clear();
    for (auto& [key, label] : _scores)
        label->setText("—");
    for (auto& [key, tiles] : _tiles)
        for (GaoTile* tile : tiles) {
            tile->clear();
            // Tiles that load_result hid are shown again, as empty tiles.
            tile->show();
        }
    _drilldown->hide();
}

QString GAOView::title_text() const
{
    return _title->text();
}

QString GAOView::meta_text() const
{
    return _meta->text();
}

QString GAOView::counts_text() const
{
    // The label text is copied first because replace changes the string in place.
    return QString(_counts->text()).replace(QChar(0x00a0), ' ');
}

QString GAOView::score_text(const QString& characteristic) const
{
    const auto label = _scores.find(characteristic);
    return label == _scores.end() ? QString() : label->second->text();
}

const std::vector<GaoTile*>& GAOView::tiles(const QString& characteristic) const
{
    // An unknown characteristic gets this static empty list, so the returned reference stays
    // valid.
    static const std::vector<GaoTile*> none;
    const auto found = _tiles.find(characteristic);
    return found == _tiles.end() ? none : found->second;
}

void GAOView::show_practice(const Doc& practice)
{
    // The panel receives a converted record, not the practice itself.
    _drilldown->load_check(practice_record(practice));
    _drilldown->show();
}

Doc GAOView::practice_record(const Doc& practice)
{
    Doc record = Doc::object();
    record["name"] = member(practice, "name");
    record["metric"] = member(practice, "metric");
    record["guidance"] = member(practice, "guidance");
    record["flagged"] = member(practice, "flagged");
    record["description"] = member(practice, "detail");
    // The record has no threshold to show, so it is set to an empty string.
    record["threshold"] = "";
    const Doc& status = member(practice, "status");
    // Only "pass" and "fail" set `passed`. Review, n/a and any other status leave it absent.
    if (status == "pass")
        record["passed"] = true;
    else if (status == "fail")
        record["passed"] = false;
    return record;
}

} // namespace corvalith::ui
