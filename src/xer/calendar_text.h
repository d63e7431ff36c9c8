#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// P6's calendar text (the CALENDAR table's clndr_data), written from a week and a list of exception days, for
// calendars read from XML exports.
namespace corvalith::xer {

struct WorkPeriod {
    std::string start, finish; // "08:00", "17:00"; midnight as the end of a day is "00:00"
    bool operator==(const WorkPeriod&) const = default;
};

struct CalendarWeek {
    std::array<std::vector<WorkPeriod>, 7> days; // Sunday first, as P6 numbers them 1..7; empty: no work
    // Exception days by P6's day number (days since 1899-12-30): no periods is a holiday, periods a changed day.
    std::map<std::int64_t, std::vector<WorkPeriod>> exceptions;
};

inline std::string calendar_text(const CalendarWeek& week)
{
    const auto periods = [](const std::vector<WorkPeriod>& list) {
        std::string out = "(";
        for (std::size_t i = 0; i < list.size(); ++i)
            out += "(0||" + std::to_string(i) + "(s|" + list[i].start + "|f|" + list[i].finish + ")())";
        return out + ")";
    };
    std::string text = "(0||CalendarData()((0||DaysOfWeek()(";
    for (std::size_t day = 0; day < 7; ++day)
        text += "(0||" + std::to_string(day + 1) + "()" + periods(week.days[day]) + ")";
    text += "))(0||Exceptions()(";
    std::size_t n = 0;
    for (const auto& [serial, list] : week.exceptions)
        text += "(0||" + std::to_string(n++) + "(d|" + std::to_string(serial) + ")" + periods(list) + ")";
    return text + "))))";
}

} // namespace corvalith::xer
