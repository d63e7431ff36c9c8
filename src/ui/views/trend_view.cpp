/*
 * Builds the Trend tab's widgets and fills them from a trend document. The constructor lays out
 * the summary card, the baseline selector, the chart and the delta table, then calls clear so the
 * tab starts in its empty state. Each load stores the baseline index, rebuilds the selector from
 * the revisions with its signals blocked, writes the summary from the first and last revision,
 * hands the revisions to the chart and refills the table from the deltas. The only state kept
 * between loads is the baseline index. The buttons and the selector reach the window only through
 * signals.
 */
#include "ui/views/trend_view.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include "common/numbers.h"
#include "ui/widgets/table_actions.h"
#include "ui/widgets/table_cell.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

const QString EMPTY_SUMMARY = QStringLiteral("No revisions loaded. Click \"Add Revision…\" to start a trend.");
// The selector's item 0; choosing it sets the baseline index to -1.
const QString SEQUENTIAL_ITEM = QStringLiteral("(sequential — each vs previous)");

// Any non-string value, such as a missing key or a number, gives an empty text;
// populate_baseline_combo relies on this to fall back from the label to the data date.
QString text_of(const Doc& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// `places` decimals with a sign in front: "+2.5", "-1.0", "+0.0"; a value that rounds to zero from below keeps its
// minus ("-0.0"), as the rounded figure came from a loss.
QString signed_fixed(double value, int places)
{
    // The sign test looks at the formatted text rather than the value, so a negative number never
    // gets a second sign in front.
    const QString text = QString::fromStdString(fixed(value, places));
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char('+') + text;
}

// Integers pass through unchanged. Other values go through number_or with 0 as fallback and are
// rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN or infinity gives 0 and never
// reaches llround.
std::int64_t whole_number(const Doc& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    const double number = number_or(value, 0.0);
    return std::isfinite(number) ? std::llround(number) : 0;
}

// A score moving up is good news: green up, red down, gray when unchanged.
QString score_delta_color(double delta, const Palette& c)
{
    if (delta > 0)
        return c.ACCENT_GREEN;
    if (delta < 0)
        return c.ACCENT_RED;
    return c.ACCENT_GRAY;
}

// More activities with negative float is worse: red up, green down, no colour when unchanged.
std::optional<QString> neg_float_color(std::int64_t delta, const Palette& c)
{
    if (delta > 0)
        return c.ACCENT_RED;
    if (delta < 0)
        return c.ACCENT_GREEN;
    return std::nullopt;
}

// "<b>DCMA:</b> 70% → 72% ↑ +2.0", the change in its colour. The arrow ignores changes within ±0.05 while the
// colour follows the exact sign, so +0.03 reads "· +0.0" in green.
QString score_summary(const char* name, double first, double last, const Palette& c)
{
    // net is last minus first, so a fall from 72 to 70 gives -2.0: a down arrow, red, and "-2.0".
    const double net = last - first;
    const QString arrow = net > 0.05 ? QStringLiteral("↑") : net < -0.05 ? QStringLiteral("↓") : QStringLiteral("·");
    // The endpoints are printed with no decimals and the change with one, so two endpoints that
    // print alike can still show a nonzero change.
    return QStringLiteral("<b>%1</b> %2% → %3% <span style=\"color:%4;\">%5 %6</span>")
        .arg(QString::fromUtf8(name), QString::fromStdString(fixed(first, 0)), QString::fromStdString(fixed(last, 0)),
             score_delta_color(net, c), arrow, signed_fixed(net, 1));
}

// Each call allocates a new cell; setItem hands it to the table, which then owns it.
TableCell* bold_cell(const QString& text, const QString& color)
{
    auto* cell = new TableCell(text);
    QFont font = cell->font();
    font.setBold(true);
    cell->setFont(font);
    cell->setForeground(QColor(color));
    return cell;
}

} // namespace

TrendChart::TrendChart(QWidget* parent) : CurveChart(parent)
{
    // The chart fits itself to the width it gets; only its height has a floor.
    setMinimumSize(0, charts::MIN_CURVE_HEIGHT);
}

void TrendChart::load(const Doc& revisions)
{
    // The revisions are converted once here. paint_chart only draws the stored data, so a repaint
    // never rereads the document.
    _data = charts::TrendChartData::from_revisions(revisions);
    update();
}

