/*
 * Finds the per-user settings folder, loads the JSON settings file merged over built-in defaults,
 * and saves it back atomically under a file lock. Loading goes through merge_defaults, which keeps
 * only the known groups and the recent-files list and lets a stored value replace a default only
 * when both are of the same kind. Secrets never reach the file: fill_credentials pulls them from
 * the credential store after loading, and saving writes them back with store_credentials and
 * blanks them with without_credentials. The recent-files list belongs to the file and changes only
 * through store_recent_files.
 */
#include "config/settings.h"

#include <QChar>
#include <QString>

#include <cstdlib>
#include <functional>
#include <optional>
#include <system_error>

#include "common/errors.h"
#include "common/files.h"
#include "config/credentials.h"
#include "config/settings_files.h"
#include "engine/thresholds.h"

#if defined(_WIN32)
#include <cstring>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace corvalith::config {

namespace fs = std::filesystem;
using namespace detail;

namespace {

std::optional<fs::path> environment_path(const char* name)
{
#if defined(_WIN32)
    // The variable name is widened byte by byte, which holds for ASCII names. The wide getenv
    // keeps non-ASCII folder names intact.
    const std::wstring wide(name, name + std::strlen(name));
    const wchar_t* value = _wgetenv(wide.c_str());
    // An empty value counts as unset, so the next source is tried.
    if (value && *value)
        return fs::path(value);
#else
    const char* value = std::getenv(name);
    if (value && *value)
        return fs::path(value);
#endif
    return std::nullopt;
}

fs::path home_dir()
{
#if defined(_WIN32)
    if (auto home = environment_path("USERPROFILE"))
        return *home;
#else
    if (auto home = environment_path("HOME"))
        return *home;
    // With HOME unset, the account's password-database entry gives the home folder.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return fs::path(entry->pw_dir);
#endif
    throw UserError("Could not find the user's home folder for the settings");
}

fs::path base_config_dir()
{
#if defined(_WIN32)
    if (auto appdata = environment_path("APPDATA"))
        return *appdata;
    return home_dir() / "AppData" / "Roaming";
#elif defined(__APPLE__)
    return home_dir() / "Library" / "Application Support";
#else
    if (auto xdg = environment_path("XDG_CONFIG_HOME"))
        return *xdg;
    return home_dir() / ".config";
#endif
}

bool same_kind(const Doc& a, const Doc& b)
{
    // Integers and floating numbers count as the same kind, so a stored 3 may replace a default of
    // 2.5.
    return (a.is_number() && b.is_number()) || a.type() == b.type();
}

// Defaults first in their order, then stored keys the defaults lack. A stored value of another kind than its
// default (text where a number belongs) would stop every analysis, so the default stays.
Doc merge_group(const Doc& defaults, const Doc& stored)
{
    // Example: defaults {a: 1, b: "x"} and stored {a: 2.5, b: 3, c: true} give {a: 2.5, b: "x", c:
    // true}.
    Doc group = defaults;
    if (!stored.is_object())
        return group;
    for (const auto& [key, value] : stored.items()) {
        const auto it = group.find(key);
        if (it == group.end())
            group[key] = value;
        else if (same_kind(*it, value))
            *it = value;
    }
    return group;
}

// The threshold groups start from the values of the engines that read them.
const Doc& group_defaults(std::string_view group)
{
    if (group == "dcma")
        return engine::DCMA_DEFAULTS;
    if (group == "sq")
        return engine::SQ_DEFAULTS;
    if (group == "manpower")
        return engine::MANPOWER_DEFAULTS;
    if (group == "dcma_weights")
        return engine::DCMA_WEIGHTS_DEFAULT;
    if (group == "branding")
        return BRANDING_DEFAULTS;
    if (group == "ui")
        return UI_DEFAULTS;
    if (group == "reports")
        return REPORTS_DEFAULTS;
    if (group == "sharing")
        return SHARING_DEFAULTS;
    if (group == "risk")
        return RISK_DEFAULTS;
    // Any name not listed above gets the snapshot defaults.
    return SNAPSHOT_DEFAULTS;
}

bool present(const fs::path& path)
{
    std::error_code ec;
    // symlink_status counts a broken symbolic link as present. An error reads as absent.
    return fs::exists(fs::symlink_status(path, ec));
}

Doc loaded_settings(const fs::path& path, std::string* problem)
{
    // A file that exists but cannot be read gives the defaults and sets `problem`. A missing file
    // gives the defaults and leaves `problem` alone.
    Doc settings = present(path) ? merge_defaults(read_document(path, problem).value_or(Doc())) : default_settings();
    fill_credentials(settings);
    return settings;
}

// Replaces the stored recent-files list, built by `update` from the list stored now. A settings file that exists but
// cannot be read as a document is the user's to repair: bookkeeping never overwrites it.
void store_recent_files(const std::function<std::vector<std::string>(const Doc& stored)>& update)
{
    const fs::path path = settings_path();
    // The lock is taken before reading, so no other save can land between this read and the write.
    const FileLock lock(path);
    std::optional<Doc> stored;
    if (present(path)) {
        stored = read_document(path);
        if (!stored)
            return;
    }
    Doc settings = merge_defaults(stored.value_or(Doc()));
    fill_credentials(settings);
    // `update` sees the settings as stored, or an empty object when there is no file.
    settings["recent_files"] = update(stored.value_or(Doc::object()));
    // The credentials filled from the store are written back; write_credential makes no store call
    // for unchanged ones.
    store_credentials(settings, true);
    write_document(without_credentials(settings), path);
}

} // namespace

