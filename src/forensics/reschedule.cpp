/*
 * Recomputes each activity's early and late dates and total float the way P6 schedules a network,
 * from its logic, lags, calendars, constraints, progress, data dates and scheduling options.
 * Scheduler::run fixes the order of steps: durations and constraint bounds, a topological order
 * that breaks loops, a forward pass, as-late-as-possible work moved into its free float, each
 * project's latest early finish, a backward pass in reverse order, levels of effort stretched over
 * their neighbours, and finally the floats. The passes share per-activity vectors of early and
 * late start and finish and remaining duration, all in minutes, plus the link lists grouped by
 * successor and by predecessor; each pass reads what earlier passes wrote. Options come from each
 * activity's project unless one override set is given for the whole network. The free functions
 * choose the calendar a lag runs on and measure float, for callers outside the scheduler too.
 */
#include "forensics/reschedule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvalith::forensics {
namespace {

using risk::ConstraintType;
using risk::RelType;

// Sentinels for unbounded dates: a quarter of the type's range, which leaves room for later sums
// and differences without overflow.
constexpr Minute EARLIEST = std::numeric_limits<Minute>::min() / 4;
constexpr Minute LATEST = std::numeric_limits<Minute>::max() / 4;

// Rounds to the nearest whole minute: 1.5 hours gives 90, and 0.01 hours (0.6 minutes) gives 1.
Minute minutes_of(double hours)
{
    return static_cast<Minute>(std::llround(hours * 60.0));
}

// The bounds one activity's constraints put on its dates.
struct Bounds {
    Minute start_after = EARLIEST, finish_after = EARLIEST; // forward
    Minute start_before = LATEST, finish_before = LATEST;   // backward
    std::optional<Minute> start_at, finish_at;              // mandatory dates, whatever the logic says
};

// A missing type or date adds no bound. Bounds only tighten: two on-or-after constraints keep the
// later date, and two on-or-before constraints keep the earlier. An "on" constraint sets both
// sides. Mandatory dates replace each other, so the second call wins. As-late-as-possible adds no
// bound here; a later pass handles it.
void add_constraint(Bounds& b, std::optional<ConstraintType> type, std::optional<Minute> date)
{
    if (!type || !date)
        return;
    const Minute c = *date;
    switch (*type) {
    case ConstraintType::START_ON:
        b.start_after = std::max(b.start_after, c);
        b.start_before = std::min(b.start_before, c);
        break;
    case ConstraintType::START_ON_OR_AFTER:
        b.start_after = std::max(b.start_after, c);
        break;
    case ConstraintType::START_ON_OR_BEFORE:
        b.start_before = std::min(b.start_before, c);
        break;
    case ConstraintType::FINISH_ON:
        b.finish_after = std::max(b.finish_after, c);
        b.finish_before = std::min(b.finish_before, c);
        break;
    case ConstraintType::FINISH_ON_OR_AFTER:
        b.finish_after = std::max(b.finish_after, c);
        break;
    case ConstraintType::FINISH_ON_OR_BEFORE:
        b.finish_before = std::min(b.finish_before, c);
        break;
    case ConstraintType::MANDATORY_START:
        b.start_at = c;
        break;
    case ConstraintType::MANDATORY_FINISH:
        b.finish_at = c;
        break;
    case ConstraintType::AS_LATE_AS_POSSIBLE:
        break;
    }
}

bool is_alap(const NetworkActivity& a)
{
    return a.constraint == ConstraintType::AS_LATE_AS_POSSIBLE ||
           a.second_constraint == ConstraintType::AS_LATE_AS_POSSIBLE;
}

// True when the link leaves from its predecessor's start (start-to-start, start-to-finish).
bool starts_link(RelType type)
{
    return type == RelType::SS || type == RelType::SF;
}

// True when the link arrives at its successor's start (finish-to-start, start-to-start).
bool to_successor_start(RelType type)
{
    return type == RelType::FS || type == RelType::SS;
}

class Scheduler
{
public:
    // The scheduler keeps calendars of its own: their day index grows as they are used, and several schedules of
    // one network may run at once.
    Scheduler(const P6Network& net, const SchedulingOptions* options)
        : _net(net), _override(options), _day24(twenty_four_hour_calendar())
    {
        // The copies sit at the same positions as the network's calendars, so an activity's
        // calendar index works on both.
        _calendars.reserve(net.calendars.size());
        for (const NetworkCalendar& c : net.calendars)
            _calendars.emplace_back(c.calendar.pattern(), c.calendar.hours_per_day());
    }

