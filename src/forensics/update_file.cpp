#include "forensics/update_file.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "risk/cpm_engine.h"
#include "risk/logic_graph.h"
#include "risk/workdays.h"
#include "risk/xer_schedule.h"
#include "xer/cells.h"

namespace corvalith::forensics {
namespace {

// Two offsets the passes computed the same way are equal to the last bit; the allowance only absorbs the
// reassociation of a sum recomputed here in another order.
constexpr double SAME_OFFSET = 1e-9;

std::optional<DateTime> date_of(std::optional<std::string_view> text)
{
    return text ? xer::date_cell(*text) : std::nullopt;
}

// The calendar as the risk engine reads it: hours per day (8 when unusable), the week and the exception days. A
// day of 24 hours or more is elapsed time: every day works.
risk::Calendar model_calendar(const engine::Calendar& row)
{
    risk::Calendar calendar;
    calendar.clndr_id = std::string(row.clndr_id);
    calendar.name = std::string(row.clndr_name);
    calendar.hours_per_day = xer::day_hours_cell(row.day_hr_cnt).value_or(engine::DEFAULT_HOURS_PER_DAY);
    risk::CalendarData data = risk::parse_calendar_data(row.row.value("clndr_data"));
    calendar.work_weekdays = std::move(data.work_weekdays);
    calendar.holidays = std::move(data.holidays);
    calendar.workdays_exceptions = std::move(data.workdays_exceptions);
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
    m.constraint_type = risk::p6_lookup(risk::P6_CONSTRAINT, a.cstr_type.value_or(""));
    m.constraint_date = a.cstr_date;
    return m;
}

} // namespace

UpdateFile::UpdateFile(const engine::ScheduleReader& reader) : _reader(reader), _calendars(reader)
{
    const auto& activities = _reader.activities();
    _by_code.reserve(activities.size());
    _by_task_id.reserve(activities.size());
    for (std::size_t i = 0; i < activities.size(); ++i) {
        _by_task_id.emplace(activities[i].task_id, i);
        const auto [at, added] = _by_code.emplace(activities[i].task_code, i);
        _first_of_code.push_back(at->second);
        if (!added && std::find(_duplicate_codes.begin(), _duplicate_codes.end(), at->first) == _duplicate_codes.end())
            _duplicate_codes.push_back(at->first);
    }
    const auto& relationships = _reader.relationships();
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
        _lag_days[r] = _calendars.to_days(relationships[r].lag_hr_cnt.value_or(0.0), pred_ref);
        if (pred != _by_task_id.end() && succ != _by_task_id.end())
            _by_codes[pair_key(_first_of_code[pred->second], _first_of_code[succ->second])] = r;
    }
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
    _build_model();
    _recompute();
}

void UpdateFile::_build_model()
{
    for (const engine::Calendar& row : _reader.calendars()) {
        risk::Calendar calendar = model_calendar(row);
        std::string key = calendar.clndr_id;
        _schedule.calendars.set(std::move(key), std::move(calendar));
    }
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
    _schedule.relationships.reserve(_reader.relationships().size());
    for (std::size_t r = 0; r < _reader.relationships().size(); ++r) {
        const engine::Relationship& row = _reader.relationships()[r];
        const auto type = risk::p6_lookup(risk::P6_REL_TYPE, row.pred_type);
        if (!type || _pred_of[r] == NONE || _succ_of[r] == NONE || spans(_schedule.activities[_pred_of[r]]))
            continue;
        risk::Relationship& link = _schedule.relationships.emplace_back();
        link.pred_id = std::string(row.pred_task_id);
        link.succ_id = std::string(row.task_id);
        link.rel_type = *type;
        link.lag_hr = row.lag_hr_cnt.value_or(0.0);
        link.lag_days = _lag_days[r];
    }
    _primary = risk::primary_calendar(_schedule);
    _data_date = risk::data_date_of(_schedule);
}

void UpdateFile::_recompute()
{
    const risk::LogicGraph graph = risk::build_logic_graph(_schedule);
    _net = risk::build_pass_network(_schedule, graph, _data_date, _primary, &_durations);
    const std::size_t n = _net.n;
    _position.assign(_schedule.activities.size(), NONE);
    _activity_at.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        _activity_at[i] = graph.activity[graph.topo_order[i]];
        _position[_activity_at[i]] = i;
    }
    // The graph keeps the last relationship between two activities; so does the code lookup.
    std::unordered_map<std::uint64_t, std::size_t> by_ends;
    by_ends.reserve(_reader.relationships().size());
    for (std::size_t r = 0; r < _reader.relationships().size(); ++r)
        if (_pred_of[r] != NONE && _succ_of[r] != NONE)
            by_ends[pair_key(_pred_of[r], _succ_of[r])] = r;
    _link_at.assign(_net.pred_pos.size(), NONE);
    for (std::size_t i = 0; i < n; ++i)
        for (std::uint32_t k = _net.pred_begin[i]; k < _net.pred_begin[i + 1]; ++k) {
            const auto found = by_ends.find(pair_key(_activity_at[_net.pred_pos[k]], _activity_at[i]));
            if (found != by_ends.end())
                _link_at[k] = found->second;
        }

    _es.assign(n, 0.0);
    _ef.assign(n, 0.0);
    double finish = 0.0;
    risk::passes::forward_pass<1>(_net, _durations.data(), _es.data(), _ef.data(), &finish);
    _finish = std::max(finish, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        if (!_net.completed[i] && _ef[i] >= _finish)
            _finishing = _activity_at[i];
}

