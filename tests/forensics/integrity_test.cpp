#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../engine/xer_builder.h"
#include "../real_fixtures.h"
#include "common/doc.h"
#include "forensics/integrity.h"
#include "xer/tables.h"

using namespace corvalith;
using namespace corvalith::testing_xer;
using corvalith::forensics::check_file_integrity;
using corvalith::forensics::check_integrity;
using corvalith::forensics::read_p6_network;

namespace {

// A P6 week, Sunday = 1: Monday to Friday 08:00-12:00 and 13:00-17:00, or every day 08:00-16:00.
std::string week(bool every_day)
{
    std::string days;
    for (int day = 1; day <= 7; ++day) {
        std::string periods;
        if (every_day)
            periods = "(0||0(s|08:00|f|16:00)())";
        else if (day >= 2 && day <= 6)
            periods = "(0||0(s|08:00|f|12:00)())(0||1(s|13:00|f|17:00)())";
        days += "(0||" + std::to_string(day) + "()(" + periods + "))";
    }
    return "(0||CalendarData()((0||DaysOfWeek()(" + days + "))(0||Exceptions()())))";
}

struct Link {
    std::string pred, succ, type = "PR_FS", lag_hours{};
};

// One activity as P6 stored it: calendar "5" (five days) or "7" (every day), remaining hours, early and late
// dates, total float in hours.
TaskFields stored(const std::string& code, const std::string& remaining, const std::string& early_start,
                  const std::string& early_finish, const std::string& late_start, const std::string& late_finish,
                  const std::string& float_hours, const std::string& calendar = "5")
{
    return {.task_id = code,
            .task_code = code,
            .clndr_id = calendar,
            .total_float_hr_cnt = float_hours,
            .early_start_date = early_start,
            .early_end_date = early_finish,
            .remain_drtn_hr_cnt = remaining,
            .late_start_date = late_start,
            .late_end_date = late_finish};
}

// A network drawn in the test with the values P6 would store, data date Monday 2024-01-08.
struct Drawn {
    ProjectFields project{.proj_short_name = "DRAWN", .last_recalc_date = "2024-01-08 00:00", .clndr_id = "5"};
    std::vector<CalendarFields> calendars{
        {.clndr_id = "5", .clndr_name = "Five days", .day_hr_cnt = "8", .clndr_data = week(false)},
        {.clndr_id = "7", .clndr_name = "Every day", .day_hr_cnt = "8", .clndr_data = week(true)}};
    std::optional<ScheduleOptionFields> options;
    std::vector<TaskFields> tasks;
    std::vector<Link> links;