void TrendChart::paint_chart(QPainter& painter, const QRectF& bounds, const QRectF&) const
{
    // The exposed rectangle is ignored; the whole chart is painted into bounds on every repaint.
    charts::paint_trend_chart(painter, bounds, _data, _palette);
}

TrendView::TrendView(QWidget* parent) : ResultView(parent)
{
    // The palette is read once, so the colours baked into these style sheets stay until the view
    // is built again.
    const Palette& c = colors();
    setObjectName("trendView");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#trendView { background: %1; }").arg(c.BG_BASE));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(_build_summary_card());
    column->addWidget(_build_baseline_row());

    _chart = new TrendChart;
    column->addWidget(_chart, 1);

    _table = curve_table({"From", "To", "Δ DCMA", "Δ SQ", "Δ Neg Float"});
    _table->setMinimumHeight(160);
    QHeaderView* header = _table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Only the From and To columns take spare width; the three delta columns size to their
    // contents.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    attach_table_actions(_table, this, {}, QStringLiteral("trend_deltas.csv"));
    column->addWidget(_table);

    // clear must come last, because it runs load, which uses _summary, _baseline, _chart and
    // _table, all created above.
    clear();
}

QWidget* TrendView::_build_summary_card()
{
    const Palette& c = colors();
    auto* card = new QFrame;
    card->setObjectName("trendSummary");
    card->setStyleSheet(QString("QFrame#trendSummary { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(c.BG_CARD, c.BORDER));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);

    _summary = new QLabel;
    _summary->setObjectName("trendSummaryText");
    _summary->setWordWrap(true);
    row->addWidget(_summary, 1);

    _add = new QPushButton(QStringLiteral("Add Revision…"));
    _clear = new QPushButton(QStringLiteral("Clear"));
    _clear_snapshots = new QPushButton(QStringLiteral("Clear Snapshots"));
    _clear->setObjectName("secondary");
    _clear_snapshots->setObjectName("secondary");
    _clear_snapshots->setToolTip(QStringLiteral("Delete this project's saved snapshot archive. Trend tab will stop "
                                                "auto-populating until new analyses are run."));
    for (QPushButton* button : {_add, _clear, _clear_snapshots}) {
        button->setFixedHeight(30);
        row->addWidget(button);
    }
    // The buttons do no work here; each click is only forwarded as a signal for the window to act
    // on.
    connect(_add, &QPushButton::clicked, this, &TrendView::add_revision_requested);
    connect(_clear, &QPushButton::clicked, this, &TrendView::clear_requested);
    connect(_clear_snapshots, &QPushButton::clicked, this, &TrendView::clear_snapshots_requested);
    return card;
}

QWidget* TrendView::_build_baseline_row()
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Compare deltas against:")));
    _baseline = new QComboBox;
    _baseline->setMinimumWidth(260);
    row->addWidget(_baseline, 1);
    connect(_baseline, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (item < 0) // the list is being emptied
            return;
        // Item 0 maps to -1 and item k to revision k - 1, so item 3 gives index 2. The index is
        // stored before the signal, so receivers already read the new value from baseline_index().
        _baseline_index = item == 0 ? -1 : item - 1;
        emit baseline_changed(_baseline_index);
    });
    return bar;
}

void TrendView::load(const SharedDoc& trend)
{
    // A null pointer loads as an empty document. The stored baseline index is passed along, so the
    // selector keeps the current choice.
    load(trend ? *trend : Doc(), _baseline_index);
}

void TrendView::load(const Doc& trend, int baseline_index)
{
    // Stored before the selector is rebuilt. Since the rebuild emits nothing, this value stays
    // even when the selector falls back to the sequential item.
    _baseline_index = baseline_index;
    // The selector, the summary and the table each check for an array, so a trend without these
    // members shows the empty state.
    const Doc& revisions = member(trend, "revisions");
    populate_baseline_combo(revisions, baseline_index);
    _show_summary(revisions);
    _chart->load(revisions);
    _fill_table(member(trend, "deltas"));
}

void TrendView::clear()
{
    // An empty document goes through the same path as real data, so the empty state is whatever
    // each step does with no array.
    load(Doc(), _baseline_index);
}

