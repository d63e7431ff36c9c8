#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/doc.h"

// The settings store: the user's `Settings` document in settings.json, named profiles (whole documents), named
// weight profiles (the fourteen DCMA weights), the installed firm logo and the recent-files list, all in the per-user
// settings folder. Every operation reads or writes the files; nothing is kept in memory except the secrets of the
// `sharing` group, which live in the credential store (config/credentials.h) and never in a file.
namespace corvalith::config {

inline constexpr const char* SETTINGS_FILENAME = "settings.json";
inline constexpr const char* PROFILES_DIRNAME = "profiles";
inline constexpr const char* WEIGHT_PROFILES_DIRNAME = "weight_profiles";
inline constexpr std::size_t MAX_RECENT_FILES = 8;

// The ten groups of a `Settings` document, in document order.
inline constexpr std::array<const char*, 10> SETTINGS_GROUPS = {
    "dcma", "sq", "manpower", "dcma_weights", "branding", "ui", "reports", "sharing", "snapshots", "risk",
};

// The `sharing` keys whose values are secrets: kept in the credential store, written to files as empty text.
inline constexpr std::array<const char*, 2> CREDENTIAL_KEYS = {"slack_webhook_url", "email_smtp_password"};

// Factory values of the groups that no engine owns. The threshold groups (`dcma`, `sq`, `manpower`) and
// `dcma_weights` default to the engine's tables (engine/thresholds.h).
inline const Doc BRANDING_DEFAULTS = {{"firm_name", ""}, {"logo_path", ""}, {"accent_color", "#1e2229"}};
inline const Doc UI_DEFAULTS = {{"theme", "dark"}};
inline const Doc REPORTS_DEFAULTS = {
    {"include_glossary", true},    {"include_manpower", true},   {"include_cost", true},
    {"include_gantt", true},       {"include_comparison", true}, {"include_trend", true},
    {"include_annotations", true}, {"excel_use_images", false},
};
inline const Doc SHARING_DEFAULTS = {
    {"slack_webhook_url", ""},   {"email_smtp_host", ""}, {"email_smtp_port", 587}, {"email_smtp_user", ""},
    {"email_smtp_password", ""}, {"email_from", ""},      {"email_to_default", ""}, {"email_use_tls", true},
};
inline const Doc SNAPSHOT_DEFAULTS = {{"auto_save", true}, {"max_age_days", 0}, {"max_per_project", 0}};
// ask_before_poor_logic: the window asks before a Monte Carlo run of a schedule whose logic fails the risk quality
// gate (engine/risk_quality_gate.h).
inline const Doc RISK_DEFAULTS = {{"ask_before_poor_logic", true}};

// "Standard", "Aggressive" and "Lenient" in that order, each a map of check number as text ("1" to "14") to weight.
// They are never stored as files.
extern const std::vector<std::pair<std::string, Doc>> BUILTIN_WEIGHT_PRESETS;

// The settings folder "Corvalith" under the platform's per-user configuration folder ($XDG_CONFIG_HOME or ~/.config
// on Linux, %APPDATA% on Windows, ~/Library/Application Support on macOS), created with its parents on every call.
// Throws UserError when it cannot be created.
std::filesystem::path config_dir();
std::filesystem::path settings_path();
// The profile folders, created when missing.
std::filesystem::path profiles_dir();
std::filesystem::path weight_profiles_dir();

// A fresh document: the ten groups at their defaults, in group order, without `recent_files`.
Doc default_settings();

// The stored document laid over the defaults: every group present in order, default keys first, extra stored keys
// after them; a stored value of another kind than its default (text for a number) gives the default; unknown
// top-level keys are dropped, a `recent_files` list is kept. The two secrets come from the credential store unless
// the file itself holds a non-empty value. A missing, unreadable or malformed file gives the defaults and is left as
// it is; for an unreadable or malformed one, `problem` (when given) receives the reason, naming the file. Never
// throws.
Doc load_settings(std::string* problem = nullptr);
Doc load_settings(const std::filesystem::path& path, std::string* problem = nullptr);

// Writes the document (parent folder created), the secrets going to the credential store and empty text to the
// file. The `recent_files` list is the one the file holds at that moment, never the document's. The file is locked
// from that reading to the writing. A settings file that exists but cannot be read is not written over: it is kept
// aside (keep_aside) and its new path returned. Throws UserError when the file cannot be locked or written.
std::optional<std::filesystem::path> save_settings(const Doc& settings);
std::optional<std::filesystem::path> save_settings(const Doc& settings, const std::filesystem::path& path);

// Writes default_settings (the secrets are removed from the credential store) and returns it.
Doc reset_settings();
Doc reset_settings(const std::filesystem::path& path);

// Names of the saved profiles (file names less ".json"), sorted by code point.
std::vector<std::string> list_profiles();
// The merged document of a profile, secrets from the credential store as for load_settings. Throws UserError
// "Profile not found: {name}", or naming the file when it is not a JSON object.
Doc load_profile(const std::string& name);
// Writes the document as given (secrets blanked; non-empty ones go to the credential store) under the cleaned name
// (letters, digits, blanks, "_" and "-") and returns the path. Throws UserError "Profile name cannot be empty" or
// "Profile name has no valid characters".
std::filesystem::path save_profile(const std::string& name, const Doc& settings);
// Removes the profile's file; a missing one is no error.
void delete_profile(const std::string& name);

// Copies the image into the settings folder as firm_logo.<ext> (lower-case extension of the source, ".png" without
// one), removing any other firm_logo.* there, and returns the copy's path; "" for an empty path. Throws UserError
// "Logo file not found: {src_path}", or naming the file when it cannot be copied.
std::string install_logo(const std::string& src_path);
// The installed logo (the first firm_logo.* regular file by name), or "".
std::string get_logo_path();
// Deletes every firm_logo.* file of the settings folder; one that cannot be deleted is left silently.
void remove_logo();

// The stored recent paths that still name an existing file or folder, most recent first.
std::vector<std::string> load_recent_files();
// Puts `path` first in the stored list (no duplicates, at most MAX_RECENT_FILES); "" does nothing. The file is locked
// while it is read and written back, so paths recorded at the same time are all kept. A settings file that exists
// but cannot be read as a document is left untouched and the path is not recorded. Throws UserError when the file
// cannot be locked or written.
void push_recent_file(const std::string& path);
// Stores an empty list (same rule for an unreadable file as push_recent_file).
void clear_recent_files();

// "Standard", "Aggressive", "Lenient", then the saved weight profiles sorted by code point (a saved file with a
// built-in name is never listed).
std::vector<std::string> list_weight_profiles();
// Check number as text to weight as a float. A built-in name gives the preset. Throws UserError "Weight profile not
// found: {name}", or naming the file when it is not a JSON object of numbers.
Doc load_weight_profile(const std::string& name);
// Writes every entry as a float under the cleaned name and returns the path. Throws UserError "Weight profile name
// cannot be empty", "'{name}' is a built-in preset; pick a different name", "Weight profile name has no valid
// characters", or when a weight is not a number.
std::filesystem::path save_weight_profile(const std::string& name, const Doc& weights);
// Removes the weight profile's file (a missing one is no error). Throws UserError "Cannot delete a built-in weight
// preset".
void delete_weight_profile(const std::string& name);

} // namespace corvalith::config
