/*
 * Shows one comparison document as a summary card, a table of checks and a detail panel, with a
 * Changes page that `ChangesPanel` fills separately. `_show` keeps the shared document in `_diff`
 * and builds `_rows`, whose `record` pointers point into that document's `dcma_checks` and
 * `sq_checks` lists. It then renders the rich-text summary and fills the table from `_rows`.
 * Selecting a table row calls `_show_row`, which looks up `_rows` by that row's index. `_rows`
 * must always be emptied before `_diff` is replaced or reset, because the rows cannot outlive the
 * document they point into.
 */
#include "ui/views/comparison_view.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <map>
#include <tuple>

#include "common/numbers.h"
#include "ui/views/changes_panel.h"
#include "ui/widgets/curve_charts.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/table_actions.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// Entries listed per direction in the detail panel; the rest is counted.
constexpr std::size_t LISTED_ENTRIES = 15;

// Blanks around a non-breaking space keep the parts of a summary line apart when the label wraps.
const QString SEPARATOR = QStringLiteral(" &nbsp; ");

// An integer is read exactly; anything else goes through `number_or` with a default of 0.0 and is
// rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3.
std::int64_t integer_of(const Doc& value)
{
    return value.is_number_integer() ? value.get<std::int64_t>() : std::llround(number_or(value, 0.0));
}

// The two-argument `arg` fills %1 and %2 in one pass, so a "%1" inside `html` is not substituted
// again; neither argument is escaped here.
QString colored(const QString& html, const QString& color)
{
    return QString("<span style=\"color:%1;\">%2</span>").arg(color, html);
}

QString bold(const QString& html)
{
    return "<b>" + html + "</b>";
}

// "Baseline: RVO-2026 (2026-03-02)  DCMA 85%  SQ 72%", scores without decimals.
QString side_line(const QString& title, const Doc& side)
{
    const auto score = [&](const char* key) {
        return bold(QString::fromStdString(fixed(number_or(member(side, key), 0.0), 0))) + "%";
    };
    // Name and date are escaped because the summary label renders rich text; a missing score reads
    // as 0, giving "0%".
    return bold(title) + SEPARATOR + value_text(member(side, "project_name")).toHtmlEscaped() + " (" +
           value_text(member(side, "data_date")).toHtmlEscaped() + ")" + SEPARATOR + "DCMA " + score("dcma_score") +
           SEPARATOR + "SQ " + score("sq_score");
}

// Only a real boolean gives PASS or FAIL; a missing value, a number or a string all read as N/A.
QString pass_text(const Doc& passed)
{
    if (!passed.is_boolean())
        return QStringLiteral("N/A");
    return passed.get<bool>() ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

// Only the group "sq" gets the "SQ-" prefix; every other group is numbered with "#", e.g. ("dcma",
// 7) gives "#7".
QString check_label(const QString& group, std::int64_t number)
{
    return (group == QLatin1String("sq") ? QStringLiteral("SQ-") : QStringLiteral("#")) + QString::number(number);
}

// An activity entry is known by its id, a relationship entry by "{pred_id}->{succ_id}".
QString entry_identifier(const Doc& entry)
{
    const QString id = value_text(member(entry, "id"));
    // An empty or missing id falls through to the relationship form, e.g. "A100->A200".
    if (!id.isEmpty())
        return id;
    return value_text(member(entry, "pred_id")) + "->" + value_text(member(entry, "succ_id"));
}

// "NEWLY FLAGGED (40):", the first entries as "  + A1010  Name", then how many more there are.
void append_entries(QStringList& lines, const Doc& entries, const QString& heading, const QString& sign)
{
    // The heading counts all entries, even the ones the list below leaves out.
    lines << heading + " (" + QString::number(entries.size()) + "):";
    std::size_t listed = 0;
    for (const Doc& entry : entries) {
        // The counter is compared before it increments, so entries 0 to 14 are listed and the 16th
        // breaks the loop. With 40 entries, 15 lines are listed followed by "... and 25 more".
        if (listed++ == LISTED_ENTRIES)
            break;
        lines << "  " + sign + " " + entry_identifier(entry) + "  " + value_text(member(entry, "name"));
    }
    if (entries.size() > LISTED_ENTRIES)
        lines << "  ... and " + QString::number(entries.size() - LISTED_ENTRIES) + " more";
}

const Doc& list_member(const Doc& record, const char* key)
{
    // A static empty array lets callers always get back a reference that stays valid and can be
    // iterated without checking the type first.
    static const Doc empty = Doc::array();
    const Doc& value = member(record, key);
    return value.is_array() ? value : empty;
}

} // namespace

