#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The duration-estimates workbook: written with one row per activity for someone to fill in three durations, and
// read back once filled in.
namespace corvalith::reports {

// One row of the duration-estimates table: activity code, name, trade and the three durations in working days.
struct EstimateRow {
    std::string code, name, trade;
    double optimistic = 0, most_likely = 0, pessimistic = 0;
};

// Writes the sheet "Estimates": the header row "Activity ID", "Name", "Trade", "Optimistic (days)", "Most Likely
// (days)", "Pessimistic (days)", then one row per entry with code, name and trade as text (a code "1000" too) and the
// three durations as numbers. An existing file is replaced only once the new one is complete. Throws UserError saying
// what failed.
void write_estimates_workbook(const std::filesystem::path& path, const std::vector<EstimateRow>& rows);

// The optimistic, most likely and pessimistic durations read back; each absent when its cell is empty or not a number.
using EstimateCells = std::array<std::optional<double>, 3>;

// The estimates of a filled-in workbook, by activity code: its active sheet below the header row, each row whose first
// cell holds a code (trimmed; a whole number such as 1000 reads "1000", true/false "True"/"False") giving the values of
// its fourth, fifth and sixth cells. A number counts as stored or as text that reads fully as one (" 12.5 "). When a
// code comes twice the later row wins. Throws UserError when the file cannot be read as a workbook.
std::map<std::string, EstimateCells> read_estimates_workbook(const std::filesystem::path& path);

} // namespace corvalith::reports
