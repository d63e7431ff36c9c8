#include "risk/cpm_engine.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/hawick_circuits.hpp>
#include <boost/graph/strong_components.hpp>

#include "common/numbers.h"

namespace corvalith::risk {
namespace {

// ---- Working days ----

bool weekday_works(const Calendar& calendar, int weekday)
{
    return calendar.work_weekdays.count(weekday) != 0;
}

// Working days among the dates after `from` up to and including `to` (from < to).
std::int64_t count_workdays_after(Date from, Date to, const Calendar& calendar)
{
    const std::int64_t span = to.days - from.days;
    const std::int64_t weeks = span / 7;
    std::int64_t count = weeks * static_cast<std::int64_t>(calendar.work_weekdays.size());
    int weekday = from.weekday();
    for (std::int64_t k = weeks * 7; k < span; ++k) {
        weekday = (weekday + 1) % 7;
        if (weekday_works(calendar, weekday))
            ++count;
    }
    for (auto it = calendar.holidays.upper_bound(from); it != calendar.holidays.end() && *it <= to; ++it)
        if (weekday_works(calendar, it->weekday()) && calendar.workdays_exceptions.count(*it) == 0)
            --count;
    for (auto it = calendar.workdays_exceptions.upper_bound(from);
         it != calendar.workdays_exceptions.end() && *it <= to; ++it)
        if (!weekday_works(calendar, it->weekday()))
            ++count;
    return count;
}

// ---- Graph building ----

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

struct CycleBudgetExhausted {};

// Collects the elementary cycles of one strongly connected part, as global node indices.
struct CycleCollector {
    const std::vector<std::uint32_t>* global = nullptr;
    std::vector<std::vector<std::uint32_t>>* cycles = nullptr;
    std::size_t* listed_nodes = nullptr;

    template <typename Path, typename Graph>
    void cycle(const Path& path, const Graph&) const
    {
        if (cycles->size() >= MAX_LISTED_CYCLES || *listed_nodes + path.size() > MAX_LISTED_CYCLE_NODES)
            throw CycleBudgetExhausted{};
        std::vector<std::uint32_t> nodes;
        nodes.reserve(path.size());
        for (const auto vertex : path)
            nodes.push_back((*global)[vertex]);
        *listed_nodes += nodes.size();
        cycles->push_back(std::move(nodes));
    }
};

class GraphBuilder {
public:
    GraphBuilder(const std::vector<LogicEdge>& edges, std::uint32_t n) : _edges(edges), _n(n), _live(edges.size(), 1)
    {
        for (std::uint32_t e = 0; e < edges.size(); ++e)
            _edge_of_pair.emplace(pair_key(edges[e].pred, edges[e].succ), e);
    }

    // Topological order by Kahn's rule over the live edges, sources taken in node order; shorter than n when a loop
    // remains.
    std::vector<std::uint32_t> topological_order() const
    {
        std::vector<std::uint32_t> indegree(_n, 0);
        std::vector<std::vector<std::uint32_t>> out(_n);
        for (std::uint32_t e = 0; e < _edges.size(); ++e)
            if (_live[e]) {
                ++indegree[_edges[e].succ];
                out[_edges[e].pred].push_back(_edges[e].succ);
            }
        std::vector<std::uint32_t> order;
        order.reserve(_n);
        for (std::uint32_t v = 0; v < _n; ++v)
            if (indegree[v] == 0)
                order.push_back(v);
        for (std::size_t head = 0; head < order.size(); ++head)
            for (const std::uint32_t w : out[order[head]])
                if (--indegree[w] == 0)
                    order.push_back(w);
        return order;
    }

    // Lists the elementary cycles of every looped part (within the bounds), removes each cycle's closing edge, then
    // breaks what is left one found loop at a time. Returns the loops in the order they were recorded.
    std::vector<std::vector<std::uint32_t>> break_loops()
    {
        std::vector<std::vector<std::uint32_t>> cycles;
        std::size_t listed_nodes = 0;
        enumerate_cycles(cycles, listed_nodes);
        for (const auto& cycle : cycles)
            remove_edge(cycle.back(), cycle.front());
        for (;;) {
            std::vector<std::uint32_t> cycle = find_cycle();
            if (cycle.empty())
                break;
            remove_edge(cycle.front(), cycle.size() > 1 ? cycle[1] : cycle.front());
            if (cycles.size() < MAX_LISTED_CYCLES && listed_nodes + cycle.size() <= MAX_LISTED_CYCLE_NODES) {
                listed_nodes += cycle.size();
                cycles.push_back(std::move(cycle));
            }
        }
        return cycles;
    }