std::size_t UpdateFile::find(std::string_view task_code) const
{
    const auto it = _by_code.find(task_code);
    return it == _by_code.end() ? NONE : it->second;
}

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
    return _position[index] != NONE && !_net.completed[_position[index]];
}

double UpdateFile::early_start(std::size_t index) const
{
    return _es[_position[index]];
}

double UpdateFile::early_finish(std::size_t index) const
{
    return _ef[_position[index]];
}

std::optional<Date> UpdateFile::start_day(double offset) const
{
    if (!_data_date)
        return std::nullopt;
    return risk::add_workdays(*_data_date, std::floor(offset + SAME_OFFSET), _primary).date();
}

std::optional<Date> UpdateFile::finish_day(double offset) const
{
    if (!_data_date)
        return std::nullopt;
    return risk::add_workdays(*_data_date, std::max(std::ceil(offset - SAME_OFFSET) - 1.0, 0.0), _primary).date();
}

std::int64_t UpdateFile::workdays_between(Date from, Date to) const
{
    return risk::workdays_between(DateTime::at_midnight(from), DateTime::at_midnight(to), _primary);
}

double UpdateFile::start_by_link(std::size_t pred, std::size_t succ, risk::RelType type, double lag_days) const
{
    const std::size_t p = _position[pred];
    const double duration = _duration(_position[succ]);
    switch (type) {
    case risk::RelType::FS:
        return _ef[p] + lag_days;
    case risk::RelType::SS:
        return _es[p] + lag_days;
    case risk::RelType::FF:
        return (_ef[p] + lag_days) - duration;
    case risk::RelType::SF:
        break;
    }
    return (_es[p] + lag_days) - duration;
}

std::optional<double> UpdateFile::start_by_constraint(std::size_t index, risk::ConstraintType type,
                                                      const DateTime& date) const
{
    if (!_data_date)
        return std::nullopt;
    const auto offset = static_cast<double>(risk::workdays_between(*_data_date, date, _primary));
    switch (type) {
    case risk::ConstraintType::START_ON:
    case risk::ConstraintType::MANDATORY_START:
    case risk::ConstraintType::START_ON_OR_AFTER:
        return offset;
    case risk::ConstraintType::FINISH_ON:
    case risk::ConstraintType::MANDATORY_FINISH:
    case risk::ConstraintType::FINISH_ON_OR_AFTER:
        return offset - _duration(_position[index]);
    default:
        return std::nullopt;
    }
}

double UpdateFile::start_without(std::size_t index, std::size_t skip_relationship, bool skip_constraint) const
{
    const std::size_t i = _position[index];
    double start = 0.0;
    for (std::uint32_t k = _net.pred_begin[i]; k < _net.pred_begin[i + 1]; ++k) {
        if (_link_at[k] == skip_relationship && skip_relationship != NONE)
            continue;
        const double lag = _net.pred_lag[k];
        const std::size_t p = _net.pred_pos[k];
        double imposed = 0.0;
        switch (_net.pred_link[k]) {
        case risk::passes::LINK_FS:
            imposed = _ef[p] + lag;
            break;
        case risk::passes::LINK_SS:
            imposed = _es[p] + lag;
            break;
        case risk::passes::LINK_FF:
            imposed = (_ef[p] + lag) - _durations[i];
            break;
        default:
            imposed = (_es[p] + lag) - _durations[i];
            break;
        }
        start = std::max(start, imposed);
    }
    if (skip_constraint)
        return start;
    const double offset = _net.rule_offset[i];
    switch (_net.rule[i]) {
    case risk::passes::RULE_START_ON:
        return offset;
    case risk::passes::RULE_FINISH_ON:
        return offset - _durations[i];
    case risk::passes::RULE_START_AFTER:
        return std::max(start, offset);
    case risk::passes::RULE_FINISH_AFTER:
        return std::max(start, offset - _durations[i]);
    default:
        return start;
    }
}

std::vector<PathStep> UpdateFile::driving_path() const
{
    std::vector<PathStep> path;
    std::size_t index = _finishing;
    // Each step goes to an earlier position in logic order, so the walk ends.
    while (index != NONE) {
        const std::size_t i = _position[index];
        PathStep step{index, DrivenBy::DATA_DATE, NONE};
        std::size_t next = NONE;
        const double by_logic = start_without(index, NONE, true);
        const bool hard = _net.rule[i] == risk::passes::RULE_START_ON || _net.rule[i] == risk::passes::RULE_FINISH_ON;
        if (hard || (_net.rule[i] != risk::passes::RULE_NONE && _es[i] > by_logic + SAME_OFFSET)) {
            step.driven_by = DrivenBy::CONSTRAINT;
        } else {
            for (std::uint32_t k = _net.pred_begin[i]; k < _net.pred_begin[i + 1]; ++k) {
                const std::size_t pred = _activity_at[_net.pred_pos[k]];
                if (_net.completed[_net.pred_pos[k]] || _link_at[k] == NONE)
                    continue; // work done before the data date drives nothing after it
                const auto type = static_cast<risk::RelType>(_net.pred_link[k]);
                if (std::fabs(start_by_link(pred, index, type, _net.pred_lag[k]) - _es[i]) <= SAME_OFFSET) {
                    step.driven_by = DrivenBy::RELATIONSHIP;
                    step.relationship = _link_at[k];
                    next = pred;
                    break;
                }
            }
        }
        path.push_back(step);
        index = next;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace corvalith::forensics