    TaskFields& at(const std::string& code)
    {
        return *std::find_if(tasks.begin(), tasks.end(), [&](const TaskFields& t) { return t.task_code == code; });
    }
    std::string text() const
    {
        XerBuilder builder;
        builder.project(project);
        if (options)
            builder.schedule_options(*options);
        for (const auto& c : calendars)
            builder.calendar(c);
        for (const auto& t : tasks)
            builder.task(t);
        for (const auto& l : links)
            builder.link(l.pred, l.succ, l.type, l.lag_hours);
        return builder.text();
    }
    Doc check() const { return check_integrity(read_p6_network(xer::read_xer_tables(text())), "drawn.xer"); }
};

//   A1 (done) ─► A2 (16 h left) ─FS +40 h─► A3 (24 h, every-day calendar) ─SS─► A4 (16 h) ─► A5 (finish milestone)
//                  └─────────────► A6 (8 h, open end)
// The 40-hour lag runs on A2's five-day calendar (the predecessor's, P6's default), so A3 starts Wednesday 01-17;
// the project finishes with A3 on Friday 01-19 16:00, which leaves A4 and A5 seven hours of float and A6 55 hours.
Drawn clean_network()
{
    Drawn d;
    TaskFields done = stored("A1", "0", "", "", "", "", "");
    done.status_code = "TK_Complete";
    done.act_start_date = "2024-01-02 08:00";
    done.act_end_date = "2024-01-05 17:00";
    TaskFields started =
        stored("A2", "16", "2024-01-08 08:00", "2024-01-09 17:00", "2024-01-08 08:00", "2024-01-09 17:00", "0");
    started.status_code = "TK_Active";
    started.act_start_date = "2024-01-04 08:00";
    TaskFields handover =
        stored("A5", "0", "2024-01-18 17:00", "2024-01-18 17:00", "2024-01-19 16:00", "2024-01-19 16:00", "7");
    handover.task_type = "TT_FinMile";
    d.tasks = {
        done,
        started,
        stored("A3", "24", "2024-01-17 08:00", "2024-01-19 16:00", "2024-01-17 08:00", "2024-01-19 16:00", "0", "7"),
        stored("A4", "16", "2024-01-17 08:00", "2024-01-18 17:00", "2024-01-17 16:00", "2024-01-19 16:00", "7"),
        handover,
        stored("A6", "8", "2024-01-10 08:00", "2024-01-10 17:00", "2024-01-18 16:00", "2024-01-19 16:00", "55")};
    d.links = {{"A1", "A2"}, {"A2", "A3", "PR_FS", "40"}, {"A3", "A4", "PR_SS"}, {"A4", "A5"}, {"A2", "A6"}};
    return d;
}

// Two unlinked activities, P and S, whatever each case needs of them.
Drawn pair(TaskFields p, TaskFields s, std::vector<Link> links = {})
{
    Drawn d;
    d.tasks = {std::move(p), std::move(s)};
    d.links = std::move(links);
    return d;
}

const Doc* disagreement(const Doc& check, const std::string& code)
{
    for (const Doc& d : check["disagreements"])
        if (d["task_code"] == code)
            return &d;
    return nullptr;
}

TEST(IntegrityCheck, AgreesWithACleanNetworkOfMixedCalendarsLagsProgressAndMilestones)
{
    const Doc check = clean_network().check();
    EXPECT_EQ(check["completed"], 1);
    EXPECT_EQ(check["compared"], 5);
    EXPECT_EQ(check["agreeing"], 5) << check["disagreements"].dump(2);
    EXPECT_EQ(check["agreement_rate"], 1.0);
    EXPECT_EQ(check["passed"], true);
    EXPECT_EQ(check["settings"]["lag_calendar"], "predecessor");
}

TEST(IntegrityCheck, CountsActivitiesWithoutStoredValuesApartAndPassesWhenNothingCanBeCompared)
{
    Drawn d = pair(stored("P", "8", "", "", "", "", ""), stored("S", "8", "", "", "", "", ""));
    const Doc check = d.check();
    EXPECT_EQ(check["not_stored"], 2);
    EXPECT_EQ(check["compared"], 0);
    EXPECT_TRUE(check["agreement_rate"].is_null());
    EXPECT_EQ(check["passed"], true);
}

// The command-line tool writes the check as it is made; what it writes is the document, byte for byte.
TEST(IntegrityCheck, WritesTheSameDocumentAsItIsMade)
{
    Drawn d = clean_network();
    d.at("A6").remain_drtn_hr_cnt = "24"; // one disagreement, so the list is not empty
    const auto path = std::filesystem::temp_directory_path() / ("integrity-" + std::to_string(::getpid()) + ".xer");
    std::ofstream(path, std::ios::binary) << d.text();

    std::ostringstream written;
    const Doc summary = corvalith::forensics::write_file_integrity(written, path);
    const Doc check = check_file_integrity(path);
    std::filesystem::remove(path);
    std::ostringstream printed;
    write_json(printed, check, 2, false);
    EXPECT_EQ(written.str(), printed.str());
    EXPECT_EQ(check["disagreements"].size(), 1u);
    Doc without = check;
    without.erase("disagreements");
    EXPECT_EQ(summary, without);
}

struct CauseCase {
    const char* name;
    std::function<Drawn()> network;
    std::string code; // the activity whose disagreement is checked
    std::string cause;
    std::optional<std::string> via{};
};

TEST(IntegrityCheck, NamesTheCauseOfEachKindOfDisagreement)
{
    const CauseCase cases[] = {
        {"data date moved on without a new schedule",
         [] {
             Drawn d = clean_network();
             d.project.last_recalc_date = "2024-01-12 00:00";
             return d;
         },
         "A6", "not_rescheduled"},
        {"a relationship added after the last schedule",
         [] {
             Drawn d = clean_network();
             d.links.push_back({"A4", "A6"});
             return d;
         },
         "A6", "not_rescheduled"},
        {"a duration edited after the last schedule",
         [] {
             Drawn d = clean_network();
             d.at("A6").remain_drtn_hr_cnt = "24";
             return d;
         },
         "A6", "not_rescheduled"},
        {"a successor of stale dates follows them",
         [] {
             Drawn d = pair(
                 stored("P", "8", "2024-01-08 08:00", "2024-01-08 17:00", "2024-01-08 08:00", "2024-01-08 17:00", "0"),
                 stored("S", "8", "2024-01-09 08:00", "2024-01-09 17:00", "2024-01-09 08:00", "2024-01-09 17:00", "0"),
                 {{"P", "S"}});
             d.project.last_recalc_date = "2024-01-10 00:00";
             return d;
         },
         "S", "not_rescheduled", "P"},
        // S started before P finished; retained logic holds its remaining work behind P, P6's stored dates do not.
        {"progress out of sequence",
         [] {
             TaskFields s = stored("S", "16", "2024-01-08 08:00", "2024-01-09 17:00", "2024-01-10 08:00",
                                   "2024-01-12 17:00", "24");
             s.status_code = "TK_Active";
             s.act_start_date = "2024-01-05 08:00";
             return pair(
                 stored("P", "40", "2024-01-08 08:00", "2024-01-12 17:00", "2024-01-08 08:00", "2024-01-12 17:00", "0"),
                 s, {{"P", "S"}});
         },
         "S", "out_of_sequence"},
        // P works every day; the 80-hour lag was counted on S's five-day calendar, not on P's as the file says.
        {"lags on another calendar than the options name",
         [] {
             return pair(
                 stored("P", "8", "2024-01-08 08:00", "2024-01-08 16:00", "2024-01-08 08:00", "2024-01-08 16:00", "0",
                        "7"),
                 stored("S", "8", "2024-01-22 15:00", "2024-01-23 15:00", "2024-01-22 15:00", "2024-01-23 15:00", "0"),
                 {{"P", "S", "PR_FS", "80"}});
         },
         "S", "lag_calendar"},
        // Floats stored against the latest early finish, while the project must finish by Friday 01-19.
        {"open ends measured against another finish",
         [] {
             Drawn d = pair(
                 stored("P", "8", "2024-01-08 08:00", "2024-01-08 17:00", "2024-01-12 08:00", "2024-01-12 17:00", "32"),
                 stored("S", "40", "2024-01-08 08:00", "2024-01-12 17:00", "2024-01-08 08:00", "2024-01-12 17:00",
                        "0"));
             d.project.plan_end_date = "2024-01-19 17:00";
             return d;
         },
         "P", "open_end"},
        {"a predecessor outside the file",
         [] {
             return pair(
                 stored("P", "8", "2024-01-08 08:00", "2024-01-08 17:00", "2024-01-10 08:00", "2024-01-10 17:00", "16"),
                 stored("S", "8", "2024-01-10 08:00", "2024-01-10 17:00", "2024-01-10 08:00", "2024-01-10 17:00", "0"),
                 {{"OUTSIDE", "S"}});
         },
         "S", "external_link"},
        {"a level of effort",
         [] {
             TaskFields loe =
                 stored("S", "16", "2024-01-08 08:00", "2024-01-12 17:00", "2024-01-08 08:00", "2024-01-12 17:00", "0");
             loe.task_type = "TT_LOE";
             return pair(
                 stored("P", "40", "2024-01-08 08:00", "2024-01-12 17:00", "2024-01-08 08:00", "2024-01-12 17:00", "0"),
                 loe, {{"P", "S", "PR_SS"}});
         },
         "S", "level_of_effort"},
        {"as late as possible",
         [] {
             TaskFields alap =
                 stored("P", "8", "2024-01-08 08:00", "2024-01-08 17:00", "2024-01-10 08:00", "2024-01-10 17:00", "16");
             alap.cstr_type = "CS_ALAP";
             return pair(
                 alap,
                 stored("S", "8", "2024-01-09 08:00", "2024-01-09 17:00", "2024-01-09 08:00", "2024-01-09 17:00", "0"),
                 {{"P", "S"}});
         },
         "P", "as_late_as_possible"},
        {"a constraint",
         [] {
             TaskFields held =
                 stored("P", "8", "2024-01-12 08:00", "2024-01-12 17:00", "2024-01-12 08:00", "2024-01-12 17:00", "0");
             held.cstr_type = "CS_MSOA";
             held.cstr_date = "2024-01-10 08:00";
             return pair(held, stored("S", "8", "2024-01-08 08:00", "2024-01-08 17:00", "2024-01-12 08:00",
                                      "2024-01-12 17:00", "32"));
         },
         "P", "constraint"},
        {"a loop",
         [] {
             return pair(
                 stored("P", "8", "2024-01-10 08:00", "2024-01-10 17:00", "2024-01-10 08:00", "2024-01-10 17:00", "0"),
                 stored("S", "8", "2024-01-11 08:00", "2024-01-11 17:00", "2024-01-11 08:00", "2024-01-11 17:00", "0"),
                 {{"P", "S"}, {"S", "P"}});
         },
         "P", "logic_loop"},
        // P's calendar text is cut short: P6 scheduled it every day, the stand-in five-day week cannot.
        {"an unreadable calendar",
         [] {
             Drawn d = pair(stored("P", "56", "2024-01-08 08:00", "2024-01-14 16:00", "2024-01-08 08:00",
                                   "2024-01-14 16:00", "0", "9"),
                            stored("S", "8", "2024-01-08 08:00", "2024-01-08 17:00", "2024-01-12 08:00",
                                   "2024-01-12 17:00", "32"));
             d.calendars.push_back(
                 {.clndr_id = "9", .clndr_name = "Cut short", .day_hr_cnt = "8", .clndr_data = "(0||CalendarData()("});
             return d;
         },
         "P", "calendar_unreadable"},
        {"a float nothing explains",
         [] {
             Drawn d = pair(
                 stored("P", "8", "2024-01-08 08:00", "2024-01-08 17:00", "2024-01-08 08:00", "2024-01-08 17:00", "0"),
                 stored("S", "8", "2024-01-10 08:00", "2024-01-10 17:00", "2024-01-10 08:00", "2024-01-10 17:00", "0"),
                 {{"P", "M"}, {"M", "S"}});
             d.tasks.push_back(stored("M", "8", "2024-01-09 08:00", "2024-01-09 17:00", "2024-01-12 08:00",
                                      "2024-01-12 17:00", "24"));
             return d;
         },
         "M", "unexplained"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Doc check = c.network().check();
        const Doc* found = disagreement(check, c.code);
        ASSERT_NE(found, nullptr) << check.dump(2);
        EXPECT_EQ((*found)["cause"], c.cause) << found->dump(2);
        EXPECT_EQ((*found)["via"], c.via ? Doc(*c.via) : Doc());
        EXPECT_FALSE((*found)["explanation"].get<std::string>().empty() && c.cause != "unexplained");
        // A file passes with every disagreement explained, however many there are.
        EXPECT_EQ(check["passed"], c.cause != "unexplained" || check["agreement_rate"].get<double>() >= 0.95);
    }
}

TEST(IntegrityCheck, NamesTheSettingTheStoredValuesFollowInsteadOfTheStatedOne)
{
    // The lag case again, with the option stated in the file: its disagreement agrees once lags run on the
    // successor's calendar, so that is the setting P6 really scheduled with.
    Drawn d =
        pair(stored("P", "8", "2024-01-08 08:00", "2024-01-08 16:00", "2024-01-08 08:00", "2024-01-08 16:00", "0", "7"),
             stored("S", "8", "2024-01-22 15:00", "2024-01-23 15:00", "2024-01-22 15:00", "2024-01-23 15:00", "0"),
             {{"P", "S", "PR_FS", "80"}});
    d.options = ScheduleOptionFields{.sched_calendar_on_relationship_lag = "rcal_Predecessor"};
    const Doc check = d.check();
    ASSERT_EQ(check["settings_preventing_agreement"].size(), 1u) << check.dump(2);
    const Doc& setting = check["settings_preventing_agreement"][0];
    EXPECT_EQ(setting["setting"], "lag_calendar");
    EXPECT_EQ(setting["stated"], "predecessor");
    EXPECT_EQ(setting["followed"], "successor");
}

// Measured agreement on the real exports, and the floor each must keep. Files whose projects were never
// scheduled (no float stored) compare nothing.
struct FixtureCase {
    const char* file;
    std::optional<double> floor; // absent: nothing to compare
};

TEST(IntegrityCheckOnRealExports, ReproducesWhatP6StoredAndExplainsTheRest)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const FixtureCase cases[] = {
        {"ashspace-xereditor-sample.xer", 0.99},           // measured 1.0
        {"chatp6-wk2-project.xer", 0.99},                  // 1.0
        {"exupery-MDL4D.xer", 0.99},                       // 1.0
        {"exupery-MDL4RA.xer", 0.99},                      // 1.0
        {"jaggelas-xerparser-test.xer", 0.985},            // 0.9952: three activities of a project not exported
        {"mpxj-TwentyFourHourCalendar.xer", {}},           // its one activity is complete
        {"mpxj-invalid-calendar-8.4.xer", {}},             // no float stored
        {"mpxj-percent-complete-8.4.xer", {}},             // no float stored
        {"mpxj-resource-rates-test.xer", {}},              // no float stored
        {"pyp6xer-sp10-cost-loaded.xer", 0.985},           // 0.9914: 30 as-late-as-possible floats
        {"xerviewer-hotel-project.xer", 0.99},             // 1.0
        {"xerviewer-terminal-building-airport.xer", 0.99}, // 1.0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Doc check = check_file_integrity(real_fixture(c.file));
        EXPECT_EQ(check["passed"], true);
        EXPECT_FALSE(check["causes"].contains("unexplained")) << check["causes"].dump();
        if (c.floor)
            EXPECT_GE(check["agreement_rate"].get<double>(), *c.floor);
        else
            EXPECT_EQ(check["compared"], 0);
    }
    // Every export of the folder is in the table, so a new one is measured before it is trusted.
    for (const auto& path : real_xer_files())
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const FixtureCase& c) {
            return path.filename() == c.file;
        })) << path.filename();
}

} // namespace
