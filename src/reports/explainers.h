#pragma once

#include <map>
#include <string>

// The reader's guide of both reports: for every DCMA and Schedule Quality check, what it measures, why it matters,
// how to read a pass or a fail, and the standard pass criterion. The texts state the standard thresholds and do not
// follow the user's settings. Plain ASCII, one line each; the reports wrap them.
namespace corvalith::reports {

struct Explainer {
    std::string name;
    std::string what;
    std::string why;
    std::string interpret;
    std::string pass_criteria;
};

// By check number, ascending: 1 to 14 for DCMA, 1 to 9 for Schedule Quality.
extern const std::map<int, Explainer> DCMA_EXPLAINERS;
extern const std::map<int, Explainer> SQ_EXPLAINERS;

} // namespace corvalith::reports
