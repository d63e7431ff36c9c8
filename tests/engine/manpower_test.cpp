/*
 * Tests for build_manpower, which spreads each labor assignment's hours evenly over the calendar
 * days from its start to its finish and divides each day's hours by a day length to get a crew.
 * The result holds day-by-day total and per-resource series, totals, the thresholds in force, and
 * spike, drop, gap and overload issues. Each test builds a schedule with CurveXer, runs
 * build_manpower with a fresh WarningSink and an optional settings Doc, then compares the output,
 * the warnings or compact issue lines. crew_reader and issue_lines let an issue case be written as
 * a list of daily crews and a list of short strings.
 */
#include "engine/manpower.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dates.h"
#include "common/errors.h"
#include "common/numbers.h"
#include "curve_xer.h"
#include "engine/diagnostics.h"

namespace corvalith::engine {
namespace {

using testing_xer::CurveAssignment;
using testing_xer::CurveResource;
using testing_xer::CurveTask;
using testing_xer::CurveXer;

// Every day offset in issue_lines is counted from this date. from_ymd returns an optional, which
// is dereferenced directly because the date is valid.
const Date MONDAY = *Date::from_ymd(2024, 3, 4);

// Builds a P6-style "YYYY-MM-DD HH:MM" text from the day's ISO form. Starts default to 08:00, and
// callers pass " 17:00" where a finish should close the day.
std::string at(Date day, const char* time = " 08:00")
{
    return day.iso() + time;
}

// One activity with one RT_Labor assignment per day, sized so that the day's crew (on 8-hour days) is the given
// value. A crew of 0 is written as a sliver of 0.01 hours: it keeps the day inside the curve and rounds to 0.
ScheduleReader crew_reader(const std::vector<double>& crew)
{
    CurveXer xer;
    xer.task({"1", "A1"}).resource({"7", "Crew", "", "RT_Labor"});
    for (std::size_t i = 0; i < crew.size(); ++i) {
        const Date day = MONDAY.plus_days(static_cast<std::int64_t>(i));
        // Hours are crew × 8, so 2.5 workers becomes "20". Each assignment starts and finishes on
        // the same day, so all of its hours land on that one day. Every day uses resource 7, so
        // the "Crew" resource series always equals the total series.
        xer.assign({"1", "7", "RT_Labor", crew[i] == 0.0 ? "0.01" : shortest(crew[i] * 8.0), "", "", at(day),
                    at(day, " 17:00")});
    }
    return xer.reader();
}

// "type d{start}-d{end} {peak} {severity} | {label}", days counted from MONDAY; resource issues name the resource.
std::vector<std::string> issue_lines(const Doc& result)
{
    // Turns an issue's "YYYY-MM-DD" date into a day count from MONDAY. The parse result is
    // dereferenced without a check, so a date the parser cannot read would fail here rather than
    // compare.
    const auto offset = [](const Doc& text) {
        return std::to_string(parse_datetime(text.get<std::string>(), "%Y-%m-%d")->date().days - MONDAY.days);
    };
    std::vector<std::string> lines;
    for (const auto& issue : result["issues"]) {
        std::string line = issue["type"].get<std::string>();
        // Only resource-level issues carry a "resource" key, so only those lines get a "[name]"
        // tag, e.g. "resource_overload[Crew]".
        if (issue.contains("resource"))
            line += "[" + issue["resource"].get<std::string>() + "]";
        line += " d" + offset(issue["start"]) + "-d" + offset(issue["end"]) + " " +
                shortest(issue["peak"].get<double>()) + " " + issue["severity"].get<std::string>() + " | " +
                issue["label"].get<std::string>();
        lines.push_back(line);
    }
    return lines;
}

// Monday 4 to Friday 15 March is 12 calendar days, so 80 h gives 80 / 12 = 6.667 h per day, shown
// as 6.7. That is 6.667 / 8 = 0.833 workers, shown as 0.83 in the series.
TEST(BuildManpower, SpreadsHoursEvenlyOverCalendarDaysWeekendsIncluded)
{
    // 80 hours from Monday to the Friday of the next week: 12 calendar days of 6.667 hours, 0.83 workers.
    const auto reader = CurveXer()
                            .task({"1", "A1"})
                            .resource({"7", "Carpenter", "", "RT_Labor"})
                            .assign({"1", "7", "", "80", "", "", at(MONDAY), at(MONDAY.plus_days(11), " 17:00")})
                            .reader();
    WarningSink warnings;
    const Doc result = build_manpower(reader, warnings);
    ASSERT_EQ(result["days"].size(), 12u);
    EXPECT_EQ(result["days"].front(), "2024-03-04");
    EXPECT_EQ(result["days"][5], "2024-03-09"); // Saturday carries its share too
    EXPECT_EQ(result["days"].back(), "2024-03-15");
    // Every day carries the same share, weekend days included, because the spread counts calendar
    // days rather than workdays.
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(result["manpower"][i], 0.83);
        EXPECT_EQ(result["labor_hours"][i], 6.7);
        EXPECT_EQ(result["by_resource"]["Carpenter"][i], 0.83);
    }
    // The series are rounded to two decimals but peak_crew and avg_crew to one decimal, so 0.83 is
    // reported as 0.8.
    EXPECT_EQ(result["peak_crew"], 0.8);
    EXPECT_EQ(result["avg_crew"], 0.8);
    EXPECT_EQ(result["total_hours"], 80.0);
    EXPECT_TRUE(result["issues"].empty());
}

// Worked record. ELEC has 16 h from Monday 08:00 to Tuesday 08:00, which is two days of 8 h, or
// 1.0 worker each. Fitter has 12 h on Tuesday alone, or 1.5 workers. Manpower is therefore [1.0,
// 2.5] and labor hours [8, 20]. avg_crew is (1.0 + 2.5) / 2 = 1.75, shown as 1.8, and total_hours
// is 28.
TEST(BuildManpower, WholeRecordInDocumentedOrder)
{
    // Two resources; the second starts later, so its series is padded with zeros before its first day. A one-day
    // assignment puts all its hours on that day.
    const auto reader =
        CurveXer()
            .task({"1", "A1"})
            .resource({"7", "", "ELEC", "RT_Labor"}) // no name: the short name stands in
            .resource({"8", "Fitter", "FIT", "RT_Labor"})
            .assign({"1", "7", "RT_Labor", "16", "", "", at(MONDAY), at(MONDAY.plus_days(1))})
            .assign({"1", "8", "RT_Labor", "12", "", "", at(MONDAY.plus_days(1)), at(MONDAY.plus_days(1))})
            .reader();
    WarningSink warnings;
    // The settings override max_crew, and the unknown "site" key is passed through into the
    // thresholds rather than rejected.
    const Doc result = build_manpower(reader, warnings, Doc{{"max_crew", 5}, {"site", "north"}});
    // The whole record is compared as one serialized string, so the order of keys and of
    // by_resource entries is part of what is checked, not only the values.
    EXPECT_EQ(dump_json(result, -1),
              "{\"days\": [\"2024-03-04\", \"2024-03-05\"], \"manpower\": [1.0, 2.5], \"labor_hours\": [8.0, 20.0], "
              "\"by_resource\": {\"ELEC\": [1.0, 1.0], \"Fitter\": [0.0, 1.5]}, \"peak_crew\": 2.5, "
              "\"avg_crew\": 1.8, \"total_hours\": 28.0, \"issues\": [], \"thresholds\": {\"spike_ratio\": 1.5, "
              "\"spike_window\": 7, \"drop_pct\": 0.5, \"min_drop_baseline\": 3, \"max_crew\": 5, "
              "\"overload_min_days\": 3, \"gap_min_days\": 2, \"site\": \"north\"}}");
}

TEST(BuildManpower, AssignmentsThatAddNothing)
{
    struct Case {
        const char* what;
        CurveAssignment assignment;
    };
    // In every case the assignment adds no hours, so the record comes out empty and no warning is
    // raised. The type match is exact, so "rt_labor" does not count as labor. Zero, negative or
    // empty hours are dropped without a warning.
    const Case cases[] = {
        {"no hours", {"1", "7", "RT_Labor", "0"}},
        {"negative hours", {"1", "7", "RT_Labor", "-8"}},
        {"empty hours", {"1", "7", "RT_Labor", ""}},
        {"material", {"1", "9", "RT_Mat", "40"}},
        {"equipment", {"1", "9", "RT_Equip", "40"}},
        {"no type anywhere", {"1", "", "", "40"}},
        {"type in other letter case", {"1", "", "rt_labor", "40"}},
        {"no dates on assignment or activity", {"2", "7", "RT_Labor", "40"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WarningSink warnings;
        CurveAssignment assignment = c.assignment;
        // Only assignments on activity 1 get dates here. This leaves the task-2 case with no dates
        // on either the assignment or its activity.
        if (assignment.task_id == "1") {
            assignment.target_start_date = at(MONDAY);
            assignment.target_end_date = at(MONDAY.plus_days(4));
        }
        const auto reader = CurveXer()
                                .task({"1", "A1"})
                                .task({"2", "A2"})
                                .resource({"7", "Crew", "", "RT_Labor"})
                                .resource({"9", "Crane", "", "RT_Equip"})
                                .assign(assignment)
                                .reader();
        const Doc result = build_manpower(reader, warnings);
        // With no settings, the thresholds equal MANPOWER_DEFAULTS exactly.
        EXPECT_EQ(dump_json(result, -1),
                  "{\"days\": [], \"manpower\": [], \"labor_hours\": [], \"by_resource\": {}, \"peak_crew\": 0.0, "
                  "\"avg_crew\": 0.0, \"total_hours\": 0.0, \"issues\": [], \"thresholds\": " +
                      dump_json(MANPOWER_DEFAULTS, -1) + "}");
        EXPECT_EQ(warnings.count(), 0u);
    }
}

// Welder has 32 h over Monday to Thursday 17:00, which is four days of 8 h, or 1.0 worker each.
// The second assignment's start is only spaces and is treated as empty, so activity 2's
// Wednesday-only dates apply. That puts 16 h, or 2.0 workers, on Wednesday, and Wednesday's total
// becomes 1 + 2 = 3.0.
TEST(BuildManpower, FallsBackToActivityDatesResourceTypeAndName)
{
    // The assignment has no dates (the activity's early dates stand in), no type of its own (the resource's counts)
    // and no resource at all in the second case (named "Labor").
    const auto reader = CurveXer()
                            .task({"1", "A1", at(MONDAY), at(MONDAY.plus_days(3), " 17:00")})
                            .task({"2", "A2", at(MONDAY.plus_days(2)), at(MONDAY.plus_days(2))})
                            .resource({"7", "Welder", "", "RT_Labor"})
                            .assign({"1", "7", "", "32"})
                            .assign({"2", "", "RT_Labor", "16", "", "", "  ", ""})
                            .reader();
    WarningSink warnings;
    const Doc result = build_manpower(reader, warnings);
    EXPECT_EQ(dump_json(result["days"], -1), "[\"2024-03-04\", \"2024-03-05\", \"2024-03-06\", \"2024-03-07\"]");
    EXPECT_EQ(dump_json(result["manpower"], -1), "[1.0, 1.0, 3.0, 1.0]");
    EXPECT_EQ(dump_json(result["by_resource"], -1),
              "{\"Welder\": [1.0, 1.0, 1.0, 1.0], \"Labor\": [0.0, 0.0, 2.0, 0.0]}");
}

// The 40 h fall on one day and are divided by 10, giving 4.0 workers, not the 5.0 an 8-hour day
// would give. The assignment itself sits on the 8-hour activity.
TEST(BuildManpower, CrewDividesByTheMostUsedCalendarsHours)
{
    // Two of three activities run on the 10-hour calendar: every crew figure divides by 10, even the activity on the
    // 8-hour calendar.
    const auto reader = CurveXer()
                            .calendar("1", "8")
                            .calendar("2", "10")
                            .task({"1", "A1", "", "", "1"})
                            .task({"2", "A2", "", "", "2"})
                            .task({"3", "A3", "", "", "2"})
                            .resource({"7", "Crew", "", "RT_Labor"})
                            .assign({"1", "7", "", "40", "", "", at(MONDAY), at(MONDAY)})
                            .reader();
    WarningSink warnings;
    EXPECT_EQ(build_manpower(reader, warnings)["manpower"], Doc::array({4.0}));
}

// A bad month and day, a non-numeric quantity and "nan" are each skipped with their own warning,
// in assignment order. The item is named by the activity code, or by its id when the code is
// empty. Only the last 24 h survive: 24 / 8 = 3.0 workers.
TEST(BuildManpower, UnreadableAssignmentIsSkippedWithWarning)
{
    WarningSink warnings;
    const auto reader = CurveXer()
                            .task({"1", "A1", at(MONDAY), at(MONDAY)})
                            .task({"2", "", at(MONDAY), at(MONDAY)}) // no code: the id names it
                            .resource({"7", "Crew", "", "RT_Labor"})
                            .assign({"1", "7", "", "8", "", "", "2024-13-45 08:00", ""})
                            .assign({"2", "7", "", "eight"})
                            .assign({"2", "7", "", "nan"})
                            .assign({"1", "7", "", "24"})
                            .reader();
    const Doc result = build_manpower(reader, warnings);
    EXPECT_EQ(result["manpower"], Doc::array({3.0}));
    EXPECT_EQ(warnings.all(),
              (std::vector<std::string>{
                  "[manpower] Skipped resource assignment: UserError: target_start_date '2024-13-45 08:00' is not a "
                  "date  (item: A1)",
                  "[manpower] Skipped resource assignment: UserError: target_qty 'eight' is not a number  (item: 2)",
                  "[manpower] Skipped resource assignment: UserError: target_qty 'nan' is not a finite number  "
                  "(item: 2)"}));
}

// A finite quantity too large to add up, or a date that is no day of work (the activity's included, when it stands
// in for an empty one), leaves its assignment out with a warning; the totals stay numbers.
TEST(BuildManpower, OverflowingQuantitiesAndUnusableDatesAreSkippedWithWarnings)
{
    // The 16 h assignment alone survives, giving 16 / 8 = 2.0 workers. A negative quantity of
    // -1e308 is warned as too large, while small negative hours are dropped silently. An invalid
    // early start on activity 2 is rejected once it stands in for the assignment's empty start.
    WarningSink warnings;
    const auto reader = CurveXer()
                            .task({"1", "A1", at(MONDAY), at(MONDAY)})
                            .task({"2", "A2", "2023-02-30 08:00", at(MONDAY)})
                            .resource({"7", "Crew", "", "RT_Labor"})
                            .assign({"1", "7", "", "1e308"})
                            .assign({"1", "7", "", "-1e308"})
                            .assign({"1", "7", "", "8", "", "", "0001-01-01 08:00", at(MONDAY)})
                            .assign({"2", "7", "", "8"})
                            .assign({"1", "7", "", "16"})
                            .reader();
    const Doc result = build_manpower(reader, warnings);
    EXPECT_EQ(result["total_hours"], 16.0);
    EXPECT_EQ(result["manpower"], Doc::array({2.0}));
    EXPECT_EQ(warnings.all(),
              (std::vector<std::string>{
                  "[manpower] Skipped resource assignment: UserError: target_qty '1e308' is too large  (item: A1)",
                  "[manpower] Skipped resource assignment: UserError: target_qty '-1e308' is too large  (item: A1)",
                  "[manpower] Skipped resource assignment: UserError: target_start_date '0001-01-01 08:00' is not a "
                  "date  (item: A1)",
                  "[manpower] Skipped resource assignment: UserError: early_start_date '2023-02-30 08:00' is not a "
                  "date  (item: A2)"}));
}

// Monday gets 16 h. The 80 h assignment runs from Tuesday to Thursday, all at 08:00, so it covers
// three days of 26.67 h each. The reversed assignment starts on Saturday (day 5) and finishes on
// Friday (day 4). It adds no hours, but its finish extends the series to day 4, which carries 0.0.
// Its start does not extend it to day 5. The total is 16 + 80 = 96.
TEST(BuildManpower, FinishBeforeStartWidensDaysOnly)
{
    const auto reader = CurveXer()
                            .task({"1", "A1"})
                            .resource({"7", "Crew", "", "RT_Labor"})
                            .assign({"1", "7", "", "16", "", "", at(MONDAY), at(MONDAY)})
                            .assign({"1", "7", "", "80", "", "", at(MONDAY.plus_days(1)), at(MONDAY.plus_days(3))})
                            .assign({"1", "7", "", "99", "", "", at(MONDAY.plus_days(5)), at(MONDAY.plus_days(4))})
                            .reader();
    WarningSink warnings;
    const Doc result = build_manpower(reader, warnings);
    EXPECT_EQ(result["days"].size(), 5u); // up to the reversed assignment's finish
    EXPECT_EQ(dump_json(result["labor_hours"], -1), "[16.0, 26.7, 26.7, 26.7, 0.0]");
    EXPECT_EQ(result["total_hours"], 96.0);
}

// One issue scenario: the crew for each day from MONDAY, the settings overrides, and the expected
// lines in issue_lines format.
struct IssueCase {
    const char* what;
    std::vector<double> crew;
    Doc settings;
    std::vector<std::string> issues;
};

// Each case gets its own WarningSink, and warnings are not checked. Only the issue lines are
// compared.
void check_issues(const std::vector<IssueCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WarningSink warnings;
        EXPECT_EQ(issue_lines(build_manpower(crew_reader(c.crew), warnings, c.settings)), c.issues);
    }
}

// The spike average covers the non-zero other days within spike_window days on each side. For 9
// among 2s, 9 / 2 = 4.5 gives a high spike, followed by a 9 → 2 drop of 78 %. With 4s around it, 6
// / 4 = 1.5 is exactly the ratio and is med. In the merge case the 9's neighbours are six 2s and
// the 10, so 22 / 7 = 3.14, shown as 3, and 9 / 3.14 gives 2.9x. The merged range takes the larger
// peak of 10 but keeps the first day's label.
TEST(ManpowerIssues, Spikes)
{
    check_issues({
        {"a 9 among 2s",
         {2, 2, 9, 2, 2},
         Doc(),
         {"spike d2-d2 9.0 high | Spike: 9 workers (4.5x local avg of 2)",
          "drop d3-d3 2.0 high | Drop: 9 -> 2 workers (78% down)"}},
        {"under 3 workers is never a spike", {0.5, 0.5, 2.9, 0.5, 0.5}, Doc(), {}},
        {"exactly the ratio, under twice the average",
         {4, 4, 6, 4, 4},
         Doc(),
         {"spike d2-d2 6.0 med | Spike: 6 workers (1.5x local avg of 4)"}},
        {"zero days are left out of the average",
         {0, 0, 2, 0, 6, 0, 2},
         Doc(),
         {"spike d4-d4 6.0 high | Spike: 6 workers (3.0x local avg of 2)",
          "drop d5-d5 0.0 high | Drop: 6 -> 0 workers (100% down)"}},
        {"consecutive spikes merge: larger peak, first day's label",
         {2, 2, 2, 9, 10, 2, 2, 2},
         Doc(),
         {"spike d3-d4 10.0 high | Spike: 9 workers (2.9x local avg of 3)",
          "drop d5-d5 2.0 high | Drop: 10 -> 2 workers (80% down)"}},
        {"the window reaches 7 days each side",
         {12, 2, 2, 6, 2, 2},
         Doc(),
         {"spike d0-d0 12.0 high | Spike: 12 workers (4.3x local avg of 3)",
          "drop d1-d1 2.0 high | Drop: 12 -> 2 workers (83% down)",
          "spike d3-d3 6.0 med | Spike: 6 workers (1.5x local avg of 4)",
          "drop d4-d4 2.0 med | Drop: 6 -> 2 workers (67% down)"}},
        {"a window of 2 leaves the far 12 out",
         {12, 2, 2, 6, 2, 2},
         Doc{{"spike_window", 2}},
         {"spike d0-d0 12.0 high | Spike: 12 workers (6.0x local avg of 2)",
          "drop d1-d1 2.0 high | Drop: 12 -> 2 workers (83% down)",
          "spike d3-d3 6.0 high | Spike: 6 workers (3.0x local avg of 2)",
          "drop d4-d4 2.0 med | Drop: 6 -> 2 workers (67% down)"}},
        {"a window under 2 counts as 2",
         {12, 2, 2, 6, 2, 2},
         Doc{{"spike_window", 1.9}},
         {"spike d0-d0 12.0 high | Spike: 12 workers (6.0x local avg of 2)",
          "drop d1-d1 2.0 high | Drop: 12 -> 2 workers (83% down)",
          "spike d3-d3 6.0 high | Spike: 6 workers (3.0x local avg of 2)",
          "drop d4-d4 2.0 med | Drop: 6 -> 2 workers (67% down)"}},
    });
}

// A drop compares each day with the day before it. It needs a fall of more than drop_pct and a
// prior day of at least min_drop_baseline workers. For example, 10 → 4 is 60 % and med, 10 → 2 is
// 80 % and high, and 10 → 5 is exactly 50 % and not a drop. 4 → 1 is 75 % and is reported as high.
TEST(ManpowerIssues, Drops)
{
    check_issues({
        {"10 to 4 is 60 % down", {10, 10, 10, 4}, Doc(), {"drop d3-d3 4.0 med | Drop: 10 -> 4 workers (60% down)"}},
        {"10 to 2 is 80 % down", {10, 10, 10, 2}, Doc(), {"drop d3-d3 2.0 high | Drop: 10 -> 2 workers (80% down)"}},
        {"10 to exactly half is no drop", {10, 10, 10, 5}, Doc(), {}},
        {"2 to 0 is under the baseline", {2, 2, 2, 0}, Doc(), {}},
        {"a lower baseline lets it through",
         {2, 2, 2, 0},
         Doc{{"min_drop_baseline", 2}},
         {"drop d3-d3 0.0 high | Drop: 2 -> 0 workers (100% down)"}},
        {"drops are not merged",
         {10, 10, 10, 10, 4, 1},
         Doc(),
         {"drop d4-d4 4.0 med | Drop: 10 -> 4 workers (60% down)",
          "drop d5-d5 1.0 high | Drop: 4 -> 1 workers (75% down)"}},
    });
}

// A gap is a run of zero days with work on both sides, at least gap_min_days long. A single day
// uses the singular "day" in its label. Seven zero days are high, while two are med. A drop and a
// gap beginning on the same day are listed with the drop first.
TEST(ManpowerIssues, Gaps)
{
    check_issues({
        {"two zero days", {2, 0, 0, 2}, Doc(), {"gap d1-d2 0.0 med | Manpower gap: 2 days of zero labor"}},
        {"one zero day is too short", {2, 0, 2}, Doc(), {}},
        {"one zero day with a minimum of 1",
         {2, 0, 2},
         Doc{{"gap_min_days", 1}},
         {"gap d1-d1 0.0 med | Manpower gap: 1 day of zero labor"}},
        {"a week is high",
         {2, 0, 0, 0, 0, 0, 0, 0, 2},
         Doc(),
         {"gap d1-d7 0.0 high | Manpower gap: 7 days of zero labor"}},
        {"leading and trailing zeros are no gaps", {0, 0, 0, 2, 2, 0, 0, 0}, Doc(), {}},
        {"a drop and a gap on one day keep their order",
         {5, 0, 0, 5},
         Doc(),
         {"drop d1-d1 0.0 high | Drop: 5 -> 0 workers (100% down)",
          "gap d1-d2 0.0 med | Manpower gap: 2 days of zero labor"}},
    });
}

// An overload needs at least overload_min_days consecutive days above max_crew. It is high when
// the peak reaches 1.5 × 10 = 15 and med below that. A peak of 14.96 rounds to 15.0 and so counts
// as high. With a single resource, each overload is repeated as a resource_overload for "Crew". A
// cap of 0, an empty cap or a negative cap disables the check.
TEST(ManpowerIssues, Overloads)
{
    const Doc cap{{"max_crew", 10}};
    check_issues({
        {"three days over 10",
         {11, 12, 16},
         cap,
         {"overload d0-d2 16.0 high | Over capacity: 16 workers (cap 10) for 3 days",
          "resource_overload[Crew] d0-d2 16.0 high | Resource 'Crew' over capacity: 16 workers (cap 10) for 3 days"}},
        {"under 1.5 x the cap is med",
         {11, 12, 14},
         cap,
         {"overload d0-d2 14.0 med | Over capacity: 14 workers (cap 10) for 3 days",
          "resource_overload[Crew] d0-d2 14.0 med | Resource 'Crew' over capacity: 14 workers (cap 10) for 3 days"}},
        {"the rounded peak is compared",
         {11, 14.96, 11},
         cap,
         {"overload d0-d2 15.0 high | Over capacity: 15 workers (cap 10) for 3 days",
          "resource_overload[Crew] d0-d2 15.0 high | Resource 'Crew' over capacity: 15 workers (cap 10) for 3 days"}},
        {"two days are too short", {11, 12, 9}, cap, {}},
        {"exactly the cap is not over it", {10, 10, 10}, cap, {}},
        {"no cap", {11, 12, 16}, Doc{{"max_crew", 0}}, {}},
        {"an empty cap is no cap", {11, 12, 16}, Doc{{"max_crew", ""}}, {}},
        {"a negative cap is no cap", {11, 12, 16}, Doc{{"max_crew", -1}}, {}},
    });
}

// Fitter and Welder each get 144 h over days 0 to 2, which is 48 h or 6 workers per day each, 12
// in total. That is a med overload, since 12 is under 15. Day 3 is empty, which gives a 12 → 0
// drop, but a single zero day is too short to be a gap. Welder's 264 h over days 4 to 6 is 88 h,
// or 11 workers, per day. That raises both an overload and Welder's own resource_overload.
TEST(ManpowerIssues, ResourceOverloadUsesEachResourcesOwnCrew)
{
    // Together 12 workers on three days, but no single resource above 10 until the Welders reach 11 alone.
    CurveXer xer;
    xer.task({"1", "A1"}).resource({"7", "Fitter", "", "RT_Labor"}).resource({"8", "Welder", "", "RT_Labor"});
    xer.assign({"1", "7", "", "144", "", "", at(MONDAY), at(MONDAY.plus_days(2))});
    xer.assign({"1", "8", "", "144", "", "", at(MONDAY), at(MONDAY.plus_days(2))});
    xer.assign({"1", "8", "", "264", "", "", at(MONDAY.plus_days(4)), at(MONDAY.plus_days(6))});
    WarningSink warnings;
    EXPECT_EQ(issue_lines(build_manpower(xer.reader(), warnings, Doc{{"max_crew", 10}})),
              (std::vector<std::string>{
                  "overload d0-d2 12.0 med | Over capacity: 12 workers (cap 10) for 3 days",
                  "drop d3-d3 0.0 high | Drop: 12 -> 0 workers (100% down)",
                  "overload d4-d6 11.0 med | Over capacity: 11 workers (cap 10) for 3 days",
                  "resource_overload[Welder] d4-d6 11.0 med | Resource 'Welder' over capacity: 11 workers (cap 10) "
                  "for 3 days"}));
}

// Settings that are not an object, a non-numeric spike_ratio or a null gap_min_days each abort the
// run with a UserError. A null max_crew is accepted.
TEST(BuildManpower, BadSettingsFailTheRun)
{
    const auto reader = crew_reader({2, 2});
    WarningSink warnings;
    EXPECT_THROW(build_manpower(reader, warnings, Doc::array({1, 2})), UserError);
    EXPECT_THROW(build_manpower(reader, warnings, Doc{{"spike_ratio", "high"}}), UserError);
    EXPECT_THROW(build_manpower(reader, warnings, Doc{{"gap_min_days", nullptr}}), UserError);
    EXPECT_NO_THROW(build_manpower(reader, warnings, Doc{{"max_crew", nullptr}}));
}

} // namespace
} // namespace corvalith::engine
