/*
 * Runs the review command: the arguments are expanded into schedule paths, each path gets a unique
 * output name, and the job count and settings are fixed before the output folder is created.
 * Worker threads take files by index from one shared atomic counter. Each job analyses one file,
 * writes NAME.analysis.json and any requested reports, and returns a summary row, or an error row
 * if it threw. Progress and the shared done count are guarded by one mutex; Qt painting is
 * serialized by another. Last, the rows go to summary.csv, summary.json and `out`, and the exit
 * status follows from errors first, gate failures second.
 */
#include "cli_review.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "cli_analyze.h"
#include "cli_commands.h"
#include "cli_gate.h"
#include "cli_report.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/numbers.h"
#include "config/settings.h"
#include "engine/analysis.h"
#include "engine/annotations.h"
#include "reports/excel_report.h"
#include "reports/pdf_report.h"
#include "reports/report_bundle.h"

namespace corvalith::cli {
namespace {

namespace fs = std::filesystem;

// The upper bound jobs_of accepts for --jobs.
constexpr std::int64_t MAX_JOBS = 256;

// Byte by byte through unsigned char, so non-ASCII bytes are passed to tolower without undefined
// behaviour; only ASCII letters change.
std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What one review run does to each file, shared by its jobs.
struct Review {
    Doc settings;
    xer::ReadOptions options;
    // Empty when no --gate was given: rows then carry a null `gate` and no failures are listed.
    std::optional<Gate> gate;
    fs::path folder;
    // When both flags are false, review_file takes the cheaper print-only analysis path.
    bool pdf = false;
    bool xlsx = false;
};

// A text of the document, or null: the stand-in "—" the engines write for a missing date is no date.
Doc text_or_null(const Doc& value)
{
    if (!value.is_string() || value.get_ref<const std::string&>().empty() || value == "—" || value == "N/A")
        return Doc();
    return value;
}

// Lists only checks whose result is false; unknown ones are skipped. std::map keeps numbers
// ascending, so failing DCMA 3 and 5 and SQ 2 give "dcma:3;dcma:5;sq:2".
std::string failed_checks(const GateFacts& facts)
{
    std::string text;
    const auto list = [&text](const std::map<int, std::optional<bool>>& checks, const char* group) {
        for (const auto& [number, passed] : checks)
            if (passed == false)
                text += (text.empty() ? "" : ";") + std::string(group) + ":" + std::to_string(number);
    };
    list(facts.dcma_checks, "dcma");
    list(facts.sq_checks, "sq");
    return text;
}

// The summary row of an analysed file, with the conditions of the gate it fails (none without a gate).
Doc summary_row(const fs::path& path, const Doc& bundle, const Review& review, std::vector<std::string>& failures)
{
    const Doc& dcma = member(bundle, "dcma");
    const Doc& stats = member(bundle, "stats");
    const GateFacts facts = gate_facts(bundle);
    // The forecast finish is preferred; the planned finish is the fallback, and the value stays
    // null if neither is a real date.
    Doc finish = text_or_null(member(stats, "proj_finish_forecast"));
    if (finish.is_null())
        finish = text_or_null(member(stats, "plan_finish"));
    Doc row = Doc::object();
    row["file"] = path.string();
    row["project"] = text_or_null(member(dcma, "project_name"));
    row["data_date"] = text_or_null(member(dcma, "data_date"));
    row["finish"] = std::move(finish);
    row["dcma_score"] = facts.dcma_score ? Doc(*facts.dcma_score) : Doc();
    row["sq_score"] = facts.sq_score ? Doc(*facts.sq_score) : Doc();
    row["failed_checks"] = failed_checks(facts);
    row["warnings"] = facts.warnings;
    // `failures` is filled only with a gate; otherwise it is left as the caller passed it, empty.
    if (review.gate)
        failures = gate_failures(*review.gate, facts);
    row["gate"] = review.gate ? Doc(failures.empty() ? "pass" : "fail") : Doc();
    // A null error marks success; progress_line and command_review test for a string here.
    row["error"] = nullptr;
    return row;
}

// Every column is set to null so that a failed row has the same keys as a successful one and gives
// empty CSV cells.
Doc failed_row(const fs::path& path, const std::string& error)
{
    Doc row = Doc::object();
    for (const char* column : REVIEW_COLUMNS)
        row[column] = nullptr;
    row["file"] = path.string();
    row["error"] = error;
    return row;
}

// Analyses one file and writes its outputs. The documents live only as long as this call, so a job holds one
// schedule at a time. Reports are written one at a time, under `report_lock`: they paint through Qt.
Doc review_file(const Review& review, const fs::path& path, const std::string& name, std::mutex& report_lock,
                std::vector<std::string>& failures)
{
    const fs::path document = review.folder / (name + ".analysis.json");
    // Without reports, no bundle document is needed, so the lighter run that writes straight from
    // the analysis is used.
    if (!review.pdf && !review.xlsx) {
        // As `analyze` prints it: the phases written from views of the bundle, never built as documents.
        const engine::AnalysisRun run = engine::run_analysis_to_print(path, review.settings, review.options);
        AtomicFile file(document);
        engine::write_analysis(file.stream(), run);
        file.stream() << '\n';
        // Committed only after the whole document and its trailing newline are written.
        file.commit();
        return summary_row(path, run.bundle, review, failures);
    }
    // The full run is needed here because report_bundle takes the bundle as a document.
    engine::AnalysisRun run = engine::run_analysis(path, review.settings, {}, {}, review.options);
    AtomicFile file(document);
    print_document(file.stream(), run.bundle);
    file.commit();
    // Taken before the bundle is moved into report_bundle, so the order of these steps matters.
    Doc row = summary_row(path, run.bundle, review, failures);

    reports::ReportExtras extras;
    extras.settings = review.settings;
    extras.annotations = engine::load_notes(path);
    const Doc bundle = reports::report_bundle(std::move(run.bundle), extras);
    // Taken only after the analysis and the JSON, so analyses of different files still overlap,
    // and held until the return.
    const std::lock_guard<std::mutex> lock(report_lock);
    if (review.pdf)
        reports::generate_pdf(bundle, (review.folder / (name + ".pdf")).string(), &run.reader);
    if (review.xlsx)
        reports::generate_excel(bundle, (review.folder / (name + ".xlsx")).string(), &run.reader);
    return row;
}

// For example "[3/10] plan.xer: fails the gate: a b"; an error line wins over gate failures.
std::string progress_line(std::size_t done, std::size_t total, const fs::path& path, const Doc& row,
                          const std::vector<std::string>& failures)
{
    std::string line = "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + path.filename().string();
    if (row["error"].is_string()) {
        line += ": " + row["error"].get<std::string>();
    } else if (!failures.empty()) {
        line += ": fails the gate:";
        for (const std::string& failure : failures)
            line += " " + failure;
    }
    return line + '\n';
}

// Every file, `jobs` at a time; the rows come back in the order of `paths`.
std::vector<Doc> review_all(const Review& review, const std::vector<fs::path>& paths,
                            const std::vector<std::string>& names, std::size_t jobs, std::ostream& err)
{
    // Pre-sized so each worker writes only its own slot, and the rows keep the order of `paths`.
    std::vector<Doc> rows(paths.size());
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::mutex progress_lock, report_lock;
    const auto work = [&] {
        // Each fetch of `next` hands its index to exactly one worker; a worker stops at the first
        // index past the end.
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            std::vector<std::string> failures;
            // Caught per file, so one bad schedule yields an error row and the other files go on.
            try {
                rows[i] = review_file(review, paths[i], names[i], report_lock, failures);
            } catch (const std::exception& e) {
                rows[i] = failed_row(paths[i], e.what());
            }
            // `done` counts files in the order they finish, not by index, and is only changed
            // under this lock.
            const std::lock_guard<std::mutex> lock(progress_lock);
            err << progress_line(++done, paths.size(), paths[i], rows[i], failures) << std::flush;
        }
    };
    std::vector<std::thread> threads;
    // Starts jobs − 1 threads because the calling thread is the last worker; one job starts none.
    for (std::size_t j = 1; j < jobs; ++j)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    return rows;
}

std::size_t jobs_of(const Arguments& arguments, std::size_t files)
{
    // hardware_concurrency may report 0, hence the floor of 1.
    std::int64_t jobs = std::max(1u, std::thread::hardware_concurrency());
    if (const std::string* text = arguments.option("--jobs"))
        if (!parse_integer(*text, jobs) || jobs < 1 || jobs > MAX_JOBS)
            throw ArgumentError{"--jobs takes a number from 1 to " + std::to_string(MAX_JOBS) + ", not \"" + *text +
                                "\""};
    // Capped at the file count but never below 1: 8 cores and 3 files give 3 jobs, and no files
    // still give 1.
    return std::max<std::size_t>(1, std::min(static_cast<std::size_t>(jobs), files));
}

Doc review_settings(const Arguments& arguments, std::ostream& err)
{
    const std::string* profile = arguments.option("--profile");
    if (profile && arguments.option("--settings"))
        throw ArgumentError{"--settings and --profile cannot be combined"};
    // A profile replaces cli_settings entirely, which is why it cannot be combined with
    // --settings.
    return profile ? config::load_profile(*profile) : cli_settings(arguments, err);
}

// Null gives an empty cell, floats go through shortest, and other non-strings are dumped. Text
// holding a comma, quote, CR or LF is quoted with its quotes doubled, so a "b",c becomes "a
// ""b"",c".
std::string csv_cell(const Doc& value)
{
    if (value.is_null())
        return {};
    if (value.is_number_float())
        return shortest(value.get<double>());
    if (!value.is_string())
        return value.dump();
    const std::string& text = value.get_ref<const std::string&>();
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

} // namespace

std::vector<fs::path> review_paths(const std::vector<std::string>& arguments)
{
    std::vector<fs::path> paths;
    for (const std::string& argument : arguments) {
        std::error_code ec;
        // An argument that cannot be checked is kept as a path, so it fails later with its own
        // error row.
        if (!fs::is_directory(argument, ec)) {
            paths.emplace_back(argument);
            continue;
        }
        std::vector<fs::path> found;
        // Iteration stops at the first error; the error is checked after the loop and thrown as a
        // UserError.
        for (fs::directory_iterator it(argument, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string extension = lower(it->path().extension().string());
            if ((extension == ".xer" || extension == ".xml") && it->is_regular_file())
                found.push_back(it->path());
        }
        if (ec)
            throw UserError("Could not list the folder " + argument + ": " + ec.message());
        // Sorted by the path text, so the result does not depend on the order the directory lists
        // them.
        std::sort(found.begin(), found.end(),
                  [](const fs::path& a, const fs::path& b) { return a.string() < b.string(); });
        paths.insert(paths.end(), found.begin(), found.end());
    }
    return paths;
}

// For a/Plan.xer, b/plan.xml, c/Plan.xer: Plan, plan-2, then Plan-3, since "plan" and "plan-2" are
// both taken. Generated names are recorded too, so a later real file named plan-2 is moved on as
// well. An empty stem is named "schedule".
std::vector<std::string> review_names(const std::vector<fs::path>& paths)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const fs::path& path : paths) {
        const std::string stem = path.stem().empty() ? std::string("schedule") : path.stem().string();
        std::string name = stem;
        for (int n = 2; !taken.insert(lower(name)).second; ++n)
            name = stem + "-" + std::to_string(n);
        names.push_back(std::move(name));
    }
    return names;
}

