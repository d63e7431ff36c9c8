/*
 * Builds clickable tiles that each show one check result. TileFrame lays out four labels, a tag
 * and a status on top with a title and a detail below, keeps the record it was given, and emits
 * clicked with that record on a mouse press. CheckTile names those labels and fills them from a
 * record, choosing a pass, fail or not-applicable look from its "passed" member. clear_tile drops
 * the record and empties the labels, tooltip and styling.
 */
#include "ui/widgets/check_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "common/numbers.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

QString tile_number(const Doc& record)
{
    // "check" wins over "sq_check". A record with neither gets just the prefix and "#".
    if (record.contains("check"))
        return doc_text(record["check"]);
    if (record.contains("sq_check"))
        return doc_text(record["sq_check"]);
    return {};
}

// `flagged_count`, or the length of `flagged` for records that carry only the list.
QString flagged_count_text(const Doc& record)
{
    // A number goes through count_text, and any other non-null value is shown as text. Only a
    // missing or null count falls back to the list length, so a flagged list of 12 gives "12".
    const Doc& count = member(record, "flagged_count");
    if (count.is_number())
        return count_text(count);
    if (!count.is_null())
        return doc_text(count);
    const Doc& flagged = member(record, "flagged");
    return QString::fromStdString(thousands(flagged.is_array() ? static_cast<std::int64_t>(flagged.size()) : 0));
}

} // namespace

TileFrame::TileFrame(const QString& object_name, QWidget* parent) : QFrame(parent)
{
    const Palette& c = colors();
    setObjectName(object_name);
    setFixedHeight(68);
    setCursor(Qt::PointingHandCursor);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    auto* top = new QHBoxLayout;
    _tag = styled_label({}, QString("font-size: 10px; font-weight: bold; color: %1;").arg(c.TEXT_MUTED));
    _status = styled_label({}, "font-size: 11px; font-weight: bold;");
    top->addWidget(_tag);
    top->addStretch();
    top->addWidget(_status);
    column->addLayout(top);
    _title = styled_label({}, QString("font-size: 12px; font-weight: 600; color: %1;").arg(c.TEXT_PRIMARY));
    _detail = styled_label({}, QString("font-size: 11px; color: %1;").arg(c.TEXT_SECONDARY));
    column->addWidget(_title);
    column->addWidget(_detail);
}

CheckTile::CheckTile(QWidget* parent) : TileFrame("checkTile", parent)
{
    _tag->setObjectName("number");
    _status->setObjectName("status");
    _title->setObjectName("name");
    _detail->setObjectName("metric");
}

const Doc& TileFrame::record() const
{
    // The function-local static gives a lasting null Doc to return when no record is held, so the
    // reference never dangles.
    static const Doc none;
    return _record ? *_record : none;
}

void TileFrame::clear_tile()
{
    _record = nullptr;
    for (QLabel* label : {_tag, _status, _title, _detail})
        label->clear();
    // Clearing the style sheet drops the tint and border that load set.
    setStyleSheet({});
    setToolTip({});
}

void TileFrame::mousePressEvent(QMouseEvent* event)
{
    // A missing record and a record holding null both emit nothing. The event goes on to QFrame
    // either way.
    if (_record && !_record->is_null())
        emit clicked(*_record);
    QFrame::mousePressEvent(event);
}

void CheckTile::load(SharedDoc shared_record, const QString& prefix)
{
    const Palette& c = colors();
    // set_record comes first because every read below goes through record().
    set_record(std::move(shared_record));
    const Doc& record = this->record();
    _tag->setText(prefix + "#" + tile_number(record));
    const Doc& name = member(record, "name");
    _title->setText(first_chars(name.is_null() ? QString() : doc_text(name), 28));
    _detail->setText(doc_text(member(record, "metric")) + "  (threshold: " + doc_text(member(record, "threshold")) +
                     ")");

    const Doc& passed = member(record, "passed");
    QString tint;
    QString color;
    // Only a boolean counts. true is PASS, false is FAIL with the flagged count, and a missing,
    // null or non-boolean value is N/A.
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
    setStyleSheet(
        QString("QFrame#checkTile { background: %1; border: 1.5px solid %2; border-radius: 8px; }").arg(tint, color));

    // The tooltip is the description, with the guidance added after a blank line only when it is a
    // non-empty string. With neither, the tooltip is empty.
    QString tooltip = member(record, "description").is_string() ? doc_text(record["description"]) : QString();
    const Doc& guidance = member(record, "guidance");
    if (guidance.is_string() && !guidance.get<std::string>().empty())
        tooltip += "\n\nFix: " + doc_text(guidance);
    setToolTip(tooltip);
}

} // namespace corvalith::ui
