// The Excel report read back with openpyxl (through tests/reports/xlsx_dump.py): sheet order, layout, values and
// their types, fonts and fills, the charts and pictures of the analysis sheets, failures, a LibreOffice round trip and
// a large real export.
#include "reports/excel_report.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "../engine/xer_builder.h"
#include "../real_fixtures.h"
#include "common/doc.h"
#include "common/errors.h"
#include "engine/analysis.h"
#include "report_test_support.h"
#include "reports/chart_images.h"
#include "reports/report_bundle.h"
#include "test_paths.h"

using namespace corvalith;
namespace fs = std::filesystem;

namespace {

// The chart pictures set text with Qt's fonts. A test can take the application away to see the workbook without
// pictures.
using GuiApplication = report_tests::OffscreenGuiApplication;
// Registered at static initialisation so the offscreen application exists before any test runs;
// Google Test owns the environment once it is added, and the variable exists only to make that
// call.
[[maybe_unused]] ::testing::Environment* const gui =
    ::testing::AddGlobalTestEnvironment(new GuiApplication("excel_report_test"));
using report_tests::cell;
using report_tests::read_workbook;
using report_tests::run;
using report_tests::sheet_of;

// Sheet names in the order the dump lists them, which the ordering tests compare whole.
std::vector<std::string> sheet_names(const Doc& workbook)
{
    std::vector<std::string> names;
    for (const Doc& sheet : workbook["sheets"])
        names.push_back(sheet["name"].get<std::string>());
    return names;
}

// Exact match on a merged range string such as A1:F1; a range that covers the cell but is written
// differently does not count.
bool has_range(const Doc& sheet, const std::string& range)
{
    for (const Doc& merged : sheet["merged"])
        if (merged == range)
            return true;
    return false;
}

// libxlsxwriter adds Excel's cell padding to a width: 28 reads back as 28.71.
void expect_width(const Doc& sheet, const char* column, double width)
{
    SCOPED_TRACE(column);
    // ASSERT here returns only from this helper; the calling test goes on with its other checks.
    ASSERT_TRUE(sheet["widths"].contains(column));
    const double stored = sheet["widths"][column].get<double>();
    // The stored width must lie in [width, width + 1): 28 stored as 28.71 passes, 29.71 would
    // fail, so the padding is allowed but not a whole extra character.
    EXPECT_GE(stored, width);
    EXPECT_LT(stored, width + 1);
}

Doc check(const char* key, int number, const std::string& name, const Doc& passed, Doc flagged = Doc::array())
{
    // Taken from the list given, so a check's flagged count and the rows of its sheet always
    // agree. Every check also shares the metric 12.5, threshold "0", description and guidance,
    // which is why the check sheets' text lines read the same whatever check they show.
    const std::size_t count = flagged.size();
    return Doc{{key, number},      {"name", name},       {"metric", 12.5},         {"threshold", "0"},
               {"passed", passed}, {"flagged", flagged}, {"flagged_count", count}, {"description", "What went wrong"},
               {"guidance", "g"}};
}

Doc activity(const char* id, const char* name, double duration, double tf_days)
{
    return Doc{{"id", id}, {"name", name}, {"duration", duration}, {"tf_days", tf_days}};
}

// A name a spreadsheet would run as a formula; the check, Gantt and LibreOffice tests all require
// it to come back as plain text.
const char* const HYPERLINK_NAME = "=HYPERLINK(\"http://x\",\"y\")";

// One of everything: failed checks with activity and relationship lists, GAO, Monte Carlo, manpower, cost, a
// comparison, a trend of two revisions and two notes, every switch on.
Doc full_bundle()
{
    Doc dcma_checks = Doc::array();
    // Checks 1 to 14 all pass except #14, whose null result the Summary shows as N/A. The
    // assignments below turn four of them into failures by index, index i holding check i + 1.
    for (int i = 1; i <= 14; ++i)
        dcma_checks.push_back(check("check", i, "Check " + std::to_string(i), i == 14 ? Doc() : Doc(true)));
    // Three links: one with lag_days, one with lead_days and one with neither, which leaves its
    // Lag/Lead cell empty.
    dcma_checks[1] = check("check", 2, "Leads (Negative Lag)", false,
                           Doc::array({Doc{{"pred_id", "A1"}, {"succ_id", "A2"}, {"type", "PR_FS"}, {"lag_days", -2.0}},
                                       Doc{{"pred_id", "A2"}, {"succ_id", "A3"}, {"type", "PR_SS"}, {"lead_days", -1}},
                                       Doc{{"pred_id", "A3"}, {"succ_id", "A4"}, {"type", "PR_FF"}}}));
    // The first item has negative float and a formula-like name; the second has a negative
    // duration with positive float, so only the float column may be painted as negative.
    dcma_checks[6] = check("check", 7, "Negative Float", false,
                           Doc::array({activity("A1", HYPERLINK_NAME, 5, -3.5), activity("A2", "Pour", -2.0, 4.0)}));
    // Only the second item carries target and forecast finishes; their columns still appear, with
    // blank cells for the first item.
    dcma_checks[10] = check("check", 11, "Missed Tasks / Slippage", false,
                            Doc::array({activity("A1", "Dig", 3, 0), Doc{{"id", "A2"},
                                                                         {"name", "Pour"},
                                                                         {"duration", 2},
                                                                         {"tf_days", 0},
                                                                         {"target_finish", "2025-04-01"},
                                                                         {"forecast_finish", "2025-04-09"},
                                                                         {"slip_days", 8}}}));
    dcma_checks[12] = check("check", 13, "CPLI", false); // failed, nothing flagged: no sheet
    Doc sq_checks = Doc::array();
    for (int i = 1; i <= 9; ++i)
        sq_checks.push_back(check("sq_check", i, "SQ check " + std::to_string(i), true));
    // pred_count adds the Predecessor Count column to the SQ9 sheet.
    Doc hotspot = activity("A9", "Merge", 1, 2);
    hotspot["pred_count"] = 7;
    sq_checks[8] = check("sq_check", 9, "Merge Hotspots", false, Doc::array({hotspot}));

    // Fields chosen to reach edge cases: labor_hours is two entries shorter than days, one GAO
    // practice has an unknown status and a numeric metric, one characteristic has a null score,
    // the P90 date is empty, a risk register entry has only an id, and the cost types are listed
    // in a different order from their totals.
    Doc bundle = Doc::parse(R"json({
        "dcma": {"project_name": "North Yard", "data_date": "2025-03-14", "activity_count": 12,
                 "relationship_count": 20, "health_score": 72.5, "passed": 10, "failed": 4},
        "sq": {"quality_score": 85.0, "passed": 8, "failed": 1},
        "gao": {"reliable_score": 62.5, "passed": 3, "failed": 2, "review": 1,
                "characteristics": [{"name": "Comprehensive", "score": 50}, {"name": "Credible", "score": null}],
                "practices": [{"num": 1, "name": "Capturing all activities", "characteristic": "well_constructed",
                               "status": "pass", "metric": "3994 activities"},
                              {"num": 2, "name": "Sequencing", "characteristic": "comprehensive",
                               "status": "unheard-of", "metric": 0.5}]},
        "manpower": {"days": ["2025-03-01", "2025-03-02", "2025-03-03", "2025-03-04", "2025-03-05", "2025-03-06",
                              "2025-03-07", "2025-03-08", "2025-03-09", "2025-03-10"],
                     "manpower": [2, 12.4, 5, 1, 1, 1, 4, 0, 3, 6],
                     "labor_hours": [16, 99.2, 40, 8, 8, 8, 32, 0],
                     "issues": [{"type": "spike", "start": "2025-03-02", "end": "2025-03-02", "peak": 12.4,
                                 "severity": "high", "label": "Crew jumps"},
                                {"type": "drop", "start": "2025-03-04", "end": "2025-03-06", "peak": 1,
                                 "severity": "med", "label": "Crew falls"}],
                     "peak_crew": 12.4, "avg_crew": 6.0, "total_hours": 1234.5},
        "cost": {"days": ["2025-03-01", "2025-03-02", "2025-03-03"],
                 "daily_cost": [100.0, 0.0, 1254200.4], "cumulative": [100.0, 100.0, 1254300.4],
                 "by_type": {"Labor": [100.0, 0, 500000], "Equip": [0, 0, 754200.4]},
                 "total_cost": 1254300.4, "peak_daily": 1254200.4, "avg_daily": 418100.1},
        "branding": {},
        "report_toggles": {},
        "comparison": {
            "baseline": {"project_name": "North Yard", "data_date": "2025-02-14", "dcma_score": 70.0,
                         "sq_score": 86.0},
            "current": {"project_name": "North Yard", "data_date": "2025-03-14", "dcma_score": 72.5,
                        "sq_score": 85.0},
            "score_delta": {"dcma": 2.5, "sq": -1.0},
            "summary": {"improved": 1, "regressed": 1, "still_passing": 20, "still_failing": 1},
            "dcma_checks": [{"check": 1, "name": "Missing Logic", "baseline_metric": "12.0%", "current_metric": "9.0%",
                             "baseline_flagged": 12, "current_flagged": 9, "transition": "improved"},
                            {"check": 7, "name": "Negative Float", "baseline_metric": 1.5, "current_metric": 2.0,
                             "baseline_flagged": 1, "current_flagged": 2, "transition": "still_failing"}],
            "sq_checks": [{"sq_check": 1, "name": "Missing Logic", "baseline_metric": "1%", "current_metric": "3%",
                           "baseline_flagged": 0, "current_flagged": 0, "transition": "regressed"}]},
        "trend": {
            "revisions": [{"label": "North Yard (2025-02-14)", "data_date": "2025-02-14", "dcma_score": 70.0,
                           "sq_score": 86.0, "peak_crew": 10.0, "total_hours": 1000.0, "neg_float": 1,
                           "slippage_pct": 2.5, "activity_count": 12},
                          {"label": "North Yard (2025-03-14)", "data_date": "2025-03-14", "dcma_score": 72.5,
                           "sq_score": 86.0, "peak_crew": 12.4, "total_hours": 1234.5, "neg_float": 4,
                           "slippage_pct": 3.0, "activity_count": 12}],
            "deltas": [{"from": "North Yard (2025-02-14)", "to": "North Yard (2025-03-14)", "dcma_delta": 2.5,
                        "sq_delta": 0.0, "neg_float_delta": 3},
                       {"from": "a", "to": "b", "dcma_delta": -1.2, "sq_delta": 0.4, "neg_float_delta": -2}]},
        "annotations": {"B200": "Short note"},
        "montecarlo": {"risk_rating": "HIGH", "risk_exposure_days": 12.5,
                       "p_dates": {"P50": "2026-12-10T00:00:00", "P80": "2026-12-20", "P90": ""},
                       "risk_register": [{"title": "Crane delay", "probability_pct": 25.0, "occurred_pct": 24.3,
                                          "mean_delay_days": 4.5, "max_delay_days": 10, "activities": 3},
                                         {"id": "R2"}]}
    })json");
    bundle["dcma"]["checks"] = dcma_checks;
    bundle["sq"]["checks"] = sq_checks;
    // A 125-character note, long enough to make its row taller than the 30 points of the short
    // note.
    bundle["annotations"]["A100"] = std::string(125, 'n');
    return bundle;
}

