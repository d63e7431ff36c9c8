// The look-ahead window: which activities are kept, what the filtered schedule holds and how the window's records are
// laid over the whole analysis.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/dates.h"
#include "engine/dcma14.h"
#include "engine/lookahead.h"
#include "xer_builder.h"

using namespace corvalith;
using namespace corvalith::engine;
using namespace corvalith::testing_xer;

namespace {

XerBuilder window_schedule(const std::string& data_date)
{
    XerBuilder xer;
    xer.project({.last_recalc_date = data_date});
    const auto task = [&](const char* id, const char* start, const char* finish) {
        xer.task({.task_id = id, .target_drtn_hr_cnt = "40", .early_start_date = start, .early_end_date = finish});
    };
    task("1", "2026-02-20 08:00", "2026-03-05 17:00"); // started before the data date, ends inside
    task("2", "2026-04-01 08:00", "2026-04-10 17:00"); // starts on the window's last day
    task("3", "2026-04-02 08:00", "2026-04-10 17:00"); // starts the day after
    task("4", "", "2026-03-10 17:00");                 // only a finish
    task("5", "", "");                                 // no early dates at all
    task("6", "2026-02-02 08:00", "2026-02-27 17:00"); // over before the window opens
    xer.link("1", "2").link("1", "3").link("6", "1");
    return xer;
}

} // namespace

TEST(Lookahead, KeepsActivitiesActiveInsideTheWindowAndTheLinksAmongThem)
{
    const ScheduleReader reader = window_schedule("2026-03-02 08:00").reader();
    WarningSink warnings;
    const Doc window = apply_lookahead(reader, Doc(), 30, warnings);

    EXPECT_EQ(window["lookahead_window_days"], 30);
    EXPECT_EQ(window["lookahead_window_start"], "2026-03-02");
    EXPECT_EQ(window["lookahead_window_end"], "2026-04-01");
    EXPECT_EQ(window["activity_count_total"], 6);
    EXPECT_EQ(window["activity_count_window"], 3);
    EXPECT_EQ(window["dcma"]["activity_count"], 3);
    EXPECT_EQ(window["dcma"]["relationship_count"], 1); // only 1 -> 2 has both ends kept

    const std::vector<std::string> keys = {"dcma",
                                           "sq",
                                           "stats",
                                           "manpower",
                                           "lookahead_window_days",
                                           "lookahead_window_start",
                                           "lookahead_window_end",
                                           "activity_count_total",
                                           "activity_count_window"};
    std::vector<std::string> order;
    for (const auto& item : window.items())
        order.push_back(item.key());
    EXPECT_EQ(order, keys);

    // Activity 1 keeps its successor 2 but loses its predecessor 6: open-ended in the window, not in the schedule.
    const auto missing_logic = [](const Doc& dcma) {
        std::vector<std::string> ids;
        for (const auto& entry : dcma["checks"][0]["flagged"])
            ids.push_back(entry["id"].get<std::string>());
        return std::find(ids.begin(), ids.end(), "A1") != ids.end();
    };
    EXPECT_TRUE(missing_logic(window["dcma"]));
    EXPECT_FALSE(missing_logic(DCMA14Engine(reader, warnings).run()));
}

TEST(Lookahead, WindowEdgesOnCalendarDates)
{
    struct Case {
        const char* start;
        const char* finish;
        bool kept;
    };
    const Date open = *Date::from_ymd(2026, 3, 2), close = *Date::from_ymd(2026, 4, 1);
    const Case cases[] = {
        {"2026-04-01 23:59", "2026-05-01 08:00", true}, // starts late on the last day
        {"2026-02-01 08:00", "2026-03-02 00:00", true}, // finishes at midnight opening the window
        {"2026-02-01 08:00", "2026-03-01 23:59", false},
        {"2026-02-01 08:00", "2026-06-01 08:00", true}, // spans the whole window
        {"2026-03-10 08:00", "", true},                 // a start alone stands for the finish too
        {"2026-04-02 00:00", "", false},
    };
    XerBuilder xer;
    int id = 0;
    for (const Case& c : cases)
        xer.task({.task_id = std::to_string(++id), .early_start_date = c.start, .early_end_date = c.finish});
    const ScheduleReader reader = xer.reader();
    ASSERT_EQ(reader.activities().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(active_in_window(reader.activities()[i], open, close), cases[i].kept)
            << cases[i].start << " / " << cases[i].finish;
}

TEST(Lookahead, WithoutADataDateTheWindowStartsToday)
{
    set_fixed_now(parse_p6_datetime("2026-03-04 10:00"));
    WarningSink warnings;
    const Doc window = apply_lookahead(window_schedule("").reader(), Doc(), 10, warnings);
    set_fixed_now(std::nullopt);
    EXPECT_EQ(window["lookahead_window_start"], "2026-03-04");
    EXPECT_EQ(window["lookahead_window_end"], "2026-03-14");
    EXPECT_EQ(window["activity_count_window"], 2); // activities 1 and 4
}

TEST(Lookahead, AnEmptyWindowStillRunsTheEngines)
{
    WarningSink warnings;
    const Doc window = apply_lookahead(window_schedule("2030-01-01 08:00").reader(), Doc(), 30, warnings);
    EXPECT_EQ(window["activity_count_total"], 6);
    EXPECT_EQ(window["activity_count_window"], 0);
    EXPECT_EQ(window["dcma"]["activity_count"], 0);
    EXPECT_TRUE(window["manpower"].is_object());
}

TEST(Lookahead, MergeOverlaysTheWindowAndKeepsTheWholeSchedulesPhases)
{
    const Doc bundle = {{"dcma", "full"}, {"sq", "full"}, {"phase", "full"}, {"gao", "full"}, {"path", "p.xer"}};
    const Doc window = {{"dcma", "window"}, {"sq", "window"}, {"phase", "window"}, {"lookahead_window_days", 30}};
    const Doc merged = merge_lookahead(bundle, window);
    EXPECT_EQ(merged["dcma"], "window");
    EXPECT_EQ(merged["sq"], "window");
    EXPECT_EQ(merged["phase"], "full");
    EXPECT_EQ(merged["gao"], "full");
    EXPECT_EQ(merged["path"], "p.xer");
    EXPECT_EQ(merged["lookahead_window_days"], 30);
    EXPECT_EQ(bundle["dcma"], "full"); // the whole analysis is left as it was
}