    Recomputation run()
    {
        const std::size_t n = _net.activities.size();
        _es.assign(n, 0);
        _ef.assign(n, 0);
        _ls.assign(n, 0);
        _lf.assign(n, 0);
        _d.assign(n, 0);
        _out.activities.assign(n, Recomputed{});
        _bounds.assign(n, Bounds{});
        for (std::size_t i = 0; i < n; ++i) {
            const NetworkActivity& a = _net.activities[i];
            // Milestones take no time, whatever hours they carry.
            _d[i] = a.is_milestone() ? 0 : minutes_of(a.remaining_hours);
            // Constraints bound only unstarted work; started and completed work is placed by its
            // progress instead.
            if (!a.is_started()) {
                add_constraint(_bounds[i], a.constraint, a.constraint_date);
                add_constraint(_bounds[i], a.second_constraint, a.second_constraint_date);
            }
        }
        // The steps must run in this order. As-late-as-possible needs the successors' early dates;
        // the project finishes need the final early finishes; the backward pass needs those
        // finishes; and spans need both passes.
        _order();
        for (const std::uint32_t i : _topo)
            _forward(i);
        _as_late_as_possible();
        _project_finishes();
        for (auto it = _topo.rbegin(); it != _topo.rend(); ++it)
            _backward(*it);
        _spans();
        _floats();
        _out.order = std::move(_topo);
        return std::move(_out);
    }

private:
    const NetworkActivity& _activity(std::uint32_t i) const { return _net.activities[i]; }
    const WorkCalendar& _cal(std::uint32_t i) const { return _calendars[_activity(i).calendar]; }
    const WorkCalendar& _lag_cal(const NetworkLink& link) const
    {
        // The rule comes from the successor's options. No index means lags count on the 24-hour
        // calendar, so a 24-hour lag is one calendar day whatever the activities' own calendars.
        const auto index = lag_calendar_index(_net, link, _options(link.succ).lag_calendar);
        return index ? _calendars[*index] : _day24;
    }
    const SchedulingOptions& _options(std::uint32_t i) const
    {
        // A non-null override replaces every project's options.
        return _override ? *_override : _net.projects[_activity(i).project].options;
    }
    bool _scheduled(std::uint32_t i) const { return !_activity(i).is_complete(); }
    bool _level_of_effort(std::uint32_t i) const { return _activity(i).kind == ActivityKind::LEVEL_OF_EFFORT; }

    // An activity whose project has no data date uses the main project's, else the fallback found
    // in _order.
    Minute _data_date(std::uint32_t i) const
    {
        const auto& own = _net.projects[_activity(i).project].data_date;
        if (own)
            return *own;
        const auto& main = _net.projects[_net.main_project].data_date;
        return main ? *main : _fallback_data_date;
    }

    // Whether a link moves the work that remains of its successor: every link of unstarted work; of started work,
    // when logic is retained, all but start-to-start links (its start is history). Under progress override started
    // work ignores its predecessors.
    bool _pushes(const NetworkLink& link) const
    {
        // A link broken to cut a loop neither pushes nor holds.
        if (_broken[&link - _net.links.data()])
            return false;
        if (!_activity(link.succ).is_started())
            return true;
        return _options(link.succ).retained_logic && link.type != RelType::SS;
    }
    // Whether a link holds its predecessor back: every link to unstarted work, and to started work when logic is
    // retained; under progress override only the links to a started successor's finish, which is still to come.
    bool _holds(const NetworkLink& link) const
    {
        if (_broken[&link - _net.links.data()])
            return false;
        if (!_activity(link.succ).is_started() || _options(link.succ).retained_logic)
            return true;
        return link.type == RelType::FF || link.type == RelType::SF;
    }

    // Lags count working time on the lag calendar: the result is where the minutes worked before
    // t, plus the lag, end. A zero lag returns t as it is, without moving it into working time.
    Minute _after_lag(const NetworkLink& link, Minute t) const
    {
        if (link.lag_hours == 0.0)
            return t;
        const WorkCalendar& c = _lag_cal(link);
        return c.finish_of(c.worked_before(t) + minutes_of(link.lag_hours));
    }
    // Mirror of _after_lag: counts the lag back from t and takes a start instant.
    Minute _before_lag(const NetworkLink& link, Minute t) const
    {
        if (link.lag_hours == 0.0)
            return t;
        const WorkCalendar& c = _lag_cal(link);
        return c.start_of(c.worked_before(t) - minutes_of(link.lag_hours));
    }

