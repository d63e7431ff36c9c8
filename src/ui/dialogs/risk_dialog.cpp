/*
 * Edits the risk register as a table, one risk per row, and maps each risk to simulated activities
 * through a filterable checklist dialog. Each row's title cell carries two hidden values, the
 * mapped activity keys under KEYS_ROLE and the note under NOTE_ROLE, so they move with the row
 * when it is sorted. get_risks reads them back together with the numeric cells. Existing entries
 * are shown at once through readable_risk, while mapping stays disabled until the base class has
 * loaded the activities and called show_activities.
 */
#include "ui/dialogs/risk_dialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

#include "common/numbers.h"
#include "ui/widgets/prompts.h"

namespace corvalith::ui {

namespace {

// Column indexes in display order; they must match the header list passed to editor_table in the
// constructor.
enum Column { TITLE, PROBABILITY, MIN, LIKELY, MAX, ACTIVITIES };
constexpr int KEYS_ROLE = Qt::UserRole;     // on the title cell: the mapped activity keys
constexpr int NOTE_ROLE = Qt::UserRole + 1; // on the title cell: the note of the risk the row came from

QString number_text(double value)
{
    return QString::fromStdString(general(value));
}

// A cell as a number: empty, missing or unreadable cells read 0.
double cell_number(const QTableWidget* table, int row, int column)
{
    // A missing item, unparseable text, infinity or NaN all read 0, so get_risks only sees finite
    // numbers from cells.
    const QTableWidgetItem* item = table->item(row, column);
    double number = 0.0;
    if (item == nullptr || !parse_number(item->text().toStdString(), number) || !std::isfinite(number))
        return 0.0;
    return number;
}

// Reads back the keys set by _add_row or by the picker's accepted handler; a null item gives no
// keys.
std::vector<std::string> keys_of(const QTableWidgetItem* item)
{
    std::vector<std::string> keys;
    if (item != nullptr)
        for (const QString& key : item->data(KEYS_ROLE).toStringList())
            keys.push_back(key.toStdString());
    return keys;
}

QStringList key_list(const std::vector<std::string>& keys)
{
    QStringList list;
    for (const std::string& key : keys)
        list << QString::fromStdString(key);
    return list;
}

// The risk a register entry stands for; an entry whose values cannot be read keeps what can be (its title and
// keys), with numbers that are no numbers read as 0.
risk::Risk readable_risk(const risk::RiskEntry& entry)
{
    // risk_of may throw on an entry it cannot read. The fallback rebuilds the risk field by field:
    // strings only where the member is a string, numbers through number_or with 0 as default, and
    // only the activity keys that are strings.
    try {
        return risk::risk_of(entry);
    } catch (const std::exception&) {
        const Doc& record = std::get<Doc>(entry);
        risk::Risk risk;
        const auto text = [&](const char* key) {
            const Doc& value = member(record, key);
            return value.is_string() ? value.get<std::string>() : std::string();
        };
        const auto number = [&](const char* key) { return number_or(member(record, key), 0.0); };
        risk.id = text("id");
        risk.title = text("title");
        risk.note = text("note");
        risk.probability = number("probability");
        risk.impact_min_days = number("impact_min_days");
        risk.impact_likely_days = number("impact_likely_days");
        risk.impact_max_days = number("impact_max_days");
        for (const Doc& key : member(record, "activity_ids"))
            if (key.is_string())
                risk.activity_ids.push_back(key.get<std::string>());
        return risk;
    }
}

} // namespace

// List items are created in the same order as _rows, and both the filter and selected_ids rely on
// item i matching _rows[i], so the list must never be sorted or reordered.
ActivityPicker::ActivityPicker(const std::vector<risk::SimActivity>& rows, const std::vector<std::string>& selected,
                               QWidget* parent)
    : QDialog(parent), _rows(rows)
{
    setWindowTitle(QStringLiteral("Map activities to risk"));
    resize(560, 560);
    auto* column = new QVBoxLayout(this);
    _filter = new QLineEdit;
    _filter->setPlaceholderText(QStringLiteral("filter by ID, name, or trade"));
    column->addWidget(_filter);
    _list = new QListWidget;
    column->addWidget(_list, 1);
    // Preselected keys that match no row are not shown, and selected_ids drops them.
    const std::set<std::string> checked(selected.begin(), selected.end());
    for (const risk::SimActivity& row : _rows) {
        auto* item = new QListWidgetItem(QString::fromStdString(row.code + "  —  " + row.name), _list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.count(row.key) ? Qt::Checked : Qt::Unchecked);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("secondary"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The filter only hides items, so check states survive any change of filter.
    connect(_filter, &QLineEdit::textChanged, this, [this](const QString& filter) {
        for (int i = 0; i < _list->count(); ++i)
            _list->item(i)->setHidden(!matches_filter(_rows[static_cast<std::size_t>(i)], filter));
    });
}

std::vector<std::string> ActivityPicker::selected_ids() const
{
    std::vector<std::string> keys;
    for (int i = 0; i < _list->count(); ++i)
        if (_list->item(i)->checkState() == Qt::Checked)
            keys.push_back(_rows[static_cast<std::size_t>(i)].key);
    return keys;
}

// Passes with_estimates false and apply_without_activities true to the base, so only the activity
// list is loaded and Apply stays usable even if loading fails.
RiskDialog::RiskDialog(const QString& path, const std::vector<risk::RiskEntry>& existing, QWidget* parent,
                       const QString& project)
    : RiskInputDialog(path, project, QStringLiteral("Risk Register — Monte Carlo"),
                      QStringLiteral("Add the discrete risks that could hit this schedule. Each has a probability, a "
                                     "three-point day impact, and the activities it would delay. When a risk occurs "
                                     "in an iteration, a sampled delay is added to every mapped activity."),
                      false, true, parent)
{
    resize(860, 520);
    _table = editor_table({"Risk", "Probability %", "Min (d)", "Likely (d)", "Max (d)", "Activities"}, TITLE);
    body()->addWidget(_table);
    _add = new QPushButton(QStringLiteral("Add risk"));
    _remove = new QPushButton(QStringLiteral("Remove selected"));
    _map = new QPushButton(QStringLiteral("Map activities…"));
    add_to_buttons(_add);
    add_to_buttons(_remove);
    add_to_buttons(_map);
    _map->setEnabled(false); // until the activities are in

    // The register shows at once; it does not wait for the activities.
    for (const risk::RiskEntry& entry : existing)
        _add_row(readable_risk(entry));
    // Sized after the existing rows are in, so the widths follow their contents.
    fit_columns(_table);

    // A new row starts with probability 0.2 (shown as 20), likely 5 and max 10 days, and no mapped
    // activities.
    connect(_add, &QPushButton::clicked, this, [this] {
        risk::Risk risk;
        risk.title = "New risk";
        risk.probability = 0.2;
        risk.impact_likely_days = 5;
        risk.impact_max_days = 10;
        _add_row(risk);
    });
    connect(_remove, &QPushButton::clicked, this, [this] { _remove_selected(); });
    connect(_map, &QPushButton::clicked, this, [this] { _map_selected(); });
    start_loading();
}

void RiskDialog::_add_row(const risk::Risk& risk)
{
    const int row = _table->rowCount();
    _table->insertRow(row);
    auto* title =
        new QTableWidgetItem(risk.title.empty() ? QStringLiteral("Risk") : QString::fromStdString(risk.title));
    title->setData(KEYS_ROLE, key_list(risk.activity_ids));
    title->setData(NOTE_ROLE, QString::fromStdString(risk.note));
    _table->setItem(row, TITLE, title);
    _table->setItem(row, PROBABILITY, new QTableWidgetItem(number_text(round_half_even(risk.probability * 100.0, 1))));
    _table->setItem(row, MIN, new QTableWidgetItem(number_text(risk.impact_min_days)));
    _table->setItem(row, LIKELY, new QTableWidgetItem(number_text(risk.impact_likely_days)));
    _table->setItem(row, MAX, new QTableWidgetItem(number_text(risk.impact_max_days)));
    _table->setItem(row, ACTIVITIES, fixed_cell(QString::number(risk.activity_ids.size())));
}

// Mapping needs the activity list, so the button stays off when loading failed.
void RiskDialog::show_activities()
{
    _map->setEnabled(!load_failed());
}

void RiskDialog::_remove_selected()
{
    const std::vector<int> rows = selected_rows(*_table);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) // bottom up: the rows above keep their numbers
        _table->removeRow(*row);
}

// Only the first selected row, the lowest index, is mapped.
void RiskDialog::_map_selected()
{
    const std::vector<int> selected = selected_rows(*_table);
    if (selected.empty()) {
        prompts::message(this, QMessageBox::Information, QStringLiteral("No risk selected"),
                         QStringLiteral("Select a risk row first."));
        return;
    }
    const int row = selected.front();
    std::vector<risk::SimActivity> rows;
    for (const risk::DefaultEstimate& estimate : activities())
        rows.push_back(estimate.activity);
    QTableWidgetItem* title = _table->item(row, TITLE);
    // With WA_DeleteOnClose the picker is deleted once closed, and the QPointer in _picker then
    // reads null.
    _picker = new ActivityPicker(rows, keys_of(title), this);
    _picker->setAttribute(Qt::WA_DeleteOnClose);
    // The handler captures the title item, not the row index, because sorting may move the row;
    // the item's keys and the count cell are updated in whatever row it now occupies.
    connect(_picker, &QDialog::accepted, this, [this, title, picker = _picker] {
        const int at = _table->row(title); // the picker is modal: the row is still there, perhaps sorted elsewhere
        if (at < 0)
            return;
        const std::vector<std::string> keys = picker->selected_ids();
        title->setData(KEYS_ROLE, key_list(keys));
        // The count cell shows how many keys were checked, for example 3 for three ticked
        // activities.
        _table->item(at, ACTIVITIES)->setText(QString::number(keys.size()));
    });
    // open() shows the picker window-modal and returns at once; the result arrives through the
    // accepted signal.
    _picker->open();
}

std::vector<risk::Risk> RiskDialog::get_risks() const
{
    std::vector<risk::Risk> risks;
    for (int row = 0; row < _table->rowCount(); ++row) {
        risk::Risk risk;
        // Ids come from the row position on each call, so removing a row renumbers every row below
        // it; the ids the register entries carried are not kept.
        risk.id = "R" + std::to_string(row + 1);
        const QTableWidgetItem* title = _table->item(row, TITLE);
        risk.title = title != nullptr ? title->text().trimmed().toStdString() : "Risk " + std::to_string(row + 1);
        // Percent to fraction, clamped: 150 gives 1.0, -5 gives 0.0, and unreadable text gives 0.
        risk.probability = std::clamp(cell_number(_table, row, PROBABILITY) / 100.0, 0.0, 1.0);
        risk.impact_min_days = cell_number(_table, row, MIN);
        risk.impact_likely_days = cell_number(_table, row, LIKELY);
        risk.impact_max_days = cell_number(_table, row, MAX);
        risk.activity_ids = keys_of(title);
        if (title != nullptr)
            risk.note = title->data(NOTE_ROLE).toString().toStdString();
        risks.push_back(std::move(risk));
    }
    return risks;
}

} // namespace corvalith::ui
