// Feeds arbitrary bytes through the P6 XML (PMXML) schedule builder, then touches every activity, relationship and
// calendar it made. Malformed XML is refused with a UserError, which is a correct answer, not a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "risk/parser_xml.h"

#include "fuzz_touch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvalith;
    std::size_t total = 0;
    try {
        const risk::Schedule schedule = risk::parse_xml(std::string(reinterpret_cast<const char*>(data), size));
        for (const risk::Activity& activity : schedule.activities)
            total += touch(activity.remaining_days) + touch(activity.duration_days) + activity.task_code.size() +
                     activity.act_start_date.has_value() + activity.early_end_date.has_value();
        for (const risk::Relationship& relationship : schedule.relationships)
            total += touch(relationship.lag_days) + relationship.pred_id.size();
        for (const auto& [key, calendar] : schedule.calendars)
            total += touch(calendar.hours_per_day) + calendar.holidays.size() + key.size();
        total += schedule.parse_summary().size();
    } catch (const UserError&) {
        return 0;
    }
    return total == static_cast<std::size_t>(-1) ? 1 : 0;
}