    // The start and finish a predecessor hands to its successors: actual dates for completed work, the actual or
    // the remaining early start of started work as the options say.
    Minute _pred_start(const NetworkLink& link) const
    {
        const std::uint32_t p = link.pred;
        const NetworkActivity& a = _activity(p);
        // The choice follows the successor's lag_from_early_start option, not the predecessor's.
        if (a.is_started() && !a.is_complete() && !_options(link.succ).lag_from_early_start && a.actual_start)
            return *a.actual_start;
        return _es[p];
    }
    Minute _pred_finish(std::uint32_t p) const { return _ef[p]; }
    // The instant a link hands its successor, lag included. A completed predecessor kept as a point hands the later
    // of that point and its actual date plus the lag: a lag runs from what really happened.
    Minute _handed(const NetworkLink& l) const
    {
        const NetworkActivity& p = _activity(l.pred);
        // Example: a completed predecessor is placed as a point at the data date, with an actual
        // finish ten working days earlier and a five-day finish-to-start lag. It hands the data
        // date, because the lagged actual finish lies before the point.
        if (p.is_complete() && _as_point(l.pred)) {
            // Start links fall back from the actual start to the actual finish, then to the
            // computed point; finish links fall back the other way round.
            const auto actual = starts_link(l.type) ? p.actual_start.value_or(p.actual_finish.value_or(_es[l.pred]))
                                                    : p.actual_finish.value_or(p.actual_start.value_or(_ef[l.pred]));
            return std::max(_ef[l.pred], _after_lag(l, actual));
        }
        return _after_lag(l, starts_link(l.type) ? _pred_start(l) : _pred_finish(l.pred));
    }
    // Under retained logic completed work stays in the network as a point at the data date (later when its own
    // predecessors put it later), so work after it still waits for whatever it was tied to; under progress override
    // it is history at its actual dates.
    bool _as_point(std::uint32_t i) const { return _options(i).retained_logic; }

    void _order();
    void _forward(std::uint32_t i);
    void _forward_completed(std::uint32_t i);
    void _backward_completed(std::uint32_t i);
    void _as_late_as_possible();
    void _project_finishes();
    void _backward(std::uint32_t i);
    void _spans();
    void _floats();

