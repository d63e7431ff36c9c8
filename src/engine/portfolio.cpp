/*
 * Turns each schedule file into one summary row and rolls the rows up into one portfolio document.
 * build_portfolio walks the paths in order and calls analyze_for_portfolio for each. That call
 * parses the file, runs the DCMA and Schedule Quality engines, the statistics and the cost curve,
 * and hands their four results to summary_row, which picks out its fields with defaults for
 * anything absent. A file that throws becomes an entry in the errors list instead of a row. The
 * rows are then stably sorted by DCMA score, lowest first, so portfolio_aggregates can read the
 * first row as the worst.
 */
#include "engine/portfolio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string_view>

#include "common/errors.h"
#include "common/numbers.h"
#include "common/text.h"
#include "engine/analysis.h"
#include "engine/check_records.h"
#include "engine/cost.h"
#include "engine/dcma14.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"

namespace corvalith::engine {
namespace {

constexpr const char* NO_VALUE = "\u2014"; // em dash: the records' text for a date that is not there

// Any value that is not a string gives an empty string, so a number stored under the key is
// dropped rather than converted to text.
std::string text_field(const Doc& record, const char* key)
{
    const Doc& value = member(record, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The cast truncates toward zero: 12.9 gives 12 and -12.9 gives -12. Text, booleans, NaN and
// infinity all give `fallback`.
std::int64_t integer_field(const Doc& record, const char* key, std::int64_t fallback)
{
    const Doc& value = member(record, key);
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float() && std::isfinite(value.get<double>()))
        return static_cast<std::int64_t>(value.get<double>());
    return fallback;
}

// The last component of a path as the user sees it; "folder/" still names "folder".
std::string last_component(const std::filesystem::path& path)
{
    return (path.has_filename() ? path.filename() : path.parent_path().filename()).string();
}

// A check's metric as a real: numbers stay, text is read as a number; "N/A", a missing check and anything that is
// not a finite number give null.
Doc metric_number(const Doc& dcma, int check_number)
{
    // Without a "checks" array, every metric reads as null.
    const Doc& checks = member(dcma, "checks");
    if (!checks.is_array())
        return Doc();
    for (const Doc& check : checks) {
        // Only the first check carrying this number is read; later duplicates are never reached.
        if (member(check, "check") != check_number)
            continue;
        const Doc& metric = member(check, "metric");
        double number = 0.0;
        // The text is built before the number test, but it is only used when the metric is not
        // numeric. A numeric metric is read directly.
        const std::string text = metric.is_string() ? metric.get<std::string>() : metric.dump(); // null: "null"
        if (metric.is_number())
            number = metric.get<double>();
        else if (!parse_number(trim_blanks(text), number))
            return Doc();
        // A numeric metric also goes through the finiteness test, so a stored NaN or infinity
        // still gives null.
        return std::isfinite(number) ? Doc(number) : Doc();
    }
    return Doc();
}

// The forecast wins when it holds any text other than the em dash. Otherwise the planned finish is
// used, and failing that the em dash. Example: a forecast of "—" with a planned finish present
// gives the planned finish.
std::string finish_text(const Doc& stats)
{
    const std::string forecast = text_field(stats, "proj_finish_forecast");
    if (!forecast.empty() && forecast != NO_VALUE)
        return forecast;
    const std::string planned = text_field(stats, "plan_finish");
    return planned.empty() ? NO_VALUE : planned;
}

// Forecast finish (the latest early finish, else the critical path's finish) minus the planned finish, in days.
Doc finish_variance_days(const Doc& stats)
{
    // The fallback to cp_finish applies whenever the forecast is not a readable date, including
    // "—" and "N/A".
    std::optional<Date> forecast = portfolio_date(member(stats, "proj_finish_forecast"));
    if (!forecast)
        forecast = portfolio_date(member(stats, "cp_finish"));
    const std::optional<Date> planned = portfolio_date(member(stats, "plan_finish"));
    if (!forecast || !planned)
        return Doc();
    // A positive result means late. Example: a forecast 12 days after the planned finish gives 12;
    // a forecast 3 days before it gives -3.
    return forecast->days - planned->days;
}

Doc summary_row(const std::filesystem::path& path, const Doc& dcma, const Doc& sq, const Doc& stats, double total_cost,
                Date today)
{
    std::string name = text_field(dcma, "project_name");
    // The stem drops the extension: "plan.xer" gives "plan".
    if (name.empty())
        name = path.stem().string();
    std::string data_date = text_field(dcma, "data_date");
    if (data_date.empty())
        data_date = text_field(stats, "data_date");
    if (data_date.empty())
        data_date = NO_VALUE;
    // When data_date ends up as "—", portfolio_date gives no date, so days_since_update is null
    // and stale is false.
    const std::optional<Date> updated = portfolio_date(data_date);
    const Doc& near_critical = member(stats, "near_critical");

    // Room for the row's 20 members.
    Doc row = object_with_room(20);
    row["path"] = path.string();
    row["file"] = last_component(path);
    row["name"] = std::move(name);
    row["data_date"] = data_date;
    row["days_since_update"] = updated ? Doc(today.days - updated->days) : Doc();
    // The test is strict: a data date exactly 30 days old is not stale, and one 31 days old is. A
    // data date in the future gives negative days and is never stale.
    row["stale"] = updated && today.days - updated->days > STALE_AFTER_DAYS;
    // A score that number_or cannot read counts as 0.0, which sorts the row among the worst.
    row["dcma_score"] = number_or(member(dcma, "health_score"), 0.0);
    row["sq_score"] = number_or(member(sq, "quality_score"), 0.0);
    // DCMA check 14 feeds bei and check 13 feeds cpli.
    row["bei"] = metric_number(dcma, 14);
    row["cpli"] = metric_number(dcma, 13);
    row["finish"] = finish_text(stats);
    row["finish_variance_days"] = finish_variance_days(stats);
    row["pct_complete"] = number_or(member(stats, "pct_complete"), 0.0);
    // The DCMA activity count is used first, then the statistics' activities_total, then 0.
    row["activity_count"] = integer_field(dcma, "activity_count", integer_field(stats, "activities_total", 0));
    row["relationship_count"] = integer_field(dcma, "relationship_count", 0);
    row["total_cost"] = total_cost;
    row["near_critical_count"] = near_critical.is_array() ? near_critical.size() : 0;
    row["dcma_passed"] = integer_field(dcma, "passed", 0);
    row["dcma_failed"] = integer_field(dcma, "failed", 0);
    // Always null in a row. A file that fails is listed in the errors document instead.
    row["error"] = nullptr;
    return row;
}

// The cost curve only contributes its total: when it fails, the row still stands with 0.0 and the sink says why.
double total_cost_of(const ScheduleReader& reader, const std::filesystem::path& path, WarningSink& warnings)
{
    try {
        // build_cost writes its own warnings to the same sink as the rest of the file's analysis.
        return number_or(member(build_cost(reader, warnings), "total_cost"), 0.0);
    } catch (const std::exception& e) {
        warnings.add("portfolio", "Cost curve failed, total cost taken as 0.0: " + failure_kind(e) + ": " + e.what(),
                     path.string());
        return 0.0;
    }
}

} // namespace

std::optional<Date> portfolio_date(const Doc& value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string& raw = value.get_ref<const std::string&>();
    if (raw.empty() || raw == NO_VALUE || raw == "N/A" || raw == "None")
        return std::nullopt;
    // Cutting to 19 characters keeps "YYYY-MM-DD HH:MM:SS" and drops anything after the seconds.
    const std::string text = first_chars(trim_blanks(raw), 19);
    for (const std::string_view pattern : {"%Y-%m-%d", "%Y-%m-%d %H:%M:%S", "%m/%d/%Y"})
        if (const auto parsed = parse_datetime(text, pattern))
            return parsed->date();
    // Last resort for text that starts with an ISO date but that none of the three patterns
    // accepted; only the first 10 characters are read.
    if (const auto parsed = parse_datetime(first_chars(text, 10), "%Y-%m-%d"))
        return parsed->date();
    return std::nullopt;
}

Doc analyze_for_portfolio(const std::filesystem::path& path, const Doc& settings, WarningSink& warnings,
                          const ReadOptions& options)
{
    // Parser, DCMA, Schedule Quality and statistics failures all propagate from here. Only the
    // cost curve is guarded.
    const ScheduleReader reader = parse_xer(path, warnings, options);
    const Doc dcma =
        DCMA14Engine(reader, warnings, settings_group(settings, "dcma"), settings_group(settings, "dcma_weights"))
            .run();
    const Doc sq = ScheduleQualityEngine(reader, settings_group(settings, "sq")).run();
    const Doc stats = compute_statistics(reader);
    const double total_cost = total_cost_of(reader, path, warnings);
    // Today's date is taken once for each file, so a run that crosses midnight can measure files
    // against different days.
    return summary_row(path, dcma, sq, stats, total_cost, now_local().date());
}

Doc portfolio_aggregates(const Doc& rows)
{
    std::size_t count = 0, stale_count = 0, at_risk_count = 0;
    std::int64_t total_activities = 0;
    double dcma_sum = 0.0, sq_sum = 0.0, cost_sum = 0.0;
    for (const Doc& row : rows) {
        ++count;
        const double dcma_score = number_or(member(row, "dcma_score"), 0.0);
        dcma_sum += dcma_score;
        sq_sum += number_or(member(row, "sq_score"), 0.0);
        total_activities += integer_field(row, "activity_count", 0);
        cost_sum += number_or(member(row, "total_cost"), 0.0);
        // Only a boolean true counts as stale.
        if (member(row, "stale") == true)
            ++stale_count;
        // The test is strict: a score of exactly 60.0 is not at risk.
        if (dcma_score < SCORE_WARN)
            ++at_risk_count;
    }
    const double rows_count = static_cast<double>(count);
    Doc aggregates = object_with_room(9);
    aggregates["count"] = count;
    // Example: scores 50, 75 and 80 average 68.333…, which rounds to 68.3.
    aggregates["avg_dcma"] = count ? round_half_even(dcma_sum / rows_count, 1) : 0.0;
    aggregates["avg_sq"] = count ? round_half_even(sq_sum / rows_count, 1) : 0.0;
    aggregates["total_activities"] = total_activities;
    aggregates["total_cost"] = count ? round_half_even(cost_sum, 2) : 0.0;
    aggregates["stale_count"] = stale_count;
    aggregates["at_risk_count"] = at_risk_count;
    // The rows must already be sorted worst first; front() is read as the worst project.
    aggregates["worst_name"] = count ? member(rows.front(), "name") : Doc();
    aggregates["worst_dcma"] = count ? member(rows.front(), "dcma_score") : Doc();
    return aggregates;
}

Doc build_portfolio(const std::vector<std::filesystem::path>& paths, const Doc& settings, WarningSink& warnings,
                    const PortfolioProgress& progress, const ReadOptions& options)
{
    std::vector<Doc> rows;
    Doc errors = Doc::array();
    const int total = static_cast<int>(paths.size());
    int done = 0;
    for (const std::filesystem::path& path : paths) {
        std::string name;
        try {
            Doc row = analyze_for_portfolio(path, settings, warnings, options);
            // summary_row always stores name as text, so this read matches the row's own name.
            name = row["name"].get<std::string>();
            rows.push_back(std::move(row));
        } catch (const std::exception& e) {
            Doc error = object_with_room(2);
            error["path"] = path.string();
            error["error"] = e.what();
            errors.push_back(std::move(error));
            name = last_component(path);
        }
        ++done;
        if (progress) // outside the per-file guard: a failing callback ends the run
            progress(done, total, name);
    }
    // Stable sort, lowest score first. Rows with equal scores keep the order of `paths`, which for
    // a folder is the order of the path text.
    std::stable_sort(rows.begin(), rows.end(), [](const Doc& a, const Doc& b) {
        return number_or(member(a, "dcma_score"), 0.0) < number_or(member(b, "dcma_score"), 0.0);
    });

    Doc projects = Doc::array();
    for (Doc& row : rows)
        projects.push_back(std::move(row));
    // The aggregates are computed after the sort, so the first project is the worst.
    Doc aggregates = portfolio_aggregates(projects);
    Doc result = object_with_room(3);
    result["projects"] = std::move(projects);
    result["aggregates"] = std::move(aggregates);
    result["errors"] = std::move(errors);
    return result;
}

std::vector<std::filesystem::path> folder_schedules(const std::filesystem::path& folder)
{
    const auto is_xer = [](const std::filesystem::path& path) {
        std::string extension = path.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return extension == ".xer";
    };
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // increment(ec) stops the loop at the first listing error. That error is thrown after the
    // loop, and the files collected so far are discarded.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A file whose type cannot be read counts as not regular and is skipped without an error.
        // is_regular_file follows symlinks, so a link to a regular .xer file is included. The
        // extension test runs first, so other files are never asked for their type.
        std::error_code type_ec;
        if (is_xer(it->path()) && it->is_regular_file(type_ec))
            files.push_back(it->path());
    }
    if (ec)
        throw UserError("Cannot list the folder " + folder.string() + ": " + ec.message());
    // Byte-wise ordering puts uppercase before lowercase: "B.xer" sorts before "a.xer".
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.string() < b.string(); });
    return files;
}

} // namespace corvalith::engine
