#include "cli_portfolio.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "cli_analyze.h"
#include "cli_commands.h"
#include "common/doc.h"
#include "common/errors.h"
#include "engine/portfolio.h"

namespace corvalith::cli {
namespace {

bool has_xer_suffix(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xer";
}

std::vector<std::filesystem::path> xer_files_of(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (has_xer_suffix(it->path()) && it->is_regular_file(type_ec))
            files.push_back(it->path());
    }
    if (ec)
        throw UserError("Cannot list the folder " + folder.string() + ": " + ec.message());
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.string() < b.string(); });
    return files;
}

} // namespace

std::vector<std::filesystem::path> portfolio_paths(const std::vector<std::string>& arguments)
{
    std::vector<std::filesystem::path> paths;
    for (const std::string& argument : arguments) {
        std::error_code ec;
        if (std::filesystem::is_directory(argument, ec)) {
            const std::vector<std::filesystem::path> files = xer_files_of(argument);
            paths.insert(paths.end(), files.begin(), files.end());
        } else {
            paths.emplace_back(argument);
        }
    }
    return paths;
}

int command_portfolio(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers&)
{
    const Arguments arguments = parse_arguments(args, {"--settings", "--project"}, {});
    if (arguments.positional.empty())
        throw ArgumentError{"portfolio takes one or more FILEs or a folder"};
    const Doc settings = cli_settings(arguments, err);
    const xer::ReadOptions options = read_options(arguments);
    const std::vector<std::filesystem::path> paths = portfolio_paths(arguments.positional);
    if (paths.empty())
        err << "Portfolio: no .xer files found\n";

    // The roll-up document has no place for skip warnings; a file that fails is listed in its `errors`.
    engine::WarningSink warnings;
    const Doc result = engine::build_portfolio(
        paths, settings, warnings,
        [&err](int done, int total, const std::string& name) {
            err << "Portfolio: analyzed " << done << '/' << total << "  (" << name << ")\n" << std::flush;
        },
        options);
    print_document(out, result);
    return EXIT_OK;
}

} // namespace corvalith::cli
