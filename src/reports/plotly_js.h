#pragma once

#include <string_view>

// plotly.js, the chart library the risk report page draws with, as built into the program (cmake/plotly.cmake):
// the minified script of the pinned release, its licence header first.
namespace corvalith::reports {

std::string_view plotly_js();
std::string_view plotly_version(); // "4.3.1"

} // namespace corvalith::reports
