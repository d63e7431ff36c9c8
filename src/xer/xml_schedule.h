#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Schedule files of three kinds read into the one XER table layout: P6's XER text, P6's XML export (root element
// APIBusinessObjects) and Microsoft Project's XML (MSPDI: root Project in the namespace
// http://schemas.microsoft.com/project). The XML forms are rewritten as the XER tables the readers already take
// (PROJECT, CALENDAR, PROJWBS, TASK, TASKPRED, RSRC, TASKRSRC; SCHEDOPTIONS from P6 XML), so every analysis runs on
// them unchanged; docs/schedule-formats.md lists where each column comes from.
namespace corvalith::xer {

enum class ScheduleFormat { XER, P6_XML, MSPDI };

// The format of file content, told from the content only: XML (after a byte-order mark and blanks the first byte is
// "<") is P6 XML or MSPDI by its root element; anything else is XER text. Absent for XML whose root is neither.
std::optional<ScheduleFormat> detect_schedule_format(std::string_view data);

// True when the content starts like XML (after a byte-order mark and blanks).
bool looks_like_xml(std::string_view data);

// XER text made from an XML export, and what the rewrite could not carry over.
struct ConvertedSchedule {
    std::string text;
    std::vector<std::string> warnings;
};

// Rewrites P6 XML or MSPDI bytes as XER text. `file` names the file in messages. Throws UserError
// "Could not read {file}: {reason}" when the bytes are not well-formed XML, declare entities, or are XML of another
// kind.
ConvertedSchedule convert_xml_schedule(std::string data, std::string_view file);

// The decoded XER text of a schedule file's bytes: XER decoded as the XER reader decodes it, XML rewritten.
// Warnings of the rewrite are appended to `warnings` when given. Throws as convert_xml_schedule.
std::string schedule_text(std::string data, std::string_view file, std::vector<std::string>* warnings = nullptr);

} // namespace corvalith::xer
