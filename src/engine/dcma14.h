#pragma once

#include <array>

#include "common/dates.h"
#include "common/doc.h"
#include "engine/calendars.h"
#include "engine/check_records.h"
#include "engine/parser.h"

// The DCMA 14-point assessment of one schedule: fourteen check records and a weighted health score.
namespace corvalith::engine {

// Thresholds of the fourteen checks. Fractions are fractions (0.05 is 5 %). lead_pct, neg_float_pct,
// invalid_dates_pct and resource_pct are edited in the settings but not read: those checks pass only at a count of 0.
inline const Doc DEFAULTS = {
    {"logic_pct", 0.05},
    {"lead_pct", 0.0},
    {"lag_pct", 0.05},
    {"fs_pct", 0.9},
    {"constraint_pct", 0.05},
    {"high_float_days", 44},
    {"high_float_pct", 0.05},
    {"neg_float_pct", 0.0},
    {"high_dur_days", 44},
    {"high_dur_pct", 0.05},
    {"invalid_dates_pct", 0.0},
    {"resource_pct", 0.0},
    {"slippage_pct", 0.05},
    {"cpli_min", 0.95},
    {"bei_min", 0.95},
    {"exempt_milestones_high_float", false},
    {"exempt_milestones_high_dur", false},
    {"resource_require_nonzero_qty", true},
};

// Every check weighs 1.0 in the health score; keyed by the check number as text.
inline const Doc DCMA_WEIGHTS_DEFAULT = {
    {"1", 1.0}, {"2", 1.0},  {"3", 1.0},  {"4", 1.0},  {"5", 1.0},  {"6", 1.0},  {"7", 1.0},
    {"8", 1.0}, {"9", 1.0}, {"10", 1.0}, {"11", 1.0}, {"12", 1.0}, {"13", 1.0}, {"14", 1.0},
};

inline constexpr int DCMA_CHECK_COUNT = 14;

class DCMA14Engine {
public:
    // `thresholds` is laid over DEFAULTS; `weights` (check number as text -> weight) is merged entry by entry over
    // DCMA_WEIGHTS_DEFAULT, entries that do not read as a whole number and a number being skipped. Null means the
    // defaults; a document that is not an object throws UserError. The data date is the first project's
    // last_recalc_date that reads as "YYYY-MM-DD HH:MM" or "YYYY-MM-DD", else now_local() at construction.
    explicit DCMA14Engine(const ScheduleReader& reader, const Doc& thresholds = Doc(), const Doc& weights = Doc());

    // {project_name, data_date, activity_count, relationship_count, checks, health_score, passed, failed, na_count}.
    // Throws UserError when a consulted threshold is not a number. Check 9 skips an activity it cannot test with a
    // "dcma14 #9" warning in DEFAULT_SINK.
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

    ScheduleReader _reader;       // keeps the activities and the texts they point into alive
    Doc _thresholds;
    std::array<double, DCMA_CHECK_COUNT + 1> _weights{};   // by check number; index 0 unused
    DateTime _data_date;
    CalendarMap _calendars;
    ActivityIndex _index;
    LogicLinks _links;
};

}  // namespace corvalith::engine
