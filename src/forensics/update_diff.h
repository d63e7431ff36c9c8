#pragma once

#include "common/doc.h"
#include "engine/parser.h"

namespace corvalith::forensics {

// The changes from one update of a schedule to the next, activities matched by their activity code (task_code).
Doc diff_schedules(const engine::ScheduleReader& base, const engine::ScheduleReader& current);

} // namespace corvalith::forensics
