/*
 * Builds, for one schedule file, the lookups and the rescheduled P6 network that the update
 * comparison reads. The constructor indexes activities by task id and by code, maps each
 * relationship row to its two activities, turns lags into days on the predecessor's calendar and
 * groups the rows by successor. It then builds the risk model, whose primary calendar
 * `_schedule_network` needs, so the two must run in that order. The network is rescheduled, its
 * links are matched back to relationship rows and the finishing activity is chosen. `driving_path`
 * walks back from that activity, while `rules_of` and `start_under` replay one activity's forward
 * step under another file's logic.
 */
#include "forensics/update_file.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "risk/workdays.h"
#include "risk/xer_schedule.h"
#include "xer/cells.h"

namespace corvalith::forensics {
namespace {

// A lower bound below any real minute, kept well inside the range of Minute; a bound still equal
// to it means that no link or constraint set one.
constexpr Minute EARLIEST = std::numeric_limits<Minute>::min() / 4;

// Rounds to the nearest whole minute: 1.5 h gives 90, and 0.01 h (0.6 min) gives 1.
Minute minutes_of(double hours)
{
    return static_cast<Minute>(std::llround(hours * 60.0));
}

// SS and SF links hand over from the predecessor's start; FS and FF hand over from its finish (see
// `_handed`).
bool starts_link(risk::RelType type)
{
    return type == risk::RelType::SS || type == risk::RelType::SF;
}

// What a constraint does to the early dates, as the scheduler reads it.
struct ForwardBounds {
    Minute start_after = EARLIEST, finish_after = EARLIEST;
    std::optional<Minute> start_at, finish_at;
};

// Reads every constraint as a bound on the early dates. The on and on-or-after kinds only raise a
// lower bound, so two of them combine by the later date. A mandatory kind pins the date and
// replaces any earlier pin. A missing type or date adds nothing, and any other kind leaves the
// early dates alone.
void add_constraint(ForwardBounds& b, std::optional<risk::ConstraintType> type, std::optional<Minute> date)
{
    if (!type || !date)
        return;
    switch (*type) {
    case risk::ConstraintType::START_ON:
    case risk::ConstraintType::START_ON_OR_AFTER:
        b.start_after = std::max(b.start_after, *date);
        break;
    case risk::ConstraintType::FINISH_ON:
    case risk::ConstraintType::FINISH_ON_OR_AFTER:
        b.finish_after = std::max(b.finish_after, *date);
        break;
    case risk::ConstraintType::MANDATORY_START:
        b.start_at = *date;
        break;
    case risk::ConstraintType::MANDATORY_FINISH:
        b.finish_at = *date;
        break;
    default:
        break;
    }
}

// The project a reader was narrowed to, when it holds one project of several.
xer::ReadOptions options_of(const engine::ScheduleReader& reader)
{
    xer::ReadOptions options;
    if (reader.projects().size() == 1 && reader.file_projects().size() > 1)
        options.project = std::string(reader.projects().front().proj_short_name);
    return options;
}

// A missing text gives no date, as does text `date_cell` cannot read.
std::optional<DateTime> date_of(std::optional<std::string_view> text)
{
    return text ? xer::date_cell(*text) : std::nullopt;
}

// The calendar as the risk engine reads it: hours per day (8 when unusable), the week and the exception days. A
// day of 24 hours or more is elapsed time: every day works.
risk::Calendar model_calendar(const engine::Calendar& row)
{
    // The key is the calendar id, not its name; `calendar_named` searches the names first.
    risk::Calendar calendar;
    calendar.clndr_id = std::string(row.clndr_id);
    calendar.name = std::string(row.clndr_name);
    calendar.hours_per_day = xer::day_hours_cell(row.day_hr_cnt).value_or(engine::DEFAULT_HOURS_PER_DAY);
    risk::CalendarData data = risk::parse_calendar_data(row.row.value("clndr_data"));
    calendar.work_weekdays = std::move(data.work_weekdays);
    calendar.holidays = std::move(data.holidays);
    calendar.workdays_exceptions = std::move(data.workdays_exceptions);
    // Workday exceptions are kept; only the week and the holidays are replaced.
    if (calendar.hours_per_day >= 24.0) {
        calendar.work_weekdays = {0, 1, 2, 3, 4, 5, 6};
        calendar.holidays.clear();
    }
    return calendar;
}

bool spans(const risk::Activity& a)
{
    return a.task_type == risk::TaskType::LOE || a.task_type == risk::TaskType::WBS_SUMMARY;
}

// An unknown or missing task type reads as TASK, an unknown status as NOT_STARTED, and missing
// duration hours as 0.
risk::Activity model_activity(const engine::Activity& a, double hours_per_day)
{
    risk::Activity m;
    m.task_id = std::string(a.task_id);
    m.task_code = std::string(a.task_code);
    if (!a.clndr_id.empty())
        m.clndr_id = std::string(a.clndr_id);
    m.hours_per_day = hours_per_day;
    m.task_type = risk::p6_lookup(risk::P6_TASK_TYPE, a.task_type.value_or("")).value_or(risk::TaskType::TASK);
    m.status = risk::p6_lookup(risk::P6_STATUS, a.status_code.value_or("")).value_or(risk::TaskStatus::NOT_STARTED);
    m.target_drtn_hr = a.target_drtn_hr_cnt.value_or(0.0);
    m.remain_drtn_hr = a.remain_drtn_hr_cnt.value_or(0.0);
    m.total_float_hr = a.total_float_hr_cnt;
    risk::convert_activity_hours(m);
    // The risk engine reads a remaining duration of 0 as "not given" and falls back to the planned one. P6 writes the
    // remaining hours of every activity, so 0 is what remains: started work with 0 left (and a planned duration of
    // years, as some exports carry) finishes at the data date.
    if (a.remain_drtn_hr_cnt && !m.is_complete())
        m.remaining_days = risk::hours_to_days(*a.remain_drtn_hr_cnt, hours_per_day);
    // A level of effort or a WBS summary spans the work around it and drives nothing (its links out are left out).
    if (spans(m))
        m.remaining_days = 0.0;
    // The constraint type stays empty when the code is not one `p6_lookup` knows; `add_constraint`
    // then ignores it.
    m.constraint_type = risk::p6_lookup(risk::P6_CONSTRAINT, a.cstr_type.value_or(""));
    m.constraint_date = a.cstr_date;
    return m;
}

} // namespace

// Activity codes given twice keep their first activity in `_by_code`, and every later copy points
// there through `_first_of_code`.
UpdateFile::UpdateFile(const engine::ScheduleReader& reader)
    : _reader(reader), _calendars(reader), _day24(twenty_four_hour_calendar())
{
    const auto& activities = _reader.activities();
    _by_code.reserve(activities.size());
    _by_task_id.reserve(activities.size());
    for (std::size_t i = 0; i < activities.size(); ++i) {
        _by_task_id.emplace(activities[i].task_id, i);
        // On a repeated code `emplace` fails and `at` points to the first holder. Example: codes
        // A, B, A give `_first_of_code` {0, 1, 0} and `_duplicate_codes` {A}, each code listed
        // once.
        const auto [at, added] = _by_code.emplace(activities[i].task_code, i);
        _first_of_code.push_back(at->second);
        if (!added && std::find(_duplicate_codes.begin(), _duplicate_codes.end(), at->first) == _duplicate_codes.end())
            _duplicate_codes.push_back(at->first);
    }
    const auto& relationships = _reader.relationships();
    // An end whose task id matches no activity stays NONE; such a row gets no code key and is
    // never grouped by successor.
    _pred_of.resize(relationships.size(), NONE);
    _succ_of.resize(relationships.size(), NONE);
    _lag_days.resize(relationships.size(), 0.0);
    _by_codes.reserve(relationships.size());
    for (std::size_t r = 0; r < relationships.size(); ++r) {
        const auto pred = _by_task_id.find(relationships[r].pred_task_id);
        const auto succ = _by_task_id.find(relationships[r].task_id);
        if (pred != _by_task_id.end())
            _pred_of[r] = pred->second;
        if (succ != _by_task_id.end())
            _succ_of[r] = succ->second;
        // P6 writes lags in hours; a day of lag is a day of the predecessor's calendar.
        const std::optional<engine::TaskRef> pred_ref =
            pred == _by_task_id.end() ? std::nullopt : std::optional<engine::TaskRef>(activities[pred->second]);
        // With no known predecessor, the conversion gets no activity to take a calendar from.
        _lag_days[r] = _calendars.to_days(relationships[r].lag_hr_cnt.value_or(0.0), pred_ref);
        // Keys use each end's first activity, so lookups by code agree; a later row between the
        // same two codes overwrites an earlier one.
        if (pred != _by_task_id.end() && succ != _by_task_id.end())
            _by_codes[pair_key(_first_of_code[pred->second], _first_of_code[succ->second])] = r;
    }
    // Counting sort. Rows into activity i become `_into[_into_begin[i] .. _into_begin[i+1])`, in
    // file order. Example: three activities and successors {2, 0, 2} give counts [0,1,0,2], prefix
    // sums [0,1,1,3] and `_into` {1, 0, 2}.
    _into_begin.assign(activities.size() + 1, 0);
    for (const std::size_t succ : _succ_of)
        if (succ != NONE)
            ++_into_begin[succ + 1];
    for (std::size_t i = 0; i < activities.size(); ++i)
        _into_begin[i + 1] += _into_begin[i];
    _into.resize(_into_begin.back());
    std::vector<std::size_t> next(_into_begin.begin(), _into_begin.end() - 1);
    for (std::size_t r = 0; r < relationships.size(); ++r)
        if (_succ_of[r] != NONE)
            _into[next[_succ_of[r]]++] = r;
    // `_build_model` sets `_primary`, which `_schedule_network` reads, so it must come first.
    _build_model();
    _schedule_network();
}

void UpdateFile::_build_model()
{
    for (const engine::Calendar& row : _reader.calendars()) {
        risk::Calendar calendar = model_calendar(row);
        std::string key = calendar.clndr_id;
        _schedule.calendars.set(std::move(key), std::move(calendar));
    }
    // Only the first project the reader holds supplies the project fields.
    if (!_reader.projects().empty()) {
        const engine::Project& project = _reader.projects().front();
        _schedule.project.proj_id = std::string(project.proj_id);
        _schedule.project.name = std::string(project.proj_short_name);
        _schedule.project.data_date = date_of(project.last_recalc_date);
        _schedule.project.plan_start_date = date_of(project.plan_start_date);
        if (!project.clndr_id.empty())
            _schedule.project.default_clndr_id = std::string(project.clndr_id);
    }
    _schedule.activities.reserve(_reader.activities().size());
    for (const engine::Activity& a : _reader.activities())
        _schedule.activities.push_back(model_activity(a, _calendars.hours_per_day(a)));
    _primary = risk::primary_calendar(_schedule);
    _data_date = risk::data_date_of(_schedule);
}

void UpdateFile::_schedule_network()
{
    _net = read_p6_network(_reader.tables(), options_of(_reader));
    _rec = reschedule(_net);

    const auto& activities = _reader.activities();
    // An activity the network leaves out keeps NONE and counts as unscheduled.
    _node.assign(activities.size(), NONE);
    for (std::size_t k = 0; k < _net.activities.size(); ++k)
        if (const auto it = _by_task_id.find(_net.activities[k].task_id); it != _by_task_id.end())
            _node[it->second] = k;
    // Both read the relationship rows in file order, the network leaving out those it cannot use; a row the reader
    // lacks (none, unless the two read differently) falls back to the last relationship between the same two ends.
    _link_rel.assign(_net.links.size(), NONE);
    const auto ends_of = [&](std::size_t r) {
        const bool known = _pred_of[r] != NONE && _succ_of[r] != NONE;
        return known ? std::pair{_node[_pred_of[r]], _node[_succ_of[r]]} : std::pair{NONE, NONE};
    };
    const std::size_t rows = _reader.relationships().size();
    std::size_t r = 0;
    bool in_step = true;
    // A single forward scan. For each link, rows whose ends differ are skipped; if some link finds
    // no row after the last match, the scan stops and every link is matched again through the map
    // below.
    for (std::size_t k = 0; k < _net.links.size() && in_step; ++k) {
        const std::pair<std::size_t, std::size_t> ends{_net.links[k].pred, _net.links[k].succ};
        while (r < rows && ends_of(r) != ends)
            ++r;
        in_step = r < rows;
        if (in_step)
            _link_rel[k] = r++;
    }
    if (!in_step) {
        std::unordered_map<std::uint64_t, std::size_t> by_nodes;
        for (std::size_t row = 0; row < rows; ++row)
            if (const auto [pred, succ] = ends_of(row); pred != NONE && succ != NONE)
                by_nodes[pair_key(pred, succ)] = row;
        for (std::size_t k = 0; k < _net.links.size(); ++k) {
            const auto it = by_nodes.find(pair_key(_net.links[k].pred, _net.links[k].succ));
            _link_rel[k] = it == by_nodes.end() ? NONE : it->second;
        }
    }

    // The scheduler starts a network without any data date from its earliest stored early start; so does the
    // arithmetic here.
    Minute earliest = std::numeric_limits<Minute>::max();
    for (const NetworkActivity& a : _net.activities)
        if (a.stored.early_start)
            earliest = std::min(earliest, *a.stored.early_start);
    // With no stored early start anywhere, minute 0 stands in.
    _fallback_data_date = earliest == std::numeric_limits<Minute>::max() ? 0 : earliest;

    const auto primary = std::find_if(_net.calendars.begin(), _net.calendars.end(), [&](const NetworkCalendar& c) {
        return !c.clndr_id.empty() && c.clndr_id == _primary.clndr_id;
    });
    // Uses the network's own calendar with the primary calendar's id; otherwise it falls back to
    // the standard pattern at the primary calendar's hours per day.
    _primary_work = primary != _net.calendars.end()
                        ? WorkCalendar(primary->calendar.pattern(), primary->calendar.hours_per_day())
                        : WorkCalendar(standard_work_pattern(), _primary.hours_per_day);

    // `rank` is each node's position in the scheduler's order and breaks ties between equal
    // finishes.
    std::vector<std::size_t> rank(_net.activities.size(), 0);
    for (std::size_t k = 0; k < _rec.order.size(); ++k)
        rank[_rec.order[k]] = k;
    const auto spans_work = [&](std::size_t i) {
        const ActivityKind kind = _net.activities[_node[i]].kind;
        return kind == ActivityKind::LEVEL_OF_EFFORT || kind == ActivityKind::WBS_SUMMARY;
    };
    // `_finish` is the latest early finish of any scheduled activity, levels of effort and WBS
    // summaries included. `_finishing` prefers an activity that is neither: once one is chosen,
    // spanning activities are skipped, and a spanning choice gives way to the first regular one.
    // Among activities of the same kind, the later finish wins, and on a tie the later rank wins.
    // Example: A and B both finish at minute 1000 with ranks 3 and 5, so B is chosen.
    for (std::size_t i = 0; i < activities.size(); ++i) {
        if (!scheduled(i))
            continue;
        const Minute ef = early_finish(i);
        if (!_finish || ef > *_finish)
            _finish = ef;
        if (_finishing != NONE && spans_work(i) && !spans_work(_finishing))
            continue;
        if (_finishing == NONE || (spans_work(_finishing) && !spans_work(i)) || ef > early_finish(_finishing) ||
            (ef == early_finish(_finishing) && rank[_node[i]] > rank[_node[_finishing]]))
            _finishing = i;
    }
}

// Returns the first activity holding the code, or NONE.
std::size_t UpdateFile::find(std::string_view task_code) const
{
    const auto it = _by_code.find(task_code);
    return it == _by_code.end() ? NONE : it->second;
}

// NONE when either code is absent or the two have no relationship; otherwise the last row between
// them.
std::size_t UpdateFile::find_relationship(std::string_view pred_code, std::string_view succ_code) const
{
    const std::size_t pred = find(pred_code);
    const std::size_t succ = find(succ_code);
    if (pred == NONE || succ == NONE)
        return NONE;
    const auto it = _by_codes.find(pair_key(pred, succ));
    return it == _by_codes.end() ? NONE : it->second;
}

std::size_t UpdateFile::find_relationship(std::size_t pred, std::size_t succ) const
{
    // Maps both indexes to their code's first activity, so a duplicate finds the same row as its
    // code.
    const auto it = _by_codes.find(pair_key(_first_of_code[pred], _first_of_code[succ]));
    return it == _by_codes.end() ? NONE : it->second;
}

std::size_t UpdateFile::predecessor_of(std::size_t relationship) const
{
    return _pred_of[relationship];
}

std::size_t UpdateFile::successor_of(std::size_t relationship) const
{
    return _succ_of[relationship];
}

const risk::Calendar* UpdateFile::calendar_named(std::string_view name) const
{
    // A name match comes first; failing that, the text is tried as a calendar id, which pairs with
    // `calendar_key` returning the id when a calendar has no name.
    for (const auto& [id, calendar] : _schedule.calendars)
        if (calendar.name == name)
            return &calendar;
    return _schedule.calendars.find(name);
}

std::string_view UpdateFile::calendar_key(std::string_view clndr_id) const
{
    for (const engine::Calendar& calendar : _reader.calendars())
        if (calendar.clndr_id == clndr_id && !calendar.clndr_name.empty())
            return calendar.clndr_name;
    return clndr_id;
}

bool UpdateFile::scheduled(std::size_t index) const
{
    // False for an activity missing from the network or left without a recomputed early start.
    return _node[index] != NONE && _rec.activities[_node[index]].early_start.has_value();
}

std::int64_t UpdateFile::workdays_between(Date from, Date to) const
{
    return risk::workdays_between(DateTime::at_midnight(from), DateTime::at_midnight(to), _primary);
}

double UpdateFile::primary_days(Minute from, Minute to) const
{
    // Working minutes on the primary calendar, turned into days (8 hours when the calendar reports
    // none). Example: 960 minutes at 8 h per day gives 2.0.
    const double hours_per_day = _primary_work->hours_per_day() > 0.0 ? _primary_work->hours_per_day() : 8.0;
    return static_cast<double>(_primary_work->work_between(from, to)) / 60.0 / hours_per_day;
}

std::vector<PathStep> UpdateFile::driving_path() const
{
    std::vector<PathStep> path;
    // Starts at the finishing activity; the path is empty when none was found.
    std::size_t index = _finishing;
    // A driving link comes from earlier in logic order, so the walk ends.
    while (index != NONE) {
        const Recomputed& dates = _rec.activities[_node[index]];
        // A step defaults to the data date, which also covers a driving link that matches no
        // relationship row; only a relationship step continues the walk.
        PathStep step{index, DrivenBy::DATA_DATE, NONE};
        std::size_t next = NONE;
        if (dates.early_driver == Driver::CONSTRAINT) {
            step.driven_by = DrivenBy::CONSTRAINT;
        } else if (dates.early_driver == Driver::LINK && dates.early_link && _link_rel[*dates.early_link] != NONE) {
            step.driven_by = DrivenBy::RELATIONSHIP;
            step.relationship = _link_rel[*dates.early_link];
            const std::size_t pred = _pred_of[step.relationship];
            if (scheduled(pred))
                next = pred; // completed work ends the path: what drives it lies before the data date
        }
        path.push_back(step);
        index = next;
    }
    // The walk collects steps last to first, so they are reversed.
    std::reverse(path.begin(), path.end());
    return path;
}

// `index` is an activity of `from`. Each predecessor is found again in this file by code, and rows
// of an unknown type or whose predecessor is absent here are dropped. Lags stay in hours, and the
// constraints come from `from`'s network node when it has one.
StartRules UpdateFile::rules_of(const UpdateFile& from, std::size_t index) const
{
    StartRules rules;
    for (const std::size_t r : from.relationships_into(index)) {
        const engine::Relationship& row = from.reader().relationships()[r];
        const auto type = risk::p6_lookup(risk::P6_REL_TYPE, row.pred_type);
        const std::size_t pred = find(from.activity(from.predecessor_of(r)).task_code);
        if (type && pred != NONE)
            rules.links.push_back({pred, *type, row.lag_hr_cnt.value_or(0.0)});
    }
    if (const NetworkActivity* a = from.node(index)) {
        rules.constraint = a->constraint;
        rules.constraint_date = a->constraint_date;
        rules.second_constraint = a->second_constraint;
        rules.second_constraint_date = a->second_constraint_date;
    }
    return rules;
}

Minute UpdateFile::_data_date_of(const NetworkActivity& a) const
{
    // An activity's own project data date comes first, then the main project's, then the earliest
    // stored early start.
    if (const auto& own = _net.projects[a.project].data_date)
        return *own;
    const auto& main = _net.projects[_net.main_project].data_date;
    return main ? *main : _fallback_data_date;
}

// The date the predecessor hands the successor. For SS and SF this is a started predecessor's
// actual start unless the options measure lag from the early start. A lag is added as working
// minutes on the calendar the options choose for lags. Example: a 4 h lag adds 240 worked minutes
// after `from`.
Minute UpdateFile::_handed(std::size_t pred, std::size_t succ, risk::RelType type, double lag_hours) const
{
    const NetworkActivity& p = _net.activities[_node[pred]];
    const NetworkActivity& s = _net.activities[_node[succ]];
    const SchedulingOptions& options = _net.projects[s.project].options;
    Minute from = early_finish(pred);
    if (starts_link(type))
        from = p.is_started() && !options.lag_from_early_start && p.actual_start ? *p.actual_start : early_start(pred);
    if (lag_hours == 0.0)
        return from;
    const NetworkLink link{static_cast<std::uint32_t>(_node[pred]), static_cast<std::uint32_t>(_node[succ]), type,
                           lag_hours};
    const WorkCalendar& c = lag_calendar(_net, link, options.lag_calendar, _day24);
    return c.finish_of(c.worked_before(from) + minutes_of(lag_hours));
}

// The scheduler's forward step for one activity, with the rules given instead of the file's.
Minute UpdateFile::start_under(std::size_t index, const StartRules& rules) const
{
    // Expects `index` to be scheduled: its node and current early dates are read. Link
    // predecessors are indexes in this file.
    const NetworkActivity& a = _net.activities[_node[index]];
    const WorkCalendar& cal = _net.calendars[a.calendar].calendar;
    const SchedulingOptions& options = _net.projects[a.project].options;
    // Before any link, the start is bounded by the data date, by the planned start for unstarted
    // work and by the resume date for started, suspended work.
    Minute start_after = _data_date_of(a);
    if (const auto& planned = _net.projects[a.project].planned_start; planned && !a.is_started())
        start_after = std::max(start_after, *planned);
    if (a.is_started() && a.suspended && a.resumed)
        start_after = std::max(start_after, *a.resumed);
    Minute finish_after = EARLIEST;
    for (const LinkRule& link : rules.links) {
        // Unscheduled predecessors, self links and level-of-effort predecessors never drive.
        if (!scheduled(link.pred) || _node[link.pred] == _node[index] ||
            _net.activities[_node[link.pred]].kind == ActivityKind::LEVEL_OF_EFFORT)
            continue;
        // Started work keeps its start: only links to its finish move it, and none under progress override.
        if (a.is_started() && (!options.retained_logic || link.type == risk::RelType::SS))
            continue;
        const Minute t = _handed(link.pred, index, link.type, link.lag_hours);
        // FS and SS bound the start; FF and SF bound the finish.
        if (link.type == risk::RelType::FS || link.type == risk::RelType::SS)
            start_after = std::max(start_after, t);
        else
            finish_after = std::max(finish_after, t);
    }
    ForwardBounds bounds;
    // Started work ignores its constraints.
    if (!a.is_started()) {
        add_constraint(bounds, rules.constraint, rules.constraint_date);
        add_constraint(bounds, rules.second_constraint, rules.second_constraint_date);
    }
    start_after = std::max(start_after, bounds.start_after);
    finish_after = std::max(finish_after, bounds.finish_after);

    // `d` is the duration as this file scheduled it, in working minutes between its own early
    // dates; a finish bound pulls the start back by it.
    const Minute d = a.is_milestone() ? 0 : cal.work_between(early_start(index), early_finish(index));
    Minute es = cal.next_start(start_after);
    if (finish_after > EARLIEST)
        es = std::max(es, cal.start_of(cal.worked_before(finish_after) - d));
    // A mandatory start overrides every other bound; otherwise a mandatory finish does.
    if (bounds.start_at)
        es = cal.next_start(*bounds.start_at);
    else if (bounds.finish_at)
        es = cal.start_of(cal.worked_before(*bounds.finish_at) - d);
    if (a.kind == ActivityKind::FINISH_MILESTONE) {
        // A finish milestone sits at the end of the work before it, not at the start of the next period.
        const Minute at = cal.last_finish(es);
        if (at >= std::max(start_after, finish_after))
            es = at;
    }
    // The result is the early start; the finish follows from it by `d`.
    return es;
}

} // namespace corvalith::forensics
