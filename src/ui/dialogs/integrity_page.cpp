/*
 * Fills the schedule-integrity page from a check document: a colored headline with the agreement
 * rate, a rich-text details block of counts, settings, cause tallies and notes, and a sortable
 * table of disagreement records capped at LISTED_ROWS. The constructor builds the three widgets
 * and calls load(nullptr), so the page starts in its waiting state. Each later load clears the
 * table, keeps the document in _check and rebuilds every widget from it. The anonymous-namespace
 * helpers and the two static functions turn stored keys, dates and settings into the words shown,
 * and unknown keys pass through unchanged.
 */
#include "ui/dialogs/integrity_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "common/numbers.h"
#include "ui/widgets/curve_charts.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/table_actions.h"
#include "ui/widgets/table_cell.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// value_text gives the stored value as text, and short_date_time formats that text for the four
// date columns.
QString date_text(const Doc& value)
{
    return short_date_time(value_text(value));
}

// Builds the one-line options summary. For example, progress "retained_logic" and float_type
// "total_float" read "progress: retained logic · … · float: total float · …". A value the word
// table lacks is shown as it stands.
QString setting_text(const Doc& settings)
{
    // Static, so the table is built once. Keys are stored option values, and values are the words
    // shown.
    static const std::map<QString, QString> words = {
        {"retained_logic", "retained logic"},
        {"progress_override", "progress override"},
        {"predecessor", "predecessor"},
        {"successor", "successor"},
        {"24_hour", "24-hour"},
        {"project_default", "project default"},
        {"finish", "finish"},
        {"start", "start"},
        {"smallest", "smallest"},
        {"total_float", "total float"},
        {"longest_path", "longest path"},
    };
    const auto word = [&](const char* key) {
        const QString value = value_text(member(settings, key));
        const auto found = words.find(value);
        return found == words.end() ? value : found->second;
    };
    QStringList parts = {"progress: " + word("progress"), "lag calendar: " + word("lag_calendar"),
                         "float: " + word("float_type"), "critical: " + word("critical_path")};
    // The defaults note is added unless stated_in_file is a boolean true, so a missing or
    // non-boolean flag counts as not stated.
    if (!member(settings, "stated_in_file").is_boolean() || !member(settings, "stated_in_file").get<bool>())
        parts << QStringLiteral("(P6 defaults: the file states no options)");
    return parts.join(QStringLiteral(" · "));
}

} // namespace

