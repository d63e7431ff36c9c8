/*
 * Turns portfolio summary rows into at most eight score bars, lays each bar out as a row of
 * rectangles inside the chart's bounds, and paints them on a rounded card. from_rows reads and
 * orders the data once. ScoreBarsLayout::of works out only the geometry and texts, so the painter
 * just draws what it is given. Rows go down from the top in steps of SCORE_BARS_ROW_HEIGHT
 * whatever the bounds' height, so min_height is what keeps every row inside the card.
 */
#include "charts/score_bars.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "common/numbers.h"

namespace corvalith::charts {

namespace {

// The label box is 6 narrower than the 170 label column, which leaves a gap before the track;
// VALUE_GAP likewise turns the 52 value column into a 46-wide box.
constexpr double LABEL_BOX_WIDTH = 164;
constexpr double TEXT_HEIGHT = 20;
constexpr double TRACK_INSET = 4;
constexpr double TRACK_HEIGHT = 14;
constexpr double VALUE_GAP = 6;
constexpr double MIN_BAR_WIDTH = 2;

} // namespace

ScoreBarsData ScoreBarsData::from_rows(const Doc& rows)
{
    ScoreBarsData data;
    if (!rows.is_array())
        return data;
    for (const Doc& row : rows) {
        const Doc& name = member(row, "name");
        data.bars.push_back({name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString(),
                             number_or(member(row, "dcma_score"), 0.0)});
    }
    // Sorting is stable, so schedules with equal scores keep the order of the rows.
    std::stable_sort(data.bars.begin(), data.bars.end(),
                     [](const ScoreBar& a, const ScoreBar& b) { return a.score < b.score; });
    // Only after sorting is the list cut to the lowest eight, so the worst schedules are the ones
    // kept.
    if (data.bars.size() > SCORE_BARS_MAX_ROWS)
        data.bars.resize(SCORE_BARS_MAX_ROWS);
    return data;
}

int ScoreBarsData::min_height() const
{
    // For example, 2 bars give 26 × 2 + 16 = 68, and 1 bar gives 42, which is raised to 60.
    return std::max(60, static_cast<int>(SCORE_BARS_ROW_HEIGHT) * static_cast<int>(bars.size()) + 16);
}

QString score_bar_label(const QString& name)
{
    // Characters are code points, so an emoji or a CJK name outside the BMP is never cut in half.
    const QList<uint> characters = name.toUcs4();
    if (characters.size() <= SCORE_BARS_LABEL_CHARS)
        return name;
    // A 30-character name keeps 24 code points plus "…", 25 in all, below the 26 limit.
    const QList<uint> kept = characters.first(SCORE_BARS_LABEL_CHARS - 2);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()) + QStringLiteral("…");
}

ScoreBarsLayout ScoreBarsLayout::of(const QRectF& bounds, const ScoreBarsData& data)
{
    ScoreBarsLayout layout;
    const double label_left = bounds.left() + SCORE_BARS_PADDING;
    const double track_left = label_left + SCORE_BARS_LABEL_WIDTH;
    // Bounds 400 wide leave 400 − 20 − 170 − 52 = 158 for the track; a chart too narrow for the
    // columns gets a zero-width track rather than a negative one.
    const double track_width =
        std::max(0.0, bounds.width() - 2 * SCORE_BARS_PADDING - SCORE_BARS_LABEL_WIDTH - SCORE_BARS_VALUE_WIDTH);
    double top = bounds.top() + SCORE_BARS_TOP;
    for (const ScoreBar& bar : data.bars) {
        Row row;
        row.score = bar.score;
        row.label = score_bar_label(bar.name);
        row.value = QString::fromStdString(fixed(bar.score, 0));
        row.label_box = QRectF(label_left, top, LABEL_BOX_WIDTH, TEXT_HEIGHT);
        row.track = QRectF(track_left, top + TRACK_INSET, track_width, TRACK_HEIGHT);
        // A score outside 0-100 (or not a number) never draws past the track; a zero still shows a sliver.
        const double share = std::isfinite(bar.score) ? std::clamp(bar.score, 0.0, 100.0) / 100.0 : 0.0;
        // With a 158 track a score of 50 gives a bar 79 wide, and a score of 0 gives the 2-pixel
        // minimum.
        row.bar = QRectF(track_left, row.track.top(), std::max(MIN_BAR_WIDTH, track_width * share), TRACK_HEIGHT);
        // The box ends 52 right of the track, at the bounds' right less the padding.
        row.value_box = QRectF(row.track.right() + VALUE_GAP, top, SCORE_BARS_VALUE_WIDTH - VALUE_GAP, TEXT_HEIGHT);
        layout.rows.push_back(row);
        top += SCORE_BARS_ROW_HEIGHT;
    }
    return layout;
}

void paint_score_bars(QPainter& painter, const QRectF& bounds, const ScoreBarsData& data, const Palette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(palette.BORDER), 1.0));
    painter.setBrush(QColor(palette.BG_CARD));
    // The half-pixel inset puts the 1-pixel border on pixel centres inside the bounds.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    painter.setFont(QFont(UI_FONT_FAMILY, 9));
    // The painter state is restored before this early return, so the caller's pen, brush and font
    // come back unchanged.
    if (data.bars.empty()) {
        painter.setPen(QColor(palette.TEXT_SECONDARY));
        painter.drawText(bounds, Qt::AlignCenter, SCORE_BARS_EMPTY);
        painter.restore();
        return;
    }
    for (const ScoreBarsLayout::Row& row : ScoreBarsLayout::of(bounds, data).rows) {
        const QColor color(score_color(row.score, palette));
        painter.setPen(QColor(palette.TEXT_PRIMARY));
        // A name of wide letters can still overrun the column at 24 characters.
        const QString label = painter.fontMetrics().elidedText(row.label, Qt::ElideRight, int(row.label_box.width()));
        painter.drawText(row.label_box, Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(palette.BG_HEADER));
        painter.drawRoundedRect(row.track, 3, 3);
        painter.setBrush(color);
        painter.drawRoundedRect(row.bar, 3, 3);
        // The score text takes the colour of its bar.
        painter.setPen(color);
        painter.drawText(row.value_box, Qt::AlignRight | Qt::AlignVCenter, row.value);
    }
    painter.restore();
}

} // namespace corvalith::charts
