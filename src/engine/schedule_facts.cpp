/*
 * Builds lookup tables once from the schedule's activities and relationships, so the checks can
 * ask about one activity's links by hash lookup instead of rescanning the relationship list. The
 * free functions classify single activities, and two of them take the LogicLinks index. Both
 * indexes hold views and pointers into the vectors they were built from, so those vectors must
 * outlive them unchanged.
 */
#include "engine/schedule_facts.h"

#include <algorithm>

#include "common/text.h"

namespace corvalith::engine {

ActivityIndex::ActivityIndex(const std::vector<Activity>& activities)
{
    _by_id.reserve(activities.size());
    for (const auto& activity : activities)
        _by_id[activity.task_id] = &activity;
}

const Activity* ActivityIndex::find(std::string_view task_id) const
{
    const auto it = _by_id.find(task_id);
    return it == _by_id.end() ? nullptr : it->second;
}

LogicLinks::LogicLinks(const std::vector<Relationship>& relationships)
{
    _predecessor_count.reserve(relationships.size());
    _predecessors.reserve(relationships.size());
    for (const auto& relationship : relationships) {
        // Each relationship adds one, so duplicate links between the same pair are counted twice.
        ++_predecessor_count[relationship.task_id];
        _predecessors.insert(relationship.pred_task_id);
    }
}

std::size_t LogicLinks::predecessor_count(std::string_view task_id) const
{
    const auto it = _predecessor_count.find(task_id);
    return it == _predecessor_count.end() ? 0 : it->second;
}

bool is_milestone(const Activity& activity)
{
    if (!activity.task_type)
        return false;
    const std::string_view type = trim_blanks(*activity.task_type);
    return type == "TT_Mile" || type == "TT_FinMile";
}

bool is_hard_constraint(const Activity& activity)
{
    // The match is exact, with no trimming, unlike is_milestone.
    return activity.cstr_type && std::find(std::begin(HARD_CONSTRAINTS), std::end(HARD_CONSTRAINTS),
                                           *activity.cstr_type) != std::end(HARD_CONSTRAINTS);
}

bool is_critical(const Activity& activity)
{
    // Missing float never counts as critical; a float of exactly 0 does.
    return activity.total_float_hr_cnt && *activity.total_float_hr_cnt <= 0.0;
}

bool is_finish_activity(const Activity& activity, const LogicLinks& links)
{
    return is_critical(activity) && !links.has_successor(activity.task_id);
}

bool lacks_logic(const Activity& activity, const LogicLinks& links)
{
    // Example: a milestone with only a successor passes. A milestone with no links, or an ordinary
    // task with only one side linked, is flagged.
    const bool has_pred = links.has_predecessor(activity.task_id);
    const bool has_succ = links.has_successor(activity.task_id);
    if (has_pred && has_succ)
        return false;
    // A start milestone opens the network and a finish milestone closes it; either type may do both jobs.
    if (is_milestone(activity) && has_pred != has_succ)
        return false;
    return true;
}

} // namespace corvalith::engine
