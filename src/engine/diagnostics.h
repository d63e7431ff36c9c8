#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/doc.h"
#include "engine/parser.h"

// Warnings about single records that were skipped, so one bad record never ends an analysis. Every analysis run owns
// its sink and hands it to the reader and the engines that warn; there is no shared one.
namespace corvalith::engine {

class WarningSink
{
public:
    explicit WarningSink(std::size_t max_warnings = 500) : _max(max_warnings) {}

    // Adds "[{source}] {message}", with "  (item: {item})" when an item is given; drops the oldest when full.
    void add(std::string_view source, std::string_view message, std::string_view item = {});
    std::vector<std::string> all() const; // oldest first
    void clear();
    std::size_t count() const;

private:
    mutable std::recursive_mutex _lock;
    std::size_t _max;
    std::deque<std::string> _lines;
};

// The name of a failure's kind, as shown in warnings ("UserError", "invalid_argument").
std::string failure_kind(const std::exception& e);

// Runs `operation`; a failure is added to `warnings` as "{kind}: {message}" and an empty result is returned instead.
template <typename Fn>
auto guarded(std::string_view source, Fn&& operation, WarningSink& warnings) -> decltype(operation())
{
    using Result = decltype(operation());
    try {
        return operation();
    } catch (const std::exception& e) {
        warnings.add(source, failure_kind(e) + ": " + e.what());
        if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
}

// The label of an item in a skip warning: its task_code, else its task_id, else "#{index}".
std::string item_label(const Activity& activity, std::size_t index);
std::string item_label(const Doc& record, std::size_t index);
template <typename T> std::string item_label(const T&, std::size_t index)
{
    return "#" + std::to_string(index);
}

// Hands each item to `handle` in order; when handling one fails, adds "Skipped: {kind}: {message}" with the item's
// label to `warnings` and goes on with the next.
template <typename Range, typename Fn>
void safe_iter(const Range& items, std::string_view source, Fn&& handle, WarningSink& warnings)
{
    std::size_t index = 0;
    for (const auto& item : items) {
        try {
            handle(item);
        } catch (const std::exception& e) {
            warnings.add(source, "Skipped: " + failure_kind(e) + ": " + e.what(), item_label(item, index));
        }
        ++index;
    }
}

// {project_name, data_date, activity_count, relationship_count} of the reader's first project, the one the schedule
// is analysed as ("Unknown" without one).
Doc get_project_summary(const ScheduleReader& reader);

} // namespace corvalith::engine