// Stacks headline, details and table top to bottom; the table gets stretch factor 1 so it takes
// the spare height.
IntegrityPage::IntegrityPage(QWidget* parent) : QWidget(parent)
{
    const Palette& c = colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    _headline = styled_label({}, QString("font-size: 14px; font-weight: 600; color: %1;").arg(c.TEXT_PRIMARY));
    _headline->setObjectName(QStringLiteral("integrityHeadline"));
    _headline->setWordWrap(true);
    column->addWidget(_headline);

    _details = styled_label({}, QString("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY));
    _details->setObjectName(QStringLiteral("integrityDetails"));
    _details->setWordWrap(true);
    // Rich text because load builds the details from HTML fragments (bold, line breaks, colored
    // spans). Every value taken from the document is HTML-escaped there before it is inserted.
    _details->setTextFormat(Qt::RichText);
    column->addWidget(_details);

    _table = curve_table({"Activity", "Name", "Cause", "Start stored", "Start recomputed", "Finish stored",
                          "Finish recomputed", "Float stored", "Float recomputed", "Explanation"});
    // The user resizes the columns; only the last one (Explanation) stretches to fill the
    // remaining width.
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    _table->horizontalHeader()->setStretchLastSection(true);
    attach_table_actions(_table, this, {}, QStringLiteral("schedule_integrity.csv"));
    column->addWidget(_table, 1);

    // Starts with no document: waiting text, empty details, hidden table.
    load(nullptr);
}

QString IntegrityPage::rate_text(const Doc& check)
{
    const Doc& rate = member(check, "agreement_rate");
    if (!rate.is_number())
        return {};
    return QStringLiteral("%1 % of %2 compared activities agree with the dates and float P6 stored.")
        .arg(QString::fromStdString(fixed(rate.get<double>() * 100.0, 1)), count_text(member(check, "compared")));
}

QString IntegrityPage::cause_label(const QString& cause)
{
    static const std::map<QString, QString> labels = {
        {"not_rescheduled", "Not rescheduled after edits"},
        {"out_of_sequence", "Out-of-sequence progress"},
        {"logic_loop", "Logic loop"},
        {"calendar_unreadable", "Calendar unreadable"},
        {"level_of_effort", "Level of effort"},
        {"wbs_summary", "WBS summary"},
        {"resource_dependent", "Resource dependent"},
        {"as_late_as_possible", "As late as possible"},
        {"external_link", "Link outside the file"},
        {"lag_calendar", "Lag calendar"},
        {"progress_setting", "Out-of-sequence setting"},
        {"float_type", "Float type"},
        {"open_end", "Open end"},
        {"constraint", "Constraint"},
        {"unexplained", "Unexplained"},
    };
    // The fallback returns the key itself, so a cause the table lacks still fills its cell.
    const auto found = labels.find(cause);
    return found == labels.end() ? cause : found->second;
}

// Rebuilds the whole page from the check document and keeps the shared document in _check.
void IntegrityPage::load(const SharedDoc& check)
{
    const Palette& c = colors();
    // Sorting is off while rows are cleared and filled: with sorting on, a setItem could move its
    // row mid-fill and the following cells would land in the wrong row. It is switched back on at
    // the end.
    _table->setSortingEnabled(false);
    _table->setRowCount(0);
    _check = check;
    if (!check) {
        _headline->setText(WAITING_TEXT);
        _details->clear();
        _table->hide();
        return;
    }
    const Doc& doc = *check;
    // Only a boolean true passes; a missing or non-boolean passed member counts as failed.
    const bool passed = member(doc, "passed").is_boolean() && member(doc, "passed").get<bool>();
    const QString rate = rate_text(doc);
    // The pass/fail mark follows passed even when the rate is empty, in which case the
    // nothing-to-compare text replaces the rate sentence.
    _headline->setText((passed ? QStringLiteral("✔ Passed — ") : QStringLiteral("✖ Failed — ")) +
                       (rate.isEmpty() ? QStringLiteral("P6 stored no dates and float to compare with.") : rate));
    // Neutral color when nothing was compared, green when passed, red otherwise.
    _headline->setStyleSheet(QString("font-size: 14px; font-weight: 600; color: %1;")
                                 .arg(rate.isEmpty() ? c.TEXT_PRIMARY
                                      : passed       ? c.ACCENT_GREEN
                                                     : c.ACCENT_RED));

    const auto count = [&](const char* key) { return count_text(member(doc, key)); };
    QStringList lines;
    lines << QStringLiteral("<b>%1</b> (%2) &nbsp; Activities %3 · completed %4 · not stored %5 · compared %6 · "
                            "agreeing %7")
                 .arg(value_text(member(doc, "file")).toHtmlEscaped(),
                      value_text(member(doc, "project")).toHtmlEscaped(), count("activities"), count("completed"),
                      count("not_stored"), count("compared"), count("agreeing"));
    lines << QStringLiteral("Recomputed with the file's options: ") +
                 setting_text(member(doc, "settings")).toHtmlEscaped();
    QStringList causes;
    const Doc& cause_counts = member(doc, "causes");
    // Cause tallies follow the object's iteration order, each key turned into its label; a causes
    // member that is not an object adds no line.
    if (cause_counts.is_object())
        for (const auto& [cause, number] : cause_counts.items())
            causes << cause_label(QString::fromStdString(cause)) + ": " + doc_text(number);
    if (!causes.isEmpty())
        lines << QStringLiteral("Causes of the disagreements: ") + causes.join(QStringLiteral(" · ")).toHtmlEscaped();
    // Each stated option that the stored values do not follow becomes an amber line naming the
    // setting, the stated and followed choices, and the activity count.
    for (const Doc& setting : member(doc, "settings_preventing_agreement"))
        lines << QString("<span style=\"color:%1;\">The file states %2 = %3, but its stored values follow %4 "
                         "(%5 activities).</span>")
                     .arg(c.ACCENT_AMBER, value_text(member(setting, "setting")).toHtmlEscaped(),
                          value_text(member(setting, "stated")).toHtmlEscaped(),
                          value_text(member(setting, "followed")).toHtmlEscaped(),
                          value_text(member(setting, "activities")));
    for (const Doc& note : member(doc, "notes"))
        lines << value_text(note).toHtmlEscaped();

    const Doc& disagreements = member(doc, "disagreements");
    const int total = disagreements.is_array() ? static_cast<int>(disagreements.size()) : 0;
    // Beyond LISTED_ROWS the table is cut and this line says so. For example, 3500 disagreements
    // list the first 2000.
    if (total > LISTED_ROWS)
        lines << QStringLiteral("The first %1 of %2 disagreements are listed; <code>corvalith-cli verify</code> "
                                "writes them all.")
                     .arg(QString::fromStdString(thousands(LISTED_ROWS)), QString::fromStdString(thousands(total)));
    _details->setText(lines.join("<br>"));

    // Hidden when there are no disagreements, which includes a disagreements member that is
    // missing or not an array.
    _table->setVisible(total > 0);
    const int rows = std::min(total, LISTED_ROWS);
    _table->setRowCount(rows);
    // One row per record in document order. Each record's stored and recomputed sub-objects fill
    // the paired start, finish and float columns side by side.
    for (int row = 0; row < rows; ++row) {
        const Doc& record = disagreements[static_cast<std::size_t>(row)];
        const Doc& stored = member(record, "stored");
        const Doc& recomputed = member(record, "recomputed");
        const QStringList cells = {
            value_text(member(record, "task_code")),
            value_text(member(record, "name")),
            cause_label(value_text(member(record, "cause"))),
            date_text(member(stored, "early_start")),
            date_text(member(recomputed, "early_start")),
            date_text(member(stored, "early_finish")),
            date_text(member(recomputed, "early_finish")),
            value_text(member(stored, "total_float_days")),
            value_text(member(recomputed, "total_float_days")),
            value_text(member(record, "explanation")),
        };
        for (int column = 0; column < cells.size(); ++column)
            _table->setItem(row, column, new TableCell(cells[column]));
    }
    // Rows stay in the document's order until a header is clicked.
    _table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    _table->setSortingEnabled(true);
    // Columns fit their contents first; then Name is capped at 260 pixels so long activity names
    // do not push the later columns out of view.
    _table->resizeColumnsToContents();
    _table->setColumnWidth(1, std::min(_table->columnWidth(1), 260));
}

} // namespace corvalith::ui
