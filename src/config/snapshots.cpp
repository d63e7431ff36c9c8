#include "config/snapshots.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ratio>
#include <string_view>
#include <system_error>

#include "common/dates.h"
#include "common/errors.h"
#include "common/metric_text.h"
#include "common/numbers.h"
#include "config/settings.h"
#include "config/settings_files.h"

namespace corvalith::config {

namespace fs = std::filesystem;
using namespace detail;

namespace {

const Doc& empty_record()
{
    static const Doc empty = Doc::object();
    return empty;
}

std::string text_in(const Doc& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double real_in(const Doc& record, const char* key)
{
    const auto it = record.find(key);
    return it == record.end() ? 0.0 : number_or(*it, 0.0);
}

std::int64_t integer_in(const Doc& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// The data date as the first part of a file name: ":" becomes "-" and a blank "_", as the record reads it. Any other
// character that a file name cannot hold (a separator above all) becomes "-" too, so the file stays in its folder.
std::string file_name_date(const std::string& data_date)
{
    std::string name;
    for (const char c : data_date) {
        if (c == ' ')
            name.push_back('_');
        else if (std::string_view(":/\\<>\"|?*").find(c) != std::string_view::npos ||
                 static_cast<unsigned char>(c) < 0x20)
            name.push_back('-');
        else
            name.push_back(c);
    }
    return name;
}

std::string capture_time_name(const PreciseTime& now)
{
    std::string micros = std::to_string(now.microseconds);
    micros.insert(0, 6 - std::min<std::size_t>(6, micros.size()), '0');
    return format_datetime(now.time, "%H%M%S") + "_" + micros;
}

// Flagged count of check 7 (negative float) and the metric of check 11 (slippage); a later record of the same
// number wins.
struct CheckFigures {
    std::int64_t neg_float = 0;
    double slippage_pct = 0.0;
};

CheckFigures check_figures(const Doc& dcma)
{
    CheckFigures figures;
    const auto checks = dcma.find("checks");
    if (checks == dcma.end() || !checks->is_array())
        return figures;
    for (const Doc& check : *checks) {
        if (!check.is_object())
            continue;
        const std::int64_t number = integer_in(check, "check");
        if (number == 7)
            figures.neg_float = integer_in(check, "flagged_count");
        else if (number == 11)
            figures.slippage_pct = check.contains("metric") ? percent_metric_number(check["metric"]) : 0.0;
    }
    return figures;
}

Doc snapshot_record(const Doc& results, const std::string& project_name, const std::string& data_date,
                    const DateTime& now)
{
    const Doc& dcma = record_member(results, "dcma");
    const CheckFigures figures = check_figures(dcma);
    Doc record = Doc::object();
    record["captured_at"] = format_datetime(now, "%Y-%m-%dT%H:%M:%S");
    record["project_name"] = project_name;
    record["data_date"] = data_date;
    record["activity_count"] = integer_in(dcma, "activity_count");
    record["dcma_score"] = real_in(dcma, "health_score");
    record["sq_score"] = real_in(record_member(results, "sq"), "quality_score");
    record["peak_crew"] = real_in(record_member(results, "manpower"), "peak_crew");
    record["total_hours"] = real_in(record_member(results, "manpower"), "total_hours");
    record["total_cost"] = real_in(record_member(results, "cost"), "total_cost");
    record["neg_float"] = figures.neg_float;
    record["slippage_pct"] = figures.slippage_pct;
    record["path"] = results.is_object() ? text_in(results, "path") : std::string();
    return record;
}

// The project's ".json" files (no sub-folders), sorted by name.
std::vector<fs::path> snapshot_files(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code kind_ec;
        if (text_of(entry.path().filename()).ends_with(".json") && entry.is_regular_file(kind_ec))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    return files;
}

bool remove_file(const fs::path& file)
{
    std::error_code ec;
    return fs::remove(file, ec) && !ec;
}

// The characters of the name that a folder name keeps (see safe_project_name); empty when none is left.
QString kept_characters(const std::string& project_name)
{
    return QString::fromStdString(clean_name(project_name)).replace(QLatin1Char(' '), QLatin1Char('_'));
}

// The snapshot files of a project, with the records that could be read. Names that would mix the snapshots of two
// projects are refused: one with nothing left for a folder name (it would be "Unknown", with whatever else ends
// there), and one whose folder holds the snapshots of a project of another name ("a/b" and "ab" both give "ab").
struct ProjectFiles {
    std::vector<fs::path> files;
    std::vector<Doc> records; // in file order; unreadable files have none
};

ProjectFiles project_files(const std::string& project_name)
{
    if (kept_characters(project_name).isEmpty())
        throw UserError("The project name \"" + project_name +
                        "\" has no letters or digits to name its snapshot folder by");
    ProjectFiles found;
    const fs::path folder = project_dir(project_name);
    found.files = snapshot_files(folder);
    for (const fs::path& file : found.files) {
        auto record = read_document(file);
        if (!record)
            continue;
        const std::string owner = text_in(*record, "project_name");
        if (!owner.empty() && owner != project_name)
            throw UserError("The project name \"" + project_name + "\" would share the snapshot folder " +
                            text_of(folder) + " with project \"" + owner + "\"");
        found.records.push_back(std::move(*record));
    }
    return found;
}

// Whether the file was last modified more than `days` days ago. Ages are compared in days as real numbers, so no
// limit, however large, can overflow the clock: a limit beyond any file's age keeps every file.
bool older_than(const fs::path& file, int days, fs::file_time_type now)
{
    std::error_code ec;
    const auto modified = fs::last_write_time(file, ec);
    if (ec)
        return false;
    const std::chrono::duration<double, std::ratio<86400>> age = now - modified;
    return age.count() > static_cast<double>(days);
}

} // namespace

fs::path snapshots_dir()
{
    return created(config_dir() / SNAPSHOTS_DIRNAME);
}

fs::path project_dir(const std::string& project_name)
{
    return created(snapshots_dir() / path_of(safe_project_name(project_name)));
}

std::string safe_project_name(const std::string& project_name)
{
    const QString kept = kept_characters(project_name);
    return kept.isEmpty() ? std::string("Unknown") : kept.toStdString();
}

std::optional<fs::path> save_snapshot(const Doc& results)
{
    const std::string project_name = text_in(record_member(results, "dcma"), "project_name");
    if (project_name.empty())
        return std::nullopt;
    const PreciseTime now = now_local_precise();
    std::string data_date = text_in(record_member(results, "dcma"), "data_date");
    if (data_date.empty())
        data_date = now.time.date().iso();

    const Doc record = snapshot_record(results, project_name, data_date, now.time);
    project_files(project_name); // refuses a name that would mix two projects' snapshots
    const fs::path file =
        project_dir(project_name) / path_of(file_name_date(data_date) + "__" + capture_time_name(now) + ".json");
    write_document(record, file);
    return file;
}

std::vector<Doc> load_snapshots(const std::string& project_name)
{
    if (project_name.empty())
        return {};
    std::vector<Doc> records = project_files(project_name).records;
    // Files come in name order, so equal dates keep that order.
    std::stable_sort(records.begin(), records.end(), [](const Doc& a, const Doc& b) {
        const std::string a_date = text_in(a, "data_date"), b_date = text_in(b, "data_date");
        if (a_date != b_date)
            return a_date < b_date;
        return text_in(a, "captured_at") < text_in(b, "captured_at");
    });
    return records;
}

std::vector<Doc> snapshots_to_analyses(const std::vector<Doc>& records)
{
    std::vector<Doc> analyses;
    analyses.reserve(records.size());
    for (const Doc& given : records) {
        const Doc& record = given.is_object() ? given : empty_record();
        Doc dcma = Doc::object();
        dcma["project_name"] = text_in(record, "project_name");
        dcma["data_date"] = text_in(record, "data_date");
        dcma["activity_count"] = integer_in(record, "activity_count");
        dcma["health_score"] = real_in(record, "dcma_score");
        dcma["checks"] = Doc::array({Doc{{"check", 7}, {"flagged_count", integer_in(record, "neg_float")}},
                                     Doc{{"check", 11}, {"metric", fixed(real_in(record, "slippage_pct"), 1) + "%"}}});
        Doc analysis = Doc::object();
        analysis["dcma"] = std::move(dcma);
        analysis["sq"] = Doc{{"quality_score", real_in(record, "sq_score")}};
        analysis["manpower"] =
            Doc{{"peak_crew", real_in(record, "peak_crew")}, {"total_hours", real_in(record, "total_hours")}};
        analysis["path"] = text_in(record, "path");
        analyses.push_back(std::move(analysis));
    }
    return analyses;
}

std::size_t clear_snapshots(const std::string& project_name)
{
    if (project_name.empty())
        return 0;
    std::size_t deleted = 0;
    for (const fs::path& file : project_files(project_name).files)
        deleted += remove_file(file) ? 1 : 0;
    return deleted;
}

std::size_t prune_snapshots(const std::string& project_name, int max_age_days, int max_per_project)
{
    if (project_name.empty() || (max_age_days <= 0 && max_per_project <= 0))
        return 0;
    std::vector<fs::path> files = project_files(project_name).files;
    std::size_t deleted = 0;
    if (max_age_days > 0) {
        const auto now = fs::file_time_type::clock::now();
        std::erase_if(files, [&](const fs::path& file) {
            if (!older_than(file, max_age_days, now) || !remove_file(file))
                return false;
            ++deleted;
            return true;
        });
    }
    if (max_per_project > 0 && files.size() > static_cast<std::size_t>(max_per_project)) {
        // The latest data dates stand last in name order and are kept; one that will not go is simply skipped.
        const std::size_t excess = files.size() - static_cast<std::size_t>(max_per_project);
        for (std::size_t i = 0; i < excess; ++i)
            deleted += remove_file(files[i]) ? 1 : 0;
    }
    return deleted;
}

} // namespace corvalith::config
