#include "engine/analysis.h"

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

Doc settings_group(const Doc& settings, const char* name)
{
    if (!settings.is_object())
        return Doc();
    const auto it = settings.find(name);
    return it == settings.end() ? Doc() : *it;
}

AnalysisRun run_analysis(const std::filesystem::path& path, const Doc& settings,
                         const std::function<void(const ScheduleReader&)>& on_loaded)
{
    DEFAULT_SINK.clear();
    AnalysisRun run{Doc(), parse_xer(path)};
    const ScheduleReader& reader = run.reader;
    if (on_loaded)
        on_loaded(reader);

    Doc dcma = DCMA14Engine(reader, settings_group(settings, "dcma"), settings_group(settings, "dcma_weights")).run();
    Doc sq = ScheduleQualityEngine(reader, settings_group(settings, "sq")).run();
    Doc stats = compute_statistics(reader);
    Doc phase = object_with_room(2);
    phase["month"] = run_phase_analysis(dcma, sq, reader, "month");
    phase["quarter"] = run_phase_analysis(dcma, sq, reader, "quarter");
    Doc manpower = build_manpower(reader, settings_group(settings, "manpower"));
    Doc cost = build_cost(reader);
    Doc gao = GAOAssessment(reader, Doc(), dcma, stats).run();

    Doc& bundle = run.bundle = object_with_room(9);
    bundle["dcma"] = std::move(dcma);
    bundle["sq"] = std::move(sq);
    bundle["stats"] = std::move(stats);
    bundle["phase"] = std::move(phase);
    bundle["manpower"] = std::move(manpower);
    bundle["cost"] = std::move(cost);
    bundle["gao"] = std::move(gao);
    bundle["path"] = path.string();
    Doc warnings = Doc::array();
    for (std::string& line : DEFAULT_SINK.all())
        warnings.push_back(std::move(line));
    bundle["warnings"] = std::move(warnings);
    return run;
}

}  // namespace corvalith::engine
