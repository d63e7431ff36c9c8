/*
 * Checks the early dates and total float a P6 file stores against a fresh recomputation of its
 * network, and gives each disagreement a cause. Checker::run reschedules once, compares every
 * activity, indexes links by both ends, then assigns causes in a fixed order: the activity's own
 * traits first, then other readings of the scheduling options (rescheduled side by side), then
 * inheritance from a driving neighbour, and last a fallback. summary() and disagreement() only
 * read what run() filled in, so run() must come first. check_integrity builds the whole document
 * in memory; write_file_integrity streams the disagreements one record at a time after the summary
 * members.
 */
#include "forensics/integrity.h"

#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <string_view>
#include <thread>

#include "common/numbers.h"
#include "forensics/reschedule.h"

namespace corvalith::forensics {
namespace {

using risk::RelType;

// A difference of up to one working day either way counts as agreement; summary() reports this
// value as tolerance_days.
constexpr double TOLERANCE_DAYS = 1.0;
// A difference counts as beyond a day only past this margin: float and dates are sums of whole minutes.
constexpr double MARGIN_DAYS = 1e-6;

// The enumerator values index CAUSE_NAMES and the per-cause counts in summary(), so the two lists
// must keep the same order and length.
enum class Cause {
    NOT_RESCHEDULED,
    OUT_OF_SEQUENCE,
    LOGIC_LOOP,
    CALENDAR_UNREADABLE,
    LEVEL_OF_EFFORT,
    WBS_SUMMARY,
    RESOURCE_DEPENDENT,
    AS_LATE_AS_POSSIBLE,
    EXTERNAL_LINK,
    LAG_CALENDAR,
    PROGRESS_SETTING,
    FLOAT_TYPE,
    OPEN_END,
    CONSTRAINT,
    UNEXPLAINED,
};
// One name per Cause, in enumerator order, so name_of can index by the enumerator's value.
constexpr std::array<std::string_view, 15> CAUSE_NAMES{
    "not_rescheduled", "out_of_sequence", "logic_loop",         "calendar_unreadable",
    "level_of_effort", "wbs_summary",     "resource_dependent", "as_late_as_possible",
    "external_link",   "lag_calendar",    "progress_setting",   "float_type",
    "open_end",        "constraint",      "unexplained"};

std::string_view name_of(Cause cause)
{
    return CAUSE_NAMES[static_cast<std::size_t>(cause)];
}

// PROJECT_DEFAULT leaves the switch and reaches the shared return, as does any value the switch
// does not list.
std::string_view name_of(LagCalendar rule)
{
    switch (rule) {
    case LagCalendar::PREDECESSOR:
        return "predecessor";
    case LagCalendar::SUCCESSOR:
        return "successor";
    case LagCalendar::TWENTY_FOUR_HOUR:
        return "24_hour";
    case LagCalendar::PROJECT_DEFAULT:
        break;
    }
    return "project_default";
}

// SMALLEST, and any unlisted value, reach the closing return.
std::string_view name_of(FloatType type)
{
    switch (type) {
    case FloatType::FINISH:
        return "finish";
    case FloatType::START:
        return "start";
    case FloatType::SMALLEST:
        break;
    }
    return "smallest";
}

// The two progress settings differ only in the retained_logic flag, so one boolean picks the name.
std::string_view progress_name(const SchedulingOptions& options)
{
    return options.retained_logic ? "retained_logic" : "progress_override";
}

// ISO text of an instant, "2024-03-05T08:00:00", as DateTime::iso writes it but digit by digit: a check of a large
// file writes hundreds of thousands of them.
std::string iso_text(Minute value)
{
    // Only year to minute are written, so the seconds always stay "00".
    const Civil c = date_time_of(value).civil();
    std::string text = "0000-00-00T00:00:00";
    // Writes `digits` digits of `number`, least significant first, ending at index `end`: put(3,
    // 2024, 4) writes 4, 2, 0, 2 at indexes 3, 2, 1, 0.
    auto put = [&text](std::size_t end, int number, int digits) {
        for (int k = 0; k < digits; ++k, number /= 10)
            text[end - static_cast<std::size_t>(k)] = static_cast<char>('0' + number % 10);
    };
    put(3, c.year, 4);
    put(6, c.month, 2);
    put(9, c.day, 2);
    put(12, c.hour, 2);
    put(15, c.minute, 2);
    return text;
}

Doc iso_or_null(const std::optional<Minute>& value)
{
    return value ? Doc(iso_text(*value)) : Doc();
}

// `x` rounded half to even to 2 decimals. Away from a tie the nearest hundredth is the same double as the decimal
// text route of round_half_even gives, at a fraction of its cost; near a tie that route decides.
double rounded2(double x)
{
    const double scaled = x * 100.0;
    // Below 1e12 the scaled value still has a fractional part nearbyint can read.
    if (std::fabs(scaled) < 1e12) {
        const double whole = std::nearbyint(scaled);
        // Only a value at least 0.001 hundredths from a tie takes the fast route: 1.234 scales to
        // 123.4, which lies 0.4 from 123, and gives 1.23; 0.125 scales to 12.5, a tie, and goes to
        // round_half_even.
        if (std::fabs(scaled - whole) < 0.499)
            return whole / 100.0;
    }
    return round_half_even(x, 2);
}

// Recomputed minus stored, per activity, in working days of its calendar.
struct Comparison {
    // Stays false when the activity was skipped; then every other field keeps its zero and
    // agrees() is never consulted by disagrees().
    bool compared = false;
    bool early_differs = false;
    bool float_differs = false;
    double early_start = 0.0, early_finish = 0.0, total_float = 0.0;
    bool agrees() const { return !early_differs && !float_differs; }
};

bool beyond_tolerance(double days)
{
    // Strictly beyond: a difference of exactly 1.0 days, or one that differs from it by at most
    // the margin, still agrees.
    return std::fabs(days) > TOLERANCE_DAYS + MARGIN_DAYS;
}

// `float_type`, when given, measures the recomputed float that way instead of as the options say.
Comparison compare(const P6Network& net, const Recomputation& rec, std::size_t i,
                   std::optional<FloatType> float_type = std::nullopt)
{
    Comparison c;
    const NetworkActivity& a = net.activities[i];
    const Recomputed& r = rec.activities[i];
    // Complete activities, and those missing any stored early date, stored float or recomputed
    // early start, are not compared.
    if (a.is_complete() || !a.stored.early_start || !a.stored.early_finish || !a.stored.total_float_hours ||
        !r.early_start)
        return c;
    c.compared = true;
    const WorkCalendar& cal = net.calendars[a.calendar].calendar;
    // Minutes in one working day of the activity's calendar: 480 on an 8-hour calendar.
    const double day = 60.0 * cal.hours_per_day();
    // Working minutes from the stored to the recomputed date, in days: a recomputed start 960
    // working minutes past the stored one on an 8-hour calendar gives 2.0, beyond tolerance.
    c.early_start = static_cast<double>(cal.work_between(*a.stored.early_start, *r.early_start)) / day;
    c.early_finish = static_cast<double>(cal.work_between(*a.stored.early_finish, *r.early_finish)) / day;
    // Without a float type the float is the one the recomputation measured under the file's own
    // options.
    const double recomputed_float = float_type ? *total_float_hours(r, cal, *float_type) : *r.total_float_hours;
    // Float is held in hours, so it converts with hours per day rather than minutes.
    c.total_float = (recomputed_float - *a.stored.total_float_hours) / cal.hours_per_day();
    c.early_differs = beyond_tolerance(c.early_start) || beyond_tolerance(c.early_finish);
    c.float_differs = beyond_tolerance(c.total_float);
    return c;
}

// One other reading of the file's options, and the cause it stands for when it reproduces stored values.
struct Variant {
    // The cause recorded for each activity this reading reproduces.
    Cause cause;
    // The name of the option, as the explanation and the mismatched-settings entry write it.
    std::string setting;
    // The value the file states and the value this reading tries, both as text.
    std::string stated;
    std::string followed;
    SchedulingOptions options;
    bool moves_dates = true; // false: only the float is measured another way, the dates stand
};

// Whether some lag runs on another calendar under `rule` than under the stated rule.
bool lags_move(const P6Network& net, LagCalendar stated, LagCalendar rule)
{
    for (const NetworkLink& l : net.links)
        if (l.lag_hours != 0.0 && lag_calendar_index(net, l, rule) != lag_calendar_index(net, l, stated))
            return true;
    return false;
}

// The schedules of the readings that move dates, side by side on the machine's cores: each only reads the network.
std::vector<Recomputation> schedule_variants(const P6Network& net, const std::vector<Variant>& variants)
{
    // Float-only readings keep a default-constructed slot here; their callers use the main
    // schedule instead.
    std::vector<Recomputation> out(variants.size());
    std::vector<std::size_t> jobs;
    for (std::size_t k = 0; k < variants.size(); ++k)
        if (variants[k].moves_dates)
            jobs.push_back(k);
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(jobs.size());
    auto work = [&] {
        // Each thread claims the next job index from the shared counter, so no two threads run the
        // same job; each writes only its own slots of `out` and `failures`.
        for (std::size_t j = next++; j < jobs.size(); j = next++) {
            try {
                out[jobs[j]] = reschedule(net, &variants[jobs[j]].options);
            } catch (...) {
                // A failure is held until every thread is joined, so no thread is left running
                // when the exception leaves.
                failures[j] = std::current_exception();
            }
        }
    };
    // hardware_concurrency may report 0, hence the floor of 1; no more threads than jobs, and zero
    // jobs means no helpers at all.
    const std::size_t threads = std::min<std::size_t>(jobs.size(), std::max(1U, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    // The calling thread works too, which is why helpers start from t = 1.
    work();
    for (std::thread& helper : helpers)
        helper.join();
    // The first failure in job order is rethrown; any later ones are dropped.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return out;
}

// The readings worth a try: only those that change something in this network, the ones that need no new schedule
// first.
std::vector<Variant> variants_of(const P6Network& net)
{
    const SchedulingOptions stated = net.projects[net.main_project].options;
    std::vector<Variant> out;
    // Float-type readings reuse the main schedule and only measure float another way, so they are
    // listed first and cost no rescheduling.
    for (const FloatType type : {FloatType::FINISH, FloatType::START, FloatType::SMALLEST}) {
        if (type == stated.float_type)
            continue;
        Variant v{Cause::FLOAT_TYPE, "float_type", std::string(name_of(stated.float_type)), std::string(name_of(type)),
                  stated};
        v.options.float_type = type;
        v.moves_dates = false;
        out.push_back(std::move(v));
    }
    bool started = false;
    // Out-of-sequence handling can only matter where some activity is under way, so the progress
    // reading is tried only then.
    for (const NetworkActivity& a : net.activities)
        started = started || (a.is_started() && !a.is_complete());
    for (const LagCalendar rule : {LagCalendar::PREDECESSOR, LagCalendar::SUCCESSOR, LagCalendar::TWENTY_FOUR_HOUR,
                                   LagCalendar::PROJECT_DEFAULT}) {
        // A lag-calendar reading is tried only when some lag would actually run on another
        // calendar under it.
        if (rule != stated.lag_calendar && lags_move(net, stated.lag_calendar, rule)) {
            Variant v{Cause::LAG_CALENDAR, "lag_calendar", std::string(name_of(stated.lag_calendar)),
                      std::string(name_of(rule)), stated};
            v.options.lag_calendar = rule;
            out.push_back(std::move(v));
        }
    }
    if (started) {
        SchedulingOptions other = stated;
        other.retained_logic = !stated.retained_logic;
        out.push_back({Cause::PROGRESS_SETTING, "progress", std::string(progress_name(stated)),
                       std::string(progress_name(other)), other});
    }
    {
        // The open-ends setting is always tried, whatever the network holds.
        Variant v{Cause::OPEN_END, "open_ends_critical", stated.open_ends_critical ? "true" : "false",
                  stated.open_ends_critical ? "false" : "true", stated};
        v.options.open_ends_critical = !stated.open_ends_critical;
        out.push_back(std::move(v));
    }
    // The project-end reading can change float only when a must-finish-by date gives another end
    // to measure against.
    if (net.projects[net.main_project].must_finish_by) {
        Variant v{Cause::OPEN_END, "project_end_for_float", stated.project_end_for_float ? "true" : "false",
                  stated.project_end_for_float ? "false" : "true", stated};
        v.options.project_end_for_float = !stated.project_end_for_float;
        out.push_back(std::move(v));
    }
    return out;
}

class Checker
{
public:
    Checker(const P6Network& net, std::string file) : _net(net), _file(std::move(file)) {}

    // Recomputes the network and finds the cause of each disagreement; the document is then read off with summary()
    // and disagreement().
    void run()
    {
        // The main schedule under the file's stated options; the comparisons, the loop marks and
        // every cause step read it.
        _rec = reschedule(_net);
        const std::size_t n = _net.activities.size();
        _cmp.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            _cmp[i] = compare(_net, _rec, i);
        _cause.assign(n, std::nullopt);
        _via.assign(n, std::nullopt);
        _explanation.assign(n, std::string());
        // The link index must exist before _own_cause, whose checks walk predecessors and
        // successors through it.
        _index_links();
        _mark_broken_loops();
        // Each step only fills activities still without a cause, so the order of the steps sets
        // which cause wins.
        for (std::uint32_t i : _rec.order)
            if (disagrees(i))
                _own_cause(i);
        // Inheritance runs after the variant readings, so a neighbour's variant cause can be
        // passed down.
        _variant_causes();
        _follow_drivers();
        for (std::uint32_t i : _rec.order)
            if (disagrees(i) && !_cause[i])
                _fallback_cause(i);
    }

    // Every member of the document but the disagreements.
    Doc summary() const;
    // The record of a disagreeing activity.
    Doc disagreement(std::size_t i) const;
    // An activity that was not compared never disagrees, whatever its zeroed fields say.
    bool disagrees(std::size_t i) const { return _cmp[i].compared && !_cmp[i].agrees(); }
    std::size_t size() const { return _net.activities.size(); }

private:
    const WorkCalendar& _cal(std::size_t i) const { return _net.calendars[_net.activities[i].calendar].calendar; }
    void _set(std::size_t i, Cause cause, std::string explanation)
    {
        _cause[i] = cause;
        _explanation[i] = std::move(explanation);
    }

    void _mark_broken_loops()
    {
        // One byte per activity: 1 when either end of a link the recomputation broke belongs to
        // it.
        _in_loop.assign(_net.activities.size(), 0);
        for (const std::uint32_t link : _rec.broken_links) {
            _in_loop[_net.links[link].pred] = 1;
            _in_loop[_net.links[link].succ] = 1;
        }
    }

    std::optional<std::string> _stale_dates(std::size_t i) const;
    std::optional<std::string> _broken_by_stored_dates(const NetworkLink& l) const;
    std::optional<std::string> _out_of_sequence(std::size_t i) const;
    std::size_t _disagreeing() const;
    void _index_links();
    void _own_cause(std::size_t i);
    void _variant_causes();
    void _follow_drivers();
    void _fallback_cause(std::size_t i);
    Doc _settings() const;
    Doc _notes() const;

    const P6Network& _net;
    std::string _file;
    Recomputation _rec;
    std::vector<Comparison> _cmp;
    std::vector<std::optional<Cause>> _cause;
    // The activity where an inherited cause starts, for activities that took their cause from a
    // neighbour.
    std::vector<std::optional<std::uint32_t>> _via;
    std::vector<std::string> _explanation;
    std::vector<std::uint8_t> _in_loop;
    // Offset arrays and link indexes built by _index_links: links whose successor is activity i
    // sit at _pred_links[_pred_begin[i] .. _pred_begin[i + 1]), and likewise by predecessor for
    // the _succ_ pair.
    std::vector<std::uint32_t> _pred_begin, _pred_links, _succ_begin, _succ_links;
    // The 24-hour calendar lag_calendar may hand back when lags run around the clock.
    const WorkCalendar _day24 = twenty_four_hour_calendar();
    // Filled by _variant_causes with the readings that explain at least half of the disagreements.
    Doc _mismatched_settings = Doc::array();
};

// Links by successor and by predecessor.
void Checker::_index_links()
{
    const std::size_t n = _net.activities.size();
    _pred_begin.assign(n + 1, 0);
    _succ_begin.assign(n + 1, 0);
    for (const NetworkLink& l : _net.links) {
        // Counts each link one slot past its activity, so the prefix sums below turn counts into
        // start offsets: links 0→2 and 1→2 with three activities give _pred_begin [0, 0, 0, 2].
        ++_pred_begin[l.succ + 1];
        ++_succ_begin[l.pred + 1];
    }
    for (std::size_t i = 0; i < n; ++i) {
        _pred_begin[i + 1] += _pred_begin[i];
        _succ_begin[i + 1] += _succ_begin[i];
    }
    _pred_links.assign(_net.links.size(), 0);
    _succ_links.assign(_net.links.size(), 0);
    // Write cursors, one per activity, starting at each activity's offset; within an activity
    // links stay in file order.
    std::vector<std::uint32_t> p(_pred_begin.begin(), _pred_begin.end() - 1);
    std::vector<std::uint32_t> q(_succ_begin.begin(), _succ_begin.end() - 1);
    for (std::uint32_t k = 0; k < _net.links.size(); ++k) {
        _pred_links[p[_net.links[k].succ]++] = k;
        _succ_links[q[_net.links[k].pred]++] = k;
    }
}

// Signs that P6 did not schedule the file as it stands: unstarted work stored before the data date, a stored span
// other than the remaining duration, stored dates that break a relationship with a neighbour's stored dates.
std::optional<std::string> Checker::_stale_dates(std::size_t i) const
{
    const NetworkActivity& a = _net.activities[i];
    const WorkCalendar& cal = _cal(i);
    const double day = 60.0 * cal.hours_per_day();
    // Safe to dereference: callers reach this only for disagreeing activities, and a compared
    // activity has stored early dates.
    const Minute es = *a.stored.early_start, ef = *a.stored.early_finish;
    const auto& data_date = _net.projects[a.project].data_date;
    // Unstarted work, and the remaining work of started work, never start before the data date.
    if (data_date && static_cast<double>(cal.work_between(es, *data_date)) / day > TOLERANCE_DAYS)
        return std::string(a.is_started() ? "stored remaining start " : "stored early start ") + iso_text(es) +
               " lies before the data date " + iso_text(*data_date) +
               ": the file was not rescheduled after the data date moved";
    if (a.kind == ActivityKind::TASK || a.kind == ActivityKind::RESOURCE_DEPENDENT) {
        const double span = static_cast<double>(cal.work_between(es, ef)) / day;
        const double remaining = a.remaining_hours / cal.hours_per_day();
        // Started work with an expected finish is left out of the span check.
        if (!(a.is_started() && a.expected_finish) && beyond_tolerance(span - remaining))
            return "stored dates span " + fixed(span, 2) + " working days, the remaining duration is " +
                   fixed(remaining, 2) + ": the duration was edited after P6 last scheduled the file";
    }
    for (std::uint32_t k = _pred_begin[i]; k < _pred_begin[i + 1]; ++k) {
        // binary_search assumes _rec.broken_links is sorted ascending.
        if (std::binary_search(_rec.broken_links.begin(), _rec.broken_links.end(), _pred_links[k]))
            continue; // a loop's link P6 could never have honoured
        if (auto broken = _broken_by_stored_dates(_net.links[_pred_links[k]]))
            return broken;
    }
    return std::nullopt;
}

// Whether the stored dates of a link's two ends break it by more than a day: P6 never leaves a relationship broken,
// so the logic changed after it last scheduled the file.
std::optional<std::string> Checker::_broken_by_stored_dates(const NetworkLink& l) const
{
    const NetworkActivity& pred = _net.activities[l.pred];
    const NetworkActivity& succ = _net.activities[l.succ];
    // Started work follows its predecessors only as the out-of-sequence rule says: that is told apart elsewhere.
    if (pred.kind == ActivityKind::LEVEL_OF_EFFORT || succ.kind == ActivityKind::LEVEL_OF_EFFORT || succ.is_started())
        return std::nullopt;
    // SS and SF measure from the predecessor's start, FS and FF from its finish; a complete
    // predecessor uses its actual dates.
    const bool from_start = l.type == RelType::SS || l.type == RelType::SF;
    std::optional<Minute> from = pred.is_complete() ? (from_start ? pred.actual_start : pred.actual_finish)
                                                    : (from_start ? pred.stored.early_start : pred.stored.early_finish);
    if (pred.is_started() && !pred.is_complete() && from_start)
        from = pred.actual_start; // the stored early start of started work is its remaining start
    // FS and SS constrain the successor's start, FF and SF its finish.
    const bool to_start = l.type == RelType::FS || l.type == RelType::SS;
    const std::optional<Minute> to = to_start ? succ.stored.early_start : succ.stored.early_finish;
    if (!from || !to)
        return std::nullopt;
    Minute required = *from;
    if (l.lag_hours != 0.0) {
        const WorkCalendar& lags = lag_calendar(_net, l, _net.projects[succ.project].options.lag_calendar, _day24);
        // The lag in whole minutes is added to the working time before `from` on the lag calendar:
        // a 16-hour lag adds 960 working minutes, and finish_of turns the total back into an
        // instant.
        required = lags.finish_of(lags.worked_before(*from) + static_cast<Minute>(std::llround(l.lag_hours * 60.0)));
    }
    const WorkCalendar& cal = _cal(l.succ);
    // Working days by which the stored date falls short of what the link requires: 720 minutes
    // short on an 8-hour calendar is 1.5 days, which counts as broken.
    const double short_by = static_cast<double>(cal.work_between(*to, required)) / (60.0 * cal.hours_per_day());
    if (short_by <= TOLERANCE_DAYS + MARGIN_DAYS)
        return std::nullopt;
    return "stored " + std::string(to_start ? "early start " : "early finish ") + iso_text(*to) + " comes " +
           fixed(short_by, 2) + " working days before its " + std::string(risk::value_of(l.type)) + " predecessor " +
           pred.task_code + " allows: the logic was changed after P6 last scheduled the file";
}

std::optional<std::string> Checker::_out_of_sequence(std::size_t i) const
{
    const NetworkActivity& a = _net.activities[i];
    for (std::uint32_t k = _pred_begin[i]; k < _pred_begin[i + 1]; ++k) {
        const NetworkLink& l = _net.links[_pred_links[k]];
        const NetworkActivity& pred = _net.activities[l.pred];
        // Only FS links are checked: a started activity whose FS predecessor is not complete
        // started out of sequence.
        if (a.is_started() && l.type == RelType::FS && !pred.is_complete())
            return "it started before its predecessor " + pred.task_code + " finished";
    }
    for (std::uint32_t k = _succ_begin[i]; k < _succ_begin[i + 1]; ++k) {
        const NetworkLink& l = _net.links[_succ_links[k]];
        const NetworkActivity& succ = _net.activities[l.succ];
        // A compared activity is never complete, so any started FS successor started before this
        // one finished.
        if (succ.is_started() && l.type == RelType::FS)
            return "its successor " + succ.task_code + " started before it finished";
    }
    return std::nullopt;
}

void Checker::_own_cause(std::size_t i)
{
    const NetworkActivity& a = _net.activities[i];
    // Spans and lags measured on a stand-in calendar tell nothing: an unreadable calendar comes first.
    if (!_net.calendars[a.calendar].readable) {
        _set(i, Cause::CALENDAR_UNREADABLE,
             "its calendar \"" + _net.calendars[a.calendar].name + "\" holds no readable work week");
        return;
    }
    // Stale stored dates come before the loop and kind checks, since they mean P6 never scheduled
    // the file as it stands.
    if (auto stale = _stale_dates(i)) {
        _set(i, Cause::NOT_RESCHEDULED, std::move(*stale));
        return;
    }
    if (_in_loop[i]) {
        _set(i, Cause::LOGIC_LOOP, "a relationship of this activity closes a loop, which P6 cannot schedule");
        return;
    }
    switch (a.kind) {
    case ActivityKind::LEVEL_OF_EFFORT:
        _set(i, Cause::LEVEL_OF_EFFORT, "a level of effort takes its dates from the activities around it");
        return;
    case ActivityKind::WBS_SUMMARY:
        _set(i, Cause::WBS_SUMMARY, "a WBS summary takes its dates from the activities of its WBS element");
        return;
    case ActivityKind::RESOURCE_DEPENDENT:
        _set(i, Cause::RESOURCE_DEPENDENT, "resource-dependent work runs on its resources' calendars");
        return;
    default:
        break;
    }
    const NetworkProject& project = _net.projects[a.project];
    if (!project.exported) {
        _set(i, Cause::EXTERNAL_LINK,
             "it belongs to project " + project.short_name +
                 ", which was not exported: the file holds it only for its relationships, without its own logic");
        return;
    }
    if (a.external_predecessor || a.external_successor) {
        _set(i, Cause::EXTERNAL_LINK, "a relationship ties it to an activity of a project outside the file");
        return;
    }
    // When no check matches, the cause stays unset for the later steps to fill.
    if (auto sequence = _out_of_sequence(i))
        _set(i, Cause::OUT_OF_SEQUENCE, *sequence + ", and P6's handling of out-of-sequence progress moved it");
}

// Other readings of the options: a disagreement the file's stored values reproduce under another reading was
// scheduled with that reading. A reading that reproduces most disagreements is the setting P6 really used.
void Checker::_variant_causes()
{
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < _net.activities.size(); ++i)
        if (disagrees(i) && !_cause[i])
            open.push_back(i);
    // Nothing is rescheduled when every disagreement already has its own cause.
    if (open.empty())
        return;
    // The half-of-all threshold counts every disagreement, including those with their own cause.
    const std::size_t disagreeing = _disagreeing();
    const std::vector<Variant> variants = variants_of(_net);
    // All readings are scheduled before any is compared; a scheduling failure propagates out of
    // run().
    const std::vector<Recomputation> schedules = schedule_variants(_net, variants);
    for (std::size_t k = 0; k < variants.size(); ++k) {
        const Variant& v = variants[k];
        const Recomputation& dates = v.moves_dates ? schedules[k] : _rec;
        const auto float_type = v.moves_dates ? std::nullopt : std::optional<FloatType>(v.options.float_type);
        std::size_t explained = 0;
        for (const std::size_t i : open) {
            // An activity goes to the first reading, in variants_of order, that reproduces it;
            // later readings skip it and do not count it.
            if (_cause[i] || !compare(_net, dates, i, float_type).agrees())
                continue;
            ++explained;
            _set(i, v.cause,
                 "the stored values follow " + v.setting + " = " + v.followed + ", the file states " + v.stated);
        }
        // A reading enters the settings list when it claimed at least half of all disagreements: 5
        // of 10 does, 4 of 10 does not.
        if (explained > 0 && 2 * explained >= disagreeing) {
            Doc entry = Doc::object();
            entry["setting"] = v.setting;
            entry["stated"] = v.stated;
            entry["followed"] = v.followed;
            entry["activities"] = explained;
            _mismatched_settings.push_back(std::move(entry));
        }
    }
}

std::size_t Checker::_disagreeing() const
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < _net.activities.size(); ++i)
        count += disagrees(i) ? 1 : 0;
    return count;
}

// A disagreement that only carries on a neighbour's: early dates driven by a predecessor that disagrees, float
// held by a successor that disagrees. It takes that neighbour's cause, and names where the chain starts.
void Checker::_follow_drivers()
{
    auto inherit = [&](std::size_t i, std::optional<std::uint32_t> neighbour) {
        // Only activities without a cause take one, and only from a neighbour that has one.
        if (_cause[i] || !neighbour || !_cause[*neighbour])
            return;
        _cause[i] = _cause[*neighbour];
        // The chain start passes down unchanged: if B follows A and C follows B, C's via is A.
        _via[i] = _via[*neighbour] ? _via[*neighbour] : neighbour;
        _explanation[i] = "it follows " + _net.activities[*_via[i]].task_code + ": " + _explanation[*neighbour];
    };
    // Schedule order puts each driving predecessor before its successors, so a cause inherited at
    // one link is there for the next.
    for (const std::uint32_t i : _rec.order)
        if (disagrees(i) && _cmp[i].early_differs)
            if (const auto& link = _rec.activities[i].early_link)
                inherit(i, _net.links[*link].pred);
    // Float-only disagreements are walked in reverse schedule order, so a successor's inherited
    // cause is set before its predecessors read it.
    for (auto it = _rec.order.rbegin(); it != _rec.order.rend(); ++it)
        if (disagrees(*it) && !_cmp[*it].early_differs)
            if (const auto& link = _rec.activities[*it].late_link)
                inherit(*it, _net.links[*link].succ);
}

void Checker::_fallback_cause(std::size_t i)
{
    const NetworkActivity& a = _net.activities[i];
    // As-late-as-possible is checked first, in either constraint slot, ahead of any other
    // constraint.
    if (a.constraint == risk::ConstraintType::AS_LATE_AS_POSSIBLE ||
        a.second_constraint == risk::ConstraintType::AS_LATE_AS_POSSIBLE) {
        _set(i, Cause::AS_LATE_AS_POSSIBLE,
             "as late as possible: P6 measures the float of such work against dates it does not store");
        return;
    }
    if (a.constraint || a.second_constraint) {
        _set(i, Cause::CONSTRAINT,
             "its " + std::string(risk::value_of(a.constraint ? *a.constraint : *a.second_constraint)) +
                 " constraint sets its dates");
        return;
    }
    const bool no_successor = _succ_begin[i] == _succ_begin[i + 1];
    const bool no_predecessor = _pred_begin[i] == _pred_begin[i + 1];
    // An open end explains only the matching kind of disagreement: no successor for float alone,
    // no predecessor for early dates.
    if (no_successor && !_cmp[i].early_differs) {
        const bool must_finish = _rec.activities[i].late_driver == Driver::MUST_FINISH_BY;
        _set(i, Cause::OPEN_END,
             std::string("it has no successor: its float runs to ") +
                 (must_finish ? "the project's must-finish-by date" : "the project's latest early finish") +
                 ", and P6 measured it against another finish");
        return;
    }
    if (no_predecessor && _cmp[i].early_differs) {
        _set(i, Cause::OPEN_END, "it has no predecessor: only the data date or a date P6 does not store places it");
        return;
    }
    // Nothing matched: the cause is UNEXPLAINED with an empty explanation, which counts against
    // passed in summary().
    _set(i, Cause::UNEXPLAINED, "");
}

Doc Checker::_settings() const
{
    // Only the main project's options are reported, though each activity carries its own project.
    const NetworkProject& project = _net.projects[_net.main_project];
    const SchedulingOptions& o = project.options;
    Doc s = Doc::object();
    s["stated_in_file"] = o.stated;
    s["progress"] = std::string(progress_name(o));
    s["lag_calendar"] = std::string(name_of(o.lag_calendar));
    s["float_type"] = std::string(name_of(o.float_type));
    s["open_ends_critical"] = o.open_ends_critical;
    s["critical_path"] = o.longest_path_critical ? "longest_path" : "total_float";
    s["must_finish_by"] = iso_or_null(project.must_finish_by);
    return s;
}

// An empty record with room for `members`: records of a large check are built by the ten thousand.
Doc record_of(std::size_t members)
{
    Doc out = Doc::object();
    out.get_ref<Doc::object_t&>().reserve(members);
    return out;
}

Doc dates_record(const StoredDates& d, double hours_per_day)
{
    // Five members: four dates and the float, each null when missing.
    Doc out = record_of(5);
    out["early_start"] = iso_or_null(d.early_start);
    out["early_finish"] = iso_or_null(d.early_finish);
    out["late_start"] = iso_or_null(d.late_start);
    out["late_finish"] = iso_or_null(d.late_finish);
    // Float converts from hours to days on the activity's calendar and is rounded to hundredths.
    out["total_float_days"] = d.total_float_hours ? Doc(rounded2(*d.total_float_hours / hours_per_day)) : Doc();
    return out;
}

Doc Checker::disagreement(std::size_t i) const
{
    const NetworkActivity& a = _net.activities[i];
    const Recomputed& r = _rec.activities[i];
    const double hours_per_day = _cal(i).hours_per_day();
    // Room for the twelve members set below.
    Doc d = record_of(12);
    d["task_code"] = a.task_code;
    d["task_id"] = a.task_id;
    d["name"] = a.name;
    d["status"] = std::string(risk::value_of(a.status));
    d["calendar"] = _net.calendars[a.calendar].name;
    // UNEXPLAINED stands in for an activity left without a cause.
    d["cause"] = std::string(name_of(_cause[i].value_or(Cause::UNEXPLAINED)));
    d["via"] = _via[i] ? Doc(_net.activities[*_via[i]].task_code) : Doc();
    d["explanation"] = _explanation[i];
    d["stored"] = dates_record(a.stored, hours_per_day);
    // The recomputed dates go through the same record layout as the stored ones, so the two read
    // side by side.
    d["recomputed"] =
        dates_record({r.early_start, r.early_finish, r.late_start, r.late_finish, r.total_float_hours}, hours_per_day);
    Doc diff = record_of(3);
    diff["early_start"] = rounded2(_cmp[i].early_start);
    diff["early_finish"] = rounded2(_cmp[i].early_finish);
    diff["total_float"] = rounded2(_cmp[i].total_float);
    d["difference_days"] = std::move(diff);
    return d;
}

Doc Checker::_notes() const
{
    Doc notes = Doc::array();
    // The network's own notes come first, then the critical-path note, then one per broken loop
    // link.
    for (const std::string& note : _net.notes)
        notes.push_back(note);
    if (_net.projects[_net.main_project].options.longest_path_critical)
        notes.emplace_back("The project marks its longest path critical, not the activities without float: read its "
                           "critical activities by path, not by float.");
    for (const std::uint32_t link : _rec.broken_links)
        notes.push_back("Loop broken at the relationship " + _net.activities[_net.links[link].pred].task_code + " -> " +
                        _net.activities[_net.links[link].succ].task_code + ".");
    return notes;
}

Doc Checker::summary() const
{
    const NetworkProject& project = _net.projects[_net.main_project];
    std::size_t completed = 0, not_stored = 0, compared = 0, agreeing = 0;
    std::array<std::size_t, CAUSE_NAMES.size()> counts{};
    for (std::size_t i = 0; i < _net.activities.size(); ++i) {
        // Completed activities are counted apart before the compared test, so not_stored counts
        // only unfinished ones.
        if (_net.activities[i].is_complete()) {
            ++completed;
            continue;
        }
        if (!_cmp[i].compared) {
            ++not_stored;
            continue;
        }
        ++compared;
        // Each disagreement adds one to the count of its cause; UNEXPLAINED covers any left
        // without one.
        if (_cmp[i].agrees())
            ++agreeing;
        else
            ++counts[static_cast<std::size_t>(_cause[i].value_or(Cause::UNEXPLAINED))];
    }
    Doc doc = Doc::object();
    doc["file"] = _file;
    doc["project"] = project.short_name;
    doc["source_format"] = _net.source_format;
    doc["data_date"] = iso_or_null(project.data_date);
    doc["settings"] = _settings();
    doc["tolerance_days"] = TOLERANCE_DAYS;
    doc["activities"] = _net.activities.size();
    doc["completed"] = completed;
    doc["not_stored"] = not_stored;
    doc["compared"] = compared;
    doc["agreeing"] = agreeing;
    // Null when nothing was compared: 950 agreeing of 1000 compared gives 0.95.
    const std::optional<double> rate =
        compared > 0 ? std::optional<double>(static_cast<double>(agreeing) / static_cast<double>(compared))
                     : std::nullopt;
    doc["agreement_rate"] = rate ? Doc(round_half_even(*rate, 4)) : Doc();
    const bool all_explained = counts[static_cast<std::size_t>(Cause::UNEXPLAINED)] == 0;
    // With no unexplained disagreement the file passes whatever its rate, including when nothing
    // was compared; otherwise the rate, rounded to 4 places as written, must reach
    // AGREEMENT_TARGET.
    doc["passed"] = all_explained || (rate && round_half_even(*rate, 4) >= AGREEMENT_TARGET);
    Doc causes = Doc::object();
    for (std::size_t k = 0; k < counts.size(); ++k)
        if (counts[k] > 0)
            causes[std::string(CAUSE_NAMES[k])] = counts[k];
    doc["causes"] = std::move(causes);
    doc["settings_preventing_agreement"] = _mismatched_settings;
    doc["notes"] = _notes();
    return doc;
}

} // namespace

