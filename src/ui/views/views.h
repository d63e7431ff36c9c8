#pragma once

#include <QString>

#include <vector>

// The tabs of the results page, in order. Adding a tab is one view file pair and one line in views.cpp.
namespace corvalith::ui {

class ResultView;

struct ViewEntry {
    QString label;         // the tab's text
    ResultView* (*make)(); // builds the view with the current theme
};

const std::vector<ViewEntry>& result_views();

} // namespace corvalith::ui
