/*
 * Keeps the latest warning lines under a lock, dropping the oldest once the cap is reached. It
 * also produces the text that goes into warnings: a failure's kind as its unqualified, demangled
 * type name, and an item's label. Separately, it builds the project summary from the reader's
 * first project and the activity and relationship counts.
 */
#include "engine/diagnostics.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace corvalith::engine {

// The line is formatted before the lock is taken. A cap of 0 keeps nothing. Example: with a cap of
// 2, three adds leave the second and third lines.
void WarningSink::add(std::string_view source, std::string_view message, std::string_view item)
{
    std::string line = "[" + std::string(source) + "] " + std::string(message);
    if (!item.empty())
        line += "  (item: " + std::string(item) + ")";
    std::lock_guard lock(_lock);
    if (_max == 0)
        return;
    _lines.push_back(std::move(line));
    while (_lines.size() > _max)
        _lines.pop_front();
}

std::vector<std::string> WarningSink::all() const
{
    std::lock_guard lock(_lock);
    return {_lines.begin(), _lines.end()};
}

void WarningSink::clear()
{
    std::lock_guard lock(_lock);
    _lines.clear();
}

std::size_t WarningSink::count() const
{
    std::lock_guard lock(_lock);
    return _lines.size();
}

std::string failure_kind(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    // __cxa_demangle returns malloc'd memory, hence the std::free deleter. When demangling fails
    // (status non-zero or null), the mangled name is used as it is.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Drop namespaces: "corvalith::UserError" -> "UserError", "std::invalid_argument" -> "invalid_argument".
    const auto colon = name.rfind("::");
    if (colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

std::string item_label(const Activity& activity, std::size_t index)
{
    if (!activity.task_code.empty())
        return std::string(activity.task_code);
    if (!activity.task_id.empty())
        return std::string(activity.task_id);
    return "#" + std::to_string(index);
}

// An empty string key falls through to the next key, and a record that is not an object gets
// "#index". A numeric id is written as JSON text, so 1042 becomes "1042".
std::string item_label(const Doc& record, std::size_t index)
{
    for (const char* key : {"task_code", "task_id"}) {
        if (!record.is_object() || !record.contains(key))
            continue;
        const Doc& value = record[key];
        if (value.is_string() && !value.get_ref<const std::string&>().empty())
            return value.get<std::string>();
        if (value.is_number())
            return dump_json(value);
    }
    return "#" + std::to_string(index);
}

Doc get_project_summary(const ScheduleReader& reader)
{
    Doc summary = Doc::object();
    const auto& projects = reader.projects();
    if (projects.empty()) {
        summary["project_name"] = "Unknown";
        summary["data_date"] = "Unknown";
    } else {
        summary["project_name"] = std::string(projects.front().proj_short_name);
        const auto& date = projects.front().last_recalc_date;
        // The data date is null when the first project has no last_recalc_date.
        summary["data_date"] = date ? Doc(std::string(*date)) : Doc();
    }
    summary["activity_count"] = reader.activities().size();
    summary["relationship_count"] = reader.relationships().size();
    return summary;
}

} // namespace corvalith::engine
