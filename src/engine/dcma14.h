#pragma once

#include <array>

#include "common/dates.h"
#include "common/doc.h"
#include "engine/calendars.h"
#include "engine/check_records.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "engine/thresholds.h"

// The DCMA 14-point assessment of one schedule: fourteen check records and a weighted health score.
namespace corvalith::engine {

inline constexpr int DCMA_CHECK_COUNT = 14;

class DCMA14Engine
{
public:
    // `thresholds` is laid over DCMA_DEFAULTS; `weights` (check number as text -> weight) is merged entry by entry over
    // DCMA_WEIGHTS_DEFAULT, entries that do not read as a whole number and a number being skipped. Null means the
    // defaults; a document that is not an object throws UserError. The data date is the first
    // last_recalc_date, projects in the reader's order (the analysed project first), that reads as "YYYY-MM-DD HH:MM"
    // or "YYYY-MM-DD", else now_local() at construction.
    // Skip warnings go to `warnings`, which must outlive the engine.
    DCMA14Engine(const ScheduleReader& reader, WarningSink& warnings, const Doc& thresholds = Doc(),
                 const Doc& weights = Doc());

    // {project_name, data_date, activity_count, relationship_count, checks, health_score, passed, failed, na_count}.
    // Throws UserError when a consulted threshold is not a number. Check 9 skips an activity it cannot test with a
    // "dcma14 #9" warning.
    Doc run() const;

    const Doc& thresholds() const { return _thresholds; }
    double weight(int check) const { return _weights.at(static_cast<std::size_t>(check)); }
    const DateTime& data_date() const { return _data_date; }

private:
    Doc _check_missing_logic() const;
    Doc _check_leads() const;
    Doc _check_lags() const;
    Doc _check_relationship_types() const;
    Doc _check_hard_constraints() const;
    Doc _check_high_float() const;
    Doc _check_negative_float() const;
    Doc _check_high_duration() const;
    Doc _check_invalid_dates() const;
    Doc _check_resource_loading() const;
    Doc _check_slippage() const;
    Doc _check_critical_path_test() const;
    Doc _check_cpli() const;
    Doc _check_bei() const;

    void _add_invalid_date_entries(const Activity& activity, Doc& flagged) const;
    // Activities whose `hours` (a float or duration count) exceed the `days_key` limit in working days of their own
    // calendar, and the count the share is taken of: every activity, or only those that are not milestones when the
    // `exempt_key` flag is set. A zero count is flagged only when `zero_can_exceed`.
    struct OverLimit {
        Doc flagged;
        std::size_t total = 0;
    };
    OverLimit _activities_over(const char* exempt_key, const char* days_key, std::optional<double> Activity::*hours,
                               bool zero_can_exceed) const;
    double _number(const char* key) const { return threshold_number(_thresholds, key); }

    ScheduleReader _reader; // keeps the activities and the texts they point into alive
    WarningSink* _warnings;
    Doc _thresholds;
    std::array<double, DCMA_CHECK_COUNT + 1> _weights{}; // by check number; index 0 unused
    DateTime _data_date;
    CalendarMap _calendars;
    ActivityIndex _index;
    LogicLinks _links;
};

} // namespace corvalith::engine