// Four dated activities (critical, near-critical at exactly 10 days, normal, unknown float) and one without dates.
engine::ScheduleReader gantt_reader()
{
    using testing_xer::TaskFields;
    // Float is given in hours and the sheets show days of 8 hours: -4 gives -0.5 (critical), 80
    // gives exactly 10 (near-critical), 200 gives 25 (normal), and U1 has none.
    testing_xer::XerBuilder xer;
    xer.project({});
    xer.task(TaskFields{.task_id = "1",
                        .task_code = "N1",
                        .total_float_hr_cnt = "200",
                        .early_start_date = "2025-03-01 08:00",
                        .early_end_date = "2025-03-03 17:00"});
    // U1 carries the formula-like name so the Gantt sheet is checked for it too.
    xer.task(TaskFields{.task_id = "2",
                        .task_code = "U1",
                        .task_name = HYPERLINK_NAME,
                        .early_start_date = "2025-02-20 08:00",
                        .early_end_date = "2025-02-20 17:00"});
    xer.task(TaskFields{.task_id = "3",
                        .task_code = "C1",
                        .total_float_hr_cnt = "-4",
                        .early_start_date = "2025-03-05 08:00",
                        .early_end_date = "2025-03-14 17:00"});
    xer.task(TaskFields{.task_id = "4",
                        .task_code = "K1",
                        .total_float_hr_cnt = "80",
                        .early_start_date = "2025-03-02 08:00",
                        .early_end_date = "2025-03-02 17:00"});
    // No dates, so X1 is left off the Gantt sheet even with zero float.
    xer.task(TaskFields{.task_id = "5", .task_code = "X1", .total_float_hr_cnt = "0"});
    return xer.reader();
}

// The sheets of the failed checks that list flagged items; CPLI fails with nothing flagged and
// gets no sheet, so it is not here.
const std::vector<std::string> CHECK_SHEETS = {"DCMA2 Leads (Negative Lag)", "DCMA7 Negative Float",
                                               "DCMA11 Missed Tasks - Slippage", "SQ9 Merge Hotspots"};

class ExcelReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Per-test folder holding the report, a config folder and a tmp folder; cleared first in
        // case an earlier run left it behind.
        _dir = fs::temp_directory_path() / ("corvalith-xlsx-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_dir);
        fs::create_directories(_dir / "config");
        fs::create_directories(_dir / "tmp");
        // No installed logo of the user's may reach the report, and the chart pictures go where the test sees them.
        _tmpdir = qgetenv("TMPDIR");
        qputenv("XDG_CONFIG_HOME", (_dir / "config").string().c_str());
        qputenv("TMPDIR", (_dir / "tmp").string().c_str());
    }
    void TearDown() override
    {
        // Restores TMPDIR as it was before SetUp, unsetting it if it had no value then, so later
        // tests write pictures to the usual place.
        if (_tmpdir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", _tmpdir);
        fs::remove_all(_dir);
    }

    // Writes into the test folder; without a reader the workbook has no Gantt sheet, as the third
    // ordering case shows.
    fs::path write(const Doc& bundle, const std::string& name = "report.xlsx",
                   const engine::ScheduleReader* reader = nullptr)
    {
        const fs::path path = _dir / name;
        reports::generate_excel(bundle, path.string(), reader);
        return path;
    }

    std::size_t files_in(const fs::path& folder) const
    {
        // Counts every entry, files and folders alike, which the tests use to see that no
        // temporary picture or workbook stays behind.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path _dir;
    QByteArray _tmpdir;
};

std::vector<std::string> with_checks(std::vector<std::string> names)
{
    // The check sheets always follow the section sheets, in the order of CHECK_SHEETS.
    names.insert(names.end(), CHECK_SHEETS.begin(), CHECK_SHEETS.end());
    return names;
}

} // namespace