Doc check_integrity(const P6Network& network, const std::string& file)
{
    Checker checker(network, file);
    // run() must come before summary() and disagreement(), which only read its results.
    checker.run();
    Doc doc = checker.summary();
    Doc disagreements = Doc::array();
    for (std::size_t i = 0; i < checker.size(); ++i)
        if (checker.disagrees(i))
            disagreements.push_back(checker.disagreement(i));
    doc["disagreements"] = std::move(disagreements);
    return doc;
}

Doc check_file_integrity(const std::filesystem::path& path, const xer::ReadOptions& options)
{
    // The document names the file by its file name only, without its directory.
    return check_integrity(read_p6_network_file(path, options), path.filename().string());
}

Doc write_file_integrity(std::ostream& out, const std::filesystem::path& path, const xer::ReadOptions& options)
{
    const P6Network network = read_p6_network_file(path, options);
    Checker checker(network, path.filename().string());
    checker.run();
    // The summary is built in full; only the disagreements are written without being kept.
    Doc summary = checker.summary();
    JsonWriter writer(out, 2, false);
    writer.begin_object();
    for (const auto& [key, value] : summary.items()) {
        writer.key(key);
        writer.value(value);
    }
    // One record at a time: the list of a file that agrees nowhere is most of the document.
    writer.key("disagreements");
    writer.begin_array();
    for (std::size_t i = 0; i < checker.size(); ++i)
        if (checker.disagrees(i))
            writer.value(checker.disagreement(i));
    // The first end() closes the disagreements array, the second the top-level object.
    writer.end();
    writer.end();
    writer.flush();
    // The returned summary lacks the disagreements, which went only to the stream.
    return summary;
}

} // namespace corvalith::forensics
