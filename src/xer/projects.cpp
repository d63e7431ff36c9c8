/*
 * Orders a file's projects for reading, with the one that owns the most activities first, and
 * builds the texts of the warning and the failure that name projects.
 */
#include "xer/projects.h"

namespace corvalith::xer {

std::vector<std::size_t> reading_order(std::span<const std::size_t> activity_counts)
{
    std::vector<std::size_t> order;
    if (activity_counts.empty())
        return order;
    // Only a strictly larger count replaces the pick, so a tie keeps the earlier project: counts
    // {3, 7, 7} give the order {1, 0, 2}.
    std::size_t first = 0;
    for (std::size_t i = 1; i < activity_counts.size(); ++i)
        if (activity_counts[i] > activity_counts[first])
            first = i;
    order.reserve(activity_counts.size());
    order.push_back(first);
    for (std::size_t i = 0; i < activity_counts.size(); ++i)
        if (i != first)
            order.push_back(i);
    return order;
}

std::string several_projects_warning(std::size_t count, std::string_view name)
{
    return "File holds " + std::to_string(count) + " projects; analysed as " + std::string(name);
}

UserError unknown_project(std::string_view name, const std::vector<std::string>& names)
{
    std::string message = "Project \"" + std::string(name) + "\" is not in the file; ";
    // A file without projects gets this ending instead of an empty list.
    if (names.empty())
        return UserError(message + "the file holds no project");
    message += names.size() == 1 ? "its project is " : "its projects are ";
    // Names are joined with a comma and a space, e.g. "its projects are A, B".
    for (std::size_t i = 0; i < names.size(); ++i)
        message += (i ? ", " : "") + names[i];
    return UserError(message);
}

} // namespace corvalith::xer
