/*
 * Builds the strip of project figures and the near-critical tile from one statistics document.
 * StatsBar::load empties its row and rebuilds it cell by cell through _add_cell; each cell is a
 * caption over a ValueLabel followed by a one-pixel divider. Absent figures show "—", and start
 * and finish fall back to the planned dates. ValueLabel decides how a value gives way when width
 * runs short: kept whole, wrapped onto two lines, or elided. NearCriticalTile::load turns the
 * near-critical list into a check-shaped record for its click and tints itself green when the list
 * is empty, amber otherwise.
 */
#include "ui/widgets/stats_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QVBoxLayout>

#include "common/numbers.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// The value as text, or "" for an absent value or empty text, so a fallback can take over.
QString present_text(const Doc& value)
{
    // Null and "" both count as absent, so first_present moves on to its fallback key.
    if (value.is_null() || (value.is_string() && value.get<std::string>().empty()))
        return {};
    return doc_text(value);
}

// E.g. with proj_start_actual null and plan_start "2024-01-15", the Start cell shows the planned
// date; with both absent it shows "—".
QString first_present(const Doc& stats, const char* key, const char* fallback_key)
{
    QString text = present_text(member(stats, key));
    if (text.isEmpty())
        text = present_text(member(stats, fallback_key));
    return text.isEmpty() ? QStringLiteral("—") : text;
}

bool is_nonzero_number(const Doc& value)
{
    // Zero counts as absent here, so a duration or critical-path length of 0 shows "—" or "No CP"
    // rather than "0 days".
    return value.is_number() && value.get<double>() != 0.0;
}

// A value label that prefers one line and, when the bar is short of width, gives way: the free text (`elide`) is
// shortened with "…" (whole in the tooltip), a long count breaks onto a second line.
class ValueLabel : public QLabel
{
public:
    enum class Fit { WHOLE, WRAP, ELIDE };

