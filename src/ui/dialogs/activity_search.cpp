/*
 * Turns a schedule reader's activities into display rows, filters them by case-insensitive
 * substring, and fills a sortable table that reports a double-clicked activity as a check-shaped
 * record. search_rows runs once when the dialog opens, and its rows stay in _rows. Each search
 * change, or for large lists a pause after one, recomputes matches and rebuilds the table through
 * _show_rows. Every cell stores its index into _rows, and _choose uses that index to build the
 * record with activity_record before closing the dialog.
 */
#include "ui/dialogs/activity_search.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <string_view>

#include "common/numbers.h"
#include "common/string_map.h"
#include "engine/calendars.h"
#include "engine/check_records.h"
#include "engine/parser.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/table_actions.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

const QStringList COLUMNS = {"Activity ID", "Activity Name", "Status", "Duration (d)", "Float (d)", "Start", "Finish"};
// Index in COLUMNS of "Float (d)", the only cell _show_rows colours; it must move if that column
// moves.
constexpr int FLOAT_COLUMN = 4;

QString text_of(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only the three known status codes become words. Any other code passes through as it stands, and
// an absent code becomes an empty string.
QString status_text(const std::optional<std::string_view>& code)
{
    if (code == "TK_NotStart")
        return QStringLiteral("Not Started");
    if (code == "TK_Active")
        return QStringLiteral("In Progress");
    if (code == "TK_Complete")
        return QStringLiteral("Complete");
    return text_of(code.value_or(std::string_view{}));
}

// An absent date gives an empty cell rather than a placeholder date.
QString day_text(const std::optional<DateTime>& value)
{
    return value ? QString::fromStdString(engine::date_text(*value)) : QString();
}

// A number of days as the table writes it; nothing for an absent float.
QString days_text(const Doc& days)
{
    return days.is_null() ? QString() : doc_text(days);
}

// "-" stands in for an empty WBS name or status in the record's description.
QString or_dash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

std::vector<SearchRow> search_rows(const engine::ScheduleReader& reader)
{
    // insert_or_assign lets a later element with the same wbs_id replace an earlier one. An
    // activity whose wbs_id is not in the map keeps an empty wbs and matches no WBS search.
    StringMap<QString> wbs_names;
    for (const engine::WbsElement& element : reader.wbs())
        wbs_names.insert_or_assign(std::string(element.wbs_id), text_of(element.wbs_name));

    // Built once and shared by every activity's duration and float conversion, each of which uses
    // the activity's own calendar.
    const engine::CalendarMap calendars(reader);
    std::vector<SearchRow> rows;
    rows.reserve(reader.activities().size());
    for (const engine::Activity& a : reader.activities()) {
        SearchRow& row = rows.emplace_back();
        row.id = text_of(a.task_code);
        row.name = text_of(a.task_name);
        if (const auto found = wbs_names.find(a.wbs_id); found != wbs_names.end())
            row.wbs = found->second;
        row.status = status_text(a.status_code);
        row.duration = engine::rounded_days(a.target_drtn_hr_cnt, a, calendars);
        // Only an activity that has a total float gets a number here. Otherwise tf_days stays
        // null, which leaves both the float cell and the float in the metric text blank.
        if (a.total_float_hr_cnt)
            row.tf_days = round_half_even(calendars.to_days(a.total_float_hr_cnt, a), 1);
        row.start = day_text(a.early_start_date);
        row.finish = day_text(a.early_end_date);
    }
    return rows;
}

std::vector<int> matches(const std::vector<SearchRow>& rows, const QString& query)
{
    // Trimming lets a pasted ID with stray spaces still match. An all-blank query becomes empty
    // and keeps every row.
    const QString needle = query.trimmed();
    std::vector<int> found;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const SearchRow& row = rows[static_cast<std::size_t>(i)];
        // Status, numbers and dates are never searched. A row is added once, on its first matching
        // field, so the indices stay unique and ascending.
        if (needle.isEmpty() || row.id.contains(needle, Qt::CaseInsensitive) ||
            row.name.contains(needle, Qt::CaseInsensitive) || row.wbs.contains(needle, Qt::CaseInsensitive))
            found.push_back(i);
    }
    return found;
}

Doc activity_record(const SearchRow& row)
{
    // The single flagged entry carries the activity's id, name, duration and float. tf_days is
    // stored null when the activity has no total float.
    Doc entry = Doc::object();
    entry["id"] = row.id.toStdString();
    entry["name"] = row.name.toStdString();
    entry["duration"] = row.duration;
    entry["tf_days"] = row.tf_days;

    Doc record = Doc::object();
    record["name"] = QString("Activity: %1 - %2").arg(row.id, row.name).toStdString();
    record["description"] = QString("WBS: %1   Status: %2").arg(or_dash(row.wbs), or_dash(row.status)).toStdString();
    record["guidance"] = "";
    // passed is null rather than true or false, since a search hit carries no verdict.
    record["passed"] = Doc();
    // days_text gives nothing for a null float, so an activity without float leaves that number
    // empty in the metric text.
    record["metric"] =
        QString("Duration %1d, Float %2d").arg(days_text(row.duration), days_text(row.tf_days)).toStdString();
    record["threshold"] = "";
    record["flagged"] = Doc::array({std::move(entry)});
    record["flagged_count"] = 1;
    return record;
}