    const P6Network& _net;
    const SchedulingOptions* _override;
    const WorkCalendar _day24;
    std::vector<WorkCalendar> _calendars;
    Minute _fallback_data_date = 0;
    std::vector<std::uint32_t> _pred_begin, _pred_links, _succ_begin, _succ_links, _topo;
    std::vector<std::uint8_t> _broken;
    std::vector<Minute> _es, _ef, _ls, _lf, _d, _project_finish;
    std::vector<Bounds> _bounds;
    Recomputation _out;
};

// Links grouped by successor and by predecessor, and a topological order. A loop is broken by leaving out the links
// into the first activity (in file order) still waiting on one.
void Scheduler::_order()
{
    // Compressed lists: _pred_links[_pred_begin[i] .. _pred_begin[i+1]) holds the links whose
    // successor is i. Each link is first counted at i+1, then the counts are summed into offsets.
    // The _succ_ arrays do the same by predecessor. Within each group, links keep file order.
    const auto n = static_cast<std::uint32_t>(_net.activities.size());
    const auto m = static_cast<std::uint32_t>(_net.links.size());
    _pred_begin.assign(n + 1, 0);
    _succ_begin.assign(n + 1, 0);
    for (const NetworkLink& l : _net.links) {
        ++_pred_begin[l.succ + 1];
        ++_succ_begin[l.pred + 1];
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        _pred_begin[i + 1] += _pred_begin[i];
        _succ_begin[i + 1] += _succ_begin[i];
    }
    _pred_links.assign(m, 0);
    _succ_links.assign(m, 0);
    {
        // Write cursors start at each group's offset and advance as links are placed.
        std::vector<std::uint32_t> p(_pred_begin.begin(), _pred_begin.end() - 1);
        std::vector<std::uint32_t> s(_succ_begin.begin(), _succ_begin.end() - 1);
        for (std::uint32_t k = 0; k < m; ++k) {
            _pred_links[p[_net.links[k].succ]++] = k;
            _succ_links[s[_net.links[k].pred]++] = k;
        }
    }
    _broken.assign(m, 0);
    // waiting counts each activity's predecessors not yet placed; a link repeated between the same
    // pair counts twice.
    std::vector<std::uint32_t> waiting(n, 0);
    for (std::uint32_t i = 0; i < n; ++i)
        waiting[i] = _pred_begin[i + 1] - _pred_begin[i];
    std::vector<std::uint8_t> placed(n, 0);
    _topo.clear();
    _topo.reserve(n);
    // ready is used as a stack, so among activities ready at once the order is not file order.
    std::vector<std::uint32_t> ready;
    for (std::uint32_t i = 0; i < n; ++i)
        if (waiting[i] == 0)
            ready.push_back(i);
    std::uint32_t scan = 0;
    while (_topo.size() < n) {
        // Everything left waits on something unplaced, so a loop remains. The first unplaced
        // activity in file order loses every link from an unplaced predecessor and is placed. scan
        // only moves forward, since placed entries never return. Example: with links 0→1 and 1→0
        // nothing is ready; activity 0 loses 1→0 and is placed, then 1 becomes ready.
        if (ready.empty()) {
            while (placed[scan])
                ++scan;
            for (std::uint32_t k = _pred_begin[scan]; k < _pred_begin[scan + 1]; ++k) {
                const std::uint32_t link = _pred_links[k];
                if (!placed[_net.links[link].pred] && !_broken[link]) {
                    _broken[link] = 1;
                    _out.broken_links.push_back(link);
                }
            }
            waiting[scan] = 0;
            ready.push_back(scan);
        }
        const std::uint32_t i = ready.back();
        ready.pop_back();
        if (placed[i])
            continue;
        placed[i] = 1;
        _topo.push_back(i);
        for (std::uint32_t k = _succ_begin[i]; k < _succ_begin[i + 1]; ++k) {
            const std::uint32_t link = _succ_links[k];
            const std::uint32_t s = _net.links[link].succ;
            if (!_broken[link] && !placed[s] && --waiting[s] == 0)
                ready.push_back(s);
        }
    }
    // broken_links ascends by link index, whatever order the loops were met in.
    std::sort(_out.broken_links.begin(), _out.broken_links.end());

    // A network without any data date still schedules: from its earliest stored early start.
    Minute earliest = LATEST;
    for (const NetworkActivity& a : _net.activities)
        if (a.stored.early_start)
            earliest = std::min(earliest, *a.stored.early_start);
    // Zero when no activity stored an early start.
    _fallback_data_date = earliest == LATEST ? 0 : earliest;
}

void Scheduler::_forward(std::uint32_t i)
{
    const NetworkActivity& a = _activity(i);
    Recomputed& out = _out.activities[i];
    if (!_scheduled(i)) {
        _forward_completed(i);
        return;
    }
    const WorkCalendar& cal = _cal(i);
    const Bounds& b = _bounds[i];
    // The lower bound on the start begins at the data date; an unstarted project's planned start
    // and a suspended activity's resume date can only raise it.
    Minute start_after = _data_date(i);
    // Nothing starts before the project's planned start, when that lies after the data date.
    if (const auto& planned = _net.projects[a.project].planned_start; planned && !a.is_started())
        start_after = std::max(start_after, *planned);
    if (a.is_started() && a.suspended && a.resumed)
        start_after = std::max(start_after, *a.resumed);
    Minute finish_after = EARLIEST;
    std::optional<std::uint32_t> start_link, finish_link;
    out.early_driver = Driver::DATA_DATE;
    // Only links that push and do not leave a level of effort count. Links into the start raise
    // the start bound; links into the finish raise the finish bound. Ties keep the first link met,
    // and the winning link becomes early_link.
    for (std::uint32_t k = _pred_begin[i]; k < _pred_begin[i + 1]; ++k) {
        const std::uint32_t link = _pred_links[k];
        const NetworkLink& l = _net.links[link];
        if (!_pushes(l) || _level_of_effort(l.pred))
            continue;
        const Minute t = _handed(l);
        if (to_successor_start(l.type)) {
            if (t > start_after) {
                start_after = t;
                start_link = link;
            }
        } else if (t > finish_after) {
            finish_after = t;
            finish_link = link;
        }
    }
    // An external early start counts only for an activity with a relationship outside the network,
    // and only when it is later than every link.
    if (a.external_predecessor && a.external_early_start && *a.external_early_start > start_after) {
        start_after = *a.external_early_start;
        start_link.reset();
        out.early_driver = Driver::EXTERNAL;
    } else if (start_link) {
        out.early_driver = Driver::LINK;
    }
    // Constraint bounds are applied last among the lower bounds, so a constraint later than the
    // logic becomes the driver.
    if (b.start_after > start_after) {
        start_after = b.start_after;
        start_link.reset();
        out.early_driver = Driver::CONSTRAINT;
    }
    if (b.finish_after > finish_after) {
        finish_after = b.finish_after;
        finish_link.reset();
    }

    const Minute d = _d[i];
    Minute es = cal.next_start(start_after);
    // A finish bound becomes a start bound by counting the remaining duration back. With d of 480
    // minutes, the start lies 480 working minutes of the activity's calendar before that finish.
    if (finish_after > EARLIEST) {
        const Minute from_finish = cal.start_of(cal.worked_before(finish_after) - d);
        if (from_finish > es) {
            es = from_finish;
            out.early_driver = finish_link ? Driver::LINK : Driver::CONSTRAINT;
            start_link = finish_link;
        }
    }
    // Mandatory dates override logic and every other constraint; a mandatory start wins over a
    // mandatory finish.
    if (b.start_at) {
        es = cal.next_start(*b.start_at);
        out.early_driver = Driver::CONSTRAINT;
        start_link.reset();
    } else if (b.finish_at) {
        es = cal.start_of(cal.worked_before(*b.finish_at) - d);
        out.early_driver = Driver::CONSTRAINT;
        start_link.reset();
    }
    Minute ef = a.is_milestone() ? es : cal.finish_of(cal.worked_before(es) + d);
    if (a.kind == ActivityKind::FINISH_MILESTONE) {
        // A finish milestone sits at the end of the work before it, not at the start of the next period.
        const Minute at = cal.last_finish(es);
        // The end of the preceding work is used only when it is not before either lower bound;
        // otherwise the milestone keeps the next start.
        es = ef = at >= std::max(start_after, finish_after) ? at : es;
    }
    // A started activity with an expected finish ends there, never before its remaining start. Its
    // remaining duration becomes the work between the two, which the backward pass then uses.
    if (a.is_started() && _options(i).use_expected_finish && a.expected_finish && !a.is_milestone()) {
        ef = std::max(es, cal.last_finish(*a.expected_finish));
        _d[i] = cal.work_between(es, ef);
    }
    _es[i] = es;
    _ef[i] = ef;
    out.early_link = start_link;
}

// As-late-as-possible work takes up its free float: its early dates move as late as its successors' early dates
// allow, without moving them.
void Scheduler::_as_late_as_possible()
{
    // Reverse topological order, so a successor that is itself as-late-as-possible has already
    // moved when its predecessor looks at it.
    for (auto it = _topo.rbegin(); it != _topo.rend(); ++it) {
        const std::uint32_t i = *it;
        // Only unstarted, unfinished work with either constraint set to as-late-as-possible moves;
        // levels of effort take their dates in the span pass.
        if (!_scheduled(i) || _activity(i).is_started() || !is_alap(_activity(i)) || _level_of_effort(i))
            continue;
        const WorkCalendar& cal = _cal(i);
        Minute finish_by = LATEST;
        bool any = false;
        for (std::uint32_t k = _succ_begin[i]; k < _succ_begin[i + 1]; ++k) {
            const NetworkLink& l = _net.links[_succ_links[k]];
            if (!_holds(l) || !_scheduled(l.succ) || _level_of_effort(l.succ))
                continue;
            any = true;
            // Each holding link to scheduled work gives a latest finish: the successor's early
            // date minus the lag. For a link from this activity's start, that instant bounds the
            // start, so the remaining duration is added to it.
            const Minute limit = _before_lag(l, to_successor_start(l.type) ? _es[l.succ] : _ef[l.succ]);
            finish_by = std::min(finish_by, starts_link(l.type) ? cal.finish_of(cal.worked_before(limit) + _d[i])
                                                                : cal.last_finish(limit));
        }
        // Without such a successor the activity keeps its early dates.
        if (!any)
            continue;
        // Dates only move later, never earlier than the forward pass set them.
        if (finish_by > _ef[i]) {
            _ef[i] = finish_by;
            _es[i] = cal.start_of(cal.worked_before(finish_by) - _d[i]);
            _out.activities[i].early_driver = Driver::FREE_FLOAT;
            _out.activities[i].early_link.reset();
        }
    }
}

void Scheduler::_project_finishes()
{
    // Each project's finish is the latest early finish of its unfinished activities, taken after
    // as-late-as-possible moves; levels of effort count with their forward-pass finish. A project
    // with no such activity keeps EARLIEST.
    _project_finish.assign(_net.projects.size(), EARLIEST);
    for (std::uint32_t i = 0; i < _net.activities.size(); ++i)
        if (_scheduled(i)) {
            Minute& finish = _project_finish[_activity(i).project];
            finish = std::max(finish, _ef[i]);
        }
}

void Scheduler::_forward_completed(std::uint32_t i)
{
    const NetworkActivity& a = _activity(i);
    // Under progress override, completed work sits at its actual dates, falling back to the other
    // actual date and then to the data date.
    if (!_as_point(i)) {
        _es[i] = a.actual_start.value_or(a.actual_finish.value_or(_data_date(i)));
        _ef[i] = a.actual_finish.value_or(_es[i]);
        return;
    }
    // Kept as a point: at the data date, or later when a pushing predecessor hands a later
    // instant.
    Minute at = _data_date(i);
    for (std::uint32_t k = _pred_begin[i]; k < _pred_begin[i + 1]; ++k) {
        const NetworkLink& l = _net.links[_pred_links[k]];
        if (_pushes(l) && !_level_of_effort(l.pred))
            at = std::max(at, _handed(l));
    }
    _es[i] = _ef[i] = at;
}

void Scheduler::_backward_completed(std::uint32_t i)
{
    // These late dates are never read: the backward pass skips successors that are completed and
    // not kept as points.
    if (!_as_point(i))
        return;
    // A point starts at its project's finish and moves earlier to meet each holding successor's
    // late date minus the lag, so work before it is held back by what it is tied to.
    Minute at = _project_finish[_activity(i).project];
    for (std::uint32_t k = _succ_begin[i]; k < _succ_begin[i + 1]; ++k) {
        const NetworkLink& l = _net.links[_succ_links[k]];
        if (_holds(l) && !_level_of_effort(l.succ))
            at = std::min(at, _before_lag(l, to_successor_start(l.type) ? _ls[l.succ] : _lf[l.succ]));
    }
    _ls[i] = _lf[i] = at;
}

void Scheduler::_backward(std::uint32_t i)
{
    if (!_scheduled(i)) {
        _backward_completed(i);
        return;
    }
    // Levels of effort get their late dates in the span pass.
    if (_level_of_effort(i))
        return;
    const NetworkActivity& a = _activity(i);
    Recomputed& out = _out.activities[i];
    const WorkCalendar& cal = _cal(i);
    const Bounds& b = _bounds[i];
    const Minute d = _d[i];
    Minute finish_before = LATEST, start_before = LATEST;
    std::optional<std::uint32_t> finish_link, start_link;
    bool successors = false;
    for (std::uint32_t k = _succ_begin[i]; k < _succ_begin[i + 1]; ++k) {
        const std::uint32_t link = _succ_links[k];
        const NetworkLink& l = _net.links[link];
        // Successors count when they are reached by a holding link, are not levels of effort, and
        // are either unfinished or completed points.
        if (!_holds(l) || _level_of_effort(l.succ) || (!_scheduled(l.succ) && !_as_point(l.succ)))
            continue;
        successors = true;
        // Links into the successor's start use its late start; other links use its late finish.
        // Each is reduced by the lag.
        Minute t = _before_lag(l, to_successor_start(l.type) ? _ls[l.succ] : _lf[l.succ]);
        if (starts_link(l.type) && a.is_started() && a.actual_start && !_options(l.succ).lag_from_early_start) {
            // The lag ran from the actual start: the slack between that start and the latest it could have been
            // is the slack of the remaining work.
            t = cal.finish_of(cal.worked_before(_ef[i]) + cal.work_between(*a.actual_start, t));
            if (t < finish_before) {
                finish_before = t;
                finish_link = link;
            }
        } else if (starts_link(l.type)) {
            if (t < start_before) {
                start_before = t;
                start_link = link;
            }
        } else if (t < finish_before) {
            finish_before = t;
            finish_link = link;
        }
    }
    // Nothing finishes later than the project: an open end, or an activity whose successors all hang on its
    // start, finishes by the project's "must finish by" date or else its latest early finish.
    const NetworkProject& project = _net.projects[a.project];
    // The "must finish by" date is used only when the project has one and project_end_for_float is
    // on; otherwise the project's latest early finish ends the activity's work.
    const bool must_finish = project.must_finish_by && _options(i).project_end_for_float;
    const Minute project_end = must_finish ? *project.must_finish_by : _project_finish[a.project];
    out.late_driver = Driver::LINK;
    // With open ends critical, an activity without counted successors finishes at its early
    // finish, giving zero finish float; the project end is then not applied to it.
    if (!successors && _options(i).open_ends_critical) {
        finish_before = _ef[i];
        out.late_driver = Driver::OPEN_END;
    } else if (project_end < finish_before) {
        finish_before = project_end;
        finish_link.reset();
        out.late_driver = must_finish ? Driver::MUST_FINISH_BY : Driver::PROJECT_FINISH;
    }
    // An external late finish applies only to an activity without counted successors that has a
    // relationship outside the network.
    if (!successors && a.external_successor && a.external_late_finish && *a.external_late_finish < finish_before) {
        finish_before = *a.external_late_finish;
        out.late_driver = Driver::EXTERNAL;
    }
    // On-or-before constraints can only pull the late finish earlier.
    if (b.finish_before < finish_before) {
        finish_before = b.finish_before;
        finish_link.reset();
        out.late_driver = Driver::CONSTRAINT;
    }
    if (b.start_before < start_before) {
        start_before = b.start_before;
        start_link.reset();
    }

    Minute lf = cal.last_finish(finish_before);
    // A start bound becomes a finish bound by adding the remaining duration; the earlier of the
    // two wins, along with its link.
    if (start_before < LATEST) {
        const Minute from_start = cal.finish_of(cal.worked_before(start_before) + d);
        if (from_start < lf) {
            lf = from_start;
            finish_link = start_link;
            out.late_driver = start_link ? Driver::LINK : Driver::CONSTRAINT;
        }
    }
    // Mandatory dates override everything, the finish ahead of the start, mirroring the forward
    // pass.
    if (b.finish_at) {
        lf = cal.last_finish(*b.finish_at);
        finish_link.reset();
        out.late_driver = Driver::CONSTRAINT;
    } else if (b.start_at) {
        lf = cal.finish_of(cal.worked_before(*b.start_at) + d);
        finish_link.reset();
        out.late_driver = Driver::CONSTRAINT;
    }
    Minute ls = a.is_milestone() ? lf : cal.start_of(cal.worked_before(lf) - d);
    if (a.kind == ActivityKind::START_MILESTONE) {
        // A start milestone sits at the start of the work after it, when that is not too late.
        const Minute limit = b.finish_at  ? *b.finish_at
                             : b.start_at ? *b.start_at
                                          : std::min(start_before, finish_before);
        const Minute at = cal.next_start(lf);
        if (at <= limit)
            ls = lf = at;
    }
    _ls[i] = ls;
    _lf[i] = lf;
    out.late_link = finish_link;
}

// Levels of effort span their neighbours: they start with the work before them and finish with the work after
// them, early and late alike.
void Scheduler::_spans()
{
    // Runs in topological order after both passes, so the neighbours' early and late dates are
    // final.
    for (const std::uint32_t i : _topo) {
        if (!_scheduled(i) || !_level_of_effort(i))
            continue;
        const WorkCalendar& cal = _cal(i);
        Minute early_finish = EARLIEST, late_finish = LATEST, late_start = LATEST;
        for (std::uint32_t k = _succ_begin[i]; k < _succ_begin[i + 1]; ++k) {
            const NetworkLink& l = _net.links[_succ_links[k]];
            // Successor links from this activity's finish (finish-to-start, finish-to-finish) set
            // its finish. The early finish is the latest of the neighbours' early dates less the
            // lag; the late finish is the earliest of their late dates.
            if (_broken[_succ_links[k]] || !_scheduled(l.succ) || starts_link(l.type))
                continue;
            const bool at_start = to_successor_start(l.type);
            early_finish = std::max(early_finish, _before_lag(l, at_start ? _es[l.succ] : _ef[l.succ]));
            late_finish = std::min(late_finish, _before_lag(l, at_start ? _ls[l.succ] : _lf[l.succ]));
        }
        for (std::uint32_t k = _pred_begin[i]; k < _pred_begin[i + 1]; ++k) {
            const NetworkLink& l = _net.links[_pred_links[k]];
            // Predecessor links into its start set the late start from the predecessors' late
            // dates plus the lag; the early start stays as the forward pass set it.
            if (_broken[_pred_links[k]] || !_scheduled(l.pred) || !to_successor_start(l.type))
                continue;
            late_start = std::min(late_start, _after_lag(l, starts_link(l.type) ? _ls[l.pred] : _lf[l.pred]));
        }
        const Minute es = _es[i];
        // Without finish links the early finish stays as the forward pass set it; the finish is
        // never placed before the start.
        if (early_finish > EARLIEST)
            _ef[i] = std::max(es, cal.last_finish(early_finish));
        // Without finish links the late finish is the project's finish.
        if (late_finish == LATEST)
            late_finish = _project_finish[_activity(i).project];
        _lf[i] = cal.last_finish(late_finish);
        // Without start links the late start is the late finish less the remaining duration, taken
        // before that duration is remeasured on the next line.
        _ls[i] = late_start < LATEST ? cal.next_start(late_start) : cal.start_of(cal.worked_before(_lf[i]) - _d[i]);
        _d[i] = cal.work_between(_es[i], _ef[i]);
        _out.activities[i].early_driver = Driver::SPAN;
        _out.activities[i].late_driver = Driver::SPAN;
    }
}

void Scheduler::_floats()
{
    for (std::uint32_t i = 0; i < _net.activities.size(); ++i) {
        // Completed work is given no recomputed dates or float here.
        if (!_scheduled(i))
            continue;
        const WorkCalendar& cal = _cal(i);
        Recomputed& out = _out.activities[i];
        out.early_start = _es[i];
        out.early_finish = _ef[i];
        out.late_start = _ls[i];
        out.late_finish = _lf[i];
        out.total_float_hours = total_float_hours(out, cal, _options(i).float_type);
    }
}

} // namespace

