#pragma once

#include "common/doc.h"
#include "engine/calendars.h"
#include "engine/check_records.h"
#include "engine/parser.h"
#include "engine/thresholds.h"

// The nine Schedule Quality checks: logic density, critical share, insufficient detail and merge hotspots beside four
// DCMA measures judged against their own thresholds; one unweighted quality score.
namespace corvalith::engine {

inline constexpr int SQ_CHECK_COUNT = 9;

class ScheduleQualityEngine
{
public:
    // `thresholds` is laid over SQ_DEFAULTS (null: the defaults; not an object: UserError).
    explicit ScheduleQualityEngine(const ScheduleReader& reader, const Doc& thresholds = Doc());

    // {checks, quality_score, passed, failed}; check records carry `sq_check` 1 to 9. The score is the share of
    // passed checks among those not N/A, 0 to 100 with 1 decimal. Throws UserError when a threshold is not a number.
    Doc run() const;

    const Doc& thresholds() const { return _thresholds; }

private:
    Doc _check_missing_logic() const;
    Doc _check_logic_density() const;
    Doc _check_critical_share() const;
    Doc _check_hard_constraints() const;
    Doc _check_negative_float() const;
    Doc _check_insufficient_detail() const;
    Doc _check_lags() const;
    Doc _check_leads() const;
    Doc _check_merge_hotspots() const;

    double _number(const char* key) const { return threshold_number(_thresholds, key); }

    ScheduleReader _reader;
    Doc _thresholds;
    CalendarMap _calendars;
    ActivityIndex _index;
    LogicLinks _links; // also the predecessor count of every activity
};

} // namespace corvalith::engine
