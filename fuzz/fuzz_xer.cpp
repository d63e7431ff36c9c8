// Feeds arbitrary bytes through decoding, table splitting and the schedule reader, then touches every value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/calendars.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "xer/cells.h"
#include "xer/decoding.h"
#include "xer/tables.h"

#include "fuzz_touch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvalith;
    // The decoded text is kept here, because the same text is moved into the schedule reader after
    // the table pass.
    std::string text = xer::decode(std::string(reinterpret_cast<const char*>(data), size));
    std::size_t total = 0;
    {
        const auto tables = xer::read_xer_tables(text);
        for (const auto& table : tables.tables())
            for (const xer::XerRow row : *table)
                for (std::size_t i = 0; i < row.size(); ++i) {
                    // Every cell goes through every reader (raw text, column name, date, number),
                    // whatever its column holds.
                    total += row.at(i).size() + row.column(i).size();
                    total += xer::date_cell(row.at(i)).has_value();
                    total += touch(xer::number_cell(row.at(i)));
                }
    }
    // The inner block has already ended the tables' lifetime before the text is moved away here.
    const auto reader = engine::ScheduleReader::from_text(std::move(text));
    const engine::CalendarMap calendars(reader);
    for (const auto& activity : reader.activities()) {
        // The activity's float hours are turned into days through the calendar map built from the
        // same reader.
        total += touch(calendars.to_days(activity.total_float_hr_cnt, activity));
        total += reader.assignments(activity.task_id).size();
    }
    total += touch(calendars.modal_hpd());
    total += engine::get_project_summary(reader).size();
    // The comparison keeps every folded value in use; any realistic total returns 0.
    return total == static_cast<std::size_t>(-1) ? 1 : 0;
}
