/*
 * Chooses between the XER and P6 XML builders for a schedule file or its bytes, and hands them the
 * content. XML that is Microsoft Project XML, or P6 XML with a project chosen, is first rewritten
 * to XER text and read by the XER builder, while source_format still says xml.
 */
#include "risk/parsing.h"

#include <algorithm>
#include <system_error>

#include "common/errors.h"
#include "common/files.h"
#include "risk/parser_xml.h"
#include "risk/xer_schedule.h"
#include "xer/xml_schedule.h"

namespace corvalith::risk {

namespace {

constexpr const char* UNRECOGNIZED = "Unrecognized schedule format \u2014 expected a P6 XER or XML file.";

bool is_ascii_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Lowercases ASCII letters only, so a.XER gives .xer; a name without an extension gives an empty
// string.
std::string lower_extension(std::string_view filename)
{
    std::string extension = std::filesystem::path(std::string(filename)).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension;
}

} // namespace

std::optional<ScheduleFormat> detect_format(std::string_view data, std::string_view filename)
{
    // The extension outranks the content: a file named .xml is read as XML even when it holds XER
    // text.
    const std::string extension = lower_extension(filename);
    if (extension == ".xer")
        return ScheduleFormat::XER;
    if (extension == ".xml")
        return ScheduleFormat::XML;

    // Leading ASCII blanks before the marker are skipped, but only within the first 512 bytes.
    std::string_view head = data.substr(0, 512);
    while (!head.empty() && is_ascii_blank(head.front()))
        head.remove_prefix(1);
    if (head.starts_with("ERMHDR"))
        return ScheduleFormat::XER;
    if (head.starts_with("<"))
        return ScheduleFormat::XML;

    const std::string_view start = data.substr(0, 4096);
    // A %T counts only when a tab or a space follows it inside the window, so %TASK does not
    // count, and neither does a %T at the very end of the window.
    for (std::size_t at = start.find("%T"); at != std::string_view::npos; at = start.find("%T", at + 1))
        if (at + 2 < start.size() && (start[at + 2] == '\t' || start[at + 2] == ' '))
            return ScheduleFormat::XER;
    return std::nullopt;
}

Schedule parse_schedule_data(std::string data, std::string_view filename, const xer::ReadOptions& options)
{
    const auto format = detect_format(data, filename);
    if (!format)
        throw UserError(UNRECOGNIZED);
    if (*format == ScheduleFormat::XER)
        return parse_xer_export(std::move(data), filename, options);
    // The name appears only in messages; an empty name reads as this file.
    const std::string name = filename.empty() ? std::string("this file") : std::string(filename);
    // Microsoft Project XML, and a P6 XML file of which one project is chosen, are read as the XER tables they
    // are rewritten to.
    const auto kind = xer::detect_schedule_format(data);
    if (kind == xer::ScheduleFormat::MSPDI || (kind == xer::ScheduleFormat::P6_XML && options.project)) {
        std::vector<std::string> notes;
        std::string text = xer::schedule_text(std::move(data), name, &notes);
        Schedule schedule = parse_xer_export(std::move(text), filename, options);
        schedule.source_format = "xml";
        // Notes from the rewrite come after the XER builder's own warnings.
        schedule.warnings.insert(schedule.warnings.end(), notes.begin(), notes.end());
        return schedule;
    }
    if (options.project)
        throw UserError("A project can be chosen only in an XER or P6 XML file; " + name + " is not one");
    return parse_xml(std::move(data), filename);
}

Schedule parse_schedule(const std::filesystem::path& path, std::string_view filename, const xer::ReadOptions& options)
{
    require_regular_file(path, "Schedule file"); // not found, or what else it is: a folder, a device, a pipe
    std::error_code error;
    // Room for the few bytes that grow when a Windows-1252 export is re-encoded as UTF-8, so the text is never
    // held twice.
    const auto size = std::filesystem::file_size(path, error);
    // When the size cannot be read, no extra room is asked for and the read still goes ahead.
    std::string data = read_file_bytes(path, error ? 0 : size / 32 + 4096);
    const std::string name = filename.empty() ? path.filename().string() : std::string(filename);
    return parse_schedule_data(std::move(data), name, options);
}

} // namespace corvalith::risk
