#pragma once

#include <QWidget>

#include "common/shared_doc.h"

// What every tab of the results page is to the window: a passive view of one kind of document. The window routes
// each finished document to the views of its kind; a theme switch builds the views anew and loads them again.
namespace corvalith::ui {

enum class DocumentKind {
    ANALYSIS,   // the analysis bundle as shown (whole schedule or its look-ahead window)
    COMPARISON, // the comparison with the baseline
    CHANGES,    // the update diff against the baseline (what changed and why the finish moved)
    TREND,      // the trend of the revisions
    RISK,       // the Monte Carlo result
    PORTFOLIO,  // the portfolio roll-up
};

class ResultView : public QWidget
{
public:
    using QWidget::QWidget;

    virtual DocumentKind kind() const = 0;
    // Shows `document` (never null; `clear` stands for "nothing").
    virtual void load(const SharedDoc& document) = 0;
    // Back to the empty state.
    virtual void clear() = 0;
};

} // namespace corvalith::ui
