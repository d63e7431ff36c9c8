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
    Doc changes;     // the update diff of the baseline's file against this one; null without a baseline
};

// The analysis bundle with `branding`, `report_toggles`, and, when there is something to show, `comparison`
// (baseline against this analysis), `finish_movement` (the update diff's {explanation, finish}, beside a comparison),
// `trend`, `annotations` and `montecarlo`. Pass the bundle by move when it is not
// needed afterwards: a large schedule's analysis takes long to copy.
Doc report_bundle(Doc results, const ReportExtras& extras);

} // namespace corvalith::reports
