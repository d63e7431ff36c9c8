/*
 * Solves the critical path of a schedule on working-day offsets. build_pass_network turns the
 * logic graph into flat arrays indexed by topological position: completion flags, constraint rules
 * with their offsets, durations, and predecessor and successor lists in compressed form.
 * compute_cpm builds or reuses the graph, applies duration overrides, logs constraints and runs
 * the forward pass. It then takes the project finish from the remaining work, runs the backward
 * pass, and records rounded early and late dates, total float and critical keys per node. Every
 * array shares the topological indexing, so graph.topo_order ties a position back to its node and
 * activity.
 */
#include "risk/cpm_engine.h"

#include <algorithm>
#include <limits>

#include "common/numbers.h"
#include "risk/workdays.h"

namespace corvalith::risk {
namespace {

// Maps a constraint to the rule the passes apply; the on and mandatory forms share a rule, and
// AS_LATE_AS_POSSIBLE, like any unmatched value, gets RULE_NONE.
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

// Reported dates and floats are rounded to three decimals of a working day by round_half_even.
double rounded3(double value)
{
    return round_half_even(value, 3);
}

} // namespace

passes::PassNetwork build_pass_network(const Schedule& schedule, const LogicGraph& graph,
                                       const std::optional<DateTime>& data_date, const Calendar& calendar,
                                       std::vector<double>* durations)
{
    passes::PassNetwork net;
    const auto n = static_cast<std::uint32_t>(graph.topo_order.size());
    net.n = n;
    // Maps a node index to its topological position; every array of the network is indexed by that
    // position.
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
        // A completed activity keeps duration 0 and no constraint rule.
        if (activity.is_complete()) {
            net.completed[i] = 1;
            continue;
        }
        if (durations != nullptr)
            (*durations)[i] = std::max(activity.remaining_days, 0.0);
        // A rule acts only when a type, a date and a data date are all present; its offset is the
        // working days from the data date to the constraint date on `calendar`.
        if (activity.constraint_type && activity.constraint_date && data_date) {
            net.rule[i] = static_cast<std::uint8_t>(rule_of(*activity.constraint_type));
            net.rule_offset[i] = static_cast<double>(workdays_between(*data_date, *activity.constraint_date, calendar));
        }
    }

    // Compressed adjacency by counting: each edge adds 1 at position + 1, and the prefix sums
    // below make entry i the start of node i's block. Edges into positions 1, 1 and 2 of three
    // nodes give counts 0, 0, 2, 1 and starts 0, 0, 2, 3.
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
    // The starts are copied before the fill loop, which uses pred_count and succ_count as cursors;
    // when it ends, pred_count[s] holds the end of block s.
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
        // Takes the next free slot in s's block, so each block keeps the order of graph.edges; the
        // successor side below does the same in p's block.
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

CPMResult compute_cpm(const Schedule& schedule, const StringMap<double>* durations, double float_threshold_days,
                      bool convert_dates, const LogicGraph* graph)
{
    // Holds a graph built here when the caller passes none; it must live until the result has
    // taken its cycles.
    LogicGraph own_graph;
    if (graph == nullptr) {
        own_graph = build_logic_graph(schedule);
        graph = &own_graph;
    }
    const std::optional<DateTime> data_date = data_date_of(schedule);
    const Calendar calendar = primary_calendar(schedule);
    std::vector<double> d;
    // d receives the deterministic durations by topological position.
    const passes::PassNetwork net = build_pass_network(schedule, *graph, data_date, calendar, &d);
    const std::uint32_t n = net.n;

    CPMResult result;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (net.completed[i])
            continue;
        const Activity& activity = schedule.activities[graph->activity[graph->topo_order[i]]];
        // Overrides are looked up by task_id and reach only activities not completed, since
        // completed ones were skipped above; an override is used as given, without the clamp at 0.
        if (durations != nullptr)
            if (const auto it = durations->find(activity.task_id); it != durations->end())
                d[i] = it->second;
        // Every remaining activity with a constraint type is logged, with its date when one
        // exists, whether or not a rule acts on it.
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
    // Forward pass: early start and early finish for every topological position.
    passes::forward_pass<1>(net, d.data(), es.data(), ef.data(), &all_finish);
    // The project finish is the latest finish of the work that remains; 0 when everything is complete.
    double finish = -std::numeric_limits<double>::infinity();
    // Completed activities are left out, so their early finishes never set the project finish;
    // starting at minus infinity lets even a negative finish count.
    for (std::uint32_t i = 0; i < n; ++i)
        if (!net.completed[i])
            finish = std::max(finish, ef[i]);
    if (finish == -std::numeric_limits<double>::infinity())
        finish = 0.0;
    // The backward pass starts from that finish and fills lf and ls.
    passes::backward_pass<1>(net, d.data(), es.data(), &finish, lf.data(), ls.data(), float_threshold_days, nullptr);

    // CRITICAL_TOLERANCE widens the threshold so float left by rounding error still counts: with a
    // threshold of 0, any float up to the tolerance is critical.
    const double limit = float_threshold_days + passes::CRITICAL_TOLERANCE;
    result.activity.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string& key = graph->nodes[graph->topo_order[i]];
        CpmActivity record;
        record.es = rounded3(es[i]);
        record.ef = rounded3(ef[i]);
        record.ls = rounded3(ls[i]);
        record.lf = rounded3(lf[i]);
        // Completed activities carry dates but no total float, and they are never critical.
        if (!net.completed[i]) {
            // Float is taken from the unrounded dates, and the critical test uses it before
            // rounding.
            const double tf = ls[i] - es[i];
            record.tf = rounded3(tf);
            if (tf <= limit)
                result.critical_ids.push_back(key);
        }
        // Records are keyed by node key and added in topological order.
        result.activity.set(key, record);
    }
    result.finish_offset = rounded3(finish);
    // A finish date exists only when asked for and when a data date is known; the offset is added
    // on the primary calendar.
    if (convert_dates && data_date)
        result.finish_date = add_workdays(*data_date, finish, calendar);
    // Cycles are reported only for a graph built here; a graph passed in already carries them for
    // the caller.
    if (graph == &own_graph)
        result.cycles = own_graph.cycles;
    return result;
}

} // namespace corvalith::risk
