#include "cli_risk.h"

#include <cstdint>
#include <string_view>

#include "cli_commands.h"
#include "cli_report.h"
#include "common/doc.h"
#include "common/numbers.h"
#include "common/text.h"
#include "reports/risk_exports.h"
#include "risk/config.h"
#include "risk/orchestrator.h"
#include "risk/parsing.h"
#include "risk/risk_inputs.h"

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
std::int64_t iterations_of(const Arguments& arguments)
{
    std::int64_t value = 0;
    if (!parse_integer(*arguments.option("--iterations"), value) || value < 1 || value > risk::MAX_ITERATIONS)
        throw ArgumentError{"--iterations must be a whole number from 1 to " + thousands(risk::MAX_ITERATIONS)};
    return value;
}

} // namespace

int command_risk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    const Arguments arguments = parse_arguments(
        args, {"--iterations", "--seed", "--level", "--inputs", "--threads", "--project", "--html", "--xlsx", "--pdf"},
        {"--with-offsets"});
    if (arguments.positional.size() != 1)
        throw ArgumentError{"risk takes exactly one FILE"};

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

    risk::Schedule schedule = risk::parse_schedule(arguments.positional.front(), {}, read_options(arguments));
    risk::AnalysisOffsets offsets;
    const auto progress = [&err](const std::string& stage, double fraction) {
        err << "[" << fixed(100.0 * fraction, 0) << "%] " << stage << '\n';
    };
    const risk::AnalysisResult result = risk::analyze(schedule, config, progress, options, &offsets);

    Doc doc = result.to_dict();
    if (arguments.has_flag("--with-offsets")) {
        doc["p_offsets"] = offsets.p_offsets;
        doc["baseline_finish_offset"] = offsets.baseline_finish_offset;
    }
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
