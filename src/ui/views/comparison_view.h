#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "common/doc.h"
#include "ui/views/result_view.h"

class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;

// The Comparison tab: how the shown analysis moved from the baseline. A summary card with both analyses, the score
// deltas and the transition counts; then two pages. Checks: one table row per DCMA and Schedule Quality check, and a
// text panel listing, for the selected check, the activities or relationships that entered or left its flagged
// list. Changes: what changed between the two files and why the finish moved (ChangesPanel).
namespace corvalith::ui {

class ChangesPanel;

class ComparisonView : public ResultView
{
    Q_OBJECT
public:
    explicit ComparisonView(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::COMPARISON; }
    // Shows the comparison document (kept, not copied).
    void load(const SharedDoc& comparison) override;
    // Shows a comparison record ({baseline, current, score_delta, dcma_checks, sq_checks, summary}); missing parts
    // read as empty, missing numbers as 0.
    void load_diff(const Doc& diff);
    // Shows the update diff of the two files on the Changes page; null empties it.
    void load_changes(const SharedDoc& changes);
    // No rows, the empty-state summary, an empty detail panel (the Changes page keeps its own document).
    void clear() override;

    QTableWidget* table() const { return _table; }
    QLabel* summary() const { return _summary; }
    QPlainTextEdit* detail() const { return _detail; }
    QTabWidget* pages() const { return _pages; }
    ChangesPanel* changes() const { return _changes; }
    // The summary label's text: the empty-state sentence, or the rich text of a loaded comparison.
    QString summary_text() const;
    QString detail_text() const;

    // A score delta with one decimal and its sign ("+0.0" for anything that rounds to nothing, "-2.4"), and its
    // colour: green above 0.1, red below -0.1, grey otherwise.
    static QString delta_text(double delta);
    static QString delta_color(double delta);
    // The label and colour of a transition; anything unknown reads as "na".
    static QString transition_label(const QString& transition);
    static QString transition_color(const QString& transition);

    static inline const QString EMPTY_TEXT =
        QStringLiteral("No comparison loaded. Open a baseline schedule via File > Open Baseline.");
    static inline const QString HINT_TEXT =
        QStringLiteral("Click any row to see which activities moved in or out of flagged status.");

private:
    // One table row: "dcma" or "sq", the check number, and its record inside the shown document.
    struct Row {
        QString group;
        std::int64_t number;
        const Doc* record;
    };

    void _show(SharedDoc diff);
    QString _summary_html() const;
    void _fill_table();
    void _show_row(int row);

    QLabel* _summary = nullptr;
    QTableWidget* _table = nullptr;
    QPlainTextEdit* _detail = nullptr;
    QTabWidget* _pages = nullptr;
    ChangesPanel* _changes = nullptr;
    SharedDoc _diff;
    std::vector<Row> _rows;
};

} // namespace corvalith::ui
