#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "risk/models.h"

// The logic graph of a schedule with its loops found, listed and broken, in topological order.
namespace corvalith::risk {

struct LogicEdge {
    std::uint32_t pred = 0;
    std::uint32_t succ = 0;
    RelType type = RelType::FS;
    double lag_days = 0.0;
};

// The acyclic logic graph: nodes are the activity keys in schedule order (a key given twice once, at its first
// position), at most one edge per ordered pair (the last relationship between them), edges in the order their pair
// was first tied. `cycles` lists the loops found and broken, each as the keys along it.
struct LogicGraph {
    std::vector<std::string> nodes;
    std::vector<std::size_t> activity; // node -> index into Schedule::activities
    std::vector<LogicEdge> edges;
    std::vector<std::vector<std::string>> cycles;
    std::vector<std::uint32_t> topo_order; // node indices; predecessors before successors
};

// Most elementary cycles listed, and most activities listed over all of them; loops past these bounds are still
// found and broken one at a time, and recorded as they are found.
inline constexpr std::size_t MAX_LISTED_CYCLES = 1000;
inline constexpr std::size_t MAX_LISTED_CYCLE_NODES = 200000;
// A strongly connected part larger than this is not enumerated (the search recurses along each path).
inline constexpr std::size_t MAX_ENUMERATED_COMPONENT = 1000;

// Builds the graph: relationships with an unknown end are left out; when there are loops, every elementary cycle
// is listed (within the bounds above) and the edge from each cycle's last activity back to its first is removed,
// then any loop left is broken by removing its first edge.
LogicGraph build_logic_graph(const Schedule& schedule);

} // namespace corvalith::risk