    std::vector<LogicEdge> live_edges() const
    {
        std::vector<LogicEdge> out;
        for (std::uint32_t e = 0; e < _edges.size(); ++e)
            if (_live[e])
                out.push_back(_edges[e]);
        return out;
    }

private:
    static std::uint64_t pair_key(std::uint32_t pred, std::uint32_t succ)
    {
        return (static_cast<std::uint64_t>(pred) << 32) | succ;
    }

    void remove_edge(std::uint32_t pred, std::uint32_t succ)
    {
        const auto it = _edge_of_pair.find(pair_key(pred, succ));
        if (it != _edge_of_pair.end())
            _live[it->second] = 0;
    }

    void enumerate_cycles(std::vector<std::vector<std::uint32_t>>& cycles, std::size_t& listed_nodes)
    {
        BoostGraph whole(_n);
        for (std::uint32_t e = 0; e < _edges.size(); ++e)
            boost::add_edge(_edges[e].pred, _edges[e].succ, whole);
        std::vector<int> component(_n, 0);
        const int count = boost::strong_components(
            whole, boost::make_iterator_property_map(component.begin(), boost::get(boost::vertex_index, whole)));
        std::vector<std::vector<std::uint32_t>> members(static_cast<std::size_t>(count));
        for (std::uint32_t v = 0; v < _n; ++v)
            members[static_cast<std::size_t>(component[v])].push_back(v);
        std::vector<char> self_loop(_n, 0);
        for (const auto& edge : _edges)
            if (edge.pred == edge.succ)
                self_loop[edge.pred] = 1;

        // Parts in order of their first node, so the listing follows the schedule's order.
        std::vector<char> seen(static_cast<std::size_t>(count), 0);
        _in_loop.assign(_n, 0);
        for (std::uint32_t v = 0; v < _n; ++v) {
            const auto c = static_cast<std::size_t>(component[v]);
            if (seen[c])
                continue;
            seen[c] = 1;
            const auto& part = members[c];
            if (part.size() == 1 && !self_loop[v])
                continue;
            for (const std::uint32_t u : part)
                _in_loop[u] = 1;
            if (part.size() <= MAX_ENUMERATED_COMPONENT && cycles.size() < MAX_LISTED_CYCLES)
                enumerate_part(part, component, cycles, listed_nodes);
        }
    }

    void enumerate_part(const std::vector<std::uint32_t>& part, const std::vector<int>& component,
                        std::vector<std::vector<std::uint32_t>>& cycles, std::size_t& listed_nodes) const
    {
        std::unordered_map<std::uint32_t, std::uint32_t> local;
        for (std::uint32_t i = 0; i < part.size(); ++i)
            local.emplace(part[i], i);
        BoostGraph sub(part.size());
        const int id = component[part.front()];
        for (const auto& edge : _edges)
            if (component[edge.pred] == id && component[edge.succ] == id)
                boost::add_edge(local.at(edge.pred), local.at(edge.succ), sub);
        CycleCollector collector{&part, &cycles, &listed_nodes};
        try {
            boost::hawick_unique_circuits(sub, collector);
        } catch (const CycleBudgetExhausted&) {
            // The loops not listed are broken afterwards, one found loop at a time.
        }
    }

