#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/parser.h"

// The schedule facts several checks ask for: activities by id, who has links, and the kinds of activity the checks
// treat apart (milestones, hard constraints, critical and finish activities).
namespace corvalith::engine {

// Primary constraint codes that override the network logic: mandatory start and mandatory finish.
inline constexpr std::string_view HARD_CONSTRAINTS[] = {"CS_MANDFIN", "CS_MANDSTART"};

// Activities by task_id; when two activities share an id the later one wins.
class ActivityIndex
{
public:
    explicit ActivityIndex(const std::vector<Activity>& activities);
    const Activity* find(std::string_view task_id) const; // null when no activity has the id

private:
    std::unordered_map<std::string_view, const Activity*> _by_id;
};

// Who has links, from the relationships alone: relationships to activities outside the schedule count too.
class LogicLinks
{
public:
    explicit LogicLinks(const std::vector<Relationship>& relationships);
    bool has_predecessor(std::string_view task_id) const { return _predecessor_count.count(task_id) != 0; }
    bool has_successor(std::string_view task_id) const { return _predecessors.count(task_id) != 0; }
    // Relationships whose successor is `task_id`, each one counted.
    std::size_t predecessor_count(std::string_view task_id) const;

private:
    std::unordered_map<std::string_view, std::size_t> _predecessor_count; // by successor id
    std::unordered_set<std::string_view> _predecessors;                   // every pred_task_id
};

// task_type, blanks trimmed, is "TT_Mile" or "TT_FinMile".
bool is_milestone(const Activity& activity);
// cstr_type is exactly one of HARD_CONSTRAINTS.
bool is_hard_constraint(const Activity& activity);
// Total float present and at most 0 hours.
bool is_critical(const Activity& activity);
// A critical activity that is nobody's predecessor: where a zero-float chain ends.
bool is_finish_activity(const Activity& activity, const LogicLinks& links);
// Lacks a predecessor or a successor; a milestone with exactly one open end (project start or finish) is exempt.
bool lacks_logic(const Activity& activity, const LogicLinks& links);

} // namespace corvalith::engine
