#include "forensics/update_diff.h"

namespace corvalith::forensics {

Doc diff_schedules(const engine::ScheduleReader& base, const engine::ScheduleReader& current)
{
    Doc doc = Doc::object();
    doc["base_activity_count"] = base.activities().size();
    doc["current_activity_count"] = current.activities().size();
    return doc;
}

} // namespace corvalith::forensics