// Builds the summary card, then a tab widget holding the Checks page (the table above the detail
// panel) and the Changes page.
ComparisonView::ComparisonView(QWidget* parent) : ResultView(parent)
{
    const Palette& c = colors();
    setObjectName("comparisonView");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#comparisonView { background: %1; }").arg(c.BG_BASE));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto* card = new QFrame;
    card->setObjectName("card");
    card->setStyleSheet(
        QString("QFrame#card { background: %1; border: 1px solid %2; border-radius: 10px; padding: 12px; }")
            .arg(c.BG_CARD, c.BORDER));
    auto* card_column = new QVBoxLayout(card);
    card_column->setContentsMargins(16, 14, 16, 14);
    _summary = new QLabel;
    _summary->setObjectName("comparisonSummary");
    _summary->setWordWrap(true);
    card_column->addWidget(_summary);
    column->addWidget(card);

    _pages = new QTabWidget;
    _pages->setObjectName(QStringLiteral("comparisonPages"));
    auto* checks = new QWidget;
    auto* checks_column = new QVBoxLayout(checks);
    checks_column->setContentsMargins(0, 8, 0, 0);
    checks_column->setSpacing(12);
    _table = curve_table({"Check", "Name", "Baseline", "Current", "Flagged Δ", "Status", "Transition"});
    // Sorting stays off because `_show_row` uses the table row as an index into `_rows`; sorting
    // the table would show the wrong check's details.
    _table->setSortingEnabled(false);
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    attach_table_actions(_table, this, {}, QStringLiteral("comparison.csv"));
    // Any change of selection shows the current row; a row of -1 (no current row) is ignored by
    // `_show_row`.
    connect(_table, &QTableWidget::itemSelectionChanged, this, [this] { _show_row(_table->currentRow()); });
    checks_column->addWidget(_table, 1);

    _detail = new QPlainTextEdit;
    _detail->setObjectName("comparisonDetail");
    _detail->setReadOnly(true);
    _detail->setFixedHeight(170);
    // The style sheet names the font, since the window's style sheet would override a font set on the widget.
    const QString fixed_family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    _detail->setStyleSheet(QString("QPlainTextEdit#comparisonDetail { background: %1; color: %2; border: 1px solid "
                                   "%3; border-radius: 6px; padding: 8px; font-family: \"Consolas\", \"Menlo\", "
                                   "\"%4\", monospace; font-size: 12px; }")
                               .arg(c.BG_CARD, c.TEXT_PRIMARY, c.BORDER, fixed_family));
    checks_column->addWidget(_detail);
    _pages->addTab(checks, QStringLiteral("Checks"));
    _changes = new ChangesPanel;
    _pages->addTab(_changes, QStringLiteral("Changes"));
    column->addWidget(_pages, 1);

    // Must run after every widget above exists, since it touches the table, the summary and the
    // detail panel.
    clear();
}

void ComparisonView::load(const SharedDoc& comparison)
{
    _show(comparison);
}

void ComparisonView::load_diff(const Doc& diff)
{
    // Copies the record into a new shared document, so the row pointers never point into memory
    // the caller owns.
    _show(std::make_shared<const Doc>(diff));
}

void ComparisonView::load_changes(const SharedDoc& changes)
{
    // Only the Changes page is affected; the table and summary keep their current comparison.
    _changes->load(changes);
}

void ComparisonView::clear()
{
    _table->setRowCount(0);
    // `_rows` is cleared before `_diff` is reset, so no row pointer is left pointing at a released
    // document.
    _rows.clear();
    _diff.reset();
    // Plain text makes the empty-state sentence show literally after a rich-text summary.
    _summary->setTextFormat(Qt::PlainText);
    _summary->setStyleSheet(QString("font-size: 13px; color: %1;").arg(colors().TEXT_SECONDARY));
    _summary->setText(EMPTY_TEXT);
    _detail->clear();
}