    // One loop among the live edges of the looped parts, as the nodes along it (empty when there is none). An
    // iterative depth-first search, so long loops cannot exhaust the stack.
    std::vector<std::uint32_t> find_cycle() const
    {
        std::vector<std::vector<std::uint32_t>> out(_n);
        for (std::uint32_t e = 0; e < _edges.size(); ++e)
            if (_live[e] && _in_loop[_edges[e].pred] && _in_loop[_edges[e].succ])
                out[_edges[e].pred].push_back(_edges[e].succ);
        enum : char { WHITE, GREY, BLACK };
        std::vector<char> colour(_n, WHITE);
        std::vector<std::pair<std::uint32_t, std::size_t>> stack;
        for (std::uint32_t root = 0; root < _n; ++root) {
            if (!_in_loop[root] || colour[root] != WHITE)
                continue;
            stack.emplace_back(root, 0);
            colour[root] = GREY;
            while (!stack.empty()) {
                auto& [v, next] = stack.back();
                if (next == out[v].size()) {
                    colour[v] = BLACK;
                    stack.pop_back();
                    continue;
                }
                const std::uint32_t w = out[v][next++];
                if (colour[w] == GREY) {
                    std::vector<std::uint32_t> cycle;
                    std::size_t k = stack.size();
                    while (stack[k - 1].first != w)
                        --k;
                    for (std::size_t j = k - 1; j < stack.size(); ++j)
                        cycle.push_back(stack[j].first);
                    return cycle;
                }
                if (colour[w] == WHITE) {
                    colour[w] = GREY;
                    stack.emplace_back(w, 0);
                }
            }
        }
        return {};
    }

