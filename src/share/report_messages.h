#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/doc.h"

// The texts a shared report travels with, the same from the window and from corvalith-cli. `results` is an analysis
// bundle; only its `dcma` and `sq` records are read, and a missing name, date or score has its stand-in.
namespace corvalith::share {

inline constexpr const char* SHARED_PDF_NAME = "Corvalith_share.pdf";
inline constexpr const char* NO_WEBHOOK_MESSAGE = "No Slack webhook URL configured.";
inline constexpr const char* NO_SMTP_MESSAGE = "SMTP is not configured.";
inline constexpr const char* SETTINGS_HINT = "Go to Edit > Settings > Sharing.";

// "Corvalith_share.pdf" in the system's temporary folder, replaced by every send.
std::filesystem::path shared_pdf_path();

// Three lines: "*Schedule report:* {project}", "Data date: {date}", "DCMA: {health_score}%   SQ: {quality_score}%",
// scores rounded to whole numbers; "Unknown", "-" and 0 stand in for what is missing.
std::string slack_message(const Doc& results);
// "PDF generated at: {path}": the webhook carries no files, only where the PDF was written.
std::string slack_attachment_note(const std::string& pdf_path);

// "Corvalith: {project} - {date}", with "Schedule" for a missing project and nothing for a missing date.
std::string email_subject(const Doc& results);
// The body lines: project, data date, an empty line, the DCMA score with its pass and fail counts, the Schedule
// Quality score, an empty line and "Full report attached."
std::string email_body(const Doc& results);

// Recipients typed as one line: split at commas, each trimmed, empty parts dropped.
std::vector<std::string> split_recipients(std::string_view text);

} // namespace corvalith::share