QString ComparisonView::summary_text() const
{
    return _summary->text();
}

QString ComparisonView::detail_text() const
{
    return _detail->toPlainText();
}

QString ComparisonView::delta_text(double delta)
{
    // Values that would print as 0.0 or -0.0 all read "+0.0", so -0.04 never shows as "-0.0".
    if (std::abs(delta) < 0.05)
        return QStringLiteral("+0.0");
    const QString text = QString::fromStdString(fixed(delta, 1));
    // A negative number already carries its minus from `fixed`; only positive values get a "+"
    // added, e.g. 1.26 gives "+1.3".
    return delta > 0 ? "+" + text : text;
}

QString ComparisonView::delta_color(double delta)
{
    const Palette& c = colors();
    // The colour thresholds are stricter than the text: 0.08 prints "+0.1" but stays grey because
    // it is not above 0.1.
    if (delta > 0.1)
        return c.ACCENT_GREEN;
    if (delta < -0.1)
        return c.ACCENT_RED;
    return c.ACCENT_GRAY;
}

QString ComparisonView::transition_label(const QString& transition)
{
    static const std::map<QString, QString> labels = {
        {"improved", "IMPROVED"}, {"regressed", "REGRESSED"}, {"still_passing", "OK"}, {"still_failing", "STILL FAIL"}};
    // An empty or unknown transition is not in the map and reads "N/A".
    const auto found = labels.find(transition);
    return found == labels.end() ? QStringLiteral("N/A") : found->second;
}

QString ComparisonView::transition_color(const QString& transition)
{
    const Palette& c = colors();
    if (transition == QLatin1String("improved"))
        return c.ACCENT_GREEN;
    if (transition == QLatin1String("regressed"))
        return c.ACCENT_RED;
    if (transition == QLatin1String("still_failing"))
        return c.ACCENT_AMBER;
    // still_passing and any unknown value both end up grey.
    return c.ACCENT_GRAY;
}

void ComparisonView::_show(SharedDoc diff)
{
    // The rows point into the shown document: let go of them before the document they point into.
    _table->setRowCount(0);
    _rows.clear();
    _diff = std::move(diff);
    const Doc& record = *_diff;
    // DCMA checks come first and SQ checks after them, which is the order the table shows. Each
    // group reads its number from its own key, "check" or "sq_check".
    for (const auto& [group, list, number_key] :
         {std::tuple{"dcma", "dcma_checks", "check"}, std::tuple{"sq", "sq_checks", "sq_check"}})
        for (const Doc& check : list_member(record, list))
            _rows.push_back({group, integer_of(member(check, number_key)), &check});

    const Palette& c = colors();
    // Switches back to rich text, which `clear` had turned off.
    _summary->setTextFormat(Qt::RichText);
    _summary->setStyleSheet(QString("font-size: 12px; color: %1;").arg(c.TEXT_PRIMARY));
    _summary->setText(_summary_html());
    _fill_table();
    // Replaces any earlier row's details with the hint, since the rows behind that text are gone.
    _detail->setPlainText(HINT_TEXT);
}

QString ComparisonView::_summary_html() const
{
    const Palette& c = colors();
    const Doc& record = *_diff;
    // A missing `score_delta` or `summary` makes every delta read 0 ("+0.0%", grey) and every
    // count read 0.
    const Doc& deltas = member(record, "score_delta");
    const auto delta = [&](const char* key) {
        const double value = number_or(member(deltas, key), 0.0);
        return colored(delta_text(value) + "%", delta_color(value));
    };
    const Doc& summary = member(record, "summary");
    const auto count = [&](const char* key) {
        return QString::fromStdString(thousands(integer_of(member(summary, key))));
    };
    // `&Delta;` is an HTML entity that the rich-text label renders as the delta sign.
    const QString delta_line =
        bold("&Delta; DCMA:") + " " + delta("dcma") + SEPARATOR + bold("&Delta; SQ:") + " " + delta("sq");
    const QString count_line = bold("Improved:") + " " + colored(count("improved"), c.ACCENT_GREEN) + SEPARATOR +
                               bold("Regressed:") + " " + colored(count("regressed"), c.ACCENT_RED) + SEPARATOR +
                               bold("Still failing:") + " " + colored(count("still_failing"), c.ACCENT_AMBER) +
                               SEPARATOR + bold("Still passing:") + " " + count("still_passing");
    // The empty third item turns into a blank line between the two side lines and the figures.
    return QStringList{side_line("Baseline:", member(record, "baseline")),
                       side_line("Current:", member(record, "current")), QString(), delta_line, count_line}
        .join("<br>");
}

