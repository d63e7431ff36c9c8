#pragma once

#include <QGuiApplication>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace corvalith::cli {

class Leftovers;

// The application object that reports need (Qt's fonts and images) and that the credential store answers through;
// null when the process has one already. Without a display it draws offscreen.
std::unique_ptr<QGuiApplication> gui_application();

// corvalith-cli report FILE (--pdf OUT | --xlsx OUT | both) [--baseline FILE] [--settings F] [--project SHORT_NAME]:
// writes the schedule's health report, as a PDF, a workbook or both, as the window exports them (the user's branding
// and report sections, the comparison with the baseline, the schedule's activity notes). Prints each path written.
int command_report(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