namespace detail {

std::string text_of(const fs::path& path)
{
    // Both conversions go through UTF-8, so non-ASCII paths survive on Windows too.
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

fs::path path_of(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

fs::path created(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // This also fails when the name exists as something other than a folder. Then ec is clear, and
    // the message names the obstacle.
    if (ec || !fs::is_directory(folder))
        throw UserError("Could not create the settings folder " + text_of(folder) + ": " +
                        (ec ? ec.message() : "a file of that name is in the way"));
    return folder;
}

Doc weights_of(const std::array<double, 14>& values)
{
    Doc weights = Doc::object();
    // The keys are "1" to "14", for values[0] to values[13].
    for (std::size_t i = 0; i < values.size(); ++i)
        weights[std::to_string(i + 1)] = values[i];
    return weights;
}

Doc merge_defaults(const Doc& stored)
{
    Doc settings = default_settings();
    if (!stored.is_object())
        return settings;
    // Top-level keys other than the known groups and recent_files are dropped. Each group is
    // merged over its own defaults.
    for (const char* name : SETTINGS_GROUPS) {
        if (const auto it = stored.find(name); it != stored.end())
            settings[name] = merge_group(group_defaults(name), *it);
    }
    // A recent_files value that is not an array is ignored.
    if (const auto it = stored.find("recent_files"); it != stored.end() && it->is_array())
        settings["recent_files"] = *it;
    return settings;
}

std::optional<Doc> read_document(const fs::path& path, std::string* problem)
{
    try {
        Doc doc = read_json_file(path, "the settings file");
        if (doc.is_object())
            return doc;
        // A readable file that holds an array or a scalar is treated as unreadable.
        if (problem)
            *problem = "Could not read the settings file " + text_of(path) + ": it does not hold a JSON object";
    } catch (const std::exception& e) {
        // Read and parse failures become the problem text, so callers get nullopt rather than an
        // exception.
        if (problem)
            *problem = e.what();
    }
    return std::nullopt;
}

void write_document(const Doc& doc, const fs::path& path)
{
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec)
            throw UserError("Could not create the folder " + text_of(path.parent_path()) + ": " + ec.message());
    }
    write_file_atomic(path, dump_json(doc, 2, true));
}

void fill_credentials(Doc& settings)
{
    Doc& sharing = settings["sharing"];
    for (const char* key : CREDENTIAL_KEYS) {
        const auto it = sharing.find(key);
        // Only a missing, non-text or empty value is taken from the store, so a secret just typed
        // into the settings wins.
        if (it == sharing.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
            sharing[key] = read_credential(key);
    }
}

void store_credentials(const Doc& settings, bool remove_empty)
{
    const auto sharing = settings.find("sharing");
    if (sharing == settings.end() || !sharing->is_object())
        return;
    for (const char* key : CREDENTIAL_KEYS) {
        const auto it = sharing->find(key);
        if (it == sharing->end() || !it->is_string())
            continue;
        const auto& value = it->get_ref<const std::string&>();
        // With remove_empty, an emptied field reaches write_credential, which removes the stored
        // entry.
        if (!value.empty() || remove_empty)
            write_credential(key, value);
    }
}

Doc without_credentials(const Doc& settings)
{
    Doc copy = settings;
    if (const auto sharing = copy.find("sharing"); sharing != copy.end() && sharing->is_object()) {
        for (const char* key : CREDENTIAL_KEYS) {
            if (const auto it = sharing->find(key); it != sharing->end())
                *it = "";
        }
    }
    return copy;
}

// Letters and digits of any script, blanks, "_" and "-"; leading and trailing blanks removed.
std::string clean_name(const std::string& name)
{
    // Example: "  Q3 — plan!  " keeps letters, digits and spaces, giving "Q3  plan" once the outer
    // spaces are removed.
    QString clean;
    for (const char32_t c : QString::fromStdString(name).toUcs4()) {
        if (QChar::isLetterOrNumber(c) || c == U' ' || c == U'_' || c == U'-')
            clean += QString::fromUcs4(&c, 1);
    }
    while (clean.startsWith(QLatin1Char(' ')))
        clean.remove(0, 1);
    while (clean.endsWith(QLatin1Char(' ')))
        clean.chop(1);
    return clean.toStdString();
}

} // namespace detail

fs::path config_dir()
{
    // Creates the folder on every call and throws UserError when it cannot.
    return created(base_config_dir() / "Corvalith");
}

fs::path settings_path()
{
    return config_dir() / SETTINGS_FILENAME;
}

Doc default_settings()
{
    Doc settings = Doc::object();
    for (const char* name : SETTINGS_GROUPS)
        settings[name] = group_defaults(name);
    return settings;
}

Doc load_settings(std::string* problem)
{
    fs::path path;
    try {
        path = settings_path();
    } catch (const std::exception&) {
        // No settings folder can be made (no home folder, a read-only disk): the program runs on the defaults.
        Doc settings = default_settings();
        fill_credentials(settings);
        return settings;
    }
    return loaded_settings(path, problem);
}

Doc load_settings(const fs::path& path, std::string* problem)
{
    return loaded_settings(path, problem);
}

std::optional<fs::path> save_settings(const Doc& settings)
{
    return save_settings(settings, settings_path());
}

std::optional<fs::path> save_settings(const Doc& settings, const fs::path& path)
{
    if (!settings.is_object())
        throw UserError("Could not save settings: the document is not a JSON object");
    Doc document = without_credentials(settings);
    if (path.has_parent_path())
        created(path.parent_path());
    // The lock covers both the read of the current file and the write, so a recent-files update
    // running at the same time is not lost.
    const FileLock lock(path);
    // The recent-files list belongs to the file: a document loaded earlier must not put back an older list.
    std::optional<fs::path> kept_aside;
    std::optional<Doc> current;
    if (present(path)) {
        current = read_document(path);
        if (!current)
            kept_aside = keep_aside(path);
    }
    // When there is no readable current file, or it has no list, any list in `settings` is dropped
    // as well.
    if (current && current->contains("recent_files"))
        document["recent_files"] = (*current)["recent_files"];
    else
        document.erase("recent_files");
    // remove_empty is true, so clearing a secret in the settings deletes it from the store.
    store_credentials(settings, true);
    write_document(document, path);
    return kept_aside;
}

Doc reset_settings()
{
    return reset_settings(settings_path());
}

Doc reset_settings(const fs::path& path)
{
    const Doc settings = default_settings();
    // Saving keeps the file's recent-files list, so a reset leaves that list as it was.
    save_settings(settings, path);
    return settings;
}

std::vector<std::string> load_recent_files()
{
    std::vector<std::string> paths;
    std::optional<Doc> stored;
    try {
        // Only settings_path() can throw here. read_document reports its failures as nullopt.
        stored = read_document(settings_path());
    } catch (const std::exception&) {
        return paths;
    }
    if (!stored || !stored->contains("recent_files") || !(*stored)["recent_files"].is_array())
        return paths;
    for (const Doc& entry : (*stored)["recent_files"]) {
        std::error_code ec;
        // Entries that name missing or uncheckable files are left out of the result; the stored
        // list itself is not changed.
        if (entry.is_string() && fs::exists(path_of(entry.get<std::string>()), ec))
            paths.push_back(entry.get<std::string>());
    }
    return paths;
}

void push_recent_file(const std::string& path)
{
    if (path.empty())
        return;
    store_recent_files([&path](const Doc& stored) {
        // Example: stored [b, a, c], path a and MAX_RECENT_FILES of 3 give [a, b, c]. The new path
        // comes first, its older copy is dropped and the list is capped.
        std::vector<std::string> paths = {path};
        const Doc& recent = member(stored, "recent_files");
        if (recent.is_array()) {
            for (const Doc& entry : recent) {
                if (entry.is_string() && entry.get_ref<const std::string&>() != path && paths.size() < MAX_RECENT_FILES)
                    paths.push_back(entry.get<std::string>());
            }
        }
        return paths;
    });
}

void clear_recent_files()
{
    // Every stored entry is dropped, through the same locked rewrite as push_recent_file.
    store_recent_files([](const Doc&) { return std::vector<std::string>(); });
}

} // namespace corvalith::config
