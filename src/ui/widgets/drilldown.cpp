/*
 * Fills the check detail panel from one check-shaped record. load_check sets the title, the
 * PASS/FAIL/N/A badge, the metric line and the guidance text, then _fill_table rebuilds the table
 * from the record's flagged list. The first flagged entry picks the layout: relationship rows
 * (predecessor, successor, type, lag) or activity rows. In activity rows, an optional column group
 * appears only when some entry carries its key. Sorting is off while rows are filled and back on
 * afterwards. Each fill and each selection change decides again whether the Note button shows,
 * which needs an activity table with exactly one selected row.
 */
#include "ui/widgets/drilldown.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <vector>

#include "common/numbers.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/table_actions.h"
#include "ui/widgets/table_cell.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// Picks how a column's cells are built: through text_cell or through number_cell.
enum class CellKind { TEXT, NUMBER };

// One activity-table column: its header, the record key it reads and how its cells are rendered.
struct Column {
    QString header;
    const char* key;
    CellKind kind;
};

// Columns an activity table shows only when some entry of the list has their key; each group comes together.
const std::vector<std::pair<const char*, std::vector<Column>>> OPTIONAL_COLUMNS = {
    {"duration", {{"Duration (days)", "duration", CellKind::NUMBER}}},
    {"tf_days", {{"Total Float (days)", "tf_days", CellKind::NUMBER}}},
    {"issue", {{"Issue", "issue", CellKind::TEXT}}},
    {"target_finish",
     {{"Target Finish", "target_finish", CellKind::TEXT},
      {"Forecast Finish", "forecast_finish", CellKind::TEXT},
      {"Slip (days)", "slip_days", CellKind::NUMBER}}},
    {"pred_count", {{"Predecessor Count", "pred_count", CellKind::NUMBER}}},
};

bool has_key(const Doc& entry, const char* key)
{
    // False for any entry that is not an object, so arrays, nulls or strings in the list never
    // match a key.
    return entry.is_object() && entry.contains(key);
}

bool is_relationship(const Doc& entry)
{
    // An entry with a predecessor but no id of its own is a relationship; an activity that names a
    // predecessor still carries an id and stays an activity.
    return has_key(entry, "pred_id") && !has_key(entry, "id");
}

