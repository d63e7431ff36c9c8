/*
 * Checks the snapshot archive, which keeps one folder per project under the config folder.
 * save_snapshot turns an analysis bundle into a small summary record, named by its data date and
 * capture time. load_snapshots reads the records back in order, and snapshots_to_analyses rebuilds
 * from them the bundle shape that engine::build_trend reads. prune_snapshots and clear_snapshots
 * delete snapshot files only, and every operation refuses project names that would put two
 * projects in one folder. The fixture redirects XDG_CONFIG_HOME and HOME to a private temporary
 * folder; tests that fix the clock with set_fixed_now have it released in TearDown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "../real_fixtures.h"
#include "common/dates.h"
#include "common/doc.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/numbers.h"
#include "config/snapshots.h"
#include "engine/analysis.h"
#include "engine/comparison.h"
#include "test_paths.h"

using namespace corvalith;
using namespace corvalith::config;
namespace fs = std::filesystem;

namespace {

void write_text(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // Binary mode writes the bytes as given, which the non-UTF-8 case below relies on.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> file_names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so comparisons do not depend on the order the directory lists its entries in.
    std::sort(names.begin(), names.end());
    return names;
}

DateTime at(const char* text)
{
    // Parses the fixed times the tests use, in "YYYY-MM-DD HH:MM:SS" form.
    return *parse_datetime(text, "%Y-%m-%d %H:%M:%S");
}

// An analysis bundle with the parts a snapshot reads.
Doc results(const std::string& project, const std::string& data_date, Doc checks = Doc::array())
{
    // Only the fields that end up in a snapshot record are filled in; the expected record in the
    // save test shows where each one lands.
    Doc dcma = {{"project_name", project},
                {"data_date", data_date},
                {"activity_count", 120},
                {"health_score", 85.7},
                {"checks", std::move(checks)}};
    return Doc{{"dcma", std::move(dcma)},
               {"sq", {{"quality_score", 77.8}}},
               {"stats", {{"total_activities", 120}}},
               {"manpower", {{"peak_crew", 14.5}, {"total_hours", 3120.0}}},
               {"cost", {{"total_cost", 125000.5}}},
               {"path", "/plans/tower.xer"}};
}

// Every test gets an empty settings folder of its own; the clock is real unless a test fixes it.
class Snapshots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _root = fs::temp_directory_path() / ("corvalith-snapshots-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_root);
        fs::create_directories(_root);
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            _saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        ::setenv("XDG_CONFIG_HOME", (_root / "config").c_str(), 1);
        ::setenv("HOME", (_root / "home").c_str(), 1);
    }

    void TearDown() override
    {
        // Returns the clock to real time, so a fixed time never carries over into the next test.
        set_fixed_now(std::nullopt);
        for (const auto& [name, value] : _saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        fs::remove_all(_root);
    }

    // The archive sits under `<XDG_CONFIG_HOME>/Corvalith/snapshots`.
    fs::path archive() const { return _root / "config" / "Corvalith" / "snapshots"; }

    // A snapshot file written by hand, last modified `age_days` ago.
    fs::path stored(const std::string& project, const std::string& name, const Doc& record, int age_days = 0) const
    {
        const fs::path file = archive() / project / name;
        // Written in the same form the archive uses: two-space indent with non-ASCII escaped.
        write_text(file, dump_json(record, 2, true));
        // Moving the modification time back lets pruning by age be tested without waiting.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::days(age_days));
        return file;
    }

private:
    fs::path _root;
    std::map<std::string, std::optional<std::string>> _saved;
};

} // namespace

TEST_F(Snapshots, ProjectFoldersUseSafeNames)
{
    struct Case {
        const char* name;
        const char* safe;
    };
    // Traced: "/" and the dash are removed, each remaining blank becomes "_", so "Tower – Phase"
    // gives two underscores; outer blanks are trimmed; a tab is removed rather than replaced; any
    // name with no letter or digit left, including "../..", becomes "Unknown".
    const Case cases[] = {{"North Tower – Phase 2/3", "North_Tower__Phase_23"}, // the blanks around the dash stay
                          {"***", "Unknown"},
                          {"", "Unknown"},
                          {"  Ærø Øst  ", "Ærø_Øst"},
                          {"東京 タワー", "東京_タワー"},
                          {"a_b-c", "a_b-c"},
                          {"../..", "Unknown"},
                          {"tab\there", "tabhere"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(safe_project_name(c.name), c.safe);
    }
    EXPECT_EQ(snapshots_dir(), archive());
    // project_dir also creates the folder.
    EXPECT_EQ(project_dir("North Tower – Phase 2/3"), archive() / "North_Tower__Phase_23");
    EXPECT_TRUE(fs::is_directory(archive() / "North_Tower__Phase_23"));
}

TEST_F(Snapshots, SaveWritesTheSummaryRecordUnderTheDataDateAndCaptureTime)
{
    set_fixed_now(at("2026-03-05 14:22:33"));
    // Two entries for check 7: the last one's flagged_count (2) becomes neg_float, and check 11's
    // metric "3.2%" becomes slippage_pct 3.2.
    const Doc checks = Doc::array({Doc{{"check", 7}, {"metric", 1}, {"flagged_count", 5}},
                                   Doc{{"check", 7}, {"metric", 2}, {"flagged_count", 2}}, // the later one wins
                                   Doc{{"check", 11}, {"metric", "3.2%"}, {"flagged_count", 4}}});
    const auto path = save_snapshot(results("Tøwer 2", "2026-03-01 08:00", checks));
    ASSERT_TRUE(path.has_value());
    // The data date's blank becomes "_" and ':' becomes "-", then "__", the capture time as
    // HHMMSS, "_" and six more digits, zero here under the fixed clock.
    EXPECT_EQ(*path, archive() / "Tøwer_2" / "2026-03-01_08-00__142233_000000.json");
    // Two-space indent, non-ASCII escaped, no newline at the end; no activity list or statistics.
    EXPECT_EQ(read_file_bytes(*path), "{\n"
                                      "  \"captured_at\": \"2026-03-05T14:22:33\",\n"
                                      "  \"project_name\": \"T\\u00f8wer 2\",\n"
                                      "  \"data_date\": \"2026-03-01 08:00\",\n"
                                      "  \"activity_count\": 120,\n"
                                      "  \"dcma_score\": 85.7,\n"
                                      "  \"sq_score\": 77.8,\n"
                                      "  \"peak_crew\": 14.5,\n"
                                      "  \"total_hours\": 3120.0,\n"
                                      "  \"total_cost\": 125000.5,\n"
                                      "  \"neg_float\": 2,\n"
                                      "  \"slippage_pct\": 3.2,\n"
                                      "  \"path\": \"/plans/tower.xer\"\n"
                                      "}");
}

TEST_F(Snapshots, SaveNeedsAProjectNameAndFillsAMissingDataDate)
{
    set_fixed_now(at("2026-03-05 14:22:33"));
    // With no project name, each save returns no path and does not even create the archive folder.
    EXPECT_FALSE(save_snapshot(results("", "2026-03-01")).has_value());
    EXPECT_FALSE(save_snapshot(Doc{{"dcma", {{"data_date", "2026-03-01"}}}}).has_value());
    EXPECT_FALSE(save_snapshot(Doc()).has_value());
    EXPECT_FALSE(fs::exists(archive()));

    // A name without a letter or digit has no folder of its own (it would share "Unknown" with any other).
    EXPECT_THROW(save_snapshot(results("***", "")), UserError);
    EXPECT_FALSE(fs::exists(archive() / "Unknown"));

    const auto dated = save_snapshot(results("Tower 9", ""));
    ASSERT_TRUE(dated.has_value());
    // An empty data date is replaced by the date of the capture time.
    EXPECT_EQ(*dated, archive() / "Tower_9" / "2026-03-05__142233_000000.json");
    EXPECT_EQ(load_snapshots("Tower 9").at(0)["data_date"], "2026-03-05");

    // Missing parts of the bundle read as zeros and empty text.
    const auto bare = save_snapshot(Doc{{"dcma", {{"project_name", "Bare"}, {"data_date", "2026/03/01"}}}});
    ASSERT_TRUE(bare.has_value());
    // The '/' in the date stays out of the path, so the file lands directly in the project folder.
    EXPECT_EQ(bare->parent_path(), archive() / "Bare"); // a separator in the date never makes a sub-folder
    // Missing figures are written as zero, keeping each one's kind: integer counts as 0 and
    // measures as 0.0.
    EXPECT_EQ(dump_json(load_snapshots("Bare").at(0), -1),
              R"({"captured_at": "2026-03-05T14:22:33", "project_name": "Bare", "data_date": "2026/03/01", )"
              R"("activity_count": 0, "dcma_score": 0.0, "sq_score": 0.0, "peak_crew": 0.0, "total_hours": 0.0, )"
              R"("total_cost": 0.0, "neg_float": 0, "slippage_pct": 0.0, "path": ""})");
}

TEST_F(Snapshots, TwoRunsOfOneScheduleGiveTwoFilesWithTheSameDatePrefix)
{
    // The real clock is used here; the extra digits after the seconds keep two saves in a row
    // apart.
    const auto first = save_snapshot(results("Tower", "2026-03-01"));
    const auto second = save_snapshot(results("Tower", "2026-03-01"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    const std::regex name(R"(2026-03-01__\d{6}_\d{6}\.json)");
    for (const auto& file : file_names(archive() / "Tower"))
        EXPECT_TRUE(std::regex_match(file, name)) << file;
    const std::vector<Doc> records = load_snapshots("Tower");
    ASSERT_EQ(records.size(), 2u);
    const Doc trend = engine::build_trend(snapshots_to_analyses(records));
    // Both revisions get the label "project (data date)", since the capture time is not part of
    // it.
    EXPECT_EQ(trend["revisions"][0]["label"], "Tower (2026-03-01)");
    EXPECT_EQ(trend["revisions"][1]["label"], "Tower (2026-03-01)");
}

TEST_F(Snapshots, LoadingOrdersByDateAndCaptureAndSkipsWhatIsNoRecord)
{
    const auto record = [](const char* date, const char* captured) {
        Doc doc = Doc{{"project_name", "Tower"}};
        if (date)
            doc["data_date"] = date;
        doc["captured_at"] = captured;
        return doc;
    };
    // File names and dates are chosen so that sorting by name alone would give a different order.
    stored("Tower", "a.json", record("2026-02-01", "2026-02-03T09:00:00"));
    stored("Tower", "b.json", record("2026-01-01", "2026-01-09T09:00:00"));
    stored("Tower", "c.json", record("2026-02-01", "2026-02-02T09:00:00"));
    // A record without a data date sorts before every dated one.
    stored("Tower", "d.json", record(nullptr, "2026-05-01T09:00:00"));      // no date sorts first
    // Same date and capture time as "a.json": the tie keeps file-name order, a before e.
    stored("Tower", "e.json", record("2026-02-01", "2026-02-03T09:00:00")); // a tie keeps name order
    // These entries must all be skipped: a JSON list, cut-short JSON, text that is not UTF-8, a
    // file not ending in ".json", and a folder whose name ends in ".json".
    write_text(archive() / "Tower" / "list.json", "[1, 2]");
    write_text(archive() / "Tower" / "broken.json", "{\"data_date\": ");
    write_text(archive() / "Tower" / "latin1.json", "{\"project_name\": \"Tow\xE9r\"}");
    write_text(archive() / "Tower" / "notes.txt", "{\"data_date\": \"2020-01-01\"}");
    fs::create_directories(archive() / "Tower" / "folder.json");

    std::vector<std::string> order;
    for (const Doc& loaded : load_snapshots("Tower"))
        order.push_back(loaded.value("data_date", "-") + " " + loaded["captured_at"].get<std::string>());
    EXPECT_EQ(order, (std::vector<std::string>{"- 2026-05-01T09:00:00", "2026-01-01 2026-01-09T09:00:00",
                                               "2026-02-01 2026-02-02T09:00:00", "2026-02-01 2026-02-03T09:00:00",
                                               "2026-02-01 2026-02-03T09:00:00"}));
    // An empty project name loads nothing.
    EXPECT_TRUE(load_snapshots("").empty());
    EXPECT_TRUE(load_snapshots("Nobody").empty());
    // Loading an unknown project creates its empty folder.
    EXPECT_TRUE(fs::is_directory(archive() / "Nobody"));
}

TEST_F(Snapshots, AnalysisShapeCarriesTheTrendFiguresWithSlippageToOneDecimal)
{
    const Doc record = {
        {"project_name", "Tower"}, {"data_date", "2026-03-01"}, {"activity_count", 120}, {"dcma_score", 85.7},
        {"sq_score", 77.8},        {"peak_crew", 14.5},         {"total_hours", 3120.0}, {"neg_float", 2},
        {"slippage_pct", 3.25},    {"path", "/plans/tower.xer"}};
    // The second record has a non-numeric neg_float and no other fields; every value falls back to
    // zero or empty text.
    const std::vector<Doc> analyses = snapshots_to_analyses({record, Doc{{"neg_float", "many"}}});
    ASSERT_EQ(analyses.size(), 2u);
    // The rebuilt checks carry the record's figures: check 7 gets neg_float as its flagged_count,
    // and check 11 gets slippage_pct formatted with one decimal and a percent sign.
    EXPECT_EQ(dump_json(analyses[0], -1),
              R"({"dcma": {"project_name": "Tower", "data_date": "2026-03-01", "activity_count": 120, )"
              R"("health_score": 85.7, "checks": [{"check": 7, "flagged_count": 2}, )"
              R"({"check": 11, "metric": "3.2%"}]}, )"
              R"("sq": {"quality_score": 77.8}, "manpower": {"peak_crew": 14.5, "total_hours": 3120.0}, )"
              R"("path": "/plans/tower.xer"})");
    EXPECT_EQ(dump_json(analyses[1]["dcma"], -1),
              R"({"project_name": "", "data_date": "", "activity_count": 0, "health_score": 0.0, )"
              R"("checks": [{"check": 7, "flagged_count": 0}, {"check": 11, "metric": "0.0%"}]})");

    const Doc trend = engine::build_trend(analyses);
    EXPECT_EQ(trend["revisions"][0]["slippage_pct"], 3.2); // 3.25 is an exact half: the even digit wins
    EXPECT_EQ(trend["revisions"][0]["neg_float"], 2);
}

TEST_F(Snapshots, ClearDeletesOnlyTheProjectsSnapshotFiles)
{
    stored("Tower", "2026-01-01__090000_000000.json", Doc::object());
    stored("Tower", "2026-02-01__090000_000000.json", Doc::object());
    write_text(archive() / "Tower" / "readme.txt", "keep");
    stored("Other", "2026-01-01__090000_000000.json", Doc::object());

    // An empty name deletes nothing and reports zero.
    EXPECT_EQ(clear_snapshots(""), 0u);
    // Only the project's two snapshot files are counted and deleted; readme.txt and the other
    // project's file stay.
    EXPECT_EQ(clear_snapshots("Tower"), 2u);
    EXPECT_EQ(file_names(archive() / "Tower"), std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(file_names(archive() / "Other").size(), 1u);
    // A second clear finds nothing left to delete.
    EXPECT_EQ(clear_snapshots("Tower"), 0u);
}

TEST_F(Snapshots, PruningDropsOldFilesThenTheEarliestDataDates)
{
    struct File {
        const char* name;
        int age_days;
    };
    // Names sort by data date; the recent-dated file was last written long ago.
    const File files[] = {{"2026-01-01__090000_000000.json", 1},
                          {"2026-02-01__090000_000000.json", 2},
                          {"2026-03-01__090000_000000.json", 3},
                          {"2026-04-01__090000_000000.json", 4},
                          {"2026-05-01__090000_000000.json", 31}};
    struct Case {
        int max_age_days, max_per_project;
        std::size_t deleted;
        std::vector<std::string> kept;
    };
    // Traced: {0,3} turns the age limit off and keeps the three latest dates, deleting two; {30,0}
    // deletes only the 31-day-old file, even though its date is the latest; {30,3} first drops
    // that file, then keeps three of the four left, deleting two in all; zero or negative limits
    // delete nothing; INT_MAX days deletes nothing by age, so with a count of 2 three files go.
    const Case cases[] = {
        {0, 3, 2, {"2026-03-01", "2026-04-01", "2026-05-01"}},
        {30, 0, 1, {"2026-01-01", "2026-02-01", "2026-03-01", "2026-04-01"}},
        {30, 3, 2, {"2026-02-01", "2026-03-01", "2026-04-01"}}, // the count limit applies to what is left
        {0, 5, 0, {"2026-01-01", "2026-02-01", "2026-03-01", "2026-04-01", "2026-05-01"}},
        {0, 0, 0, {"2026-01-01", "2026-02-01", "2026-03-01", "2026-04-01", "2026-05-01"}},
        {-5, -1, 0, {"2026-01-01", "2026-02-01", "2026-03-01", "2026-04-01", "2026-05-01"}},
        // Ages beyond the clock's range (about 145 years of nanoseconds) keep everything.
        {53045, 0, 0, {"2026-01-01", "2026-02-01", "2026-03-01", "2026-04-01", "2026-05-01"}},
        {INT_MAX, 2, 3, {"2026-04-01", "2026-05-01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.max_age_days << " days, " << c.max_per_project << " files");
        fs::remove_all(archive() / "Tower");
        for (const auto& file : files)
            stored("Tower", file.name, Doc::object(), file.age_days);
        // A 99-day-old file that is not a snapshot; every case checks that pruning keeps it.
        write_text(archive() / "Tower" / "old.txt", "not a snapshot");
        fs::last_write_time(archive() / "Tower" / "old.txt", fs::file_time_type::clock::now() - std::chrono::days(99));

        EXPECT_EQ(prune_snapshots("Tower", c.max_age_days, c.max_per_project), c.deleted);
        std::vector<std::string> kept;
        for (const auto& name : file_names(archive() / "Tower")) {
            if (name.ends_with(".json"))
                kept.push_back(name.substr(0, 10));
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_TRUE(fs::exists(archive() / "Tower" / "old.txt"));
    }
    // An empty project name prunes nothing.
    EXPECT_EQ(prune_snapshots("", 1, 1), 0u);
}

// Two projects never share a folder: a name with nothing left for a folder name, and one whose folder holds the
// snapshots of another project, are refused by every operation, so nothing of the other project is read or deleted.
TEST_F(Snapshots, NamesThatWouldMixTwoProjectsAreRefused)
{
    // Creates the folder "ab" with a snapshot naming the project "ab".
    ASSERT_TRUE(save_snapshot(results("ab", "2026-03-01")).has_value());
    // A folder "Unknown" that holds a snapshot of a project really called "Unknown".
    stored("Unknown", "2026-01-01__090000_000000.json", Doc{{"project_name", "Unknown"}});
    struct Case {
        std::string name;
        std::string message;
    };
    // "a/b" becomes "ab", whose folder already belongs to project "ab", so it is refused; "a b"
    // becomes "a_b" and works; "../" and "***" have nothing left to name a folder by.
    const Case cases[] = {
        {"a/b", "The project name \"a/b\" would share the snapshot folder " + (archive() / "ab").string() +
                    " with project \"ab\""},
        {"a b", ""}, // "a_b": a folder of its own
        {"../", "The project name \"../\" has no letters or digits to name its snapshot folder by"},
        {"***", "The project name \"***\" has no letters or digits to name its snapshot folder by"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each of the four operations must give the same refusal, so none of them can read or
        // delete the other project's files.
        const std::vector<std::function<void()>> operations = {
            [&] { save_snapshot(results(c.name, "2026-03-02")); }, [&] { load_snapshots(c.name); },
            [&] { prune_snapshots(c.name, 0, 1); }, [&] { clear_snapshots(c.name); }};
        for (const auto& operation : operations) {
            if (c.message.empty()) {
                EXPECT_NO_THROW(operation());
                continue;
            }
            try {
                operation();
                ADD_FAILURE() << "expected a refusal";
            } catch (const UserError& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
    }
    // The other projects' snapshots are untouched after every attempt.
    EXPECT_EQ(load_snapshots("ab").size(), 1u);
    EXPECT_EQ(file_names(archive() / "Unknown").size(), 1u);
}

TEST_F(Snapshots, TrendFromSnapshotsMatchesTheTrendOfTheFullAnalyses)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    // A sample schedule from the source tree and a real schedule, each run through the full
    // analysis.
    const fs::path schedules[] = {fs::path(CORVALITH_SOURCE_DIR) / "examples" / "sample-project.xer",
                                  real_fixtures_dir() / "exupery-MDL4D.xer"};
    for (const auto& schedule : schedules) {
        SCOPED_TRACE(schedule.string());
        const Doc bundle = engine::run_analysis(schedule, Doc()).bundle;
        const std::string project = bundle["dcma"]["project_name"];
        ASSERT_TRUE(save_snapshot(bundle).has_value());
        // Two snapshots of one bundle give two revisions to compare against the trend of the
        // bundle taken twice.
        ASSERT_TRUE(save_snapshot(bundle).has_value());

        const Doc from_snapshots = engine::build_trend(snapshots_to_analyses(load_snapshots(project)));
        Doc expected = engine::build_trend({bundle, bundle});
        // Slippage reaches the rebuilt analyses only through a one-decimal metric, so the expected
        // trend is rounded the same way, half to even.
        for (Doc& revision : expected["revisions"])
            revision["slippage_pct"] = round_half_even(revision["slippage_pct"].get<double>(), 1);
        EXPECT_EQ(dump_json(from_snapshots), dump_json(expected));
        // Exactly the two snapshots saved here are deleted, which leaves the project's folder
        // empty for the next schedule.
        EXPECT_EQ(clear_snapshots(project), 2u);
    }
}
