#pragma once

#include "common/doc.h"

// What a report prints besides the analysis itself: the firm's branding and the sections switched on in the settings,
// the comparison with a baseline, the trend of revisions, the activity notes and the latest Monte Carlo result.
namespace corvalith::reports {

struct ReportExtras {
    Doc settings;    // the user's settings document: its `branding` and `reports` groups are used
    Doc baseline;    // the baseline's analysis bundle; null without a baseline
    Doc trend;       // a trend document; null without revisions
    Doc annotations; // activity code -> note text
    Doc montecarlo;  // a Monte Carlo result document; null without a run
};

// A copy of the analysis bundle with `branding`, `report_toggles`, and, when there is something to show,
// `comparison` (baseline against this analysis), `trend`, `annotations` and `montecarlo`.
Doc report_bundle(const Doc& results, const ReportExtras& extras);

} // namespace corvalith::reports
