/*
 * Manages the named files of the settings folder: full settings profiles, weight profiles and the
 * installed firm logo. Names given for loading or deleting are used as they stand but must pass
 * is_plain_name. Names for saving are first reduced by clean_name, so "A/B" is saved as "AB".
 * Profiles load through read_document, merge_defaults and fill_credentials. Saving sends the
 * secrets to the credential store before writing a copy with them blanked. The three built-in
 * weight presets exist only in memory and shadow any file of the same name.
 */
#include "config/settings.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <system_error>

#include "common/errors.h"
#include "config/settings_files.h"

// Profiles, weight profiles and the firm logo: the named files of the settings folder.
namespace corvalith::config {

namespace fs = std::filesystem;
using namespace detail;

namespace {

bool is_blank(const std::string& name)
{
    // Uses QString's trimming, so a name of only Unicode white space also counts as blank.
    return QString::fromStdString(name).trimmed().isEmpty();
}

// A name used as given must still stay inside its folder: one with a separator, or "." / "..", names no profile.
bool is_plain_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

fs::path named_file(const fs::path& folder, const std::string& name)
{
    // No cleaning happens here: "Site plan" maps to "Site plan.json" in the given folder.
    return folder / path_of(name + ".json");
}

std::vector<std::string> json_file_names(const fs::path& folder)
{
    // A file named just ".json" is skipped by the length test. A folder that cannot be opened
    // gives an empty list, because the error_code form of the iterator is used.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string file_name = text_of(entry.path().filename());
        std::error_code kind_ec;
        if (file_name.size() > 5 && file_name.ends_with(".json") && entry.is_regular_file(kind_ec))
            names.push_back(file_name.substr(0, file_name.size() - 5));
    }
    std::sort(names.begin(), names.end()); // byte order of UTF-8 is code point order
    return names;
}

void remove_named_file(const fs::path& file, const std::string& what)
{
    // A missing file counts as already deleted; any other failure becomes a UserError naming the
    // file.
    std::error_code ec;
    fs::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw UserError("Could not delete " + what + " " + text_of(file) + ": " + ec.message());
}

bool is_builtin_preset(const std::string& name)
{
    // The match is exact and case-sensitive, so "standard" is not a built-in name and can be
    // saved.
    return std::any_of(BUILTIN_WEIGHT_PRESETS.begin(), BUILTIN_WEIGHT_PRESETS.end(),
                       [&](const auto& preset) { return preset.first == name; });
}

std::vector<fs::path> logo_files(const fs::path& folder)
{
    // Sorted by path, so the first entry is the one get_logo_path tries first. The temporary
    // ".firm_logo.partial" never matches because of its leading dot.
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code kind_ec;
        if (text_of(entry.path().filename()).starts_with("firm_logo.") && !entry.is_directory(kind_ec))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string lower_extension(const fs::path& source)
{
    // "logo." has the extension "." (size 1), so it gives ".png" just as no extension does;
    // otherwise ".JPG" becomes ".jpg".
    const std::string extension = text_of(source.extension());
    if (extension.size() < 2)
        return ".png";
    return QString::fromStdString(extension).toLower().toStdString();
}

} // namespace

// Standard weighs every check 1.0 and Lenient 0.5; Aggressive raises some checks, check 7 the most
// at 3.0.
const std::vector<std::pair<std::string, Doc>> BUILTIN_WEIGHT_PRESETS = {
    {"Standard", weights_of({1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0})},
    {"Aggressive", weights_of({2.0, 2.0, 1.5, 1.0, 1.5, 1.0, 3.0, 1.0, 2.0, 1.0, 1.5, 2.0, 2.0, 1.5})},
    {"Lenient", weights_of({0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5})},
};

fs::path profiles_dir()
{
    // config_dir runs on each call, so a removed folder is made again.
    return created(config_dir() / PROFILES_DIRNAME);
}

fs::path weight_profiles_dir()
{
    return created(config_dir() / WEIGHT_PROFILES_DIRNAME);
}

std::vector<std::string> list_profiles()
{
    return json_file_names(profiles_dir());
}

Doc load_profile(const std::string& name)
{
    // The name is not cleaned, so it must match a listed name exactly; one with a separator is
    // reported as not found.
    const fs::path file = named_file(profiles_dir(), name);
    std::error_code ec;
    if (!is_plain_name(name) || !fs::is_regular_file(file, ec))
        throw UserError("Profile not found: " + name);
    const std::optional<Doc> stored = read_document(file);
    // Unlike load_settings, which falls back to the defaults, a profile that is not a JSON object
    // is an error here.
    if (!stored)
        throw UserError("Profile '" + name + "' could not be read: " + text_of(file) + " is not a settings document");
    Doc settings = merge_defaults(*stored);
    fill_credentials(settings);
    return settings;
}

fs::path save_profile(const std::string& name, const Doc& settings)
{
    // The checks run in this order, so "  " gives "cannot be empty" while "***" gives "has no
    // valid characters".
    if (is_blank(name))
        throw UserError("Profile name cannot be empty");
    const std::string clean = clean_name(name);
    if (clean.empty())
        throw UserError("Profile name has no valid characters");
    if (!settings.is_object())
        throw UserError("Could not save profile '" + clean + "': the document is not a JSON object");
    // An existing profile with the same cleaned name is overwritten.
    const fs::path file = named_file(profiles_dir(), clean);
    // A secret read from an old profile file must not be lost when the file is rewritten without it.
    store_credentials(settings, false);
    write_document(without_credentials(settings), file);
    return file;
}

void delete_profile(const std::string& name)
{
    // A name that is not plain is ignored silently, the same as a missing file.
    if (is_plain_name(name))
        remove_named_file(named_file(profiles_dir(), name), "profile");
}

std::string install_logo(const std::string& src_path)
{
    if (src_path.empty())
        return "";
    const fs::path source = path_of(src_path);
    std::error_code ec;
    if (!fs::exists(source, ec))
        throw UserError("Logo file not found: " + src_path);
    const fs::path folder = config_dir();
    const fs::path destination = folder / path_of("firm_logo" + lower_extension(source));
    // Re-installing the file that already is the installed logo copies nothing. A copy keeps the
    // source's permissions and modification time.
    if (!fs::equivalent(source, destination, ec)) {
        // The copy replaces the installed logo in one rename, so a failed copy leaves the previous logo in place.
        const fs::path partial = folder / ".firm_logo.partial";
        fs::remove(partial, ec);
        fs::copy_file(source, partial, ec);
        if (!ec)
            fs::permissions(partial, fs::status(source).permissions(), ec);
        if (!ec)
            fs::last_write_time(partial, fs::last_write_time(source), ec);
        if (!ec)
            fs::rename(partial, destination, ec);
        // The reason is saved before the cleanup, because the cleanup reuses ec; the previous
        // logo, if any, stays in place.
        if (ec) {
            const std::string reason = ec.message();
            fs::remove(partial, ec);
            throw UserError("Could not install the logo " + src_path + ": " + reason);
        }
    }
    for (const fs::path& file : logo_files(folder)) {
        // Switching from a .png to a .jpg logo leaves only firm_logo.jpg. The source itself is
        // never deleted, even when it is an older firm_logo.* file in this folder.
        if (file != destination && !fs::equivalent(file, source, ec))
            fs::remove(file, ec); // a stale logo that cannot be deleted stays
    }
    return text_of(destination);
}

std::string get_logo_path()
{
    try {
        for (const fs::path& file : logo_files(config_dir())) {
            std::error_code ec;
            // An entry that is not a regular file, such as a link to a missing file, is skipped
            // and the next name is tried.
            if (fs::is_regular_file(file, ec))
                return text_of(file);
        }
    } catch (const std::exception&) {
        // Without a settings folder there is no installed logo.
    }
    return "";
}

void remove_logo()
{
    // Unlike get_logo_path, this lets config_dir's UserError escape when the folder cannot be
    // made.
    for (const fs::path& file : logo_files(config_dir())) {
        std::error_code ec;
        fs::remove(file, ec); // one that cannot be deleted stays
    }
}

std::vector<std::string> list_weight_profiles()
{
    std::vector<std::string> names;
    // The built-in names always come first in their fixed order. A saved "Standard.json" is
    // hidden, since loading that name returns the preset anyway.
    for (const auto& preset : BUILTIN_WEIGHT_PRESETS)
        names.push_back(preset.first);
    for (std::string& name : json_file_names(weight_profiles_dir())) {
        if (!is_builtin_preset(name))
            names.push_back(std::move(name));
    }
    return names;
}

Doc load_weight_profile(const std::string& name)
{
    // A built-in name returns its preset before any file is looked at.
    for (const auto& [preset_name, weights] : BUILTIN_WEIGHT_PRESETS) {
        if (preset_name == name)
            return weights;
    }
    const fs::path file = named_file(weight_profiles_dir(), name);
    std::error_code ec;
    if (!is_plain_name(name) || !fs::is_regular_file(file, ec))
        throw UserError("Weight profile not found: " + name);
    const std::optional<Doc> stored = read_document(file);
    if (!stored)
        throw UserError("Weight profile '" + name + "' could not be read: " + text_of(file) + " is not a JSON object");
    // Each number is copied as a double, so a stored 2 loads as 2.0. Keys are not checked, and the
    // first value that is not a number fails the whole load.
    Doc weights = Doc::object();
    for (const auto& [key, value] : stored->items()) {
        if (!value.is_number())
            throw UserError("Weight profile '" + name + "' could not be read: the weight of check " + key +
                            " is not a number");
        weights[key] = value.get<double>();
    }
    return weights;
}

fs::path save_weight_profile(const std::string& name, const Doc& weights)
{
    if (is_blank(name))
        throw UserError("Weight profile name cannot be empty");
    // The built-in test uses the raw name, before cleaning.
    if (is_builtin_preset(name))
        throw UserError("'" + name + "' is a built-in preset; pick a different name");
    const std::string clean = clean_name(name);
    if (clean.empty())
        throw UserError("Weight profile name has no valid characters");
    if (!weights.is_object())
        throw UserError("Could not save weight profile '" + clean + "': the weights are not a map");
    // Each entry is rebuilt as a double (1 is written as 1.0). The first value that is not a
    // number refuses the save before anything is written.
    Doc document = Doc::object();
    for (const auto& [key, value] : weights.items()) {
        if (!value.is_number())
            throw UserError("Could not save weight profile '" + clean + "': the weight of check " + key +
                            " is not a number");
        document[key] = value.get<double>();
    }
    const fs::path file = named_file(weight_profiles_dir(), clean);
    write_document(document, file);
    return file;
}

void delete_weight_profile(const std::string& name)
{
    // Built-in names are refused before the plain-name test; any other name that is not plain is
    // ignored silently.
    if (is_builtin_preset(name))
        throw UserError("Cannot delete a built-in weight preset");
    if (is_plain_name(name))
        remove_named_file(named_file(weight_profiles_dir(), name), "weight profile");
}

} // namespace corvalith::config
