/*
 * Turns a schedule's relationships into a loop-free logic graph. build_logic_graph makes one node
 * per activity in activity index order, keeps one edge per predecessor-successor pair, and orders
 * the nodes topologically with GraphBuilder. When a loop leaves nodes out of that order,
 * GraphBuilder finds the strongly connected parts and lists their elementary cycles within fixed
 * bounds through CycleCollector. It switches off each listed cycle's closing edge, then an edge of
 * every loop a depth-first search still finds. The order is rebuilt, only edges still switched on
 * are kept, and the recorded loops are reported by activity key.
 */
#include "risk/logic_graph.h"

#include <unordered_map>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/hawick_circuits.hpp>
#include <boost/graph/strong_components.hpp>

namespace corvalith::risk {
namespace {

using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

// Thrown by CycleCollector to stop the circuit search once a listing bound is reached.
struct CycleBudgetExhausted {
};

// Collects the elementary cycles of one strongly connected part, as global node indices.
struct CycleCollector {
    // The part's member list: local vertex i of the subgraph is global node (*global)[i].
    const std::vector<std::uint32_t>* global = nullptr;
    std::vector<std::vector<std::uint32_t>>* cycles = nullptr;
    // Node total of every listed cycle across all parts, shared with break_loops so one bound
    // covers the whole graph.
    std::size_t* listed_nodes = nullptr;

    // Called once per circuit found; it throws before recording when either bound would be passed,
    // so the list never exceeds MAX_LISTED_CYCLES cycles or MAX_LISTED_CYCLE_NODES nodes.
    template <typename Path, typename Graph> void cycle(const Path& path, const Graph&) const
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

// Keeps an on/off switch per edge over the caller's edge list, which it only references and which
// must outlive it; breaking loops turns switches off and never edits the edges.
class GraphBuilder
{
public:
    GraphBuilder(const std::vector<LogicEdge>& edges, std::uint32_t n) : _edges(edges), _n(n), _live(edges.size(), 1)
    {
        // Maps each pred-succ pair to its edge index so a loop's node pair can find the edge to
        // switch off; pairs arrive already unique from build_logic_graph.
        for (std::uint32_t e = 0; e < edges.size(); ++e)
            _edge_of_pair.emplace(pair_key(edges[e].pred, edges[e].succ), e);
    }

