#include "cli_risk.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "cli_commands.h"
#include "common/doc.h"
#include "common/files.h"
#include "common/numbers.h"
#include "risk/orchestrator.h"
#include "risk/parsing.h"

namespace corvalith::cli {
namespace {

std::string lowered_trimmed(std::string text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The risk level words of the Monte Carlo tab, and the modifiers themselves.
std::string risk_modifier_of(const std::string& level)
{
    const std::string text = lowered_trimmed(level);
    if (text == "low")
        return "conservative";
    if (text == "medium")
        return "standard";
    if (text == "high")
        return "aggressive";
    if (text == "conservative" || text == "standard" || text == "aggressive")
        return text;
    throw ArgumentError{"--level must be low, medium or high"};
}

std::int64_t whole_number(const Arguments& arguments, const std::string& name, std::int64_t least)
{
    std::int64_t value = 0;
    if (!parse_integer(*arguments.option(name), value) || value < least)
        throw ArgumentError{name + " must be a whole number of at least " + std::to_string(least)};
    return value;
}

// The inputs file of a schedule: hand estimates, correlation groups and the risk register. Missing members are
// empty; a file that cannot be read or is not a JSON object fails, since the user named it.
void load_inputs(const std::string& path, risk::AnalysisConfig& config)
{
    Doc inputs;
    try {
        inputs = Doc::parse(read_file_bytes(path));
    } catch (const Doc::exception& e) {
        throw UserError("Could not read Monte Carlo inputs " + path + ": " + e.what());
    }
    if (!inputs.is_object())
        throw UserError("Could not read Monte Carlo inputs " + path + ": not a JSON object");
    if (const auto it = inputs.find("activity_estimates"); it != inputs.end() && it->is_object())
        config.activity_estimates = *it;
    if (const auto it = inputs.find("correlation_groups"); it != inputs.end() && it->is_object())
        for (const auto& [label, members] : it->items()) {
            std::vector<std::string> keys;
            if (members.is_array())
                for (const auto& member : members)
                    if (member.is_string())
                        keys.push_back(member.get<std::string>());
            config.correlation_groups.set(label, std::move(keys));
        }
    if (const auto it = inputs.find("risks"); it != inputs.end() && it->is_array())
        for (const auto& risk : *it)
            config.risks.emplace_back(risk);
}

}  // namespace

int command_risk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    const Arguments arguments =
        parse_arguments(args, {"--iterations", "--seed", "--level", "--inputs", "--threads"}, {"--with-offsets"});
    if (arguments.positional.size() != 1)
        throw ArgumentError{"risk takes exactly one FILE"};

    risk::AnalysisConfig config;
    config.generate_narrative = false;
    if (arguments.option("--iterations"))
        config.iterations = whole_number(arguments, "--iterations", 1);
    if (arguments.option("--seed"))
        config.random_seed = static_cast<std::uint64_t>(whole_number(arguments, "--seed", 0));
    if (const std::string* level = arguments.option("--level"))
        config.risk_modifier = risk_modifier_of(*level);
    risk::SimulationOptions options;
    if (arguments.option("--threads"))
        options.threads = static_cast<int>(std::min<std::int64_t>(whole_number(arguments, "--threads", 1), 1024));
    if (const std::string* inputs = arguments.option("--inputs"))
        load_inputs(*inputs, config);

    risk::Schedule schedule = risk::parse_schedule(arguments.positional.front());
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
    print_document(out, doc);
    leftovers.keep(std::move(doc));
    return EXIT_OK;
}

}  // namespace corvalith::cli
