#pragma once

#include <string>

#include "common/doc.h"

// A risk analysis written as a stand-alone report for readers without scheduling or Monte Carlo background. Each
// takes the result document (risk::AnalysisResult::to_dict()), writes `path` whole or not at all (an older file is
// left as it was on failure), and returns the path. Failures throw UserError with a message naming the file and the
// reason.
namespace corvalith::reports {

// One self-contained page (UTF-8) that draws the result's chart documents with the chart library built into the
// program: it opens offline and loads nothing. Every text from the schedule or the result is HTML-escaped.
std::string export_html(const Doc& result, const std::string& path);

// A workbook of five sheets: how to read it, the summary, the risk of every activity, a sample of simulated finish
// dates and the three-point estimates.
std::string export_xlsx(const Doc& result, const std::string& path);

// An A4 PDF with the summary, the chart pictures, the criticality table and the glossary. Needs a GUI application
// object (fonts and pictures); without a display, the offscreen platform.
std::string export_pdf(const Doc& result, const std::string& path);

} // namespace corvalith::reports