    // Topological order by Kahn's rule over the live edges, sources taken in node order; shorter than n when a loop
    // remains.
    std::vector<std::uint32_t> topological_order() const
    {
        std::vector<std::uint32_t> indegree(_n, 0);
        std::vector<std::vector<std::uint32_t>> out(_n);
        // Only live edges count, so after break_loops the same call orders the loop-free graph.
        for (std::uint32_t e = 0; e < _edges.size(); ++e)
            if (_live[e]) {
                ++indegree[_edges[e].succ];
                out[_edges[e].pred].push_back(_edges[e].succ);
            }
        std::vector<std::uint32_t> order;
        order.reserve(_n);
        // Sources in ascending node order, then each node as its last incoming edge is consumed:
        // the single edge 2 -> 0 over three nodes gives 1, 2, 0. Nodes on a loop or after one
        // never reach indegree 0 and stay out.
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
        // Must run before find_cycle, which relies on the _in_loop marks set here.
        enumerate_cycles(cycles, listed_nodes);
        for (const auto& cycle : cycles)
            remove_edge(cycle.back(), cycle.front());
        // Each round switches off one live edge, so the loop ends; loops the listing missed, such
        // as those in parts too large to enumerate, are broken here.
        for (;;) {
            std::vector<std::uint32_t> cycle = find_cycle();
            if (cycle.empty())
                break;
            // The cycle starts at the node the search came back to, and its first two nodes are
            // joined by a live edge; a one-node cycle is a self-loop, so its own edge goes. For
            // [4, 9] the edge 4 -> 9 goes.
            remove_edge(cycle.front(), cycle.size() > 1 ? cycle[1] : cycle.front());
            // A loop found here is always broken, but recorded only while the same bounds allow.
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
    // Predecessor in the high 32 bits and successor in the low, matching the keys
    // build_logic_graph makes.
    static std::uint64_t pair_key(std::uint32_t pred, std::uint32_t succ)
    {
        return (static_cast<std::uint64_t>(pred) << 32) | succ;
    }

    void remove_edge(std::uint32_t pred, std::uint32_t succ)
    {
        const auto it = _edge_of_pair.find(pair_key(pred, succ));
        // An unknown pair changes nothing.
        if (it != _edge_of_pair.end())
            _live[it->second] = 0;
    }

    void enumerate_cycles(std::vector<std::vector<std::uint32_t>>& cycles, std::size_t& listed_nodes)
    {
        // All edges are still live here, since this runs first.
        BoostGraph whole(_n);
        for (std::uint32_t e = 0; e < _edges.size(); ++e)
            boost::add_edge(_edges[e].pred, _edges[e].succ, whole);
        std::vector<int> component(_n, 0);
        // Gives every node its part number; a loop can lie only inside one part.
        const int count = boost::strong_components(
            whole, boost::make_iterator_property_map(component.begin(), boost::get(boost::vertex_index, whole)));
        std::vector<std::vector<std::uint32_t>> members(static_cast<std::size_t>(count));
        for (std::uint32_t v = 0; v < _n; ++v)
            members[static_cast<std::size_t>(component[v])].push_back(v);
        // A one-node part is looped only through an edge from that node to itself.
        std::vector<char> self_loop(_n, 0);
        for (const auto& edge : _edges)
            if (edge.pred == edge.succ)
                self_loop[edge.pred] = 1;

        // Parts in order of their first node, so the listing follows the schedule's order.
        std::vector<char> seen(static_cast<std::size_t>(count), 0);
        // Every node of a looped part is marked, even in parts too large to enumerate, so
        // find_cycle searches them all.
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
            // Parts over MAX_ENUMERATED_COMPONENT nodes, and all parts once the cycle bound is
            // met, are left to find_cycle.
            if (part.size() <= MAX_ENUMERATED_COMPONENT && cycles.size() < MAX_LISTED_CYCLES)
                enumerate_part(part, component, cycles, listed_nodes);
        }
    }

    void enumerate_part(const std::vector<std::uint32_t>& part, const std::vector<int>& component,
                        std::vector<std::vector<std::uint32_t>>& cycles, std::size_t& listed_nodes) const
    {
        // local is the inverse of part: part[i] has local index i, which the collector's global
        // pointer relies on.
        std::unordered_map<std::uint32_t, std::uint32_t> local;
        for (std::uint32_t i = 0; i < part.size(); ++i)
            local.emplace(part[i], i);
        BoostGraph sub(part.size());
        const int id = component[part.front()];
        // Only edges with both ends in this part can lie on its cycles.
        for (const auto& edge : _edges)
            if (component[edge.pred] == id && component[edge.succ] == id)
                boost::add_edge(local.at(edge.pred), local.at(edge.succ), sub);
        CycleCollector collector{&part, &cycles, &listed_nodes};
        try {
            // Calls collector.cycle once per elementary circuit; the throw ends the search early
            // and keeps what was already recorded.
            boost::hawick_unique_circuits(sub, collector);
        } catch (const CycleBudgetExhausted&) {
            // The loops not listed are broken afterwards, one found loop at a time.
        }
    }

    // One loop among the live edges of the looped parts, as the nodes along it (empty when there is none). An
    // iterative depth-first search, so long loops cannot exhaust the stack.
    std::vector<std::uint32_t> find_cycle() const
    {
        // Rebuilt on each call from the current switches and the looped nodes only, since earlier
        // rounds have switched edges off.
        std::vector<std::vector<std::uint32_t>> out(_n);
        for (std::uint32_t e = 0; e < _edges.size(); ++e)
            if (_live[e] && _in_loop[_edges[e].pred] && _in_loop[_edges[e].succ])
                out[_edges[e].pred].push_back(_edges[e].succ);
        // GREY marks nodes on the current path and BLACK finished ones; an edge to a GREY node
        // closes a loop.
        enum : char { WHITE, GREY, BLACK };
        std::vector<char> colour(_n, WHITE);
        std::vector<std::pair<std::uint32_t, std::size_t>> stack;
        for (std::uint32_t root = 0; root < _n; ++root) {
            if (!_in_loop[root] || colour[root] != WHITE)
                continue;
            stack.emplace_back(root, 0);
            colour[root] = GREY;
            while (!stack.empty()) {
                // Each stack entry holds a node and the index of its next outgoing edge, which
                // keeps the search iterative.
                auto& [v, next] = stack.back();
                if (next == out[v].size()) {
                    colour[v] = BLACK;
                    stack.pop_back();
                    continue;
                }
                const std::uint32_t w = out[v][next++];
                if (colour[w] == GREY) {
                    std::vector<std::uint32_t> cycle;
                    // Walks down to w's entry; the nodes from there to the top form the loop.
                    // Stack 1, 4, 6, 9 with edge 9 -> 4 gives [4, 6, 9].
                    std::size_t k = stack.size();
                    while (stack[k - 1].first != w)
                        --k;
                    for (std::size_t j = k - 1; j < stack.size(); ++j)
                        cycle.push_back(stack[j].first);
                    return cycle;
                }
                // BLACK nodes are finished and are not entered again.
                if (colour[w] == WHITE) {
                    colour[w] = GREY;
                    stack.emplace_back(w, 0);
                }
            }
        }
        // No edge reached a GREY node, so no loop is left among the looped parts.
        return {};
    }

    const std::vector<LogicEdge>& _edges;
    std::uint32_t _n;
    std::vector<char> _live;
    std::vector<char> _in_loop;
    std::unordered_map<std::uint64_t, std::uint32_t> _edge_of_pair;
};

} // namespace

LogicGraph build_logic_graph(const Schedule& schedule)
{
    LogicGraph graph;
    // The index order fixes node numbers: node v is key nodes[v] and schedule activity
    // activity[v].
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
        // A relationship naming an activity missing from the index is dropped.
        if (!pred || !succ)
            continue;
        const LogicEdge edge{static_cast<std::uint32_t>(*pred), static_cast<std::uint32_t>(*succ),
                             relationship.rel_type, relationship.lag_days};
        // Same key as GraphBuilder::pair_key. A repeated pair replaces the earlier edge in its
        // slot: a first relationship with lag 0 and a second with lag 2 leave one edge with the
        // second's type and lag 2.
        const std::uint64_t key = (static_cast<std::uint64_t>(edge.pred) << 32) | edge.succ;
        const auto [it, inserted] = edge_of_pair.emplace(key, static_cast<std::uint32_t>(edges.size()));
        if (inserted)
            edges.push_back(edge);
        else
            edges[it->second] = edge;
    }

    GraphBuilder builder(edges, n);
    graph.topo_order = builder.topological_order();
    // Kahn's order misses nodes only when a loop exists.
    if (graph.topo_order.size() != n) {
        // Loops are reported as activity keys, in the order they were recorded.
        for (const auto& cycle : builder.break_loops()) {
            std::vector<std::string> keys;
            keys.reserve(cycle.size());
            for (const std::uint32_t v : cycle)
                keys.push_back(graph.nodes[v]);
            graph.cycles.push_back(std::move(keys));
        }
        // With the loop edges switched off the order covers every node, and the graph keeps only
        // the live edges.
        graph.topo_order = builder.topological_order();
        graph.edges = builder.live_edges();
    } else {
        // With no loop, every edge is kept as built.
        graph.edges = std::move(edges);
    }
    return graph;
}

} // namespace corvalith::risk
