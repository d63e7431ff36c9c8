#include "cli_risk.h"

#include <cstdint>
#include <string_view>

#include "cli_commands.h"
#include "cli_report.h"
#include "common/doc.h"
#include "common/numbers.h"
#include "common/text.h"
#include "engine/dcma14.h"
#include "engine/diagnostics.h"
#include "engine/parser.h"
#include "engine/risk_quality_gate.h"
#include "reports/risk_exports.h"
#include "risk/config.h"
#include "risk/orchestrator.h"
#include "risk/parsing.h"
#include "risk/risk_inputs.h"
#include "risk/until_stable.h"

namespace corvalith::cli {
namespace {

// The risk level words of the Monte Carlo tab, and the modifiers themselves.
std::string risk_modifier_of(const std::string& level)
{
    if (auto modifier = risk::risk_modifier_for(level))
        return *modifier;
    throw ArgumentError{"--level must be low, medium or high"};
}

std::int64_t whole_number(const Arguments& arguments, const std::string& name, std::int64_t least)
{
    std::int64_t value = 0;
    if (!parse_integer(*arguments.option(name), value) || value < least)
        throw ArgumentError{name + " must be a whole number of at least " + std::to_string(least)};
    return value;
}

// The iterations of a run: as many as the Monte Carlo tab offers at most, and as few as one for a quick look.
std::int64_t iterations_of(const Arguments& arguments, const std::string& name = "--iterations")
{
    std::int64_t value = 0;
    if (!parse_integer(*arguments.option(name), value) || value < 1 || value > risk::MAX_ITERATIONS)
        throw ArgumentError{name + " must be a whole number from 1 to " + thousands(risk::MAX_ITERATIONS)};
    return value;
}

// The logic checks that decide whether a risk result means anything, on the schedule as the analysis reads it with
// the default DCMA thresholds. The notice goes to `err` before the run starts.
Doc quality_gate_of(const Arguments& arguments, std::ostream& err)
{
    engine::WarningSink warnings; // the risk run reports the file's own warnings
    const engine::ScheduleReader reader =
        engine::parse_xer(arguments.positional.front(), warnings, read_options(arguments));
    Doc gate = engine::risk_quality_gate(engine::DCMA14Engine(reader, warnings).run());
    if (gate["notice"].is_string())
        err << "Notice: " << gate["notice"].get<std::string>() << '\n';
    return gate;
}

// The result document of a single run, or with --until-stable of a run grown until its P80 settles, followed by its
// `until_stable` record.
Doc run_risk(const Arguments& arguments, risk::Schedule& schedule, const risk::AnalysisConfig& config,
             const risk::SimulationOptions& options, std::ostream& err)
{
    const auto progress = [&err](const std::string& stage, double fraction) {
        err << "[" << fixed(100.0 * fraction, 0) << "%] " << stage << '\n';
    };
    const bool until_stable = arguments.has_flag("--until-stable");
    risk::AnalysisOffsets offsets;
    Doc doc;
    Doc stable;
    if (until_stable) {
        const std::int64_t most =
            arguments.option("--max-iterations") ? iterations_of(arguments, "--max-iterations") : risk::MAX_ITERATIONS;
        risk::AnalysisConfig first = config;
        if (!arguments.option("--iterations"))
            first.iterations = risk::STABLE_ROUND_ITERATIONS;
        risk::StableRun run = risk::analyze_until_stable(schedule, first, most, progress, options);
        doc = run.result.to_dict();
        offsets = std::move(run.offsets);
        stable = run.to_doc(most);
    } else {
        doc = risk::analyze(schedule, config, progress, options, &offsets).to_dict();
    }
    if (arguments.has_flag("--with-offsets")) {
        doc["p_offsets"] = offsets.p_offsets;
        doc["baseline_finish_offset"] = offsets.baseline_finish_offset;
    }
    if (until_stable)
        doc["until_stable"] = std::move(stable);
    return doc;
}

} // namespace

int command_risk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    const Arguments arguments = parse_arguments(args,
                                                {"--iterations", "--seed", "--level", "--inputs", "--threads",
                                                 "--project", "--html", "--xlsx", "--pdf", "--max-iterations"},
                                                {"--with-offsets", "--until-stable"});
    if (arguments.positional.size() != 1)
        throw ArgumentError{"risk takes exactly one FILE"};
    if (arguments.option("--max-iterations") && !arguments.has_flag("--until-stable"))
        throw ArgumentError{"--max-iterations goes with --until-stable"};

    risk::AnalysisConfig config;
    config.generate_narrative = false;
    if (arguments.option("--iterations"))
        config.iterations = iterations_of(arguments);
    if (arguments.option("--seed"))
        config.random_seed = static_cast<std::uint64_t>(whole_number(arguments, "--seed", 0));
    if (const std::string* level = arguments.option("--level"))
        config.risk_modifier = risk_modifier_of(*level);
    risk::SimulationOptions options;
    if (arguments.option("--threads"))
        options.threads = static_cast<int>(std::min<std::int64_t>(whole_number(arguments, "--threads", 1), 1024));
    if (const std::string* inputs = arguments.option("--inputs"))
        risk::load_risk_inputs(*inputs, config);

    // The schedule is read for the run first, so that a file it cannot take fails with the run's own message.
    risk::Schedule schedule = risk::parse_schedule(arguments.positional.front(), {}, read_options(arguments));
    const Doc gate = quality_gate_of(arguments, err);
    Doc doc = run_risk(arguments, schedule, config, options, err);
    // Added last: the warnings of the parse summary stay those of the file.
    doc["quality_gate"] = gate;
    // The stand-alone reports, each named on the error stream once written; the document still goes to the output.
    const std::string* html = arguments.option("--html");
    const std::string* xlsx = arguments.option("--xlsx");
    const std::string* pdf = arguments.option("--pdf");
    if (html)
        err << "Wrote " << reports::export_html(doc, *html) << '\n';
    if (xlsx)
        err << "Wrote " << reports::export_xlsx(doc, *xlsx) << '\n';
    if (pdf) {
        const std::unique_ptr<QGuiApplication> app = gui_application();
        err << "Wrote " << reports::export_pdf(doc, *pdf) << '\n';
    }
    print_document(out, doc);
    leftovers.keep(std::move(doc));
    return EXIT_OK;
}

} // namespace corvalith::cli
