/*
 * Shows an update diff in the Changes panel. A card at the top gives the finish movement and the
 * explanation text. Below it, a list shows every kind of change with its count, next to a table of
 * the selected kind. change_kinds is a static table that gives each kind its place in the diff,
 * its columns and its CSV file name, and list row i always stands for entry i, both in _show_kind
 * and in the export button. load stores the diff and rebuilds the list with signals blocked, then
 * calls _show_kind itself. After that, any change of row, by the user or by select_kind, reaches
 * _show_kind through currentRowChanged.
 */
#include "ui/views/changes_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <string_view>

#include "common/numbers.h"
#include "ui/widgets/curve_charts.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/table_actions.h"
#include "ui/widgets/table_cell.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// Columns are sized to their contents up to this width; longer cells show their whole text as a tooltip.
constexpr int MAX_COLUMN_WIDTH = 380;
// A cell whose text is longer than this many characters gets a tooltip with its full text.
constexpr qsizetype LONG_CELL = 48;

// `header` is the column title shown (UTF-8, so "Original Δ" is kept); `key` is the member read
// from each record of the list.
struct Column {
    const char* header;
    const char* key;
};

// One kind of change: its title, where its list sits in the diff (a key, or a key inside a record), its columns.
struct Kind {
    const char* title;
    // path[0] is a member of the diff; path[1], when not null, is a member inside that one.
    std::array<const char*, 2> path;
    std::vector<Column> columns;
    // Default file name offered by the Export CSV button for this kind.
    const char* csv_name;
};

// Built once, on first call. The order here is the order of the list rows, and rows are turned
// back into entries by index, so entries can be added or reordered here without touching the
// lookups.
const std::vector<Kind>& change_kinds()
{
    static const std::vector<Kind> kinds = {
        {"Finish drivers",
         {"finish", "driving_changes"},
         {{"Activity", "task_code"},
          {"Name", "task_name"},
          {"Kind", "kind"},
          {"Change", "change"},
          {"Days added", "days_added"}},
         "finish_drivers.csv"},
        {"Milestones",
         {"milestones", nullptr},
         {{"Activity", "task_code"},
          {"Name", "task_name"},
          {"Baseline", "base_date"},
          {"Current", "current_date"},
          {"Moved (days)", "moved_days"}},
         "milestones.csv"},
        {"Activities added",
         {"activities", "added"},
         {{"Activity", "task_code"}, {"Name", "task_name"}},
         "activities_added.csv"},
        {"Activities deleted",
         {"activities", "deleted"},
         {{"Activity", "task_code"}, {"Name", "task_name"}},
         "activities_deleted.csv"},
        {"Activities renamed",
         {"activities", "renamed"},
         {{"Activity", "task_code"}, {"Baseline name", "base_name"}, {"Current name", "current_name"}},
         "activities_renamed.csv"},
        {"Durations",
         {"durations", nullptr},
         {{"Activity", "task_code"},
          {"Name", "task_name"},
          {"Original was", "base_original_days"},
          {"Original now", "current_original_days"},
          {"Original Δ", "original_change_days"},
          {"Remaining was", "base_remaining_days"},
          {"Remaining now", "current_remaining_days"},
          {"Remaining Δ", "remaining_change_days"}},
         "durations.csv"},
        {"Logic added",
         {"logic", "added"},
         {{"Predecessor", "predecessor"}, {"Successor", "successor"}, {"Type", "type"}, {"Lag (days)", "lag_days"}},
         "logic_added.csv"},
        {"Logic removed",
         {"logic", "removed"},
         {{"Predecessor", "predecessor"}, {"Successor", "successor"}, {"Type", "type"}, {"Lag (days)", "lag_days"}},
         "logic_removed.csv"},
        {"Logic changed",
         {"logic", "changed"},
         {{"Predecessor", "predecessor"},
          {"Successor", "successor"},
          {"Type was", "base_type"},
          {"Type now", "current_type"},
          {"Lag was", "base_lag_days"},
          {"Lag now", "current_lag_days"}},
         "logic_changed.csv"},
        {"Constraints added",
         {"constraints", "added"},
         {{"Activity", "task_code"}, {"Name", "task_name"}, {"Type", "type"}, {"Date", "date"}},
         "constraints_added.csv"},
        {"Constraints removed",
         {"constraints", "removed"},
         {{"Activity", "task_code"}, {"Name", "task_name"}, {"Type", "type"}, {"Date", "date"}},
         "constraints_removed.csv"},
        {"Constraints moved",
         {"constraints", "moved"},
         {{"Activity", "task_code"},
          {"Name", "task_name"},
          {"Type was", "base_type"},
          {"Date was", "base_date"},
          {"Type now", "current_type"},
          {"Date now", "current_date"}},
         "constraints_moved.csv"},
        {"Calendars changed",
         {"calendars", "changed"},
         {{"Calendar", "calendar"},
          {"Hours/day was", "base_hours_per_day"},
          {"Hours/day now", "current_hours_per_day"},
          {"Work days added", "work_days_added"},
          {"Work days removed", "work_days_removed"},
          {"Holidays added", "holidays_added"},
          {"Holidays removed", "holidays_removed"},
          {"Work exceptions added", "work_exceptions_added"},
          {"Work exceptions removed", "work_exceptions_removed"}},
         "calendars_changed.csv"},
        {"Calendar reassignments",
         {"calendars", "reassigned"},
         {{"Activity", "task_code"},
          {"Name", "task_name"},
          {"Calendar was", "base_calendar"},
          {"Calendar now", "current_calendar"}},
         "calendar_reassignments.csv"},
        {"Actual dates changed",
         {"actual_dates_changed", nullptr},
         {{"Activity", "task_code"},
          {"Name", "task_name"},
          {"Field", "field"},
          {"Reported", "base"},
          {"Now", "current"}},
         "actual_dates_changed.csv"},
        {"Progress reversed",
         {"progress_reversed", nullptr},
         {{"Activity", "task_code"},
          {"Name", "task_name"},
          {"% was", "base_percent"},
          {"% now", "current_percent"},
          {"Status was", "base_status"},
          {"Status now", "current_status"}},
         "progress_reversed.csv"},
        {"Float erosion",
         {"float", "activities"},
         {{"Activity", "task_code"},
          {"Name", "task_name"},
          {"WBS", "wbs"},
          {"Float was", "base_float_days"},
          {"Float now", "current_float_days"},
          {"Erosion (days)", "erosion_days"}},
         "float_erosion.csv"},
        {"Float erosion by WBS",
         {"float", "by_wbs"},
         {{"WBS", "wbs"},
          {"Name", "wbs_name"},
          {"Activities", "activity_count"},
          {"Total erosion", "total_erosion_days"},
          {"Worst erosion", "worst_erosion_days"},
          {"Worst activity", "worst_task_code"}},
         "float_erosion_by_wbs.csv"},
    };
    return kinds;
}

