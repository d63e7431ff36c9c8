/*
 * Holds the reader's guide texts as two constant maps, built once during static initialization and
 * only read after that. Each entry is a check number paired with an Explainer, whose five strings
 * are set by position in the order name, what, why, interpret, pass_criteria. All five members are
 * std::string, so the compiler cannot catch two strings in the wrong order. Code that runs during
 * the static initialization of another file should not read these maps, because they may still be
 * empty at that point.
 */
#include "reports/explainers.h"

namespace corvalith::reports {

// Keys 1 to 14 follow the DCMA check numbers. In each inner brace the third string says why the
// check matters and the fourth says how to act on the result. If two entries share a key, the map
// keeps only one of them and no error is raised. The Schedule Quality texts below refer back to
// these numbers as "DCMA #n", so renumbering an entry here means updating those references too.
// The thresholds in the texts are written out as plain words: 5%, 90%, 44 days and 0.95.
const std::map<int, Explainer> DCMA_EXPLAINERS = {
    {1,
     {"Missing Logic",
      "Activities that lack a predecessor or successor relationship (excluding the project start and finish "
      "milestones).",
      "Open-ended activities break the CPM network. They float freely instead of being driven by upstream work or "
      "driving downstream work, which can hide real schedule risk.",
      "A fail means the schedule has dangling activities. Add the missing predecessor or successor links in P6 so "
      "every working activity is connected at both ends.",
      "No more than 5% of activities may have a missing link."}},
    {2,
     {"Leads (Negative Lag)",
      "Relationships where the lag value is negative, allowing a successor to start before its predecessor finishes.",
      "Leads artificially accelerate the schedule and disguise the true critical path. DCMA standard is zero "
      "tolerance.",
      "Any flagged relationship is a fail. Replace the lead with a Start-to-Start relationship to model the real "
      "overlap explicitly.",
      "Zero relationships with negative lag."}},
    {3,
     {"Lags", "Relationships with positive lag - a wait time inserted between two activities.",
      "Excessive lags obscure what is actually driving the critical path. Lags hide the real work and add float that "
      "does not exist on site.",
      "If more than 5% of relationships have a lag, replace them with explicit activities that represent the waiting "
      "period (cure time, drying time, shipping, etc.).",
      "No more than 5% of relationships may have positive lag."}},
    {4,
     {"Relationship Types (FS %)",
      "Percentage of relationships that are Finish-to-Start (FS), the standard CPM relationship type.",
      "FS relationships are the clearest expression of construction logic. Heavy use of SS, FF, or SF often means the "
      "planner is patching missing detail with non-standard links.",
      "If FS is under 90%, review the SS, FF, and SF relationships and convert to FS wherever the field logic allows.",
      "At least 90% of relationships should be Finish-to-Start."}},
    {5,
     {"Hard Constraints", "Activities with Mandatory Start or Mandatory Finish constraints applied in P6.",
      "Hard constraints override the CPM calculation. They can hide float, mask negative float, and prevent the "
      "schedule from reacting honestly to delays.",
      "Remove every mandatory constraint that is not contractually required and let predecessor logic drive the dates "
      "instead.",
      "No more than 5% of activities may have a hard constraint."}},
    {6,
     {"High Float", "Activities whose total float exceeds 44 calendar days.",
      "Very high float often signals missing successor logic or an open end somewhere downstream rather than genuine "
      "schedule slack.",
      "Check each flagged activity for a missing successor or a weakly linked path. Real float of two months should be "
      "the exception, not the rule.",
      "No more than 5% of activities may have float over 44 days."}},
    {7,
     {"Negative Float",
      "Activities whose total float is below zero - meaning the network cannot meet the imposed finish date.",
      "Negative float says the project is mathematically behind schedule and a constraint or driving predecessor is in "
      "conflict with the target finish.",
      "Any negative float is a fail. Trace the constraint or predecessor chain causing it and resolve the conflict "
      "before submitting the schedule.",
      "Zero activities with negative float."}},
    {8,
     {"High Duration", "Activities longer than 44 calendar days.",
      "Long activities are hard to status accurately. Progress hides inside them and update cycles cannot reflect "
      "partial completion fairly.",
      "Break long activities into smaller work packages of 44 days or fewer so progress can be tracked meaningfully.",
      "No more than 5% of activities may exceed 44 days."}},
    {9,
     {"Invalid Dates",
      "Activities with actual dates in the future or forecast dates in the past, relative to the data date.",
      "Invalid dates indicate the schedule was not properly statused or recalculated. Forecast finishes in the past "
      "mean P6 was never asked to project forward from the current date.",
      "Re-status the schedule and reschedule (F9 in P6) so all dates align correctly with the data date.",
      "Zero activities with invalid dates."}},
    {10,
     {"Resource Loading", "Incomplete activities that have no labor, equipment, or cost assignment.",
      "Resource-loaded schedules support earned value analysis and forecast labor demand. Unresourced activities "
      "cannot be measured for productivity.",
      "Assign at least one resource or cost account to every incomplete activity in P6 (milestones and LOE activities "
      "are exempt).",
      "All incomplete, non-milestone activities should have a resource or cost assignment."}},
    {11,
     {"Missed Tasks (Slippage)", "Activities whose forecast finish is later than their baseline target finish.",
      "Slippage measures how the current update compares against the approved baseline. Sustained slippage signals "
      "execution problems.",
      "If more than 5% of activities have slipped, investigate the driving delays. Either compress the remaining work "
      "or formally re-baseline.",
      "No more than 5% of activities may slip past their baseline target."}},
    {12,
     {"Critical Path Test",
      "Verifies the zero-float critical path connects all the way from project start to the project finish milestone.",
      "A schedule without an end-to-end critical path is mathematically broken. CPM cannot manage a network that does "
      "not terminate at the contract milestone.",
      "If this fails, look for missing logic into the finish milestone or a disconnected sub-network. The critical "
      "path must reach the finish.",
      "At least one zero-float activity must terminate at the project finish."}},
    {13,
     {"Critical Path Length Index (CPLI)",
      "Ratio of (critical path length + total project float) to critical path length. Values below 1.0 mean the "
      "schedule has negative slack.",
      "CPLI is the early warning gauge for schedule pressure. A CPLI below 0.95 means the project is at high risk of "
      "missing the contract finish.",
      "If CPLI is under 0.95, the schedule needs compression: shorten driving activities, increase overlap, or "
      "escalate for a contract date change.",
      "CPLI must be 0.95 or higher."}},
    {14,
     {"Baseline Execution Index (BEI)",
      "Ratio of activities actually completed to activities planned complete as of the data date.",
      "BEI measures execution discipline against the baseline. A BEI under 0.95 means the team is consistently "
      "finishing fewer activities than planned.",
      "If BEI is low, focus on closing out behind-schedule activities and updating progress accurately before the next "
      "submission.",
      "BEI must be 0.95 or higher. Requires a baseline to compute."}},
};

// Keys 1 to 9. Entries 1, 4, 5, 7 and 8 repeat DCMA checks 1, 5, 7, 3 and 2, and their last string
// copies the DCMA pass criterion word for word. A change to one of those criteria therefore needs
// the same change in both maps. Entry 2 states two limits in its pass criterion: an average of at
// least 2 and no single activity above 4. Entry 9 describes a watch list instead of a hard fail.
const std::map<int, Explainer> SQ_EXPLAINERS = {
    {1,
     {"Missing Logic", "Same as DCMA #1 - activities lacking a predecessor or successor.",
      "A repeat of the DCMA logic check, scored independently in the Schedule Quality group so reviewers can weight it "
      "separately.",
      "Treat any failure here as a top priority. Missing logic is the most common cause of unreliable schedules.",
      "No more than 5% of activities may have a missing link."}},
    {2,
     {"Logic Density", "Average number of predecessor relationships per activity.",
      "A density under 2 suggests the network is too sparse and activities are not well-tied to surrounding work. "
      "Density above 4 suggests over-linking or redundant logic.",
      "Aim for an average between 2 and 4 predecessors per activity. Add missing links where density is low and prune "
      "redundant links where it is high.",
      "Average density should be at least 2 with no individual activity exceeding 4 predecessors."}},
    {3,
     {"Critical Activity Percentage", "Share of activities sitting on the zero-float critical path.",
      "Too few critical activities (under 5%) often indicates missing logic letting work float freely. Too many (over "
      "15%) means float has been crushed out and the schedule cannot absorb any disruption.",
      "Target between 5% and 15%. If outside this band, investigate whether constraints or weak logic are distorting "
      "the critical path.",
      "5% to 15% of activities should be critical."}},
    {4,
     {"Hard Constraints", "Same as DCMA #5 - activities with Mandatory Start or Mandatory Finish constraints.",
      "Listed separately in Schedule Quality so the gatekeeper can evaluate constraint discipline independently from "
      "the DCMA scorecard.",
      "Replace mandatory constraints with proper predecessor logic wherever contractually possible.",
      "No more than 5% of activities may have a hard constraint."}},
    {5,
     {"Negative Float", "Same as DCMA #7 - any activity with negative total float.",
      "Scored again in the Schedule Quality group because negative float is the single clearest signal that the "
      "schedule is in distress.",
      "Resolve every flagged item. Either accelerate the driving predecessors or revise the constraint creating the "
      "conflict.",
      "Zero activities with negative float."}},
    {6,
     {"Insufficient Detail", "Activities whose duration exceeds 10% of the total project duration.",
      "An activity that is 10% of the project is too coarse to status accurately - progress reporting becomes "
      "guesswork.",
      "Break oversized activities into smaller, measurable work packages. Aim for activities no longer than two to "
      "three reporting cycles.",
      "No more than 10% of activities may exceed 10% of project duration."}},
    {7,
     {"Lags", "Same as DCMA #3 - relationships with positive lag.",
      "Scored in Schedule Quality so reviewers can weight lag discipline independently of the DCMA tally.",
      "Replace lags with real activities to keep the network transparent.",
      "No more than 5% of relationships may have positive lag."}},
    {8,
     {"Leads (Negative Lag)", "Same as DCMA #2 - relationships with negative lag.",
      "Listed in Schedule Quality alongside lags so both lag-related issues can be tracked together.",
      "Any lead is a fail. Replace with Start-to-Start logic.", "Zero relationships with negative lag."}},
    {9,
     {"Merge Hotspots", "Activities with three or more predecessors converging on them.",
      "Merge hotspots are high-risk points. A delay in any one of several predecessors will delay the merge point - "
      "the more inbound paths, the higher the risk.",
      "Review every hotspot. Confirm that each predecessor is truly required and consider whether the merge can be "
      "staged differently to reduce convergence.",
      "Ideally zero, though many real schedules have a few. Treat as a watch list rather than a hard fail."}},
};

} // namespace corvalith::reports