    const std::vector<LogicEdge>& _edges;
    std::uint32_t _n;
    std::vector<char> _live;
    std::vector<char> _in_loop;
    std::unordered_map<std::uint64_t, std::uint32_t> _edge_of_pair;
};

passes::Rule rule_of(ConstraintType type)
{
    switch (type) {
    case ConstraintType::START_ON:
    case ConstraintType::MANDATORY_START:
        return passes::RULE_START_ON;
    case ConstraintType::START_ON_OR_AFTER:
        return passes::RULE_START_AFTER;
    case ConstraintType::START_ON_OR_BEFORE:
        return passes::RULE_START_BEFORE;
    case ConstraintType::FINISH_ON:
    case ConstraintType::MANDATORY_FINISH:
        return passes::RULE_FINISH_ON;
    case ConstraintType::FINISH_ON_OR_AFTER:
        return passes::RULE_FINISH_AFTER;
    case ConstraintType::FINISH_ON_OR_BEFORE:
        return passes::RULE_FINISH_BEFORE;
    case ConstraintType::AS_LATE_AS_POSSIBLE:
        break;
    }
    return passes::RULE_NONE;
}

double rounded3(double value)
{
    return round_half_even(value, 3);
}

}  // namespace

// ---- Calendars ----

Calendar fallback_calendar()
{
    Calendar calendar;
    calendar.clndr_id = "_default";
    calendar.name = "default";
    return calendar;
}

Calendar primary_calendar(const Schedule& schedule)
{
    OrderedMap<std::size_t> counts;
    for (const auto& activity : schedule.activities)
        if (activity.clndr_id)
            ++counts[*activity.clndr_id];
    std::vector<std::pair<std::string, std::size_t>> ranked(counts.begin(), counts.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [key, count] : ranked)
        if (const Calendar* calendar = schedule.calendars.find(key))
            return *calendar;
    if (schedule.project.default_clndr_id)
        if (const Calendar* calendar = schedule.calendars.find(*schedule.project.default_clndr_id))
            return *calendar;
    return fallback_calendar();
}

bool is_workday(Date day, const Calendar& calendar)
{
    if (calendar.workdays_exceptions.count(day) != 0)
        return true;
    return weekday_works(calendar, day.weekday()) && calendar.holidays.count(day) == 0;
}

DateTime add_workdays(const DateTime& start, double n, const Calendar& calendar)
{
    // Offsets stay far inside this; the bound keeps a corrupt value from walking past the calendar's years.
    constexpr double MAX_OFFSET = 3.0e6;
    if (!std::isfinite(n) || std::fabs(n) > MAX_OFFSET)
        throw std::invalid_argument("working-day offset out of range: " + shortest(n));
    const auto wanted = static_cast<std::int64_t>(std::nearbyint(n));
    Date day = start.date();
    const std::int64_t step = wanted < 0 ? -1 : 1;
    const std::int64_t target = wanted < 0 ? -wanted : wanted;
    // A calendar without working weekdays works only on its exception dates, which run out.
    const bool weekly = !calendar.work_weekdays.empty();
    std::int64_t remaining_exceptions = static_cast<std::int64_t>(calendar.workdays_exceptions.size());
    for (std::int64_t counted = 0; counted < target;) {
        if (!weekly && remaining_exceptions == 0)
            throw std::invalid_argument("calendar " + calendar.clndr_id + " has no working days");
        day = day.plus_days(step);
        if (is_workday(day, calendar)) {
            ++counted;
            if (!weekly)
                --remaining_exceptions;
        }
    }
    return DateTime::at_midnight(day);
}

std::int64_t workdays_between(const DateTime& d1, const DateTime& d2, const Calendar& calendar)
{
    const Date a = d1.date();
    const Date b = d2.date();
    if (a == b)
        return 0;
    return a < b ? count_workdays_after(a, b, calendar) : -count_workdays_after(b, a, calendar);
}

std::optional<DateTime> data_date_of(const Schedule& schedule)
{
    return schedule.project.data_date ? schedule.project.data_date : schedule.project.plan_start_date;
}

// ---- Graph ----

LogicGraph build_logic_graph(const Schedule& schedule)
{
    LogicGraph graph;
    const OrderedMap<std::size_t> index = schedule.activity_index();
    graph.nodes.reserve(index.size());
    graph.activity.reserve(index.size());
    for (const auto& [key, position] : index) {
        graph.nodes.push_back(key);
        graph.activity.push_back(position);
    }
    const auto n = static_cast<std::uint32_t>(graph.nodes.size());

    std::vector<LogicEdge> edges;
    std::unordered_map<std::uint64_t, std::uint32_t> edge_of_pair;
    for (const auto& relationship : schedule.relationships) {
        const auto pred = index.position(relationship.pred_id);
        const auto succ = index.position(relationship.succ_id);
        if (!pred || !succ)
            continue;
        const LogicEdge edge{static_cast<std::uint32_t>(*pred), static_cast<std::uint32_t>(*succ),
                             relationship.rel_type, relationship.lag_days};
        const std::uint64_t key = (static_cast<std::uint64_t>(edge.pred) << 32) | edge.succ;
        const auto [it, inserted] = edge_of_pair.emplace(key, static_cast<std::uint32_t>(edges.size()));
        if (inserted)
            edges.push_back(edge);
        else
            edges[it->second] = edge;
    }

    GraphBuilder builder(edges, n);
    graph.topo_order = builder.topological_order();
    if (graph.topo_order.size() != n) {
        for (const auto& cycle : builder.break_loops()) {
            std::vector<std::string> keys;
            keys.reserve(cycle.size());
            for (const std::uint32_t v : cycle)
                keys.push_back(graph.nodes[v]);
            graph.cycles.push_back(std::move(keys));
        }
        graph.topo_order = builder.topological_order();
        graph.edges = builder.live_edges();
    } else {
        graph.edges = std::move(edges);
    }
    return graph;
}

passes::PassNetwork build_pass_network(const Schedule& schedule, const LogicGraph& graph,
                                       const std::optional<DateTime>& data_date, const Calendar& calendar,
                                       std::vector<double>* durations)
{
    passes::PassNetwork net;
    const auto n = static_cast<std::uint32_t>(graph.topo_order.size());
    net.n = n;
    std::vector<std::uint32_t> position(graph.nodes.size(), 0);
    for (std::uint32_t i = 0; i < n; ++i)
        position[graph.topo_order[i]] = i;

    net.completed.assign(n, 0);
    net.rule.assign(n, passes::RULE_NONE);
    net.rule_offset.assign(n, 0.0);
    if (durations != nullptr)
        durations->assign(n, 0.0);
    for (std::uint32_t i = 0; i < n; ++i) {
        const Activity& activity = schedule.activities[graph.activity[graph.topo_order[i]]];
        if (activity.is_complete()) {
            net.completed[i] = 1;
            continue;
        }
        if (durations != nullptr)
            (*durations)[i] = std::max(activity.remaining_days, 0.0);
        if (activity.constraint_type && activity.constraint_date && data_date) {
            net.rule[i] = static_cast<std::uint8_t>(rule_of(*activity.constraint_type));
            net.rule_offset[i] =
                static_cast<double>(workdays_between(*data_date, *activity.constraint_date, calendar));
        }
    }

    std::vector<std::uint32_t> pred_count(n + 1, 0);
    std::vector<std::uint32_t> succ_count(n + 1, 0);
    for (const auto& edge : graph.edges) {
        ++pred_count[position[edge.succ] + 1];
        ++succ_count[position[edge.pred] + 1];
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        pred_count[i + 1] += pred_count[i];
        succ_count[i + 1] += succ_count[i];
    }
    net.pred_begin = pred_count;
    net.succ_begin = succ_count;
    const std::size_t m = graph.edges.size();
    net.pred_pos.resize(m);
    net.pred_link.resize(m);
    net.pred_lag.resize(m);
    net.succ_pos.resize(m);
    net.succ_link.resize(m);
    net.succ_lag.resize(m);
    for (const auto& edge : graph.edges) {
        const std::uint32_t p = position[edge.pred];
        const std::uint32_t s = position[edge.succ];
        const auto link = static_cast<std::uint8_t>(edge.type);
        const std::uint32_t k = pred_count[s]++;
        net.pred_pos[k] = p;
        net.pred_link[k] = link;
        net.pred_lag[k] = edge.lag_days;
        const std::uint32_t j = succ_count[p]++;
        net.succ_pos[j] = s;
        net.succ_link[j] = link;
        net.succ_lag[j] = edge.lag_days;
    }
    return net;
}

// ---- The solve ----

CPMResult compute_cpm(const Schedule& schedule, const StringMap<double>* durations, double float_threshold_days,
                      bool convert_dates, const LogicGraph* graph)
{
    LogicGraph own_graph;
    if (graph == nullptr) {
        own_graph = build_logic_graph(schedule);
        graph = &own_graph;
    }
    const std::optional<DateTime> data_date = data_date_of(schedule);
    const Calendar calendar = primary_calendar(schedule);
    std::vector<double> d;
    const passes::PassNetwork net = build_pass_network(schedule, *graph, data_date, calendar, &d);
    const std::uint32_t n = net.n;

    CPMResult result;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (net.completed[i])
            continue;
        const Activity& activity = schedule.activities[graph->activity[graph->topo_order[i]]];
        if (durations != nullptr)
            if (const auto it = durations->find(activity.task_id); it != durations->end())
                d[i] = it->second;
        if (activity.constraint_type) {
            ConstraintLogEntry entry;
            entry.task_id = activity.task_id;
            entry.code = std::string(value_of(*activity.constraint_type));
            if (activity.constraint_date)
                entry.date = activity.constraint_date->iso();
            result.constraint_log.push_back(std::move(entry));
        }
    }

