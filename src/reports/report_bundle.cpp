/*
 * Extends an analysis bundle with report-only members taken from ReportExtras; absent or empty
 * extras add nothing except the two settings groups, which are always present.
 */
#include "reports/report_bundle.h"

#include <utility>

#include "engine/comparison.h"

namespace corvalith::reports {

Doc report_bundle(Doc results, const ReportExtras& extras)
{
    Doc bundle = std::move(results);
    const Doc& branding = member(extras.settings, "branding");
    // branding and report_toggles are always set, to an empty object when the setting is missing
    // or is not an object.
    bundle["branding"] = branding.is_object() ? branding : Doc::object();
    const Doc& toggles = member(extras.settings, "reports");
    bundle["report_toggles"] = toggles.is_object() ? toggles : Doc::object();
    if (extras.baseline.is_object() && !extras.baseline.empty())
        bundle["comparison"] = engine::compare_results(extras.baseline, bundle);
    // contains() also sees a comparison already present in results, so finish_movement can appear
    // even without a baseline in extras.
    if (bundle.contains("comparison") && extras.changes.is_object() && extras.changes.contains("finish"))
        bundle["finish_movement"] =
            Doc{{"explanation", member(extras.changes, "explanation")}, {"finish", member(extras.changes, "finish")}};
    if (extras.trend.is_object() && !extras.trend.empty())
        bundle["trend"] = extras.trend;
    if (extras.annotations.is_object() && !extras.annotations.empty())
        bundle["annotations"] = extras.annotations;
    if (extras.montecarlo.is_object() && !extras.montecarlo.empty())
        bundle["montecarlo"] = extras.montecarlo;
    return bundle;
}

} // namespace corvalith::reports