void ComparisonView::_fill_table()
{
    const Palette& c = colors();
    // The table row count equals the size of `_rows`, so table index and `_rows` index stay
    // aligned.
    _table->setRowCount(static_cast<int>(_rows.size()));
    for (int index = 0; index < static_cast<int>(_rows.size()); ++index) {
        const Row& row = _rows[static_cast<std::size_t>(index)];
        const Doc& check = *row.record;
        _table->setItem(index, 0, new QTableWidgetItem(check_label(row.group, row.number)));
        _table->setItem(index, 1, new QTableWidgetItem(value_text(member(check, "name"))));
        _table->setItem(index, 2, new QTableWidgetItem(value_text(member(check, "baseline_metric"))));
        _table->setItem(index, 3, new QTableWidgetItem(value_text(member(check, "current_metric"))));

        // Positive means more items are flagged now. Baseline 12 and current 15 give "+3" in red,
        // 15 then 12 give "-3" in green, and 0 keeps the default colour.
        const std::int64_t moved =
            integer_of(member(check, "current_flagged")) - integer_of(member(check, "baseline_flagged"));
        auto* flagged = new QTableWidgetItem(moved > 0 ? "+" + QString::number(moved) : QString::number(moved));
        if (moved != 0)
            flagged->setForeground(QColor(moved > 0 ? c.ACCENT_RED : c.ACCENT_GREEN));
        _table->setItem(index, 4, flagged);

        // Reads, for example, "PASS → FAIL"; a side that is not a boolean shows N/A.
        _table->setItem(index, 5,
                        new QTableWidgetItem(pass_text(member(check, "baseline_passed")) + " → " +
                                             pass_text(member(check, "current_passed"))));

        // The raw transition picks both the label and the colour, so an unknown value gives grey
        // "N/A".
        const QString transition = value_text(member(check, "transition"));
        auto* transition_cell = new QTableWidgetItem(transition_label(transition));
        QFont font = transition_cell->font();
        font.setBold(true);
        transition_cell->setFont(font);
        transition_cell->setForeground(QColor(transition_color(transition)));
        _table->setItem(index, 6, transition_cell);
    }
}

void ComparisonView::_show_row(int row)
{
    // Guards the -1 that Qt reports when there is no current row, and any index past `_rows`.
    if (row < 0 || row >= static_cast<int>(_rows.size()))
        return;
    const Row& shown = _rows[static_cast<std::size_t>(row)];
    const Doc& check = *shown.record;
    const auto side = [&](const char* metric, const char* flagged) {
        return value_text(member(check, metric)) + "  (flagged=" + QString::number(integer_of(member(check, flagged))) +
               ")";
    };
    QStringList lines = {
        check_label(shown.group, shown.number) + "  -  " + value_text(member(check, "name")),
        "Transition: " + value_text(member(check, "transition")).toUpper().replace('_', ' '),
        "Baseline: " + side("baseline_metric", "baseline_flagged"),
        "Current : " + side("current_metric", "current_flagged"),
        QString(),
    };
    // Missing or non-array lists read as empty through `list_member`.
    const Doc& newly = list_member(check, "newly_flagged");
    const Doc& gone = list_member(check, "no_longer_flagged");
    if (!newly.empty()) {
        append_entries(lines, newly, "NEWLY FLAGGED", "+");
        // A blank line separates the two sections; it is added even when no "no longer flagged"
        // section follows.
        lines << QString();
    }
    if (!gone.empty())
        append_entries(lines, gone, "NO LONGER FLAGGED", "-");
    // This message appears only when neither direction lists anything.
    if (newly.empty() && gone.empty())
        lines << "No change in flagged items.";
    _detail->setPlainText(lines.join('\n'));
}

} // namespace corvalith::ui
