/*
 * Implements the analyze command and the settings loading that other commands share. Arguments are
 * checked first: --now and --lookahead are validated before any settings are read, so a bad value
 * fails before any file work. Settings come from --settings or from the user's stored settings. A
 * FixedNow guard then pins the clock for the rest of the command, and the analysis either prints
 * straight from the run or, with a lookahead window, goes through the full run and has the
 * window's document merged into its bundle. What the run built is handed to the caller's Leftovers
 * instead of being freed.
 */
#include "cli_analyze.h"

#include <optional>
#include <utility>

#include "cli_commands.h"
#include "common/dates.h"
#include "common/files.h"
#include "common/numbers.h"
#include "config/settings.h"
#include "engine/analysis.h"
#include "engine/lookahead.h"

namespace corvalith::cli {
namespace {

// These are the top-level groups that read_settings_file checks: each may be null, but any other
// value must be a JSON object.
constexpr const char* SETTINGS_GROUPS[] = {"dcma", "dcma_weights", "sq", "manpower"};

// Restores the real clock when the command ends, however it ends.
class FixedNow
{
public:
    // Records only whether it set a fixed time, so a guard built from an empty optional leaves the
    // clock alone both here and in the destructor.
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
    // Copying is deleted so that two guards never both reset the clock.
    FixedNow(const FixedNow&) = delete;
    FixedNow& operator=(const FixedNow&) = delete;

private:
    bool _active;
};

} // namespace

Doc read_settings_file(const std::filesystem::path& path)
{
    const Doc settings = read_json_file(path, "the settings file");
    if (!settings.is_object())
        throw UserError("Settings file must hold a JSON object: " + path.string());
    for (const char* name : SETTINGS_GROUPS) {
        const Doc value = engine::settings_group(settings, name);
        // A null group passes; any other non-object value, e.g. "dcma": 3, is refused with the
        // group's name.
        if (!value.is_null() && !value.is_object())
            throw UserError("Settings file group \"" + std::string(name) +
                            "\" must be a JSON object: " + path.string());
    }
    return settings;
}

Doc cli_settings(const Arguments& arguments, std::ostream& err)
{
    // --settings takes precedence: a file named there that cannot be used throws, unlike the
    // user's settings below, which only warn.
    if (const std::string* path = arguments.option("--settings"))
        return read_settings_file(*path);
    std::string problem;
    Doc settings = config::load_settings(&problem);
    // A non-empty problem means load_settings could not use the user's file; the returned settings
    // are still used, and err is told so.
    if (!problem.empty())
        err << "corvalith-cli: warning: " << problem << "; the default settings are used\n";
    return settings;
}

int command_analyze(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers)
{
    // --project is accepted here but only read_options reads it; analyze takes no flags.
    const Arguments arguments = parse_arguments(args, {"--settings", "--now", "--lookahead", "--project"}, {});
    if (arguments.positional.size() != 1)
        throw ArgumentError{"analyze takes exactly one FILE"};
    std::optional<DateTime> now;
    if (const std::string* text = arguments.option("--now")) {
        // A text that does not fit "%Y-%m-%d %H:%M" gives an empty optional and is refused.
        now = parse_datetime(*text, "%Y-%m-%d %H:%M");
        if (!now)
            throw ArgumentError{"--now takes a date and time as \"YYYY-MM-DD HH:MM\", not \"" + *text + "\""};
    }
    int lookahead_days = 0;
    if (const std::string* text = arguments.option("--lookahead")) {
        std::int64_t days = 0;
        // The 0 to 36500 range keeps the value well inside int before the cast; 0 is also the
        // default and means no window.
        if (!parse_integer(*text, days) || days < 0 || days > 36500)
            throw ArgumentError{"--lookahead takes a number of days from 0 to 36500, not \"" + *text + "\""};
        lookahead_days = static_cast<int>(days);
    }
    const Doc settings = cli_settings(arguments, err);
    const xer::ReadOptions options = read_options(arguments);

    // The clock is fixed only after every argument and the settings are read, and it stays fixed
    // for both analysis paths; the guard resets it on return or throw.
    const FixedNow fixed_now(now);
    if (lookahead_days == 0) {
        // Printed straight from the run: the phase documents are never built.
        engine::AnalysisRun run = engine::run_analysis_to_print(arguments.positional.front(), settings, options);
        engine::write_analysis(out, run);
        out << '\n';
        leftovers.keep(std::move(run));
        return EXIT_OK;
    }
    // The full run keeps its reader, which apply_lookahead uses to build the window.
    engine::AnalysisRun run = engine::run_analysis(arguments.positional.front(), settings, {}, {}, options);
    // The window's activities are some of the run's, so its skip warnings repeat lines the bundle already has.
    engine::WarningSink window_warnings;
    // The window's warnings go out of scope unprinted; only the window document reaches the
    // bundle.
    Doc window = engine::apply_lookahead(run.reader, settings, lookahead_days, window_warnings);
    // The bundle is moved in and replaced by the merged one, so run.bundle is what gets printed
    // and kept.
    run.bundle = engine::merge_lookahead(std::move(run.bundle), std::move(window));
    print_document(out, run.bundle);
    leftovers.keep(std::move(run));
    return EXIT_OK;
}

} // namespace corvalith::cli