    std::vector<double> es(n, 0.0), ef(n, 0.0), ls(n, 0.0), lf(n, 0.0);
    double all_finish = 0.0;
    passes::forward_pass<1>(net, d.data(), es.data(), ef.data(), &all_finish);
    // The project finish is the latest finish of the work that remains; 0 when everything is complete.
    double finish = -std::numeric_limits<double>::infinity();
    for (std::uint32_t i = 0; i < n; ++i)
        if (!net.completed[i])
            finish = std::max(finish, ef[i]);
    if (finish == -std::numeric_limits<double>::infinity())
        finish = 0.0;
    passes::backward_pass<1>(net, d.data(), es.data(), &finish, lf.data(), ls.data(), float_threshold_days, nullptr);

    const double limit = float_threshold_days + passes::CRITICAL_TOLERANCE;
    result.activity.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string& key = graph->nodes[graph->topo_order[i]];
        CpmActivity record;
        record.es = rounded3(es[i]);
        record.ef = rounded3(ef[i]);
        record.ls = rounded3(ls[i]);
        record.lf = rounded3(lf[i]);
        if (!net.completed[i]) {
            const double tf = ls[i] - es[i];
            record.tf = rounded3(tf);
            if (tf <= limit)
                result.critical_ids.push_back(key);
        }
        result.activity.set(key, record);
    }
    result.finish_offset = rounded3(finish);
    if (convert_dates && data_date)
        result.finish_date = add_workdays(*data_date, finish, calendar);
    if (graph == &own_graph)
        result.cycles = own_graph.cycles;
    return result;
}

}  // namespace corvalith::risk
