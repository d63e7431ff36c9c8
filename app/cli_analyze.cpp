#include "cli_analyze.h"

#include <optional>

#include "cli_commands.h"
#include "common/dates.h"
#include "common/files.h"
#include "engine/dcma14.h"
#include "engine/diagnostics.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"

namespace corvalith::cli {
namespace {

constexpr const char* SETTINGS_GROUPS[] = {"dcma", "dcma_weights", "sq"};

Doc group(const Doc& settings, const char* name)
{
    if (!settings.is_object())
        return Doc();
    const auto it = settings.find(name);
    return it == settings.end() ? Doc() : *it;
}

// Restores the real clock when the command ends, however it ends.
class FixedNow {
public:
    explicit FixedNow(std::optional<DateTime> value) : _active(value.has_value())
    {
        if (_active)
            set_fixed_now(value);
    }
    ~FixedNow()
    {
        if (_active)
            set_fixed_now(std::nullopt);
    }
    FixedNow(const FixedNow&) = delete;
    FixedNow& operator=(const FixedNow&) = delete;

private:
    bool _active;
};

}  // namespace

Doc analyze_schedule(const engine::ScheduleReader& reader, const Doc& settings)
{
    Doc result = engine::object_with_room(9);   // the bundle grows to nine keys
    result["dcma"] = engine::DCMA14Engine(reader, group(settings, "dcma"), group(settings, "dcma_weights")).run();
    result["sq"] = engine::ScheduleQualityEngine(reader, group(settings, "sq")).run();
    result["stats"] = engine::compute_statistics(reader);
    return result;
}

Doc read_settings_file(const std::filesystem::path& path)
{
    const std::string text = read_file_bytes(path);
    Doc settings;
    try {
        settings = Doc::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw UserError("Settings file is not valid JSON: " + path.string() + " (" + e.what() + ")");
    }
    if (!settings.is_object())
        throw UserError("Settings file must hold a JSON object: " + path.string());
    for (const char* name : SETTINGS_GROUPS) {
        const Doc value = group(settings, name);
        if (!value.is_null() && !value.is_object())
            throw UserError("Settings file group \"" + std::string(name) + "\" must be a JSON object: " +
                            path.string());
    }
    return settings;
}

int command_analyze(const std::vector<std::string>& args, std::ostream& out, std::ostream&)
{
    const Arguments arguments = parse_arguments(args, {"--settings", "--now"}, {});
    if (arguments.positional.size() != 1)
        throw ArgumentError{"analyze takes exactly one FILE"};
    std::optional<DateTime> now;
    if (const std::string* text = arguments.option("--now")) {
        now = parse_datetime(*text, "%Y-%m-%d %H:%M");
        if (!now)
            throw ArgumentError{"--now takes a date and time as \"YYYY-MM-DD HH:MM\", not \"" + *text + "\""};
    }
    const Doc settings = arguments.option("--settings") ? read_settings_file(*arguments.option("--settings")) : Doc();

    const FixedNow fixed_now(now);
    engine::DEFAULT_SINK.clear();   // each analysis run starts with no warnings of an earlier one
    const engine::ScheduleReader reader = engine::parse_xer(arguments.positional.front());
    out << dump_json(analyze_schedule(reader, settings), 2) << '\n';
    return EXIT_OK;
}

}  // namespace corvalith::cli