std::optional<double> total_float_hours(const Recomputed& dates, const WorkCalendar& calendar, FloatType type)
{
    // There is no float without both an early and a late start. Float is working time on the
    // activity's calendar: finish float runs from early to late finish, start float from early to
    // late start, and smallest float takes the smaller of the two. Example: 960 working minutes
    // between early and late finish give 16.0 hours of finish float.
    if (!dates.early_start || !dates.late_start)
        return std::nullopt;
    const Minute finish_float = calendar.work_between(*dates.early_finish, *dates.late_finish);
    const Minute start_float = calendar.work_between(*dates.early_start, *dates.late_start);
    Minute minutes = finish_float;
    switch (type) {
    case FloatType::FINISH:
        break;
    case FloatType::START:
        minutes = start_float;
        break;
    case FloatType::SMALLEST:
        minutes = std::min(start_float, finish_float);
        break;
    }
    return static_cast<double>(minutes) / 60.0;
}

WorkCalendar twenty_four_hour_calendar()
{
    // Every day of the week works all 1440 minutes, counted as 24 hours a day.
    WorkPattern pattern;
    pattern.has_week = true;
    for (DayPeriods& day : pattern.week)
        day = {{0, 1440}};
    return WorkCalendar(std::move(pattern), 24.0);
}

