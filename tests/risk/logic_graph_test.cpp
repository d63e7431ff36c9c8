/*
 * Tests build_logic_graph, which turns a schedule's relationships into indexed nodes, edges and a
 * topological order, and how compute_cpm uses that graph. Of two ties between one pair, only the
 * later one is kept, and a tie naming an unknown activity adds no edge. Loops are listed in cycles
 * and broken by dropping the edge that closes them, so topo_order still covers every node. A graph
 * passed into compute_cpm is used as given, and its loops are not reported again in the result.
 */
#include "risk/logic_graph.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "risk/cpm_engine.h"
#include "schedule_builder.h"

namespace corvalith::risk {
namespace {

using testing::ScheduleBuilder;

TEST(LogicGraph, LaterTieBetweenOnePairReplacesTheEarlier)
{
    // There are two ties from A to B, an FS and then an SS with lag 3. The tie to ghost names no
    // activity.
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 5)
                                  .activity("B", 2)
                                  .link("A", "B", RelType::FS)
                                  .link("A", "B", RelType::SS, 3)
                                  .link("A", "ghost")
                                  .build();
    const LogicGraph graph = build_logic_graph(schedule);
    ASSERT_EQ(graph.edges.size(), 1U);
    EXPECT_EQ(graph.edges[0].type, RelType::SS);
    // Only the SS tie survives, so B starts at 0 + 3 = 3 rather than at A's finish of 5.
    EXPECT_DOUBLE_EQ(compute_cpm(schedule).activity.at("B").es, 3.0);
}

TEST(LogicGraph, LoopsAreRecordedOnceAndBroken)
{
    //   A ──► B ──► A   and   C ──► C
    const Schedule schedule = ScheduleBuilder()
                                  .data_date(2024, 1, 1)
                                  .activity("A", 2)
                                  .activity("B", 3)
                                  .activity("C", 1)
                                  .link("A", "B")
                                  .link("B", "A")
                                  .link("C", "C")
                                  .build();
    const LogicGraph graph = build_logic_graph(schedule);
    // The A–B loop is listed once, starting from A, and the self-tie on C appears as a loop of
    // one.
    EXPECT_EQ(graph.cycles, (std::vector<std::vector<std::string>>{{"A", "B"}, {"C"}}));
    ASSERT_EQ(graph.edges.size(), 1U); // B -> A closed the loop listed from A and is gone
    EXPECT_EQ(graph.nodes[graph.edges[0].pred], "A");
    EXPECT_EQ(graph.topo_order.size(), 3U);
    const CPMResult result = compute_cpm(schedule);
    EXPECT_EQ(result.cycles.size(), 2U);
    // With B to A removed, A(2) then B(3) gives 5, longer than C's 1. compute_cpm builds its own
    // graph here and reports both loops.
    EXPECT_DOUBLE_EQ(result.finish_offset, 5.0);
    // A graph passed in is not listed again.
    EXPECT_TRUE(compute_cpm(schedule, nullptr, 0.0, true, &graph).cycles.empty());
}

TEST(LogicGraph, DenselyLoopedNetworksAreBoundedAndStillBroken)
{
    // Every pair of 14 activities tied both ways: billions of elementary cycles.
    ScheduleBuilder builder;
    builder.data_date(2024, 1, 1);
    // Each of 14 activities is tied to every other in both directions. The test requires the build
    // to finish within 5 seconds.
    const int n = 14;
    for (int i = 0; i < n; ++i)
        builder.activity("T" + std::to_string(i), 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                builder.link("T" + std::to_string(i), "T" + std::to_string(j));
    const Schedule schedule = builder.build();
    const auto start = std::chrono::steady_clock::now();
    const LogicGraph graph = build_logic_graph(schedule);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(graph.topo_order.size(), static_cast<std::size_t>(n));
    // The listing reaches at least MAX_LISTED_CYCLES entries yet still returns in time, and
    // topo_order covers all 14 activities.
    EXPECT_GE(graph.cycles.size(), MAX_LISTED_CYCLES);
    // What is left is acyclic and solves.
    const double finish = compute_cpm(schedule, nullptr, 0.0, false, &graph).finish_offset;
    // Every duration is 1, so whatever edges remain, the finish lies between a single activity (1)
    // and a chain through all 14 (14).
    EXPECT_GE(finish, 1.0);
    EXPECT_LE(finish, 14.0);
}

} // namespace
} // namespace corvalith::risk