// Text cells show the value's text (empty when absent), left-aligned.
QTableWidgetItem* text_cell(const QString& text)
{
    auto* item = new TableCell(text);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem* text_cell(const Doc& entry, const char* key)
{
    const Doc& value = member(entry, key);
    // An absent or null member gives an empty cell rather than doc_text's "—".
    return text_cell(value.is_null() ? QString() : doc_text(value));
}

// Whether the column shows decimals: one number format per column, so a whole 0 beside 20.0 reads 0.0.
bool has_fractions(const Doc& flagged, const char* key)
{
    // Scans the whole list: one float anywhere, such as 20.0 among whole numbers, switches the
    // column to shortest form for every row.
    return std::any_of(flagged.begin(), flagged.end(),
                       [key](const Doc& entry) { return member(entry, key).is_number_float(); });
}

// Number cells are right-aligned and show the value in the column's format, or "—" without one. `sign` turns a
// lead's size into the negative lag it is.
QTableWidgetItem* number_cell(const Doc& value, bool fractions, double sign = 1.0)
{
    // Only an absent or null value stays "—"; strings and other non-numbers still show as their
    // own text.
    QString text = QStringLiteral("—");
    if (value.is_number()) {
        // Example: a lead_days of 3 with sign -1 shows -3; without fractions the number is rounded
        // to no decimals with thousands separators, so 1234 reads "1,234".
        const double number = sign * value.get<double>();
        text =
            fractions ? QString::fromStdString(shortest(number)) : QString::fromStdString(thousands_fixed(number, 0));
    } else if (!value.is_null()) {
        text = doc_text(value);
    }
    auto* item = new TableCell(text);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// "PR_FS" reads "FS".
QString relationship_type(const Doc& value)
{
    // Only a leading "PR_" is cut, so "PR_SS" reads "SS" and a plain "FS" passes unchanged.
    QString text = value.is_null() ? QString() : doc_text(value);
    if (text.startsWith(QStringLiteral("PR_")))
        text.remove(0, 3);
    return text;
}

} // namespace

DrillDownWidget::DrillDownWidget(QWidget* parent) : QFrame(parent)
{
    const Palette& c = colors();
    setObjectName("drillDown");
    setStyleSheet(QString("QFrame#drillDown { background: %1; border-top: 2px solid %2; }").arg(c.BG_CARD, c.BORDER));
    setMinimumHeight(MIN_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_header());
    column->addWidget(_build_guidance());

    _table = new QTableWidget;
    _table->setAlternatingRowColors(true);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->verticalHeader()->setVisible(false);
    _table->horizontalHeader()->setStretchLastSection(false);
    _table->setStyleSheet(
        QString("QTableWidget { background: %1; alternate-background-color: %2; color: %3; border: none; "
                "gridline-color: %4; } "
                "QTableWidget::item { padding: 5px 10px; } "
                "QHeaderView::section { background: %5; color: %6; padding: 6px 24px 6px 10px; font-weight: bold; "
                "font-size: 11px; border: none; border-bottom: 1px solid %4; }")
            .arg(c.BG_CARD, c.BG_TABLE_ALT, c.TEXT_PRIMARY, c.BORDER, c.BG_HEADER, c.TEXT_SECONDARY));
    column->addWidget(_table, 1);

    // Hooks the shared table actions to this table and forwards their (code, name) note request as
    // this panel's own signal; "check_detail.csv" is passed as the file name.
    attach_table_actions(
        _table, this, [this](const QString& code, const QString& name) { emit edit_note_requested(code, name); },
        "check_detail.csv");
    // The Note button follows the selection; _fill_table also runs the same update after each
    // refill.
    connect(_table, &QTableWidget::itemSelectionChanged, this, &DrillDownWidget::_update_note_button);
    // Sorting goes on once the table is wired; _fill_table switches it off while inserting rows.
    _table->setSortingEnabled(true);
    hide();
}

QWidget* DrillDownWidget::_build_header()
{
    const Palette& c = colors();
    auto* header = new QFrame;
    header->setObjectName("drillHeader");
    header->setFixedHeight(48);
    header->setStyleSheet(
        QString("QFrame#drillHeader { background: %1; border-bottom: 1px solid %2; }").arg(c.BG_HEADER, c.BORDER));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(0);

    _title = new QLabel("Check Detail");
    _title->setStyleSheet(QString("font-size: 14px; font-weight: bold; color: %1;").arg(c.TEXT_PRIMARY));
    _badge = new QLabel;
    _badge->setFixedSize(60, 24);
    _badge->setAlignment(Qt::AlignCenter);
    _metric = new QLabel;
    _metric->setStyleSheet(QString("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY));

    _note_button = new QPushButton("Note…");
    _note_button->setObjectName("secondary");
    _note_button->setFixedHeight(28);
    _note_button->setStyleSheet(
        QString("QPushButton#secondary { background: transparent; color: %1; border: 1px solid %2; "
                "border-radius: 4px; padding: 0 12px; } "
                "QPushButton#secondary:hover { border-color: %3; }")
            .arg(c.TEXT_PRIMARY, c.BORDER, c.ACCENT_BLUE));
    // Stays hidden until _update_note_button finds exactly one selected activity row.
    _note_button->hide();
    connect(_note_button, &QPushButton::clicked, this, [this] {
        // The selection is read again at the click, so nothing is emitted when the table holds
        // relationships or a status row, or when the row count is not one.
        if (const auto activity = selected_activity())
            emit edit_note_requested(activity->first, activity->second);
    });

    auto* close = new QPushButton("✕");
    close->setFixedSize(28, 28);
    close->setStyleSheet(QString("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                 "border-radius: 4px; font-size: 12px; padding: 0; } "
                                 "QPushButton:hover { color: %3; border-color: %4; }")
                             .arg(c.TEXT_SECONDARY, c.BORDER, c.TEXT_PRIMARY, c.ACCENT_BLUE));
    // Closing only hides the panel; its contents stay until the next load_check.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);

    row->addWidget(_title);
    row->addSpacing(12);
    row->addWidget(_badge);
    row->addSpacing(16);
    row->addWidget(_metric);
    row->addStretch();
    row->addWidget(_note_button);
    row->addSpacing(6);
    row->addWidget(close);
    return header;
}

QWidget* DrillDownWidget::_build_guidance()
{
    const Palette& c = colors();
    // The guidance bar takes literal colours for the light theme and another literal tint
    // otherwise; only the dark theme's text colour comes from the palette.
    const bool light = active_theme() == QLatin1String("light");
    auto* bar = new QFrame;
    bar->setObjectName("guidanceBar");
    bar->setFixedHeight(34);
    bar->setStyleSheet(QString("QFrame#guidanceBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(light ? QString("#e8f5ec") : QString("#1e2a1e"), c.BORDER));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    auto* icon = new QLabel("💡");
    icon->setStyleSheet("font-size: 13px;");
    _guidance = new QLabel;
    _guidance->setStyleSheet(QString("font-size: 12px; color: %1;").arg(light ? QString("#155724") : c.ACCENT_GREEN));
    row->addWidget(icon);
    row->addSpacing(6);
    row->addWidget(_guidance);
    row->addStretch();
    return bar;
}

void DrillDownWidget::load_check(const Doc& record)
{
    const Palette& c = colors();
    const Doc& name = member(record, "name");
    // A record without a name keeps the default title rather than "—".
    _title->setText(name.is_null() ? QStringLiteral("Check Detail") : doc_text(name));
    const Doc& flagged = member(record, "flagged");
    // A missing or non-list flagged member counts as 0 flagged.
    const auto count = flagged.is_array() ? flagged.size() : 0;
    _metric->setText("Metric: " + doc_text(member(record, "metric")) + "   Threshold: " +
                     doc_text(member(record, "threshold")) + "   Flagged: " + QString::number(count));

    const Doc& passed = member(record, "passed");
    // passed decides the badge: true gives green PASS, false gives red FAIL, and null or any other
    // non-boolean gives amber N/A.
    QString badge = "N/A";
    QString badge_color = c.ACCENT_AMBER;
    if (passed.is_boolean()) {
        badge = passed.get<bool>() ? "PASS" : "FAIL";
        badge_color = passed.get<bool>() ? c.ACCENT_GREEN : c.ACCENT_RED;
    }
    _badge->setText(badge);
    _badge->setStyleSheet(QString("background: %1; color: white; border-radius: 4px; font-size: 11px; "
                                  "font-weight: bold;")
                              .arg(badge_color));

    const Doc& guidance = member(record, "guidance");
    // Guidance is used only when it is non-empty text; otherwise the description shows, or nothing
    // when that is absent too.
    const bool has_guidance = guidance.is_string() && !guidance.get<std::string>().empty();
    const Doc& description = member(record, "description");
    _guidance->setText(has_guidance ? doc_text(guidance) : (description.is_null() ? QString() : doc_text(description)));

    // Only an explicit false counts as failed, so an N/A check with an empty list still gets the
    // green "No flagged items" line.
    _fill_table(flagged, passed.is_boolean() && !passed.get<bool>());
}

void DrillDownWidget::_fill_table(const Doc& flagged, bool failed)
{
    // Sorting is switched off first: with it on, each setItem can re-sort rows and scatter the
    // cells of one entry across rows.
    _table->setSortingEnabled(false);
    // Items and header labels are dropped, and row and column counts are zeroed separately, so
    // each layout starts from an empty table.
    _table->clear();
    _table->setRowCount(0);
    _table->setColumnCount(0);
    // Rows stay in list order until the user clicks a header.
    _table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    QHeaderView* header = _table->horizontalHeader();
    // An empty list, or a flagged value that is not a list, gets one Status column with a single
    // message row.
    if (!flagged.is_array() || flagged.empty()) {
        _table->setColumnCount(1);
        _table->setHorizontalHeaderLabels({"Status"});
        _table->setRowCount(1);
        // A failed check with nothing listed fails on its overall figure: say so without the green tick.
        auto* item =
            new QTableWidgetItem(failed ? EMPTY_FAILED_TEXT : QStringLiteral("✓  No flagged items for this check"));
        item->setForeground(QColor(failed ? colors().TEXT_SECONDARY : colors().ACCENT_GREEN));
        item->setTextAlignment(Qt::AlignCenter);
        _table->setItem(0, 0, item);
    } else if (is_relationship(flagged.front())) {
        _fill_relationships(flagged);
    } else {
        _fill_activities(flagged);
    }

    // Figures and codes take the width they need; the name column (or, without names, the last one) takes the rest.
    for (int column = 0; column < _table->columnCount(); ++column)
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    // Contents sizing runs while every section is Interactive; then a single section is switched
    // to Stretch to take the remaining width.
    _table->resizeColumnsToContents();
    // The name column is found by its header text: activity tables always put "Activity Name"
    // second, while relationship and status tables fall back to their last column (column 0 for
    // the single Status column).
    const bool named = _table->columnCount() > 1 && _table->horizontalHeaderItem(1)->text() == "Activity Name";
    header->setSectionResizeMode(named ? 1 : _table->columnCount() - 1, QHeaderView::Stretch);
    _table->setSortingEnabled(true);
    // Decided again here because the table's kind and rows have changed.
    _update_note_button();
}

void DrillDownWidget::_fill_relationships(const Doc& flagged)
{
    _table->setColumnCount(4);
    _table->setHorizontalHeaderLabels({"Predecessor ID", "Successor ID", "Rel Type", "Lag / Lead (days)"});
    // Rows are sized up front and filled by index; row follows each entry's position in the list.
    _table->setRowCount(static_cast<int>(flagged.size()));
    int row = 0;
    // One number format covers both lag and lead values, because they share a column.
    const bool fractions = has_fractions(flagged, "lag_days") || has_fractions(flagged, "lead_days");
    for (const Doc& entry : flagged) {
        _table->setItem(row, 0, text_cell(entry, "pred_id"));
        _table->setItem(row, 1, text_cell(entry, "succ_id"));
        _table->setItem(row, 2, text_cell(relationship_type(member(entry, "type"))));
        // A lead is a negative lag, whichever record listed it.
        if (has_key(entry, "lag_days"))
            _table->setItem(row, 3, number_cell(member(entry, "lag_days"), fractions));
        else
            _table->setItem(row, 3, number_cell(member(entry, "lead_days"), fractions, -1.0));
        ++row;
    }
}

void DrillDownWidget::_fill_activities(const Doc& flagged)
{
    // Activity ID and Activity Name always come first, in that order, which selected_activity and
    // the Stretch choice in _fill_table depend on.
    std::vector<Column> columns = {{"Activity ID", "id", CellKind::TEXT}, {"Activity Name", "name", CellKind::TEXT}};
    for (const auto& [key, group] : OPTIONAL_COLUMNS) {
        // Each group is tested on its first key only: a target_finish anywhere brings in Forecast
        // Finish and Slip for every row, and rows without those keys show empty text or "—".
        const bool present =
            std::any_of(flagged.begin(), flagged.end(), [key = key](const Doc& entry) { return has_key(entry, key); });
        if (present)
            columns.insert(columns.end(), group.begin(), group.end());
    }

    _table->setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    for (const Column& column : columns)
        headers << column.header;
    _table->setHorizontalHeaderLabels(headers);
    _table->setRowCount(static_cast<int>(flagged.size()));

    // The decimal choice is worked out once per column, not once per cell.
    std::vector<bool> fractions;
    for (const Column& column : columns)
        fractions.push_back(column.kind == CellKind::NUMBER && has_fractions(flagged, column.key));
    const QColor red(colors().ACCENT_RED);
    int row = 0;
    for (const Doc& entry : flagged) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            QTableWidgetItem* item = columns[i].kind == CellKind::TEXT
                                         ? text_cell(entry, columns[i].key)
                                         : number_cell(member(entry, columns[i].key), fractions[i]);
            const Doc& value = member(entry, columns[i].key);
            const std::string_view key = columns[i].key;
            // Negative total float or positive slip turns the cell red, for example tf_days -2 or
            // slip_days 5; a tf_days or slip_days of 0 keeps the normal colour.
            if (value.is_number() &&
                ((key == "tf_days" && value.get<double>() < 0) || (key == "slip_days" && value.get<double>() > 0)))
                item->setForeground(red);
            _table->setItem(row, static_cast<int>(i), item);
        }
        ++row;
    }
}

std::optional<std::pair<QString, QString>> DrillDownWidget::selected_activity() const
{
    const QTableWidgetItem* first_header = _table->horizontalHeaderItem(0);
    // Only tables whose first header contains "Activity" qualify; relationship and status tables
    // return nothing.
    if (!first_header || !first_header->text().contains("Activity"))
        return std::nullopt;
    const QModelIndexList rows = _table->selectionModel()->selectedRows();
    // No selected row or several selected rows return nothing, so a note always applies to a
    // single activity.
    if (rows.size() != 1)
        return std::nullopt;
    // The row is the view row as currently sorted, and items are read from that same row, so the
    // code and name belong to one entry.
    const int row = rows.front().row();
    auto text = [&](int column) {
        const QTableWidgetItem* item = _table->item(row, column);
        // A missing cell gives empty text.
        return item ? item->text() : QString();
    };
    return std::make_pair(text(0), text(1));
}

void DrillDownWidget::_update_note_button()
{
    _note_button->setVisible(selected_activity().has_value());
}

} // namespace corvalith::ui
