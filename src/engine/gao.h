#pragma once

#include <array>
#include <optional>

#include "common/doc.h"
#include "engine/calendars.h"
#include "engine/parser.h"

// The GAO Schedule Assessment Guide view of one schedule: the ten best practices and the four characteristics of a
// reliable schedule, scored from the DCMA checks and the schedule statistics already computed for it. Only the
// activity census, the resource-loading test and the WBS roll-up read the schedule itself.
namespace corvalith::engine {

struct GaoCharacteristic {
    const char* key;
    const char* name;
    std::array<int, 4> practices; // practice numbers, 0 after the last
};

inline constexpr std::array<GaoCharacteristic, 4> CHARACTERISTICS = {{
    {"comprehensive", "Comprehensive", {1, 2, 3, 4}},
    {"well_constructed", "Well-Constructed", {5, 6, 7, 0}},
    {"credible", "Credible", {8, 0, 0, 0}},
    {"controlled", "Controlled", {9, 10, 0, 0}},
}};

inline constexpr int GAO_PRACTICE_COUNT = 10;
// Longest flagged list a practice that builds its own list carries.
inline constexpr std::size_t GAO_FLAGGED_LIMIT = 200;

class GAOAssessment
{
public:
    // A null `dcma` runs DCMA14Engine on the reader with `thresholds` and the default weights; a null `stats` runs
    // compute_statistics. An analysis run passes both results of the same run; the GAO view has no warnings of its
    // own, so a caller that wants DCMA's skip warnings runs DCMA itself and passes its result.
    explicit GAOAssessment(const ScheduleReader& reader, const Doc& thresholds = Doc(), Doc dcma = Doc(),
                           Doc stats = Doc());
    // Reads the DCMA result and the statistics where they lie instead of keeping copies (a large schedule's DCMA
    // result is tens of megabytes). Neither may be null, and both must outlive the assessment.
    GAOAssessment(const ScheduleReader& reader, const Doc* dcma, const Doc* stats);
    GAOAssessment(const GAOAssessment&) = delete;
    GAOAssessment& operator=(const GAOAssessment&) = delete;

    // {project_name, data_date, activity_count, characteristics, practices, reliable_score, passed, failed, review,
    // na}. Statuses are "pass", "fail", "review" and "na"; only pass and fail are scored, unweighted, as whole
    // percentages rounded half to even.
    Doc run() const;

private:
    Doc _practice_capturing() const;
    Doc _practice_sequencing() const;
    Doc _practice_resources() const;
    Doc _practice_durations() const;
    Doc _practice_traceability() const;
    Doc _practice_critical_path() const;
    Doc _practice_total_float() const;
    Doc _practice_risk_analysis() const;
    Doc _practice_progress() const;
    Doc _practice_baseline() const;

    // The DCMA check `number`, or an empty record when the result lacks it.
    const Doc& _check(int number) const;
    bool _resource_loaded() const;
    void _index_checks();

    ScheduleReader _reader;
    Doc _own_dcma; // the results this assessment computed or was handed; empty when it reads the caller's
    Doc _own_stats;
    const Doc& _dcma;
    const Doc& _stats;
    CalendarMap _calendars;
    std::array<std::optional<std::size_t>, 15> _check_index{}; // position in the DCMA checks, by check number
};

} // namespace corvalith::engine
