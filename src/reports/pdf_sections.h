#pragma once

#include <vector>

#include "common/doc.h"
#include "reports/pdf_flow.h"

namespace corvalith::engine {
class ScheduleReader;
}

// The analysis sections at the end of the PDF report. Each starts on a new page with its title; a section without
// data says so in a line of text instead of failing the report.
namespace corvalith::reports::pdf {

std::vector<Element> manpower_section(const Doc& manpower);
std::vector<Element> cost_section(const Doc& cost);
// The 40 most critical activities as bars; a schedule whose activities cannot be drawn gets a line saying why.
std::vector<Element> gantt_section(const engine::ScheduleReader& reader);
// `finish_movement` ({explanation, finish} of the update diff; null without) adds why the finish moved and the
// changes on the driving path.
std::vector<Element> comparison_section(const Doc& comparison, const Doc& finish_movement = Doc());
std::vector<Element> trend_section(const Doc& trend);

} // namespace corvalith::reports::pdf
