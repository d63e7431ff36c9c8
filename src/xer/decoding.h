#pragma once

#include <string>

namespace corvalith::xer {

// Bytes of an XER export to UTF-8 text: UTF-8 (a leading byte-order mark dropped), else Windows-1252, else
// ISO-8859-1. The text is re-encoded inside the buffer it arrived in, so the file never sits in memory twice.
std::string decode(std::string bytes);

} // namespace corvalith::xer
