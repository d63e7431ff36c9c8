#pragma once

#include <string>
#include <string_view>

#include "risk/models.h"

// Builds the risk engine's `Schedule` from a P6 XML (PMXML) export. Element names are matched by their local
// part, so a default namespace or a prefix makes no difference; P6's spelled-out values ("Finish to Start",
// "Task Dependent", "Mandatory Finish") map onto the model's enumerations; hours become working days of the
// activity's calendar as in the XER builder.
namespace corvalith::risk {

// Reads the XML bytes into a schedule with `source_format` "xml". Throws UserError
// "Could not parse P6 XML: {reason}" when the bytes are not well-formed XML; missing elements and values fall back
// to defaults and warnings. `filename` is not used.
Schedule parse_xml(std::string data, std::string_view filename = {});

// A P6 XML date: "2024-03-04T07:00:00" and shorter forms; a zone or a fraction of a second is dropped.
// Absent for empty or unreadable text.
std::optional<DateTime> parse_xml_date(std::string_view text);

} // namespace corvalith::risk