std::string review_csv(const Doc& rows)
{
    std::string text;
    for (const char* column : REVIEW_COLUMNS)
        text += (text.empty() ? "" : ",") + std::string(column);
    text += '\n';
    for (const Doc& row : rows) {
        bool first = true;
        for (const char* column : REVIEW_COLUMNS) {
            text += (first ? "" : ",") + csv_cell(member(row, column));
            first = false;
        }
        text += '\n';
    }
    return text;
}

int command_review(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers&)
{
    const Arguments arguments = parse_arguments(
        args, {"--out", "--settings", "--profile", "--gate", "--jobs", "--project"}, {"--pdf", "--xlsx"});
    if (arguments.positional.empty())
        throw ArgumentError{"review takes one or more FILEs or folders"};
    const std::string* folder = arguments.option("--out");
    // An empty --out is rejected as if it were missing.
    if (!folder || folder->empty())
        throw ArgumentError{"review needs --out DIR"};
    Review review;
    if (const std::string* gate = arguments.option("--gate"))
        review.gate = parse_gate(*gate);
    review.pdf = arguments.has_flag("--pdf");
    review.xlsx = arguments.has_flag("--xlsx");
    review.options = read_options(arguments);
    review.folder = *folder;
    // Paths, job count and settings are all settled before the output folder is created, so their
    // errors leave nothing on disk.
    const std::vector<fs::path> paths = review_paths(arguments.positional);
    const std::size_t jobs = jobs_of(arguments, paths.size());
    review.settings = review_settings(arguments, err);

    std::error_code ec;
    fs::create_directories(review.folder, ec);
    // The is_directory check also catches an --out path that already exists as a file.
    if (ec || !fs::is_directory(review.folder))
        throw UserError("Could not create the output folder " + *folder + (ec ? ": " + ec.message() : ""));
    // Only made when reports are asked for, and on this thread before any worker starts.
    const std::unique_ptr<QGuiApplication> app = review.pdf || review.xlsx ? gui_application() : nullptr;
    // With no files, the summaries are still written, holding only the CSV header and an empty
    // array.
    if (paths.empty())
        err << "Review: no .xer or .xml files found\n";

    Doc rows = Doc::array();
    bool any_error = false, any_gate_failure = false;
    for (Doc& row : review_all(review, paths, review_names(paths), jobs, err)) {
        any_error = any_error || row["error"].is_string();
        any_gate_failure = any_gate_failure || row["gate"] == "fail";
        rows.push_back(std::move(row));
    }
    write_file_atomic(review.folder / "summary.csv", review_csv(rows));
    AtomicFile summary(review.folder / "summary.json");
    print_document(summary.stream(), rows);
    summary.commit();
    print_document(out, rows);
    // An analysis error outranks a gate failure.
    return any_error ? EXIT_USER_ERROR : any_gate_failure ? EXIT_GATE_FAILED : EXIT_OK;
}

} // namespace corvalith::cli
