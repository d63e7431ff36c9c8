/*
 * Works out a near-term window starting at the schedule's data date, keeps only the activities
 * whose early dates touch it, and runs the DCMA, schedule-quality, statistics and manpower engines
 * on that filtered reader. merge_lookahead then lays the window's result over the bundle built
 * from the whole schedule.
 */
#include "engine/lookahead.h"

#include "common/text.h"
#include "engine/analysis.h"
#include "engine/check_records.h"
#include "engine/dcma14.h"
#include "engine/manpower.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"

#include <utility>

namespace corvalith::engine {

Date lookahead_data_date(const ScheduleReader& reader)
{
    for (const Project& project : reader.projects()) {
        if (!project.last_recalc_date)
            continue;
        // Blanks are trimmed before parsing. A date that will not parse moves on to the next
        // project rather than straight to today.
        if (const auto value = parse_p6_datetime(trim_blanks(*project.last_recalc_date)))
            return value->date();
    }
    return now_local().date();
}

bool active_in_window(const Activity& activity, Date start, Date end)
{
    const auto& early_start = activity.early_start_date;
    const auto& early_finish = activity.early_end_date;
    if (!early_start && !early_finish)
        return false;
    // An activity with only one early date becomes a single day: with only an early finish, first
    // and last are both that day.
    const Date first = (early_start ? *early_start : *early_finish).date();
    const Date last = (early_finish ? *early_finish : *early_start).date();
    // Overlap test inclusive at both ends, so an activity that finishes on the start day, or
    // starts on the end day, is in the window.
    return !(last < start) && !(end < first);
}

Doc apply_lookahead(const ScheduleReader& reader, const Doc& settings, int days, WarningSink& warnings)
{
    const Date start = lookahead_data_date(reader);
    // Both ends are inclusive, so days = 7 covers eight calendar days: the data date and the seven
    // after it.
    const Date end = start.plus_days(days);
    const ScheduleReader window =
        reader.filtered([&](const Activity& activity) { return active_in_window(activity, start, end); });

    Doc result = object_with_room(9);
    result["dcma"] = DCMA14Engine(window, warnings, settings_group(settings, "dcma")).run();
    result["sq"] = ScheduleQualityEngine(window, settings_group(settings, "sq")).run();
    result["stats"] = compute_statistics(window);
    result["manpower"] = build_manpower(window, warnings, settings_group(settings, "manpower"));
    result["lookahead_window_days"] = days;
    result["lookahead_window_start"] = start.iso();
    result["lookahead_window_end"] = end.iso();
    // The total is taken from the unfiltered reader and the window count from the filtered one.
    result["activity_count_total"] = reader.activities().size();
    result["activity_count_window"] = window.activities().size();
    return result;
}

Doc merge_lookahead(Doc bundle, Doc window)
{
    if (!bundle.is_object())
        bundle = Doc::object();
    // The window's phase is used only when the bundle has none of its own.
    const bool keep_phase = bundle.contains("phase");
    for (auto item : window.items())
        if (!keep_phase || item.key() != "phase")
            bundle[item.key()] = std::move(item.value());
    return bundle;
}

} // namespace corvalith::engine
