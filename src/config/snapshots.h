#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/doc.h"

// The snapshot archive: after each analysis a small record of its summary figures (scores, counts, peak crew,
// hours, cost, never activity lists) is written to the settings folder, one folder per project, so that the trend of
// a schedule builds up across revisions without the user adding them by hand.
namespace corvalith::config {

inline constexpr const char* SNAPSHOTS_DIRNAME = "snapshots";

// The archive folder inside the settings folder, created when missing. Throws UserError when it cannot be created.
std::filesystem::path snapshots_dir();
// The folder of one project (named by safe_project_name), created when missing. Throws UserError.
std::filesystem::path project_dir(const std::string& project_name);
// Letters and digits of any script, blanks, "_" and "-" of the name, outer blanks trimmed and inner blanks turned
// into "_"; "Unknown" when nothing is left.
std::string safe_project_name(const std::string& project_name);

// Saving, loading, clearing and pruning never mix the snapshots of two projects: they throw UserError for a project
// name with nothing left for a folder name ("***", "../"), and for one whose folder already holds the snapshots of a
// project of another name ("a/b" beside "ab", "a b" beside "a_b").

// Writes the snapshot of an analysis bundle ({dcma, sq, manpower, cost, path}; missing parts read as empty) as
// "{data date}__{HHMMSS_microseconds}.json" in the project's folder and returns its path. The record is
// {captured_at, project_name, data_date, activity_count, dcma_score, sq_score, peak_crew, total_hours, total_cost,
// neg_float, slippage_pct, path}; an empty data date becomes today's date. Nothing is written, and nothing returned,
// when the bundle has no project name. Throws UserError when the file cannot be written.
std::optional<std::filesystem::path> save_snapshot(const Doc& results);

// The project's snapshot records ordered by data_date, then captured_at (as text). Files that cannot be read, are not
// JSON (invalid UTF-8 included) or hold no JSON object are skipped. An empty name gives none.
std::vector<Doc> load_snapshots(const std::string& project_name);

// Each record in the analysis shape the trend reads: {dcma{project_name, data_date, activity_count, health_score,
// checks [7 with flagged_count, 11 with the slippage as "3.2%"]}, sq{quality_score}, manpower{peak_crew,
// total_hours}, path}, in the same order. Missing or mistyped values read as 0, 0.0 or "".
std::vector<Doc> snapshots_to_analyses(const std::vector<Doc>& records);

// Deletes the project's snapshot files and returns how many went (0 for an empty name). Other files stay; a file
// that cannot be deleted is left and not counted.
std::size_t clear_snapshots(const std::string& project_name);

// Trims the project's archive and returns how many files were deleted. Files modified more than `max_age_days` ago
// go first (an age beyond the clock's range keeps them all); then, of those left in file-name order (data date, then
// time of capture), the first ones go until `max_per_project` remain. A limit of 0 or less is no limit; a file that
// cannot be read or deleted stays.
std::size_t prune_snapshots(const std::string& project_name, int max_age_days = 0, int max_per_project = 0);

} // namespace corvalith::config
