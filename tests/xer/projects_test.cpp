/*
 * Checks how projects are ranked for reading and how the messages about several or unknown
 * projects are worded. Only the project with the most activities moves to the front. The others,
 * even one tied with it, keep their file order.
 */
#include <gtest/gtest.h>

#include "xer/projects.h"

using namespace corvalith::xer;

TEST(Projects, TheProjectWithTheMostActivitiesIsReadFirst)
{
    struct Case {
        std::vector<std::size_t> counts;
        std::vector<std::size_t> order;
    };
    // Each case maps per-project activity counts, in file order, to the expected index order. For
    // example, {1, 7, 7} gives {1, 0, 2}: the first 7 wins the tie and is read first, then 0 and 2
    // follow in file order.
    const Case cases[] = {
        {{}, {}},
        {{0}, {0}},                       // one project, even without activities
        {{0, 19, 0, 4217}, {3, 0, 1, 2}}, // the rest keep file order
        {{3, 692}, {1, 0}},
        {{5, 5, 2}, {0, 1, 2}}, // ties: the earlier one
        {{0, 0}, {0, 1}},
        {{1, 7, 7}, {1, 0, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reading_order(c.counts), c.order);
}

TEST(Projects, MessagesNameTheProjects)
{
    EXPECT_EQ(several_projects_warning(4, "HBTF-2"), "File holds 4 projects; analysed as HBTF-2");
    EXPECT_STREQ(unknown_project("XX", {"DS", "OP", "CR"}).what(),
                 "Project \"XX\" is not in the file; its projects are DS, OP, CR");
    EXPECT_STREQ(unknown_project("XX", {"DS"}).what(), "Project \"XX\" is not in the file; its project is DS");
    EXPECT_STREQ(unknown_project("XX", {}).what(), "Project \"XX\" is not in the file; the file holds no project");
}
