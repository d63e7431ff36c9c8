/*
 * Loads one schedule file, runs every analysis engine over it and gathers their documents into one
 * bundle with the warnings. analyse parses the file, then runs Schedule Quality and statistics on
 * a second thread while DCMA runs on this one. Next it makes the month and quarter phases, either
 * on two more threads or as views, while manpower, cost and GAO run here. Every thread is joined
 * before any failure is rethrown. write_analysis prints the bundle, writing the phase views in
 * place of the null phase member when there are any.
 */
#include "engine/analysis.h"

#include <exception>
#include <future>
#include <utility>

#include "engine/check_records.h"
#include "engine/cost.h"
#include "engine/dcma14.h"
#include "engine/diagnostics.h"
#include "engine/gao.h"
#include "engine/manpower.h"
#include "engine/phase_analyzer.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"

namespace corvalith::engine {

// Returns a copy of the group, so callers may keep it after `settings` changes; a missing group
// gives null.
Doc settings_group(const Doc& settings, const char* name)
{
    if (!settings.is_object())
        return Doc();
    const auto it = settings.find(name);
    return it == settings.end() ? Doc() : *it;
}

namespace {

AnalysisRun analyse(const std::filesystem::path& path, const Doc& settings,
                    const std::function<void(const ScheduleReader&)>& on_loaded, const CancelToken& cancel,
                    const ReadOptions& options, bool phase_views)
{
    WarningSink warnings;
    // Parse warnings go into the same sink ahead of the engines', so they stay first in the
    // bundle's list.
    AnalysisRun run{Doc(), parse_xer(path, warnings, options), std::nullopt};
    const ScheduleReader& reader = run.reader;
    if (on_loaded)
        on_loaded(reader);
    // Throws Cancelled once the token is cancelled; nothing after it runs.
    cancel.checkpoint();

    // Only DCMA, manpower and cost add warnings; they run on this thread in that order and the other engines run
    // beside them, so the warnings keep their order. A failure is reported as the step order has it: DCMA, quality
    // and statistics, the phases, then manpower, cost and GAO.
    auto quality = std::async(std::launch::async, [&] {
        Doc sq = ScheduleQualityEngine(reader, settings_group(settings, "sq")).run();
        return std::pair<Doc, Doc>(std::move(sq), compute_statistics(reader));
    });
    Doc dcma =
        DCMA14Engine(reader, warnings, settings_group(settings, "dcma"), settings_group(settings, "dcma_weights"))
            .run();
    // get waits for the quality thread and rethrows its failure. If DCMA throws first, the
    // std::async future's destructor still waits for that thread before unwinding.
    auto quality_and_stats = quality.get();
    Doc& sq = quality_and_stats.first;
    Doc& stats = quality_and_stats.second;
    cancel.checkpoint();

    const auto phase_of = [&](const char* granularity) {
        // The lambda holds dcma, sq and reader by reference, so both phase futures must be read
        // (below) before those locals can go.
        return std::async(std::launch::async,
                          [&, granularity] { return run_phase_analysis(dcma, sq, reader, granularity); });
    };
    std::future<Doc> month, quarter;
    if (phase_views) {
        // Views only note where each entry falls: cheap enough to make here, in the step order.
        run.phase_views.emplace(
            PhaseViews{PhaseView(dcma, sq, reader, "month"), PhaseView(dcma, sq, reader, "quarter")});
    } else {
        month = phase_of("month");
        quarter = phase_of("quarter");
    }
    Doc manpower, cost, gao;
    std::exception_ptr failure;
    // Failures here are held until the phase futures are read. A phase failure, earlier in step
    // order, is then the one thrown, and no phase thread still uses dcma or sq.
    try {
        manpower = build_manpower(reader, warnings, settings_group(settings, "manpower"));
        cancel.checkpoint();
        cost = build_cost(reader, warnings);
        gao = GAOAssessment(reader, &dcma, &stats).run();
    } catch (...) {
        failure = std::current_exception();
    }
    Doc phase;
    if (!phase_views) {
        phase = object_with_room(2);
        phase["month"] = month.get();
        phase["quarter"] = quarter.get();
    }
    if (failure)
        std::rethrow_exception(failure);

    // Room for the nine members set below.
    Doc& bundle = run.bundle = object_with_room(9);
    bundle["dcma"] = std::move(dcma);
    bundle["sq"] = std::move(sq);
    bundle["stats"] = std::move(stats);
    bundle["phase"] = std::move(phase);
    bundle["manpower"] = std::move(manpower);
    bundle["cost"] = std::move(cost);
    bundle["gao"] = std::move(gao);
    bundle["path"] = path.string();
    Doc lines = Doc::array();
    for (std::string& line : warnings.all())
        lines.push_back(std::move(line));
    bundle["warnings"] = std::move(lines);
    return run;
}

} // namespace

AnalysisRun run_analysis(const std::filesystem::path& path, const Doc& settings,
                         const std::function<void(const ScheduleReader&)>& on_loaded, const CancelToken& cancel,
                         const ReadOptions& options)
{
    return analyse(path, settings, on_loaded, cancel, options, false);
}

AnalysisRun run_analysis_to_print(const std::filesystem::path& path, const Doc& settings, const ReadOptions& options)
{
    return analyse(path, settings, {}, {}, options, true);
}

void write_analysis(std::ostream& out, const AnalysisRun& run)
{
    if (!run.phase_views) {
        write_json(out, run.bundle);
        return;
    }
    JsonWriter writer(out);
    writer.begin_object();
    // Members come out in the bundle's own key order; only "phase" is swapped for the views.
    for (const auto& [key, value] : run.bundle.get_ref<const Doc::object_t&>()) {
        writer.key(key);
        if (key != "phase") {
            writer.value(value);
            continue;
        }
        writer.begin_object();
        writer.key("month");
        run.phase_views->month.write(writer);
        writer.key("quarter");
        run.phase_views->quarter.write(writer);
        writer.end();
    }
    writer.end();
    // The writer may buffer, so the text reaches `out` only after this flush.
    writer.flush();
}

} // namespace corvalith::engine