// Goes one or two levels down the path. For example, {"logic", "added"} reads
// changes["logic"]["added"], while {"milestones", nullptr} reads changes["milestones"] itself.
// Anything that is not an array yields the static empty array, so callers can take size() and
// index without further checks.
const Doc& list_of(const Doc& changes, const Kind& kind)
{
    static const Doc empty = Doc::array();
    const Doc& outer = member(changes, kind.path[0]);
    const Doc& list = kind.path[1] ? member(outer, kind.path[1]) : outer;
    return list.is_array() ? list : empty;
}

// A cell: text as it is, a list of names or dates joined, "2024-03-05T08:00:00" with its time shortened.
QString cell_text(const Doc& value)
{
    // Null becomes an empty cell.
    if (value.is_null())
        return {};
    // Each element is formatted recursively and joined, so ["Mon", "Tue"] becomes "Mon, Tue".
    if (value.is_array()) {
        QStringList parts;
        for (const Doc& part : value)
            parts << cell_text(part);
        return parts.join(QStringLiteral(", "));
    }
    // Only strings pass through short_date_time; numbers and other scalars are formatted by
    // doc_text.
    return value.is_string() ? short_date_time(value_text(value)) : doc_text(value);
}

// What kind of change drives the finish, in words ("logic_removed" -> "Logic removed").
QString kind_text(const QString& kind)
{
    static const std::map<QString, QString> words = {
        {"data_date", "Data date"},         {"logic_added", "Logic added"}, {"logic_changed", "Logic changed"},
        {"logic_removed", "Logic removed"}, {"constraint", "Constraint"},   {"duration", "Duration"},
        {"calendar", "Calendar"},
    };
    const auto found = words.find(kind);
    // Kinds not in the map are shown as their raw key.
    return found == words.end() ? kind : found->second;
}

QString days_text(const Doc& value)
{
    // A value that is not a number counts as 0 days.
    const double days = number_or(value, 0.0);
    const QString text = QString::fromStdString(fixed(days, 1));
    // Only positive values get a leading "+", so a slip reads as "+" and the text from fixed. Zero
    // and negative values keep fixed's text unchanged.
    return days > 0 ? "+" + text : text;
}

} // namespace