std::optional<std::uint32_t> lag_calendar_index(const P6Network& network, const NetworkLink& link, LagCalendar rule)
{
    // The project is the successor's. The predecessor rule, and the project-default rule when
    // there is no project calendar, both fall through to the predecessor's calendar. The 24-hour
    // rule gives no index, which callers read as the 24-hour calendar.
    const NetworkActivity& succ = network.activities[link.succ];
    const NetworkProject& project = network.projects[succ.project];
    switch (rule) {
    case LagCalendar::PREDECESSOR:
        break;
    case LagCalendar::SUCCESSOR:
        return succ.calendar;
    case LagCalendar::TWENTY_FOUR_HOUR:
        return std::nullopt;
    case LagCalendar::PROJECT_DEFAULT:
        if (project.calendar)
            return *project.calendar;
        break;
    }
    return network.activities[link.pred].calendar;
}

const WorkCalendar& lag_calendar(const P6Network& network, const NetworkLink& link, LagCalendar rule,
                                 const WorkCalendar& twenty_four_hour)
{
    // The caller supplies the 24-hour calendar, which is returned when the rule names none of the
    // network's calendars.
    const auto index = lag_calendar_index(network, link, rule);
    return index ? network.calendars[*index].calendar : twenty_four_hour;
}

Recomputation reschedule(const P6Network& network, const SchedulingOptions* options)
{
    // Each call builds a fresh scheduler with its own calendar copies; a null options pointer
    // keeps each project's own options.
    return Scheduler(network, options).run();
}

} // namespace corvalith::forensics