    ValueLabel(const QString& text, Fit fit) : QLabel(text), _full(text), _fit(fit)
    {
        // Only WRAP labels break lines; WHOLE and ELIDE labels stay on one line.
        setWordWrap(fit == Fit::WRAP);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Expanding vertically lets the value fill the cell below the fixed-height caption when it
        // wraps onto a second line.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }
    // The free text asks only for its shortest form and takes whatever width the other cells leave.
    QSize sizeHint() const override
    {
        // Asking only for the minimum keeps the elided cell from crowding the others; its stretch
        // factor of 1 hands it the leftover width.
        if (_fit == Fit::ELIDE)
            return minimumSizeHint();
        // The extra 2 px keeps the full text from being clipped at its exact advance.
        return {fontMetrics().horizontalAdvance(_full) + 2, QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override
    {
        const int height = QLabel::minimumSizeHint().height();
        // ELIDE may shrink to the width of this fixed text; narrower than that, the layout stops
        // shrinking it.
        if (_fit == Fit::ELIDE)
            return {fontMetrics().horizontalAdvance(QStringLiteral("Standard…")), height};
        // WRAP may shrink down to its two-line width, WHOLE never below its full one-line width.
        return {_fit == Fit::WRAP ? two_line_width() : fontMetrics().horizontalAdvance(_full) + 2, height};
    }
    // No height-for-width, so the layout never makes a wrapped label ask for more height than the
    // bar's fixed 64 px.
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Elides from _full on every resize, so widening the bar brings back text cut off earlier.
        if (_fit == Fit::ELIDE)
            setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
    }

private:
    // The narrowest width at which the text takes no more than two lines.
    int two_line_width() const
    {
        const QFontMetrics metrics = fontMetrics();
        const int line = metrics.lineSpacing();
        // high starts at the full one-line width plus 2, which always fits, so the search returns
        // at most that.
        int low = 1, high = metrics.horizontalAdvance(_full) + 2;
        while (low < high) {
            const int middle = (low + high) / 2;
            // The box is ten lines tall so the measured height shows how many lines the wrap
            // really needs instead of being cut at the box.
            const QRect needed = metrics.boundingRect(QRect(0, 0, middle, 10 * line), Qt::TextWordWrap, _full);
            // A width fits when the text needs fewer than three lines and no single word sticks
            // out past the trial width; the search assumes that once a width fits, every wider one
            // fits too.
            if (needed.height() < 3 * line && needed.width() <= middle)
                high = middle;
            else
                low = middle + 1;
        }
        return high;
    }

    // The unshortened text; elision and width measures always start from it, never from the shown
    // text.
    QString _full;
    Fit _fit;
};

} // namespace

StatsBar::StatsBar(QWidget* parent) : QFrame(parent)
{
    const Palette& c = colors();
    // The object-name selector keeps the background and border on the bar itself, not on the child
    // QFrame dividers.
    setObjectName("statsBar");
    setFixedHeight(64);
    setStyleSheet(QString("QFrame#statsBar { background: %1; border-bottom: 1px solid %2; }").arg(c.BG_CARD, c.BORDER));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(8, 0, 8, 0);
    // Zero spacing: the gaps come from each cell's margins and the dividers.
    _row->setSpacing(0);
}

void StatsBar::_add_cell(const QString& label, const QString& value, const QString& color, const QString& whole,
                         bool wrap)
{
    // A non-empty whole text is what marks a cell as elidable; wrap is ignored then.
    const bool elide = !whole.isEmpty();
    const Palette& c = colors();
    auto* cell = new QWidget;
    // Transparent so the bar's background shows through each cell.
    cell->setStyleSheet("background: transparent;");
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(CELL_MARGIN, 6, CELL_MARGIN, 6);
    column->setSpacing(1);
    auto* caption = new QLabel(label.toUpper());
    caption->setObjectName("statLabel");
    // Fixed vertical policy keeps the caption one line high and leaves the rest of the cell to the
    // value.
    caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    caption->setStyleSheet(
        QString("font-size: 9px; font-weight: bold; color: %1; letter-spacing: 0.8px;").arg(c.TEXT_MUTED));
    using Fit = ValueLabel::Fit;
    auto* text = new ValueLabel(value, elide ? Fit::ELIDE : wrap ? Fit::WRAP : Fit::WHOLE);
    if (elide)
        text->setToolTip(whole);
    text->setObjectName("statValue");
    text->setStyleSheet(QString("font-size: 13px; font-weight: bold; color: %1;").arg(color));
    column->addWidget(caption);
    column->addWidget(text);
    // Only the elided cell stretches; every other cell keeps its hinted width.
    _row->addWidget(cell, elide ? 1 : 0);

    auto* divider = new QFrame;
    divider->setFixedWidth(1);
    divider->setStyleSheet(QString("background: %1;").arg(c.BORDER));
    // Each cell, the last included, is followed by its own divider.
    _row->addWidget(divider);
}

void StatsBar::load(const Doc& stats)
{
    // Every item goes, dividers and a stretch too; widgets are deleted with their items, so
    // repeated loads do not pile up cells.
    while (QLayoutItem* item = _row->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    const Palette& c = colors();

    const QString data_date = present_text(member(stats, "data_date"));
    // Data Date has no fallback key, only the "—" placeholder.
    _add_cell("Data Date", data_date.isEmpty() ? QStringLiteral("—") : data_date, c.TEXT_PRIMARY);
    _add_cell("Start", first_present(stats, "proj_start_actual", "plan_start"), c.TEXT_PRIMARY);
    _add_cell("Finish", first_present(stats, "proj_finish_forecast", "plan_finish"), c.TEXT_PRIMARY);

    const Doc& duration = member(stats, "duration_days");
    _add_cell("Duration", is_nonzero_number(duration) ? count_text(duration) + " cal days" : QStringLiteral("—"),
              c.TEXT_PRIMARY);

    const Doc& cp = member(stats, "cp_length_days");
    // Critical Path is red with a length, amber "No CP" when the length is missing or zero.
    if (is_nonzero_number(cp))
        _add_cell("Critical Path", count_text(cp) + " days", c.ACCENT_RED);
    else
        _add_cell("Critical Path", "No CP", c.ACCENT_AMBER);

    const Doc& pct = member(stats, "pct_complete");
    if (pct.is_number()) {
        const double value = pct.get<double>();
        // The colour follows the raw value, not the shown text: 40 and above is amber, 80 and
        // above green, below 40 the plain text colour.
        const QString color = value >= 80 ? c.ACCENT_GREEN : value >= 40 ? c.ACCENT_AMBER : c.TEXT_PRIMARY;
        _add_cell("% Complete", QString::fromStdString(fixed(value, 1)) + "%", color);
    } else {
        _add_cell("% Complete", "—", c.TEXT_PRIMARY);
    }

    const auto count = [&](const char* key) { return count_text(member(stats, key)); };
    _add_cell("Activities",
              count("activities_total") + "  (" + count("tasks") + " tasks / " + count("milestones") + " miles)",
              c.TEXT_PRIMARY, {}, true);
    _add_cell("Status",
              count("not_started") + " not started  /  " + count("in_progress") + " active  /  " + count("complete") +
                  " done",
              c.TEXT_PRIMARY, {}, true);
    _add_cell("Relationships", count("relationships_total") + "  (" + count("fs_count") + " FS)", c.TEXT_PRIMARY, {},
              true);

    const QString calendar = present_text(member(stats, "calendar_name"));
    // The cell shows the first 22 characters, and its tooltip carries the whole name.
    if (!calendar.isEmpty())
        _add_cell("Calendar", first_chars(calendar, 22), c.TEXT_PRIMARY, calendar);
    else
        _row->addStretch();
}

// ---------------------------------------------------------------------------------------------------------------

NearCriticalTile::NearCriticalTile(QWidget* parent) : TileFrame("nearCriticalTile", parent)
{
    _tag->setText("NC");
    _status->setObjectName("count");
    _title->setText("Near-Critical Activities");
    _detail->setObjectName("subLabel");
    // Hidden until a caller shows it; load alone never shows it.
    hide();
}

void NearCriticalTile::load(const Doc& stats)
{
    const Palette& c = colors();
    const Doc& listed = member(stats, "near_critical");
    // A missing or non-array list counts as zero activities.
    const auto n = static_cast<qint64>(listed.is_array() ? listed.size() : 0);
    // The threshold has 10 as the fallback handed to number_or and is shown with no decimals.
    const QString days = QString::fromStdString(fixed(number_or(member(stats, "near_critical_threshold_days"), 10), 0));

    Doc record = Doc::object();
    record["name"] = "Near-Critical Activities";
    record["description"] = QString("Activities not yet critical but with total float ≤ %1 days. These are most at "
                                    "risk of becoming critical.")
                                .arg(days)
                                .toStdString();
    record["guidance"] = "Monitor these activities closely. Prioritise resource allocation and predecessor completion.";
    // A non-array list is stored as an empty array, so flagged is always an array and
    // flagged_count matches its size.
    record["flagged"] = listed.is_array() ? listed : Doc::array();
    record["flagged_count"] = n;
    record["metric"] = n;
    record["threshold"] = QString("≤ %1 days float").arg(days).toStdString();
    // Shared as const so the record a click hands out cannot change after load.
    set_record(std::make_shared<const Doc>(std::move(record)));

    _detail->setText(QString("Float ≤ %1 days  •  sorted by float ascending").arg(days));
    const QString accent = n == 0 ? c.ACCENT_GREEN : c.ACCENT_AMBER;
    // Green card for none, amber for any, with a darker or lighter tint picked by themed.
    const QString tint = n == 0 ? themed("#1a3a28", "#e8f5ec") : themed("#3a3010", "#fff8e1");
    setStyleSheet(QString("QFrame#nearCriticalTile { background: %1; border: 1.5px solid %2; border-radius: 8px; }")
                      .arg(tint, accent));
    _status->setText(n == 0 ? QStringLiteral("None — good")
                            : QString("%1 activities").arg(QString::fromStdString(thousands(n))));
    _status->setStyleSheet(QString("font-size: 11px; font-weight: bold; color: %1;").arg(accent));
    setToolTip(QString("Near-Critical Path: %1 activit%2 with ≤ %3 days of float.\nClick to view.")
                   .arg(n)
                   .arg(n == 1 ? "y" : "ies")
                   .arg(days));
}

} // namespace corvalith::ui