// The card holds _finish and _explanation. The splitter puts the kind list on the left and the
// table with its title and export button on the right.
ChangesPanel::ChangesPanel(QWidget* parent) : QWidget(parent)
{
    const Palette& c = colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    // Created without a parent; adding it to `column` later reparents it to this panel, as happens
    // with the splitter and its children.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("changesCard"));
    card->setStyleSheet(QString("QFrame#changesCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(c.BG_CARD, c.BORDER));
    auto* card_column = new QVBoxLayout(card);
    card_column->setContentsMargins(14, 10, 14, 10);
    _finish = styled_label({}, QString("font-size: 13px; font-weight: 600; color: %1;").arg(c.TEXT_PRIMARY));
    _finish->setObjectName(QStringLiteral("changesFinish"));
    _finish->setWordWrap(true);
    card_column->addWidget(_finish);
    _explanation = styled_label({}, QString("font-size: 12px; color: %1;").arg(c.TEXT_PRIMARY));
    _explanation->setObjectName(QStringLiteral("changesExplanation"));
    _explanation->setWordWrap(true);
    _explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card_column->addWidget(_explanation);
    column->addWidget(card);

    auto* split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    _kinds = new QListWidget;
    _kinds->setObjectName(QStringLiteral("changeKinds"));
    _kinds->setMinimumWidth(190);
    _kinds->setStyleSheet(QString("QListWidget#changeKinds { background: %1; color: %2; border: 1px solid %3; "
                                  "border-radius: 6px; font-size: 12px; } QListWidget#changeKinds::item { padding: "
                                  "3px 6px; }")
                              .arg(c.BG_CARD, c.TEXT_PRIMARY, c.BORDER));
    // Row changes drive the table; load blocks this signal while it rebuilds the list and calls
    // _show_kind itself.
    connect(_kinds, &QListWidget::currentRowChanged, this, &ChangesPanel::_show_kind);
    split->addWidget(_kinds);

    auto* right = new QWidget;
    auto* right_column = new QVBoxLayout(right);
    right_column->setContentsMargins(0, 0, 0, 0);
    right_column->setSpacing(6);
    auto* header = new QHBoxLayout;
    _table_title = styled_label({}, QString("font-size: 12px; font-weight: 600; color: %1;").arg(c.TEXT_PRIMARY));
    header->addWidget(_table_title, 1);
    _export = new QPushButton(QStringLiteral("Export CSV…"));
    _export->setObjectName(QStringLiteral("secondary"));
    _export->setToolTip(QStringLiteral("Write this table to a CSV file (right-click a row to copy it)"));
    // The current row picks the kind's file name. The bounds check covers row -1, which the
    // cleared list reports.
    connect(_export, &QPushButton::clicked, this, [this] {
        const int index = _kinds->currentRow();
        if (index >= 0 && index < static_cast<int>(change_kinds().size()))
            export_table_to_csv(_table, this, QString::fromLatin1(change_kinds()[index].csv_name));
    });
    header->addWidget(_export);
    right_column->addLayout(header);
    _table = curve_table({});
    // The table's right-click menu exports under the generic name "changes.csv", while the button
    // uses the kind's own name.
    attach_table_actions(_table, this, {}, QStringLiteral("changes.csv"));
    right_column->addWidget(_table, 1);
    split->addWidget(right);
    // The list keeps its width and the table takes any extra space, starting at 220 and 800
    // pixels.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 800});
    column->addWidget(split, 1);

    // Puts the empty state in place (EMPTY_TEXT, hidden explanation, disabled export) before any
    // diff is loaded.
    load(nullptr);
}

void ChangesPanel::load(const SharedDoc& changes)
{
    // _show_kind reads _changes on later row changes, so the diff is stored first, and a null diff
    // is stored too.
    _changes = changes;
    // Stops clear, addItem and setCurrentRow from firing _show_kind midway; the signal is
    // unblocked when `quiet` goes out of scope at the end of load.
    const QSignalBlocker quiet(_kinds);
    _kinds->clear();
    _table->setRowCount(0);
    _table->setColumnCount(0);
    if (!changes) {
        _finish->setText(EMPTY_TEXT);
        _explanation->clear();
        _explanation->hide();
        _table_title->clear();
        _export->setEnabled(false);
        return;
    }
    const Doc& finish = member(*changes, "finish");
    // A missing date shows as "—". Both day counts go through days_text, so a slip of 12 with 9
    // explained shows both with a leading "+".
    const QString base = cell_text(member(finish, "base_date"));
    const QString current = cell_text(member(finish, "current_date"));
    _finish->setText(QStringLiteral("Finish: %1 → %2  (%3 working days)  ·  driving-path changes explain %4 days")
                         .arg(base.isEmpty() ? QStringLiteral("—") : base,
                              current.isEmpty() ? QStringLiteral("—") : current,
                              days_text(member(finish, "moved_days")), days_text(member(finish, "explained_days"))));
    _explanation->setText(cell_text(member(*changes, "explanation")));
    _explanation->show();

    // Index of the first kind that has entries, so the panel opens on something to see.
    int first_listed = -1;
    for (std::size_t i = 0; i < change_kinds().size(); ++i) {
        const std::size_t count = list_of(*changes, change_kinds()[i]).size();
        auto* item = new QListWidgetItem(QStringLiteral("%1  (%2)")
                                             .arg(QString::fromLatin1(change_kinds()[i].title),
                                                  QString::fromStdString(thousands(static_cast<std::int64_t>(count)))));
        // Empty kinds are greyed out but can still be selected.
        if (count == 0)
            item->setForeground(QColor(colors().TEXT_MUTED));
        else if (first_listed < 0)
            first_listed = static_cast<int>(i);
        _kinds->addItem(item);
    }
    // When every kind is empty, row 0 is selected.
    _kinds->setCurrentRow(std::max(first_listed, 0));
    // Called directly because the signal is still blocked here.
    _show_kind(_kinds->currentRow());
}

// Compares against the item text "title  (count)" by prefix, and the first match wins. A row
// change reaches _show_kind through the signal; if the row is already current, no signal fires,
// and the table already shows that kind.
bool ChangesPanel::select_kind(const QString& title)
{
    for (int row = 0; row < _kinds->count(); ++row)
        if (_kinds->item(row)->text().startsWith(title)) {
            _kinds->setCurrentRow(row);
            return true;
        }
    return false;
}

void ChangesPanel::_show_kind(int index)
{
    // Sorting is switched off while filling, since with sorting on, a newly set item can move its
    // row while later cells are still written by row index.
    _table->setSortingEnabled(false);
    _table->setRowCount(0);
    // No diff, or row -1 from a cleared list, leaves an empty table with no columns.
    if (!_changes || index < 0 || index >= static_cast<int>(change_kinds().size())) {
        _table->setColumnCount(0);
        return;
    }
    const Kind& kind = change_kinds()[static_cast<std::size_t>(index)];
    const Doc& list = list_of(*_changes, kind);
    QStringList headers;
    for (const Column& column : kind.columns)
        headers << QString::fromUtf8(column.header);
    _table->setColumnCount(static_cast<int>(headers.size()));
    _table->setHorizontalHeaderLabels(headers);
    _table->setRowCount(static_cast<int>(list.size()));
    for (int row = 0; row < static_cast<int>(list.size()); ++row) {
        const Doc& record = list[static_cast<std::size_t>(row)];
        for (int col = 0; col < static_cast<int>(kind.columns.size()); ++col) {
            const QString text = cell_text(member(record, kind.columns[col].key));
            // Only the "kind" column is turned into words; the tooltip keeps the raw text.
            auto* item = new TableCell(std::string_view(kind.columns[col].key) == "kind" ? kind_text(text) : text);
            if (text.size() > LONG_CELL)
                item->setToolTip(text); // the column may be narrower than the text
            _table->setItem(row, col, item);
        }
    }
    // Rows stay in the document's order until a header is clicked.
    _table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    _table->setSortingEnabled(true);
    // Columns are fitted to their contents and then capped at MAX_COLUMN_WIDTH, so a 600-pixel
    // column becomes 380 and its long cells rely on their tooltips.
    _table->resizeColumnsToContents();
    for (int col = 0; col < _table->columnCount(); ++col)
        _table->setColumnWidth(col, std::min(_table->columnWidth(col), MAX_COLUMN_WIDTH));
    _table->horizontalHeader()->setStretchLastSection(true);
    // The title reads, for example, "Logic added — 3 listed", or "— none" for an empty list.
    _table_title->setText(QStringLiteral("%1 — %2").arg(QString::fromLatin1(kind.title),
                                                        list.empty() ? QStringLiteral("none")
                                                                     : QString::number(list.size()) + " listed"));
    // Nothing to export when the list is empty.
    _export->setEnabled(!list.empty());
}

} // namespace corvalith::ui
