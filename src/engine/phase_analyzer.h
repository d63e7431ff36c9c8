#pragma once

#include <memory>
#include <string_view>

#include "common/doc.h"
#include "engine/parser.h"

// Where the flagged work of every DCMA and Schedule Quality check starts: the flagged entries grouped by the month or
// the quarter of their early start, one column per check, as the heat map of the phase view reads them.
namespace corvalith::engine {

// The period of entries without a readable start; it sorts after every dated period.
inline constexpr std::string_view NO_DATE_PERIOD = "No Date";

// {granularity, periods, period_labels, checks, totals_by_period, max_count} for "month" or "quarter" (any letter
// case; anything else throws std::invalid_argument). Checks are the DCMA checks in order ("DCMA #n"), then the SQ
// checks ("SQ-n"); each flagged entry is copied with `early_start` added: its activity's early start (by activity
// code), for a relationship its successor's, as "YYYY-MM-DD HH:MM:SS" text or null.
Doc run_phase_analysis(const Doc& dcma, const Doc& sq, const ScheduleReader& reader,
                       std::string_view granularity = "month");

// The same view before it becomes a document: where each flagged entry falls, read where it lies in `dcma` and `sq`
// (which, like the reader, must outlive the view and stay unchanged). to_doc() is run_phase_analysis's document;
// write() prints its text without building it, sparing the copies of every flagged entry it would hold.
class PhaseView
{
public:
    PhaseView(const Doc& dcma, const Doc& sq, const ScheduleReader& reader, std::string_view granularity = "month");
    ~PhaseView();
    PhaseView(PhaseView&&) noexcept;
    PhaseView& operator=(PhaseView&&) noexcept;

    Doc to_doc() const;
    void write(JsonWriter& out) const;

private:
    struct Layout;
    std::unique_ptr<Layout> _layout;
};

} // namespace corvalith::engine