ActivitySearchDialog::ActivitySearchDialog(std::shared_ptr<const engine::ScheduleReader> reader, QWidget* parent)
    : QDialog(parent)
{
    const Palette& c = colors();
    setWindowTitle("Find Activity");
    setModal(true);
    setMinimumSize(840, 520);
    resize(1040, 640); // room for the names beside the other columns' full width
    setStyleSheet(QString("QDialog { background: %1; }").arg(c.BG_BASE));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(_build_search_row());
    _count = styled_label(QString(), QString("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY));
    column->addWidget(_count);
    column->addWidget(_build_table(), 1);
    column->addWidget(styled_label("Double-click a row to view it in the drill-down panel.",
                                   QString("font-size: 11px; color: %1;").arg(c.TEXT_SECONDARY)));

    // With a null reader, _rows stays empty, the table has no rows and the count reads "0
    // matches".
    if (reader)
        _rows = search_rows(*reader);
    // The empty query lists every row as soon as the dialog opens.
    _show_rows(matches(_rows, QString()));
    // On large lists, each keystroke restarts this single-shot timer, so filtering runs once
    // typing has paused for FILTER_PAUSE_MS. On timeout it reads the field's current text, not the
    // text of the keystroke that started it.
    _filter_later = new QTimer(this);
    _filter_later->setSingleShot(true);
    _filter_later->setInterval(FILTER_PAUSE_MS);
    connect(_filter_later, &QTimer::timeout, this, [this] { _show_rows(matches(_rows, _search->text())); });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Below LARGE_LIST rows, each change filters at once with the text the signal carries.
        if (_rows.size() >= LARGE_LIST)
            _filter_later->start();
        else
            _show_rows(matches(_rows, text));
    });
    _search->setFocus();
}

QWidget* ActivitySearchDialog::_build_search_row()
{
    const Palette& c = colors();
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    _search = new QLineEdit;
    _search->setPlaceholderText("Search by activity ID, name, or WBS…");
    _search->setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                                   "padding: 8px 12px; font-size: 14px; } "
                                   "QLineEdit:focus { border-color: %4; }")
                               .arg(c.BG_CARD, c.TEXT_PRIMARY, c.BORDER, c.ACCENT_BLUE));
    row->addWidget(_search, 1);

    _close = new QPushButton("Close");
    _close->setObjectName("secondary");
    _close->setFixedHeight(34);
    _close->setAutoDefault(false); // Return in the search field must not close the dialog
    connect(_close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(_close);
    return bar;
}

QTableWidget* ActivitySearchDialog::_build_table()
{
    _table = new QTableWidget(0, static_cast<int>(COLUMNS.size()));
    _table->setHorizontalHeaderLabels(COLUMNS);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setAlternatingRowColors(true);
    _table->verticalHeader()->setVisible(false);
    // Every column sizes to its contents except the name column, which stretches to take the
    // remaining width.
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    _table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // schedule order until a header is clicked
    attach_table_actions(_table, this, {}, QStringLiteral("activity_search.csv"));
    // The index stored under UserRole picks the activity, not the visual row, so the choice stays
    // right after sorting or filtering.
    connect(_table, &QTableWidget::itemDoubleClicked, this,
            [this](const QTableWidgetItem* item) { _choose(item->data(Qt::UserRole).toInt()); });
    return _table;
}

// Cells compare as text when a header is clicked; each one remembers its row, so a sorted table still knows which
// activity was double-clicked. Sorting is off while the cells go in and back on after, so a chosen sort column
// applies to the new list.
void ActivitySearchDialog::_show_rows(const std::vector<int>& shown)
{
    const Palette& c = colors();
    // Repaints are held off during the rebuild so the table redraws once rather than once per
    // cell.
    _table->setUpdatesEnabled(false);
    _table->setSortingEnabled(false);
    // Dropping to zero rows discards every old item and its colouring before the new row count is
    // set.
    _table->setRowCount(0);
    _table->setRowCount(static_cast<int>(shown.size()));
    // line is the table row being written, while index is that row's place in _rows; the two
    // differ whenever the list is filtered.
    int line = 0;
    for (const int index : shown) {
        const SearchRow& row = _rows[static_cast<std::size_t>(index)];
        const QStringList texts = {row.id,    row.name,  row.status, days_text(row.duration), days_text(row.tf_days),
                                   row.start, row.finish};
        for (int column = 0; column < texts.size(); ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setData(Qt::UserRole, index);
            _table->setItem(line, column, item);
        }
        // Only a numeric float is coloured. At 0 or below it is bold red, above 0 up to
        // NEAR_CRITICAL_DAYS it is amber, and above that it keeps the default colour. For example,
        // -1.5 is red, 10.0 is amber and 10.1 is plain.
        if (row.tf_days.is_number()) {
            QTableWidgetItem* cell = _table->item(line, FLOAT_COLUMN);
            const double days = row.tf_days.get<double>();
            if (days <= 0.0) {
                QFont bold = cell->font();
                bold.setBold(true);
                cell->setFont(bold);
                cell->setForeground(QColor(c.ACCENT_RED));
            } else if (days <= NEAR_CRITICAL_DAYS) {
                cell->setForeground(QColor(c.ACCENT_AMBER));
            }
        }
        ++line;
    }
    // Turning sorting back on re-sorts by the header's current indicator. That indicator stays at
    // -1, schedule order, until the user clicks a header.
    _table->setSortingEnabled(true);
    _table->setUpdatesEnabled(true);
    // For example, one match reads "1 match", while zero or several read "0 matches" or "N
    // matches".
    _count->setText(shown.size() == 1 ? QStringLiteral("1 match") : QString("%1 matches").arg(shown.size()));
}

void ActivitySearchDialog::_choose(int row)
{
    // The record is emitted before accept(), so receivers get it while the dialog is still open.
    emit activity_selected(activity_record(_rows.at(static_cast<std::size_t>(row))));
    accept();
}

} // namespace corvalith::ui
