#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/doc.h"
#include "engine/diagnostics.h"

// The portfolio roll-up: many schedules, each distilled into one small summary row, with portfolio-wide aggregates
// and the files that could not be analysed. Only the rows are kept, never the full results.
namespace corvalith::engine {

inline constexpr int STALE_AFTER_DAYS = 30; // a data date more than this many days old is stale
inline constexpr double SCORE_GOOD = 80.0;  // DCMA score at or above: good
inline constexpr double SCORE_WARN = 60.0;  // below: at risk; from here up to SCORE_GOOD: a warning
inline constexpr double BEI_MIN = 0.95;
inline constexpr double CPLI_MIN = 0.95;

// Called after each file, whether it was analysed or failed: (files done, from 1; number of files; the row's
// `name`, or the file's last path component when it failed).
using PortfolioProgress = std::function<void(int done, int total, const std::string& name)>;

// Loads one schedule, runs DCMA (`dcma` thresholds, `dcma_weights`), Schedule Quality (`sq`), the statistics and the
// cost curve, and returns its summary row {path, file, name, data_date, days_since_update, stale, dcma_score,
// sq_score, bei, cpli, finish, finish_variance_days, pct_complete, activity_count, relationship_count, total_cost,
// near_critical_count, dcma_passed, dcma_failed, error}. `settings` is the whole settings document (null: the
// defaults). Staleness is measured against today's local date (now_local). A failing cost curve alone gives a
// total_cost of 0.0 and a "portfolio" warning; any other failure propagates. Warnings go to `warnings`. `options`
// may narrow the file to one of its projects.
Doc analyze_for_portfolio(const std::filesystem::path& path, const Doc& settings, WarningSink& warnings,
                          const ReadOptions& options = {});

// Analyses every path in order: {projects, aggregates, errors}. Rows are sorted by dcma_score, worst first (equal
// scores keep the input order); a file that fails adds {path, error} to `errors` and the run goes on. A failure of
// `progress` itself ends the run and propagates. The warnings of every file go to `warnings`, in file order.
// `options` narrow every file to the project they name; a file without it is listed in `errors`.
Doc build_portfolio(const std::vector<std::filesystem::path>& paths, const Doc& settings, WarningSink& warnings,
                    const PortfolioProgress& progress = {}, const ReadOptions& options = {});

// The schedules of a folder for a portfolio: its regular files (not those of sub-folders) whose names end in ".xer"
// in any letter case, sorted by their path text. Throws UserError when the folder cannot be listed.
std::vector<std::filesystem::path> folder_schedules(const std::filesystem::path& folder);

// {count, avg_dcma, avg_sq, total_activities, total_cost, stale_count, at_risk_count, worst_name, worst_dcma} over
// rows already sorted worst first; averages rounded half to even to 1 decimal, the cost sum to 2. No rows: zeros and
// a null worst_name and worst_dcma.
Doc portfolio_aggregates(const Doc& rows);

// A date as the summary rows read them: null, empty text, "—", "N/A" and "None" are no date; other text is trimmed,
// cut to 19 characters and read as "%Y-%m-%d", "%Y-%m-%d %H:%M:%S" or "%m/%d/%Y", else its first 10 characters as
// "%Y-%m-%d"; anything else is no date.
std::optional<Date> portfolio_date(const Doc& value);

} // namespace corvalith::engine
