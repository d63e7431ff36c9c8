#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "common/doc.h"

// Helpers shared by the parts of the settings store; not for use outside src/config.
namespace corvalith::config::detail {

// Paths hold UTF-8 text on every platform.
std::string text_of(const std::filesystem::path& path);
std::filesystem::path path_of(const std::string& text);

// `folder` after creating it with its parents; throws UserError when it cannot be made.
std::filesystem::path created(const std::filesystem::path& folder);

// The letters and digits of any script, blanks, "_" and "-" of a name, without leading or trailing blanks: what
// a profile's file name or a project's snapshot folder keeps of it.
std::string clean_name(const std::string& name);

// Check number as text ("1" to "14") to weight.
Doc weights_of(const std::array<double, 14>& values);

// A stored document laid over default_settings (see load_settings).
Doc merge_defaults(const Doc& stored);

// The JSON object of a file; nothing when it cannot be read (not a small regular file), is not JSON (invalid UTF-8
// and too deep a nesting included) or not an object. `problem`, when given, then receives the reason, naming the file.
std::optional<Doc> read_document(const std::filesystem::path& path, std::string* problem = nullptr);
// Writes the document in the store's file form (two-space indent, ASCII only, no final newline), parent folder
// created, through a temporary file. Throws UserError.
void write_document(const Doc& doc, const std::filesystem::path& path);

// Fills the secrets of a loaded document: a non-empty value from the file wins, else the credential store's.
void fill_credentials(Doc& settings);
// Hands the document's secrets to the credential store; with `remove_empty`, empty text removes the entry.
void store_credentials(const Doc& settings, bool remove_empty);
// A copy of the document with the secrets as empty text, ready for a file.
Doc without_credentials(const Doc& settings);

} // namespace corvalith::config::detail
