#pragma once

#include <QRectF>
#include <QString>

#include <vector>

#include "charts/palette.h"
#include "common/doc.h"

class QPainter;

// The portfolio's score bars: the schedules with the lowest DCMA scores, worst first, each as a name, a bar on a
// 0-100 track and the score.
namespace corvalith::charts {

inline constexpr int SCORE_BARS_MAX_ROWS = 8;
inline constexpr double SCORE_BARS_ROW_HEIGHT = 26;
inline constexpr double SCORE_BARS_TOP = 8;      // the first row's top below the chart's
inline constexpr double SCORE_BARS_PADDING = 10; // left and right
inline constexpr double SCORE_BARS_LABEL_WIDTH = 170;
inline constexpr double SCORE_BARS_VALUE_WIDTH = 52;
inline constexpr int SCORE_BARS_LABEL_CHARS = 26; // longer names keep their first 24 characters and "…"

// Shown instead of bars when there are none.
inline const QString SCORE_BARS_EMPTY = QStringLiteral("No projects loaded.");

struct ScoreBar {
    QString name;
    double score = 0.0;
};

// What the chart draws, read once from the portfolio rows.
struct ScoreBarsData {
    std::vector<ScoreBar> bars; // lowest `dcma_score` first (equal scores keep the rows' order), at most 8

    // From the summary rows [{name, dcma_score, ...}]; a missing name reads as "", a missing score as 0. Anything but
    // a list reads as no rows.
    static ScoreBarsData from_rows(const Doc& rows);

    // The larger of 60 and 26 per bar + 16.
    int min_height() const;
};

// A name as the label column shows it: up to 26 characters whole, longer ones cut to 24 and "…".
QString score_bar_label(const QString& name);

// Where each bar lands inside the chart's bounds.
struct ScoreBarsLayout {
    struct Row {
        QRectF label_box; // 164 × 20 from the bounds' left + 10 at the row's top
        QRectF track;     // from the label column's end, 4 below the row's top, 14 high, to the value column
        QRectF bar;       // the track's left part: track width × score ÷ 100, at least 2
        QRectF value_box; // 46 × 20, 6 right of the track
        QString label;
        QString value; // the score with no decimals, half to even
        double score = 0.0;
    };
    std::vector<Row> rows;

    static ScoreBarsLayout of(const QRectF& bounds, const ScoreBarsData& data);
};

// Paints the card (BG_CARD, 1-pixel BORDER, corner radius 6) in `bounds`, then either the bars or the empty text.
void paint_score_bars(QPainter& painter, const QRectF& bounds, const ScoreBarsData& data, const Palette& palette);

} // namespace corvalith::charts