void TrendView::populate_baseline_combo(const Doc& revisions, int current_index)
{
    // The blocker keeps clear and setCurrentIndex from reaching the currentIndexChanged handler,
    // so a rebuild never emits baseline_changed or overwrites _baseline_index. It is released when
    // the function returns.
    const QSignalBlocker hold(_baseline);
    _baseline->clear();
    _baseline->addItem(SEQUENTIAL_ITEM);
    if (revisions.is_array()) {
        for (const Doc& revision : revisions) {
            QString text = text_of(member(revision, "label"));
            if (text.isEmpty())
                text = text_of(member(revision, "data_date"));
            _baseline->addItem(text.isEmpty() ? QStringLiteral("?") : text);
        }
    }
    // Item 0 is the sequential choice, so revision i is item i + 1; an index past the list selects nothing else.
    const bool listed = current_index >= 0 && current_index < _baseline->count() - 1;
    // With three revisions count is 4: index 2 selects item 3, while index 3 or -1 selects item 0.
    _baseline->setCurrentIndex(listed ? current_index + 1 : 0);
}

void TrendView::_show_summary(const Doc& revisions)
{
    const Palette& c = colors();
    const std::size_t count = revisions.is_array() ? revisions.size() : 0;
    if (count == 0) {
        // The hint is plain text, so its quote marks show as written. The filled summary below
        // switches to rich text for its bold and coloured spans.
        _summary->setTextFormat(Qt::PlainText);
        _summary->setStyleSheet(QString("font-size: 13px; color: %1;").arg(c.TEXT_SECONDARY));
        _summary->setText(EMPTY_SUMMARY);
        return;
    }
    // With a single revision, front and back are the same, so each net change is 0 and reads "·
    // +0.0" in gray.
    const Doc& first = revisions.front();
    const Doc& last = revisions.back();
    // A revision without a numeric score counts as 0, so it shows as a rise or fall from 0%.
    const auto score = [](const Doc& revision, const char* key) { return number_or(member(revision, key), 0.0); };
    const QString spacer = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
    _summary->setTextFormat(Qt::RichText);
    _summary->setStyleSheet(QString("font-size: 13px; color: %1;").arg(c.TEXT_PRIMARY));
    // The count fills %1 before the score parts are appended, so no "%" in those parts is taken as
    // a placeholder.
    _summary->setText(QStringLiteral("<b>%1 revisions</b>").arg(count) + spacer +
                      score_summary("DCMA:", score(first, "dcma_score"), score(last, "dcma_score"), c) + spacer +
                      score_summary("SQ:", score(first, "sq_score"), score(last, "sq_score"), c));
}

void TrendView::_fill_table(const Doc& deltas)
{
    const Palette& c = colors();
    // Setting the row count to 0 first removes the old rows and their cells, so a non-array leaves
    // the table empty rather than stale.
    _table->setRowCount(0);
    if (!deltas.is_array())
        return;
    _table->setRowCount(static_cast<int>(deltas.size()));
    int row = 0;
    for (const Doc& delta : deltas) {
        _table->setItem(row, 0, new TableCell(text_of(member(delta, "from"))));
        _table->setItem(row, 1, new TableCell(text_of(member(delta, "to"))));
        int column = 2;
        // Columns 2 and 3 take the DCMA and SQ deltas in header order. A missing value reads as
        // "+0.0" in gray.
        for (const char* key : {"dcma_delta", "sq_delta"}) {
            const double value = number_or(member(delta, key), 0.0);
            _table->setItem(row, column++, bold_cell(signed_fixed(value, 1), score_delta_color(value, c)));
        }
        const std::int64_t neg_float = whole_number(member(delta, "neg_float_delta"));
        // A "+" is added for zero and above, and QString::number supplies the minus. So 3 gives
        // "+3" in red, -2 gives "-2" in green, and 0 gives "+0" in the table's default colour.
        auto* neg_cell = new TableCell((neg_float < 0 ? QString() : QStringLiteral("+")) + QString::number(neg_float));
        if (const std::optional<QString> color = neg_float_color(neg_float, c))
            neg_cell->setForeground(QColor(*color));
        _table->setItem(row, 4, neg_cell);
        ++row;
    }
}

} // namespace corvalith::ui