// Sheets with a position go in at that place of the list as it stands when their turn comes; the workbook opens on
// the first sheet.
TEST_F(ExcelReport, SheetOrderFollowsTheSwitchesAndPositions)
{
    // One reader for all cases; each case decides whether to pass it.
    const engine::ScheduleReader reader = gantt_reader();
    struct Case {
        const char* what;
        Doc toggles;
        std::vector<const char*> erased;
        bool reader;
        std::vector<std::string> expected;
    };
    // An empty toggle object, as in the second case, switches every section on; a section missing
    // from the bundle, or cost without days, gives no sheet whatever its switch says.
    const Case cases[] = {
        {"glossary off, no GAO or Monte Carlo; manpower, cost and comparison on",
         {{"include_glossary", false},
          {"include_gantt", false},
          {"include_trend", false},
          {"include_annotations", false}},
         {"gao", "montecarlo"},
         true,
         with_checks({"Summary", "Manpower", "Cost", "Comparison"})},
        {"everything on",
         Doc::object(),
         {},
         true,
         with_checks(
             {"Guide", "Summary", "Manpower", "Comparison", "Gantt", "Trend", "Cost", "GAO", "Monte Carlo", "Notes"})},
        {"GAO and Monte Carlo switched off, no manpower, cost without days, no schedule",
         {{"include_gao", false}, {"include_montecarlo", false}, {"include_manpower", false}},
         {"cost"},
         false,
         with_checks({"Guide", "Summary", "Comparison", "Trend", "Notes"})},
        {"every section off",
         {{"include_glossary", false},
          {"include_gao", false},
          {"include_montecarlo", false},
          {"include_manpower", false},
          {"include_cost", false},
          {"include_gantt", false},
          {"include_comparison", false},
          {"include_trend", false},
          {"include_annotations", false}},
         {},
         true,
         with_checks({"Summary"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc bundle = full_bundle();
        bundle["report_toggles"] = c.toggles;
        for (const char* key : c.erased)
            bundle.erase(key);
        // Every case writes to the same file name, replacing the previous case's workbook.
        const Doc workbook = read_workbook(write(bundle, "order.xlsx", c.reader ? &reader : nullptr));
        EXPECT_EQ(sheet_names(workbook), c.expected);
        // The workbook opens on whichever sheet comes first: Guide when the glossary is on,
        // Summary in the cases where it is off.
        EXPECT_EQ(workbook["active"], c.expected.front());
        for (const Doc& sheet : workbook["sheets"]) {
            EXPECT_EQ(sheet["gridlines"], false) << sheet["name"];
            // Landscape, one page wide however many pages down.
            EXPECT_EQ(sheet["print"], Doc::array({"landscape", true, 1, 0})) << sheet["name"];
        }
    }
}

TEST_F(ExcelReport, SummaryScoresAndCheckTables)
{
    const Doc summary = sheet_of(read_workbook(write(full_bundle())), "Summary");
    // Rows 1 to 5, the title block and the score headings, stay in view while scrolling.
    EXPECT_EQ(summary["freeze"], "A6");
    EXPECT_TRUE(has_range(summary, "A1:F1"));
    EXPECT_EQ(cell(summary, "A1")["v"], "Corvalith  -  Schedule Health Report");
    EXPECT_EQ(cell(summary, "A1")["size"], 14);
    EXPECT_EQ(cell(summary, "A2")["v"], "Project: North Yard");
    EXPECT_TRUE(cell(summary, "A2")["bold"].get<bool>());
    EXPECT_EQ(cell(summary, "C2")["v"], "Data Date: 2025-03-14");
    // Only the start of the timestamp is fixed, since it changes with each run.
    EXPECT_EQ(cell(summary, "E2")["v"].get<std::string>().substr(0, 13), "Generated: 20");
    EXPECT_EQ(cell(summary, "A3")["v"], "Activities: 12  |  Relationships: 20");

    // 72.5 rounds half to even and is amber; 85 is green.
    for (const char* range : {"A5:B5", "A6:B7", "A8:B8", "D5:E5", "D6:E7", "D8:E8"})
        EXPECT_TRUE(has_range(summary, range)) << range;
    // Each score sits in merged blocks: heading on row 5, the figure over rows 6 and 7, the pass
    // and fail counts on row 8.
    EXPECT_EQ(cell(summary, "A5")["v"], "DCMA 14-Point");
    EXPECT_EQ(cell(summary, "A5")["fill"], "FF1E2229");
    const Doc& dcma_score = cell(summary, "A6");
    EXPECT_EQ(dcma_score["v"], "72%");
    // The score figure is 22 points, amber text on the same amber fill the N/A cell of #14 uses.
    EXPECT_EQ(dcma_score["size"], 22);
    EXPECT_EQ(dcma_score["color"], "FF856404");
    EXPECT_EQ(dcma_score["fill"], "FFFFF3CD");
    EXPECT_EQ(cell(summary, "D6")["v"], "85%");
    EXPECT_EQ(cell(summary, "D6")["fill"], "FFD4EDDA");
    // The counts are the bundle's passed and failed, 10 and 4, not a count of the checks list,
    // which holds nine passes.
    EXPECT_EQ(cell(summary, "A8")["v"], "10 pass  •  4 fail");
    EXPECT_EQ(summary["heights"]["6"], 30);
    EXPECT_EQ(summary["heights"]["7"], 30);

    EXPECT_EQ(cell(summary, "A10")["v"], "DCMA 14-Point Assessment");
    EXPECT_EQ(cell(summary, "F11")["v"], "Flagged Count");
    EXPECT_EQ(cell(summary, "F11")["color"], "FFFFFFFF");
    // The header row is taller than the rest, 22 points, with white text.
    EXPECT_EQ(summary["heights"]["11"], 22);
    // Row of check #7 (the 7th row under the header): text stays text, the count is a number.
    const Doc& number = cell(summary, "A18");
    EXPECT_EQ(number["v"], "#7");
    EXPECT_EQ(number["h"], "center");
    // The metric is written as the text "12.5" while the flagged count in F18 stays a number.
    EXPECT_EQ(cell(summary, "C18")["v"], "12.5");
    EXPECT_EQ(cell(summary, "C18")["t"], "s");
    EXPECT_EQ(cell(summary, "F18")["v"], 2);
    EXPECT_EQ(cell(summary, "F18")["t"], "n");
    EXPECT_EQ(cell(summary, "B18")["fill"], "FFFFFFFF"); // rows alternate from white
    EXPECT_EQ(cell(summary, "B17")["fill"], "FFF0F2F5");
    EXPECT_EQ(cell(summary, "B18")["border_color"], "FFDEE2E6");
    const Doc& failed = cell(summary, "E18");
    EXPECT_EQ(failed["v"], "FAIL");
    EXPECT_TRUE(failed["bold"].get<bool>());
    // FAIL is bold dark red on pink, the same pair the check sheets' Status line uses.
    EXPECT_EQ(failed["color"], "FF721C24");
    EXPECT_EQ(failed["fill"], "FFF8D7DA");
    EXPECT_EQ(cell(summary, "E25")["v"], "N/A"); // #14 has no result
    EXPECT_EQ(cell(summary, "E25")["fill"], "FFFFF3CD");
    // The SQ table starts two rows after #14: title on row 27, header on 28, SQ-1 on 29.
    EXPECT_EQ(cell(summary, "A27")["v"], "Schedule Quality Group");
    EXPECT_EQ(cell(summary, "A29")["v"], "SQ-1");
    // Name column B is set to 34 and F to 14; expect_width allows the added padding.
    expect_width(summary, "B", 34);
    expect_width(summary, "F", 14);
}

// A firm name takes row 1 in its accent colour and moves the rest down; the panes stay above row 6. The logo sits at
// F1, 50 pixels high.
TEST_F(ExcelReport, FirmNameAndLogoMoveTheSummaryDown)
{
    // A 200 × 100 picture scaled to 50 pixels high keeps its shape, so it should come out 100
    // pixels wide; 9525 EMU make one pixel.
    QImage logo(200, 100, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    // The logo must be a real file because the branding gives only its path.
    ASSERT_TRUE(logo.save(QString::fromStdString((_dir / "logo.png").string())));
    Doc bundle = full_bundle();
    bundle["branding"] = {
        {"firm_name", "  Acme & Sons  "}, {"accent_color", "#0a5c36"}, {"logo_path", (_dir / "logo.png").string()}};
    const Doc summary = sheet_of(read_workbook(write(bundle)), "Summary");
    EXPECT_EQ(summary["freeze"], "A6");
    // The firm line merges A1:E1, one column short of the plain title's A1:F1, with the logo in
    // F1.
    EXPECT_TRUE(has_range(summary, "A1:E1"));
    EXPECT_EQ(cell(summary, "A1")["v"], "Acme & Sons");
    EXPECT_EQ(cell(summary, "A1")["color"], "FF0A5C36");
    EXPECT_EQ(cell(summary, "A1")["size"], 11);
    EXPECT_EQ(cell(summary, "A2")["v"], "Schedule Health Report");
    EXPECT_TRUE(has_range(summary, "A2:F2"));
    EXPECT_EQ(cell(summary, "A3")["v"], "Project: North Yard");
    // The score block moved down one row with the rest: figure in A7, merged over rows 7 and 8.
    EXPECT_EQ(cell(summary, "A7")["v"], "72%");
    EXPECT_TRUE(has_range(summary, "A7:B8"));
    ASSERT_EQ(summary["pictures"].size(), 1u);
    const Doc& picture = summary["pictures"][0];
    // Anchors are zero-based row and column: row 0, column 5 is F1.
    EXPECT_EQ(picture["at"], Doc::array({0, 5}));
    EXPECT_NEAR(picture["cx"].get<double>(), 100 * 9525, 9525); // 100 x 50 px
    EXPECT_NEAR(picture["cy"].get<double>(), 50 * 9525, 9525);
}

TEST_F(ExcelReport, GuideSheetHoldsTheExplainers)
{
    const Doc guide = sheet_of(read_workbook(write(full_bundle())), "Guide");
    EXPECT_EQ(guide["freeze"], "A2");
    EXPECT_EQ(cell(guide, "A1")["v"], "How to Read This Report");
    EXPECT_TRUE(has_range(guide, "A2:E2"));
    EXPECT_EQ(guide["heights"]["2"], 60);
    EXPECT_EQ(cell(guide, "A4")["v"], "DCMA 14-Point Assessment");
    EXPECT_EQ(cell(guide, "D5")["v"], "Why it Matters / How to Read It");
    EXPECT_EQ(cell(guide, "D5")["fill"], "FF252B35");
    // The DCMA table header is row 5, so #1 lands on row 6 and #14 on row 19, and each explainer
    // row is 95 points high.
    EXPECT_EQ(cell(guide, "A6")["v"], "#1");
    EXPECT_TRUE(cell(guide, "A6")["bold"].get<bool>());
    EXPECT_EQ(cell(guide, "B6")["v"], "Missing Logic");
    EXPECT_EQ(cell(guide, "B6")["valign"], "top");
    const std::string why = cell(guide, "D6")["v"];
    // Only a phrase is checked; two spaces separate the sentences of the explainer text.
    EXPECT_NE(why.find("hide real schedule risk.  A fail means"), std::string::npos) << why;
    EXPECT_EQ(cell(guide, "E6")["v"], "No more than 5% of activities may have a missing link.");
    EXPECT_EQ(guide["heights"]["6"], 95);
    EXPECT_EQ(cell(guide, "A19")["v"], "#14");
    EXPECT_EQ(cell(guide, "A21")["v"], "Schedule Quality Group");
    // SQ-1 sits on row 23 and SQ-9 eight rows later on 31.
    EXPECT_EQ(cell(guide, "A23")["v"], "SQ-1");
    EXPECT_EQ(cell(guide, "A31")["v"], "SQ-9");
    expect_width(guide, "D", 55);
}

// A failed check's flagged activities: numbers stay numbers, a negative float is bold dark red (a negative duration
// never is), and schedule text that looks like a formula stays text.
TEST_F(ExcelReport, CheckSheetsListTheFlaggedItems)
{
    const Doc workbook = read_workbook(write(full_bundle()));
    const Doc& negative = sheet_of(workbook, "DCMA7 Negative Float");
    EXPECT_TRUE(has_range(negative, "A1:F1"));
    // The title joins kind, number and check name with an en dash; the sheet name uses the short
    // form DCMA7.
    EXPECT_EQ(cell(negative, "A1")["v"], "DCMA #7  –  Negative Float");
    EXPECT_EQ(cell(negative, "A1")["size"], 13);
    EXPECT_EQ(cell(negative, "A2")["v"], "Status: FAIL");
    EXPECT_EQ(cell(negative, "A2")["fill"], "FFF8D7DA");
    // Metric and threshold as the bundle holds them, with the flagged count of 2.
    EXPECT_EQ(cell(negative, "A3")["v"], "Metric: 12.5   |   Threshold: 0   |   Flagged: 2");
    EXPECT_EQ(cell(negative, "A4")["v"], "What went wrong");
    EXPECT_EQ(cell(negative, "A5")["v"], "Fix: g");
    EXPECT_EQ(cell(negative, "A5")["fill"], "FFD4EDDA");
    EXPECT_EQ(cell(negative, "A5")["color"], "FF155724");
    // Row 6 is left blank between the text block and the item table, whose header is row 7.
    EXPECT_EQ(cell(negative, "A6"), Doc());
    const std::vector<std::string> header = {"Activity ID", "Activity Name", "Duration (days)", "Total Float (days)"};
    for (std::size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(cell(negative, std::string(1, static_cast<char>('A' + i)) + "7")["v"], header[i]);
    // No item has a target finish or predecessor count, so the table stops at column D.
    EXPECT_EQ(cell(negative, "E7"), Doc());

    const Doc& formula = cell(negative, "B8");
    EXPECT_EQ(formula["v"], HYPERLINK_NAME);
    EXPECT_EQ(formula["t"], "s");
    const Doc& float_cell = cell(negative, "D8");
    // -3.5 stays numeric and is bold dark red because it is a negative float.
    EXPECT_EQ(float_cell["v"], -3.5);
    EXPECT_EQ(float_cell["t"], "n");
    EXPECT_TRUE(float_cell["bold"].get<bool>());
    EXPECT_EQ(float_cell["color"], "FF721C24");
    const Doc& duration = cell(negative, "C9");
    EXPECT_EQ(duration["v"], -2.0);
    // The -2.0 duration is negative too but stays plain; so does D9, whose float is 4.
    EXPECT_FALSE(duration["bold"].get<bool>());
    EXPECT_FALSE(cell(negative, "D9")["bold"].get<bool>());
    // Item rows alternate white then grey.
    EXPECT_EQ(cell(negative, "A8")["fill"], "FFFFFFFF");
    EXPECT_EQ(cell(negative, "A9")["fill"], "FFF0F2F5");
    // Automatic widths: the longest text plus 2, at most 50.
    expect_width(negative, "A", 50); // the metric line in A3 is 48 characters
    // The formula-like name is 26 characters, 28 with the margin of 2.
    expect_width(negative, "B", 28); // the formula-like name
    // Column D is set by its 18-character header, Total Float (days), plus 2.
    expect_width(negative, "D", 20);

    // A slash has no place in a sheet name; the slip columns come with any item that has a target finish.
    const Doc& slippage = sheet_of(workbook, "DCMA11 Missed Tasks - Slippage");
    // The title keeps the slash that the sheet name had to replace with a hyphen.
    EXPECT_EQ(cell(slippage, "A1")["v"], "DCMA #11  –  Missed Tasks / Slippage");
    EXPECT_EQ(cell(slippage, "E7")["v"], "Target Finish");
    EXPECT_EQ(cell(slippage, "G7")["v"], "Slip (days)");
    EXPECT_EQ(cell(slippage, "E8"), Doc()); // the first item has no target finish
    EXPECT_EQ(cell(slippage, "F9")["v"], "2025-04-09");
    // Slip days stay numeric.
    EXPECT_EQ(cell(slippage, "G9")["v"], 8);

    // Relationships by the first item; every second row grey.
    const Doc& leads = sheet_of(workbook, "DCMA2 Leads (Negative Lag)");
    EXPECT_EQ(cell(leads, "A7")["v"], "Predecessor ID");
    EXPECT_EQ(cell(leads, "D7")["v"], "Lag/Lead (days)");
    EXPECT_EQ(cell(leads, "D8")["v"], -2.0);
    EXPECT_EQ(cell(leads, "D9")["v"], -1);
    // The third link has neither lag_days nor lead_days, so its cell is empty.
    EXPECT_EQ(cell(leads, "D10"), Doc());
    // On this sheet the first row carries no fill at all, while the second gets the grey.
    EXPECT_FALSE(cell(leads, "A8").contains("fill"));
    EXPECT_EQ(cell(leads, "A9")["fill"], "FFF0F2F5");

    const Doc& hotspots = sheet_of(workbook, "SQ9 Merge Hotspots");
    EXPECT_EQ(cell(hotspots, "A1")["v"], "SQ #9  –  Merge Hotspots");
    EXPECT_EQ(cell(hotspots, "E7")["v"], "Predecessor Count");
    EXPECT_EQ(cell(hotspots, "E8")["v"], 7);
}

// Long and odd check names still make valid, distinct sheet names.
TEST_F(ExcelReport, CheckSheetNamesAreValidAndDistinct)
{
    Doc bundle = full_bundle();
    const Doc item = Doc::array({activity("A1", "Dig", 1, 1)});
    // Two checks with the same number and a long name full of characters that Excel forbids in
    // sheet names.
    bundle["sq"]["checks"][0] = check("sq_check", 1, "A very long check name: [draft] * needs? a \\ cut", false, item);
    bundle["sq"]["checks"][1] = check("sq_check", 1, "A very long check name: [draft] * needs? a \\ cut", false, item);
    bundle["sq"]["checks"][2] = check("sq_check", 3, "Quote'", false, item);
    const std::vector<std::string> names = sheet_names(read_workbook(write(bundle), true));
    // Names are cut to Excel's 31 characters after : and [ become -; here "SQ1 " plus the cut name
    // fills exactly 31.
    EXPECT_NE(std::find(names.begin(), names.end(), "SQ1 A very long check name- -dr"), names.end());
    // The duplicate stays within 31 characters by cutting more of the name to make room for "
    // (2)".
    EXPECT_NE(std::find(names.begin(), names.end(), "SQ1 A very long check name- (2)"), names.end());
    // The apostrophe is replaced by a hyphen as well.
    EXPECT_NE(std::find(names.begin(), names.end(), "SQ3 Quote-"), names.end());
}

TEST_F(ExcelReport, GaoMonteCarloAndNotes)
{
    const Doc workbook = read_workbook(write(full_bundle()));
    const Doc& gao = sheet_of(workbook, "GAO");
    EXPECT_EQ(cell(gao, "A1")["v"], "GAO Schedule Assessment");
    EXPECT_EQ(cell(gao, "A2")["v"], "Reliability score: 62.5%");
    EXPECT_EQ(cell(gao, "C2")["v"], "3 pass  |  2 fail  |  1 review  |  0 N/A");
    EXPECT_EQ(cell(gao, "A3")["v"], "Comprehensive: 50%");
    EXPECT_TRUE(cell(gao, "A4")["italic"].get<bool>());
    EXPECT_EQ(cell(gao, "A4")["color"], "FF808080");
    EXPECT_EQ(cell(gao, "A6")["v"], "BP");
    EXPECT_EQ(cell(gao, "A7")["v"], "#1");
    // The characteristic key well_constructed is shown with its words split and capitalised.
    EXPECT_EQ(cell(gao, "C7")["v"], "Well Constructed");
    EXPECT_EQ(cell(gao, "D7")["v"], "PASS");
    EXPECT_EQ(cell(gao, "D7")["fill"], "FFD4EDDA");
    EXPECT_EQ(cell(gao, "D8")["v"], "N/A"); // a status the report does not know
    EXPECT_EQ(cell(gao, "D8")["fill"], "FFFFF3CD");
    EXPECT_TRUE(cell(gao, "D8")["bold"].get<bool>());
    // A numeric metric is written as text, here "0.5".
    EXPECT_EQ(cell(gao, "E8")["v"], "0.5");

    // Only the percentiles the result holds, each its date part (or a dash when empty).
    const Doc& risk = sheet_of(workbook, "Monte Carlo");
    EXPECT_EQ(cell(risk, "A2")["v"], "Risk rating: HIGH  (exposure 12.5 days)");
    EXPECT_EQ(cell(risk, "A4")["v"], "Percentile");
    // Percentile rows follow the header on row 4 and end at row 7, leaving row 8 blank before the
    // register's title on row 9.
    EXPECT_EQ(cell(risk, "A5")["v"], "P50");
    EXPECT_EQ(cell(risk, "B5")["v"], "2026-12-10");
    EXPECT_EQ(cell(risk, "A7")["v"], "P90");
    EXPECT_EQ(cell(risk, "B7")["v"], "—");
    EXPECT_EQ(cell(risk, "A8"), Doc());
    EXPECT_EQ(cell(risk, "A9")["v"], "Risk Register");
    EXPECT_EQ(cell(risk, "F10")["v"], "Activities");
    // Percentages stay numbers: 25.0 reads back as 25 with type n.
    EXPECT_EQ(cell(risk, "B11")["v"], 25);
    EXPECT_EQ(cell(risk, "B11")["t"], "n");
    // The entry holding only an id still gets a row, its missing probability written as 0.
    EXPECT_EQ(cell(risk, "A12")["v"], "R2");
    EXPECT_EQ(cell(risk, "B12")["v"], 0);

    // Sorted by activity code; a row grows 12 points for every 60 characters of its note, from 30.
    const Doc& notes = sheet_of(workbook, "Notes");
    EXPECT_EQ(notes["freeze"], "A4");
    EXPECT_TRUE(has_range(notes, "A1:B1"));
    EXPECT_EQ(cell(notes, "A3")["v"], "A100");
    EXPECT_EQ(notes["heights"]["3"], 42);
    EXPECT_EQ(cell(notes, "B3")["valign"], "top");
    EXPECT_EQ(cell(notes, "A4")["v"], "B200");
    EXPECT_EQ(notes["heights"]["4"], 30);
    EXPECT_EQ(cell(notes, "A4")["fill"], "FFF0F2F5");
    expect_width(notes, "B", 80);
}

TEST_F(ExcelReport, ManpowerSheetWithIssuesAndNativeChart)
{
    const Doc sheet = sheet_of(read_workbook(write(full_bundle())), "Manpower");
    EXPECT_EQ(sheet["freeze"], "A6");
    EXPECT_EQ(cell(sheet, "A1")["v"], "Manpower Analysis");
    const std::vector<std::string> figures = {"12", "6.0", "1,234", "9", "2"}; // 1234.5 rounds half to even
    // Five headline figures in A3 to E3, all text at 14 points; 12.4 shows as 12 and 6.0 keeps its
    // decimal.
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const Doc& figure = cell(sheet, std::string(1, static_cast<char>('A' + i)) + "3");
        EXPECT_EQ(figure["v"], figures[i]);
        EXPECT_EQ(figure["size"], 14);
    }
    EXPECT_EQ(cell(sheet, "A5")["v"], "Detected Issues");
    EXPECT_EQ(cell(sheet, "A7")["v"], "Spike");
    // Spike text is dark red and drop text amber, the same colours as failed and amber cells
    // elsewhere.
    EXPECT_EQ(cell(sheet, "A7")["color"], "FF721C24");
    EXPECT_EQ(cell(sheet, "B7")["v"], "2025-03-02");
    EXPECT_EQ(cell(sheet, "C7")["v"], "12");
    EXPECT_EQ(cell(sheet, "A8")["v"], "Drop");
    EXPECT_EQ(cell(sheet, "A8")["color"], "FF856404");
    // A window of several days shows as start to end; a one-day window shows its date alone.
    EXPECT_EQ(cell(sheet, "B8")["v"], "2025-03-04 to 2025-03-06");
    // The wrapped window needs two lines of its 14-character column; the single date one.
    EXPECT_EQ(sheet["heights"]["8"], 28);
    EXPECT_FALSE(sheet["heights"].contains("7"));
    // Severity is shown as the bundle gives it.
    EXPECT_EQ(cell(sheet, "D8")["v"], "med");

    EXPECT_EQ(cell(sheet, "A10")["v"], "Daily Curve");
    EXPECT_EQ(cell(sheet, "B11")["v"], "Crew (peak)");
    // The curve begins under its header on row 11, one day per row as text dates: 10 days fill
    // rows 12 to 21.
    EXPECT_EQ(cell(sheet, "A12")["v"], "2025-03-01");
    EXPECT_EQ(cell(sheet, "A12")["t"], "s");
    EXPECT_EQ(cell(sheet, "B13")["v"], 12.4);
    EXPECT_EQ(cell(sheet, "B13")["h"], "center");
    EXPECT_EQ(cell(sheet, "C13")["v"], 99.2);
    EXPECT_EQ(cell(sheet, "A21")["v"], "2025-03-10");
    EXPECT_EQ(cell(sheet, "C21"), Doc()); // the hours list is shorter
    EXPECT_EQ(cell(sheet, "A22"), Doc());

    ASSERT_EQ(sheet["charts"].size(), 1u);
    const Doc& chart = sheet["charts"][0];
    // Zero-based row 9, column 4 is E10, beside the curve.
    EXPECT_EQ(chart["at"], Doc::array({9, 4}));
    EXPECT_EQ(chart["title"], "Daily Manpower (peak workers)");
    EXPECT_EQ(chart["kinds"], Doc::array({"barChart"}));
    EXPECT_EQ(chart["style"], 11);
    EXPECT_EQ(chart["gap"], 30);
    // One series, so no legend.
    EXPECT_EQ(chart["legend"], false);
    EXPECT_EQ(chart["axis_titles"], Doc::array({"Date", "Workers"}));
    // The series take their name from the header cell and cover exactly the rows of the curve, so
    // a longer or shorter day list moves both ranges.
    EXPECT_EQ(chart["series"][0]["name"], "Manpower!$B$11");
    EXPECT_EQ(chart["series"][0]["categories"], "Manpower!$A$12:$A$21");
    EXPECT_EQ(chart["series"][0]["values"], "Manpower!$B$12:$B$21");
    // With pictures off, no PNG is embedded.
    EXPECT_TRUE(sheet["pictures"].empty());
    expect_width(sheet, "E", 48);
}

TEST_F(ExcelReport, ManpowerWithoutLabourSaysSo)
{
    Doc bundle = full_bundle();
    bundle["manpower"] = Doc::object();
    const Doc sheet = sheet_of(read_workbook(write(bundle)), "Manpower");
    EXPECT_EQ(cell(sheet, "A2")["v"], "No labor resource assignments found in this schedule.");
    EXPECT_EQ(cell(sheet, "A3")["v"], "Resource-load the schedule in P6 to enable manpower analysis.");
    // The title plus the two explanation lines and nothing else.
    EXPECT_EQ(sheet["cells"].size(), 3u);
    EXPECT_TRUE(sheet["charts"].empty());
}

TEST_F(ExcelReport, CostSheetWithResourceTypesAndNativeChart)
{
    const Doc sheet = sheet_of(read_workbook(write(full_bundle())), "Cost");
    // Rows 1 to 7 stay in view.
    EXPECT_EQ(sheet["freeze"], "A8");
    // Totals are whole dollars with thousands separators: 1,254,300.4 shows as $1,254,300.
    EXPECT_EQ(cell(sheet, "A3")["v"], "$1,254,300");
    EXPECT_EQ(cell(sheet, "C3")["v"], "$418,100");
    EXPECT_EQ(cell(sheet, "D3")["v"], "2");
    // Largest total first.
    EXPECT_EQ(cell(sheet, "A5")["v"], "Cost by Resource Type");
    // Equip totals 754,200.4 and Labor 500,100, so Equip comes first; 754,200.4 of the 1,254,300.4
    // total is 60.1%.
    EXPECT_EQ(cell(sheet, "A7")["v"], "Equip");
    EXPECT_EQ(cell(sheet, "B7")["v"], 754200.4);
    // The amount stays a number with a dollar format rather than becoming text.
    EXPECT_EQ(cell(sheet, "B7")["format"], "\"$\"#,##0");
    EXPECT_EQ(cell(sheet, "C7")["v"], "60.1%");
    EXPECT_EQ(cell(sheet, "A8")["v"], "Labor");
    EXPECT_EQ(cell(sheet, "A8")["fill"], "FFF0F2F5");
    EXPECT_EQ(cell(sheet, "A10")["v"], "Daily Cost Curve");
    EXPECT_EQ(cell(sheet, "C11")["v"], "Cumulative");
    EXPECT_EQ(cell(sheet, "A12")["v"], "2025-03-01");
    // Rows 12 to 14 hold the three days; the third day's 1,254,200.4 is on row 14.
    EXPECT_EQ(cell(sheet, "B14")["v"], 1254200.4);
    EXPECT_EQ(cell(sheet, "C14")["format"], "\"$\"#,##0");

    ASSERT_EQ(sheet["charts"].size(), 1u);
    const Doc& chart = sheet["charts"][0];
    // Zero-based row 11, column 4 is E12, beside the curve.
    EXPECT_EQ(chart["at"], Doc::array({11, 4}));
    EXPECT_EQ(chart["title"], "Daily Cost & Cumulative Spend");
    EXPECT_EQ(chart["kinds"], Doc::array({"lineChart"}));
    ASSERT_EQ(chart["series"].size(), 2u);
    EXPECT_EQ(chart["series"][1]["name"], "Cost!$C$11");
    // The second series is the cumulative column C over the same three rows.
    EXPECT_EQ(chart["series"][1]["values"], "Cost!$C$12:$C$14");
}

TEST_F(ExcelReport, ComparisonSheet)
{
    const Doc sheet = sheet_of(read_workbook(write(full_bundle())), "Comparison");
    EXPECT_EQ(sheet["freeze"], "A8");
    EXPECT_EQ(cell(sheet, "A2")["v"], "Baseline: North Yard  (2025-02-14)  DCMA 70%  SQ 86%");
    // 72.5 shows as 72%, as on the Summary; the Current label has two spaces to line up with
    // Baseline.
    EXPECT_EQ(cell(sheet, "A3")["v"], "Current:  North Yard  (2025-03-14)  DCMA 72%  SQ 85%");
    // Deltas keep their sign and one decimal.
    EXPECT_EQ(cell(sheet, "A4")["v"], "Delta DCMA: +2.5%   Delta SQ: -1.0%");
    // The transition counts come from the bundle's summary: the 20 still passing appear in no
    // check list.
    EXPECT_EQ(cell(sheet, "A5")["v"],
              "Transitions: 1 improved  /  1 regressed  /  1 still failing  /  20 still passing");
    EXPECT_TRUE(has_range(sheet, "A5:F5"));
    EXPECT_EQ(cell(sheet, "E7")["v"], "Flagged Δ");
    EXPECT_EQ(cell(sheet, "A8")["v"], "#1");
    EXPECT_EQ(cell(sheet, "E8")["v"], "-3"); // 12 flagged before, 9 now
    EXPECT_EQ(cell(sheet, "F8")["v"], "IMPROVED");
    EXPECT_EQ(cell(sheet, "F8")["color"], "FF155724");
    // 2 flagged now against 1 before gives +1; a zero difference still carries a sign, as +0 on
    // row 10 shows.
    EXPECT_EQ(cell(sheet, "E9")["v"], "+1");
    EXPECT_EQ(cell(sheet, "F9")["v"], "STILL FAILING");
    EXPECT_EQ(cell(sheet, "F9")["fill"], "FFFFF3CD");
    // A numeric baseline metric is written as the text 1.5.
    EXPECT_EQ(cell(sheet, "C9")["v"], "1.5");
    // SQ rows follow the DCMA rows with an SQ- prefix instead of #.
    EXPECT_EQ(cell(sheet, "A10")["v"], "SQ-1");
    EXPECT_EQ(cell(sheet, "E10")["v"], "+0");
    // Regressed is red, still failing amber, improved green text.
    EXPECT_EQ(cell(sheet, "F10")["fill"], "FFF8D7DA");
}

// Every dated activity, critical first; an unknown float leaves the cell empty and counts as normal.
TEST_F(ExcelReport, GanttSheetListsDatedActivitiesByCriticality)
{
    const engine::ScheduleReader reader = gantt_reader();
    const Doc sheet = sheet_of(read_workbook(write(full_bundle(), "gantt.xlsx", &reader)), "Gantt");
    EXPECT_EQ(sheet["freeze"], "A6");
    EXPECT_TRUE(has_range(sheet, "A1:G1"));
    // C1 at -0.5 days is critical, K1 at exactly 10 is near-critical, and U1 with no float and N1
    // at 25 are normal.
    EXPECT_EQ(cell(sheet, "A2")["v"], "Critical: 1  /  Near-critical: 1  /  Normal: 2");
    EXPECT_EQ(cell(sheet, "F4")["v"], "Total Float (d)");
    const std::vector<std::string> codes = {"C1", "K1", "U1", "N1"};
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(cell(sheet, "A" + std::to_string(5 + i))["v"], codes[i]);
    EXPECT_EQ(cell(sheet, "A9"), Doc());
    EXPECT_EQ(cell(sheet, "C5")["v"], "2025-03-05");
    EXPECT_EQ(cell(sheet, "E5")["v"], 10); // 5 to 14 March, both days counted
    // -4 hours over 8 hours a day.
    EXPECT_EQ(cell(sheet, "F5")["v"], -0.5);
    EXPECT_EQ(cell(sheet, "G5")["v"], "Critical");
    EXPECT_EQ(cell(sheet, "G5")["fill"], "FFF8D7DA");
    EXPECT_EQ(cell(sheet, "G6")["v"], "Near-critical");
    EXPECT_EQ(cell(sheet, "G6")["color"], "FF856404");
    EXPECT_EQ(cell(sheet, "B7")["v"], HYPERLINK_NAME);
    EXPECT_EQ(cell(sheet, "B7")["t"], "s");
    // U1 has no float, so the cell stays empty rather than showing 0.
    EXPECT_EQ(cell(sheet, "F7"), Doc());
    EXPECT_EQ(cell(sheet, "G7")["v"], "Normal");
    EXPECT_EQ(cell(sheet, "G7")["fill"], "FFFFFFFF");
    EXPECT_EQ(cell(sheet, "G8")["fill"], "FFF0F2F5");
    // 200 hours of float is 25 days.
    EXPECT_EQ(cell(sheet, "F8")["v"], 25);
}

TEST_F(ExcelReport, TrendSheetWithDeltasAndNativeChart)
{
    const Doc sheet = sheet_of(read_workbook(write(full_bundle())), "Trend");
    EXPECT_EQ(sheet["freeze"], "A6");
    // Scores are shown rounded as on the Summary: 72.5 gives 72.
    EXPECT_EQ(cell(sheet, "A2")["v"], "2 revisions  -  DCMA 70% -> 72%  -  SQ 86% -> 86%");
    EXPECT_EQ(cell(sheet, "I4")["v"], "Activities");
    EXPECT_EQ(cell(sheet, "A5")["v"], "North Yard (2025-02-14)");
    EXPECT_EQ(cell(sheet, "C6")["v"], 72.5);
    // neg_float stays a number, 4 for the second revision.
    EXPECT_EQ(cell(sheet, "G6")["v"], 4);
    EXPECT_EQ(cell(sheet, "G6")["t"], "n");
    EXPECT_EQ(cell(sheet, "A9")["v"], "Revision-Over-Revision Deltas");
    // +2.5 is bold green at size 11 and -1.2 red, while the zero delta +0.0 is plain at size 10.
    EXPECT_EQ(cell(sheet, "C11")["v"], "+2.5");
    EXPECT_TRUE(cell(sheet, "C11")["bold"].get<bool>());
    EXPECT_EQ(cell(sheet, "C11")["color"], "FF155724");
    EXPECT_EQ(cell(sheet, "C11")["size"], 11);
    EXPECT_EQ(cell(sheet, "D11")["v"], "+0.0");
    EXPECT_FALSE(cell(sheet, "D11")["bold"].get<bool>());
    EXPECT_EQ(cell(sheet, "D11")["size"], 10);
    // The float delta is a whole number, shown as +3 without a decimal.
    EXPECT_EQ(cell(sheet, "E11")["v"], "+3");
    EXPECT_EQ(cell(sheet, "C12")["v"], "-1.2");
    EXPECT_EQ(cell(sheet, "C12")["color"], "FF721C24");

    ASSERT_EQ(sheet["charts"].size(), 1u);
    const Doc& chart = sheet["charts"][0];
    // Zero-based row 4, column 10 is K5, to the right of the table.
    EXPECT_EQ(chart["at"], Doc::array({4, 10}));
    EXPECT_EQ(chart["title"], "Schedule Score Trend");
    // Categories are B5:B6, one row per revision.
    EXPECT_EQ(chart["series"][0]["name"], "Trend!$C$4");
    EXPECT_EQ(chart["series"][1]["categories"], "Trend!$B$5:$B$6");
}

// With pictures on, the three charts are PNG pictures at their anchors, and the pictures leave the temporary folder
// once the workbook is saved.
TEST_F(ExcelReport, PicturesReplaceTheNativeChartsAndAreRemovedAfterTheSave)
{
    Doc bundle = full_bundle();
    // Switches the three charts to PNG pictures.
    bundle["report_toggles"]["excel_use_images"] = true;
    const fs::path xlsx = write(bundle);
    // The pictures go to TMPDIR, set in SetUp to the test's tmp folder; after the save it must be
    // empty again.
    EXPECT_EQ(files_in(_dir / "tmp"), 0u);
    const Doc workbook = read_workbook(xlsx);
    struct Case {
        const char* sheet;
        std::vector<int> at;
        double inches_high;
    };
    // The same anchors as the native charts in the earlier tests, so the pictures take the charts'
    // places.
    for (const Case& c : {Case{"Manpower", {9, 4}, 4.0}, Case{"Cost", {11, 4}, 4.0}, Case{"Trend", {4, 10}, 4.5}}) {
        SCOPED_TRACE(c.sheet);
        const Doc& sheet = sheet_of(workbook, c.sheet);
        EXPECT_TRUE(sheet["charts"].empty());
        ASSERT_EQ(sheet["pictures"].size(), 1u);
        const Doc& picture = sheet["pictures"][0];
        EXPECT_EQ(picture["at"], Doc(c.at));
        EXPECT_NEAR(picture["cx"].get<double>(), 11 * 914400.0, 914400.0 / 50); // 1320 px at 120 dpi
        // 480 pixels at 120 dpi is 4 inches and the trend's 540 is 4.5; the tolerance is a
        // fiftieth of an inch.
        EXPECT_NEAR(picture["cy"].get<double>(), c.inches_high * 914400.0, 914400.0 / 50);
    }
}

// Without a GUI application there is nothing to paint with: the sheets keep their tables and have no chart at all.
TEST_F(ExcelReport, PicturesWithoutAGuiLeaveNoChart)
{
    // In the threadsafe style the child re-runs the test binary for this one test, so destroying
    // the application below happens only in the child and the other tests keep theirs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Doc bundle = full_bundle();
    bundle["report_toggles"]["excel_use_images"] = true;
    const fs::path path = _dir / "no-gui.xlsx";
    const auto without_gui = [&] {
        // Destroys the shared application, leaving nothing to draw the pictures with.
        GuiApplication::app.reset();
        reports::generate_excel(bundle, path.string());
        const Doc workbook = read_workbook(path);
        int code = 0;
        for (const char* name : {"Manpower", "Cost", "Trend"}) {
            const Doc& sheet = sheet_of(workbook, name);
            // Exit code 1 means a chart or picture still appeared and 2 that a sheet lost its
            // tables; any code other than 0 fails the death test.
            if (!sheet["charts"].empty() || !sheet["pictures"].empty())
                code = 1;
            // Five cells is taken as the least a sheet with its tables holds.
            if (sheet["cells"].size() < 5)
                code = 2;
        }
        // Straight out: the leak checker would count what fontconfig keeps after the application is gone.
        ::_exit(code);
    };
    // The empty pattern accepts any output; only the exit code is judged.
    EXPECT_EXIT(without_gui(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ExcelReport, MissingResultsAndMalformedRecordsFailTheCall)
{
    // A DCMA section without its fields is refused.
    EXPECT_THROW(write(Doc{{"dcma", Doc::object()}}), UserError);
    Doc no_score = full_bundle();
    // A bundle missing the SQ score is refused likewise.
    no_score["sq"].erase("quality_score");
    EXPECT_THROW(write(no_score), UserError);

    // A workbook already at the path survives a failed call untouched, and no temporary file stays behind.
    const fs::path path = write(full_bundle(), "kept.xlsx");
    const auto bytes = [&path] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The file's bytes before the failing writes, compared with its bytes after them.
    const std::string before = bytes();
    Doc malformed = full_bundle();
    malformed["manpower"]["issues"][1].erase("severity");
    try {
        write(malformed, "kept.xlsx");
        ADD_FAILURE() << "a manpower issue without severity was accepted";
    } catch (const UserError& error) {
        // Issues are numbered from 1 in the message: index 1 is issue 2.
        EXPECT_NE(std::string(error.what()).find("manpower issue 2 has no \"severity\""), std::string::npos)
            << error.what();
    }
    Doc revision = full_bundle();
    // A trend revision without neg_float fails too, and nothing is written over kept.xlsx.
    revision["trend"]["revisions"][0].erase("neg_float");
    EXPECT_THROW(write(revision, "kept.xlsx"), UserError);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(files_in(_dir), 3u); // config, tmp and kept.xlsx

    try {
        // A path into a folder that does not exist fails with a UserError whose message says so.
        reports::generate_excel(full_bundle(), (_dir / "missing" / "r.xlsx").string());
        ADD_FAILURE() << "a workbook was written into a missing folder";
    } catch (const UserError& error) {
        EXPECT_NE(std::string(error.what()).find("does not exist"), std::string::npos) << error.what();
    }
}

TEST(ChartImages, DateLabelsStandAtEveryEighthOfTheDays)
{
    struct Case {
        std::size_t days;
        std::vector<std::size_t> labelled;
    };
    // Each case fits a step of the day count divided by 8, rounded down but at least 1: 20 and 17
    // days step by 2, 5 days by 1, and a single day labels only itself.
    const Case cases[] = {{20, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
                          {5, {0, 1, 2, 3, 4}},
                          {17, {0, 2, 4, 6, 8, 10, 12, 14, 16}},
                          {1, {0}}};
    for (const Case& c : cases)
        EXPECT_EQ(reports::date_label_days(c.days), c.labelled) << c.days;
}

// A later issue paints over an earlier one: the drop listed after the spike turns the shared day amber.
TEST(ChartImages, LaterIssuesPaintOverEarlierOnes)
{
    const Doc manpower = {
        {"days", Doc::array({"2025-03-01", "2025-03-02", "2025-03-03", "2025-03-04", "2025-03-05", "2025-03-06"})},
        {"issues", Doc::array({Doc{{"type", "spike"}, {"start", "2025-03-02"}, {"end", "2025-03-03"}},
                               Doc{{"type", "drop"}, {"start", "2025-03-03"}, {"end", "2025-03-04"}},
                               Doc{{"type", "gap"}, {"start", "2025-03-05"}, {"end", "2025-03-06"}},
                               Doc{{"type", "overload"}, {"start", "2025-03-06"}, {"end", "2025-04-30"}}})}};
    const QColor grey("#5a6470"), red("#c83a30"), amber("#d9821a");
    // Day 3 falls in both the spike and the drop and comes out amber, the drop's colour; the gap
    // leaves day 5 grey, and the overload, listed after it, turns day 6 red though it runs past
    // the last day.
    EXPECT_EQ(reports::manpower_day_colors(manpower), (std::vector<QColor>{grey, red, amber, amber, grey, red}));
}

TEST(ChartImages, PicturesAt120DotsPerInch)
{
    const Doc manpower = {
        {"days", Doc::array({"2025-03-01", "2025-03-02", "2025-03-03"})},
        {"manpower", Doc::array({3, 8, 2})},
        {"issues", Doc::array({Doc{{"type", "spike"}, {"start", "2025-03-02"}, {"end", "2025-03-02"}}})}};
    const Doc cost = {{"days", Doc::array({"2025-03-01", "2025-03-02"})},
                      {"daily_cost", Doc::array({10.0, 30.0})},
                      {"cumulative", Doc::array({10.0, 40.0})}};
    const Doc revision = {{"data_date", "2025-03-14"}, {"dcma_score", 72.5}, {"sq_score", 80}, {"peak_crew", 9}};
    // Two identical revisions, the least a trend picture needs, as the single-revision call below
    // shows.
    const Doc trend = {{"revisions", Doc::array({revision, revision})}};

    struct Case {
        const char* what;
        std::optional<std::string> png;
        int height;
    };
    // Each call renders at once and returns the path of the PNG it wrote, or nothing when there is
    // too little to draw.
    const Case cases[] = {{"manpower", reports::manpower_png(manpower), 480},
                          {"cost", reports::cost_png(cost), 480},
                          {"trend", reports::trend_png(trend), 540}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.png);
        EXPECT_EQ(fs::path(*c.png).extension(), ".png");
        const QImage image(QString::fromStdString(*c.png));
        // Every picture is 1320 pixels wide; the trend is taller than the other two.
        EXPECT_EQ(image.size(), QSize(1320, c.height));
        // Dots per metre times 0.0254 gives dots per inch.
        EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 120, 0.1);
        // The caller owns the file, so the test removes it.
        fs::remove(*c.png);
    }
    // The spike's day is painted red.
    const auto picture = reports::manpower_png(manpower);
    ASSERT_TRUE(picture);
    const QImage image(QString::fromStdString(*picture));
    fs::remove(*picture);
    bool red = false;
    // Scans until it meets the first pixel of the exact red used for spikes.
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixelColor(x, y) == QColor("#c83a30");
    EXPECT_TRUE(red);

    // Too little data gives no picture: a single revision, an empty manpower object, or a cost
    // curve with no days.
    EXPECT_FALSE(reports::trend_png(Doc{{"revisions", Doc::array({revision})}}));
    EXPECT_FALSE(reports::manpower_png(Doc::object()));
    EXPECT_FALSE(reports::cost_png(Doc{{"days", Doc::array()}}));
}

// LibreOffice opens the workbook and prints every sheet, native charts and pictures alike.
TEST_F(ExcelReport, LibreOfficeConvertsTheWorkbookToPdf)
{
    // run returns the command's output, empty when the shell finds no libreoffice.
    if (run("command -v libreoffice").empty())
        GTEST_SKIP() << "libreoffice is not installed";
    const engine::ScheduleReader reader = gantt_reader();
    for (const bool pictures : {false, true}) {
        SCOPED_TRACE(pictures);
        Doc bundle = full_bundle();
        bundle["report_toggles"]["excel_use_images"] = pictures;
        const fs::path xlsx = write(bundle, "office.xlsx", &reader);
        const fs::path out = _dir / "pdf";
        int status = -1;
        // The user installation lives in the test folder, so the conversion neither reads nor
        // changes the user's own profile.
        const std::string log = run("libreoffice --headless -env:UserInstallation=file://" + (_dir / "lo").string() +
                                        " --convert-to pdf --outdir '" + out.string() + "' '" + xlsx.string() + "'",
                                    &status);
        EXPECT_EQ(status, 0) << log;
        const fs::path pdf = out / "office.pdf";
        ASSERT_TRUE(fs::is_regular_file(pdf)) << log;
        // Text of every page, the - sending it to standard output.
        const std::string text = run("pdftotext -layout '" + pdf.string() + "' -");
        // One phrase from each of several sheets, plus the formula-like name, which must appear as
        // printed text.
        for (const char* part :
             {"Schedule Health Report", "How to Read This Report", "Manpower Analysis", "Cost Analysis",
              "Gantt - Activities by Criticality", "Activity Notes", "DCMA #11", HYPERLINK_NAME})
            EXPECT_NE(text.find(part), std::string::npos) << part;
        // Cleared so the second pass cannot find the first pass's PDF.
        fs::remove_all(out);
    }
}

// A cost-loaded export with close to a million days of cost: every day is a row of the Cost sheet, and the file is a
// valid package.
TEST_F(ExcelReport, RealCostLoadedExport)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    const engine::AnalysisRun analysis = engine::run_analysis(real_fixture("pyp6xer-sp10-cost-loaded.xer"), Doc());
    // The analysis bundle turned into a report bundle with no options.
    const Doc bundle = reports::report_bundle(analysis.bundle, {});
    const std::size_t days = bundle["cost"]["days"].size();
    const fs::path xlsx = write(bundle, "real.xlsx", &analysis.reader);
    const Doc workbook = read_workbook(xlsx, true);
    const std::vector<std::string> names = sheet_names(workbook);
    // Only the first six sheets are fixed; the check sheets and the later sections depend on the
    // file's results.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"Guide", "Summary", "Manpower", "Cost", "Gantt", "GAO"}));
    EXPECT_NE(std::find(names.begin(), names.end(), "DCMA11 Missed Tasks - Slippage"), names.end());
    for (const Doc& sheet : workbook["sheets"]) {
        if (sheet["name"] == "Cost") {
            EXPECT_EQ(sheet["max_row"], 11 + days); // the figures, two resource types and the curve's titles
        } else if (sheet["name"] == "Gantt") {
            // The real file has more than 3000 rows on its Gantt sheet.
            EXPECT_GT(sheet["max_row"].get<int>(), 3000);
        }
    }
    int status = -1;
    // testzip returns None when every member's checksum holds, so the exit status is 0 only for an
    // intact package.
    const std::string check = run("/usr/bin/python3 -c \"import sys, zipfile; "
                                  "sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)\" '" +
                                      xlsx.string() + "'",
                                  &status);
    EXPECT_EQ(status, 0) << check;
}
