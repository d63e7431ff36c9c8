// The portfolio workbook as a spreadsheet program reads it: openpyxl opens the written file and prints what it finds
// as JSON, which the tests compare with what went in.
#include "reports/portfolio_workbook.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/errors.h"
#include "common/files.h"
#include "engine/portfolio.h"
#include "test_paths.h"

using namespace corvalith;
using namespace corvalith::reports;
namespace fs = std::filesystem;

namespace {

// Every sheet's cells (values as openpyxl reads them, null for an empty cell), the type letter of each cell, the
// whole-number part of each column width, and the bold, font colour, fill and alignment of a few cells.
const char* const READER = R"(import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
rgb = lambda color: color.rgb if color is not None and isinstance(color.rgb, str) else None
out = {"sheets": book.sheetnames}
for sheet in book.worksheets:
    out[sheet.title] = {
        "rows": [[c.value for c in row] for row in sheet.iter_rows()],
        "types": ["".join(c.data_type for c in row) for row in sheet.iter_rows()],
        "widths": {k: int(d.width) for k, d in sheet.column_dimensions.items() if d.width},
        "bold": ["".join("B" if c.font.b else "." for c in row) for row in sheet.iter_rows()],
        "look": {name: [rgb(sheet[name].font.color), sheet[name].fill.fill_type, rgb(sheet[name].fill.fgColor),
                        sheet[name].alignment.horizontal] for name in ("A1", "B1", "A2")},
    }
json.dump(out, sys.stdout)
)";

// Each test works in its own folder under the system temp directory, which SetUp empties and
// creates and TearDown deletes, so one test's files never reach another.
class PortfolioWorkbook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the current test's name both go into the folder name, so two test
        // processes, or two tests in one process, never share a folder.
        _folder = fs::temp_directory_path() / ("corvalith-workbook-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Anything left at this path by an earlier run with the same process id is cleared first,
        // because the last test counts the folder's entries and expects exactly one.
        fs::remove_all(_folder);
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    // What openpyxl finds in the workbook at `path`.
    Doc read_back(const fs::path& path) const
    {
        // The script and its output go into the test's own folder, so a test that later counts
        // that folder's entries must not call read_back.
        const fs::path script = _folder / "read.py", out = _folder / "read.json";
        // The temporary stream is flushed and closed at the end of this statement, so the script
        // is complete on disk before Python starts.
        std::ofstream(script) << READER;
        // Each path is single-quoted, so a path with spaces, such as one under "no such folder",
        // stays one shell argument; stdout goes to a file so that only the JSON is parsed.
        const std::string command =
            "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "' > '" + out.string() + "'";
        // A non-zero status, for example a Python error or openpyxl failing to load the workbook,
        // becomes an exception rather than an attempt to parse a partial file.
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("openpyxl could not read " + path.string());
        return parse_json(read_file_bytes(out));
    }

    fs::path _folder;
};

// Builds one project record with fixed values in every field but the seven passed in; passing
// Doc() for days, BEI or variance gives the empty cells the first test expects, and "cpli" is
// always null here.
Doc project(const char* name, const char* file, Doc days, double dcma, Doc bei, Doc variance, double cost)
{
    return Doc{{"path", std::string("/plans/") + file},
               {"file", file},
               {"name", name},
               {"data_date", "2025-06-01"},
               {"days_since_update", days},
               {"stale", false},
               {"dcma_score", dcma},
               {"sq_score", 66.7},
               {"bei", bei},
               {"cpli", Doc()},
               {"finish", "2025-09-30"},
               {"finish_variance_days", variance},
               {"pct_complete", 50.0},
               {"activity_count", 1234},
               {"relationship_count", 1500},
               {"total_cost", cost},
               {"near_critical_count", 3},
               {"dcma_passed", 9},
               {"dcma_failed", 5},
               {"error", nullptr}};
}

// Two schedules, the worse first: one with no data date and no indices, one whose name would be a formula.
Doc two_projects()
{
    // The aggregates are given as they are, not computed: (55 + 91.25) / 2 is 73.125, but the
    // summary must show the 73.1 passed here, and total_cost is 2345678.5 because the first
    // project costs 0.
    return Doc{{"projects",
                {project("North Wing Expansion Phase Two — Mechanical and Electrical", "north.xer", Doc(), 55.0, Doc(),
                         Doc(), 0.0),
                 project("=SUM(A1:A9)", "south.xer", 45, 91.25, 0.9, -2, 2345678.5)}},
               {"aggregates",
                {{"count", 2},
                 {"avg_dcma", 73.1},
                 {"avg_sq", 66.7},
                 {"total_activities", 2468},
                 {"total_cost", 2345678.5},
                 {"stale_count", 1},
                 {"at_risk_count", 1},
                 {"worst_name", "North Wing Expansion Phase Two — Mechanical and Electrical"},
                 {"worst_dcma", 55.0}}},
               {"errors", Doc::array()}};
}

} // namespace

TEST_F(PortfolioWorkbook, PortfolioSheetHoldsRawValuesAndTheSummary)
{
    const fs::path path = _folder / "portfolio.xlsx";
    // The file is written and then read back through openpyxl, so what is checked is what a
    // spreadsheet program sees, not the writer's own state.
    write_portfolio_workbook(path, two_projects());
    const Doc book = read_back(path);
    EXPECT_EQ(book["sheets"], Doc({"Portfolio", "Glossary"}));

    const Doc& sheet = book["Portfolio"];
    const Doc& rows = sheet["rows"];
    ASSERT_EQ(rows.size(), 13u); // header, 2 projects, a blank row, the title and 8 summary rows
    EXPECT_EQ(rows[0],
              Doc({"Project", "File", "Data Date", "Days Old", "DCMA", "SQ", "BEI", "CPLI", "Finish", "Finish Var (d)",
                   "% Complete", "Activities", "Relationships", "Total Cost", "Near-Critical"}));
    const std::string long_name = "North Wing Expansion Phase Two — Mechanical and Electrical";
    // Unknown days, BEI, CPLI and variance stay empty; a zero cost is a number like any other.
    EXPECT_EQ(rows[1], Doc({long_name, "north.xer", "2025-06-01", nullptr, 55, 66.7, nullptr, nullptr, "2025-09-30",
                            nullptr, 50, 1234, 1500, 0, 3}));
    // The second project's name is read back as the literal text "=SUM(A1:A9)", not as a formula
    // or its result.
    EXPECT_EQ(rows[2], Doc({"=SUM(A1:A9)", "south.xer", "2025-06-01", 45, 91.25, 66.7, 0.9, nullptr, "2025-09-30", -2,
                            50, 1234, 1500, 2345678.5, 3}));
    // openpyxl gives an empty cell the type letter "n", so the eighth letter (column H, the null
    // CPLI) is "n" even though that cell holds nothing.
    EXPECT_EQ(sheet["types"][2], "sssnnnnnsnnnnnn") << "a name that looks like a formula is text";
    // The blank separator row reads back as 15 nulls because iter_rows spans the sheet's full
    // width.
    EXPECT_EQ(rows[3], Doc(std::vector<Doc>(15, nullptr)));

    // The title row has no value in its second cell; the eight labelled rows follow it, so the
    // summary fills zero-based rows 4 to 12.
    const Doc summary = Doc::array({{"Portfolio Summary", nullptr},
                                    {"Projects", 2},
                                    {"Average DCMA", 73.1},
                                    {"Average Schedule Quality", 66.7},
                                    {"At Risk (DCMA < 60)", 1},
                                    {"Stale Schedules", 1},
                                    {"Total Activities", 2468},
                                    {"Total Cost", 2345678.5},
                                    {"Worst Project", long_name}});
    for (std::size_t i = 0; i < summary.size(); ++i) {
        SCOPED_TRACE(summary[i][0].dump());
        EXPECT_EQ(rows[4 + i][0], summary[i][0]);
        EXPECT_EQ(rows[4 + i][1], summary[i][1]);
        // Only the first two cells are checked: the label, or the title, is bold and the value
        // beside it is not.
        EXPECT_EQ(sheet["bold"][4 + i].get<std::string>().substr(0, 2), "B.");
    }
    EXPECT_EQ(sheet["bold"][0], std::string(15, 'B'));
    EXPECT_EQ(sheet["bold"][1], std::string(15, '.'));

    // Header: bold white on the solid dark blue fill, centred.
    EXPECT_EQ(sheet["look"]["A1"], Doc({"FFFFFFFF", "solid", "FF1F4E78", "center"}));
    // A data cell has no fill type at all, unlike the solid fill of the header.
    EXPECT_EQ(sheet["look"]["A2"][1], nullptr);

    // Longest text + 2, at most 40: the long name caps column A, the worst project's name sits in column B;
    // "2025-06-01" (10) sets C, "Days Old" (8) D, "91.25" (5) E, "2345678.5" (9) and "Total Cost" (10) N.
    const Doc& widths = sheet["widths"];
    EXPECT_EQ(widths["A"], 40);
    EXPECT_EQ(widths["B"], 40);
    EXPECT_EQ(widths["C"], 12);
    EXPECT_EQ(widths["D"], 10);
    EXPECT_EQ(widths["E"], 7);
    EXPECT_EQ(widths["N"], 12);
}

// The Glossary has a header, one row for each of the 12 entries in portfolio_columns(), then three
// fixed terms (At Risk, Stale, Colour coding): 16 rows.
TEST_F(PortfolioWorkbook, GlossaryExplainsEveryColumnAndTerm)
{
    const fs::path path = _folder / "portfolio.xlsx";
    write_portfolio_workbook(path, two_projects());
    const Doc sheet = read_back(path)["Glossary"];
    const Doc& rows = sheet["rows"];
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[0], Doc({"Metric", "What it means"}));
    // The glossary header shares the portfolio header's colours but sets no horizontal alignment,
    // so openpyxl reads null.
    EXPECT_EQ(sheet["look"]["A1"], Doc({"FFFFFFFF", "solid", "FF1F4E78", nullptr}));

    const std::vector<PortfolioColumn>& columns = portfolio_columns();
    ASSERT_EQ(columns.size(), 12u);
    for (std::size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(rows[1 + i], Doc({columns[i].header, columns[i].tooltip}));
    // One tooltip is pinned word for word, so a change to the shared column text shows up here and
    // not only through the loop above.
    EXPECT_EQ(rows[2][1], "The schedule's data date (last recalculation). ⚠ marks data older than 30 days — a health "
                          "score on a stale data date can be misleading.");
    EXPECT_EQ(rows[13], Doc({"At Risk", "Schedules with a DCMA score below 60."}));
    EXPECT_EQ(rows[14], Doc({"Stale", "Schedules whose data date is more than 30 days old."}));
    EXPECT_EQ(rows[15], Doc({"Colour coding", "Scores: green ≥ 80, amber 60–79, red below 60. Indices (BEI / CPLI): "
                                              "green ≥ 0.95, amber ≥ 0.85, red below."}));
    // Every row below the header has a bold term and a plain definition.
    for (std::size_t row = 1; row < rows.size(); ++row)
        EXPECT_EQ(sheet["bold"][row], "B.") << "row " << row + 1;
    EXPECT_EQ(sheet["widths"], Doc({{"A", 18}, {"B", 95}}));
}

TEST_F(PortfolioWorkbook, SampleScheduleRowReadsBackAsItsRecord)
{
    // The missing file is passed next to the sample, so build_portfolio must leave it out; only
    // the sample schedule gets a record.
    const fs::path missing = _folder / "missing.xer";
    engine::WarningSink warnings;
    const Doc portfolio =
        engine::build_portfolio({CORVALITH_SOURCE_DIR "/examples/sample-project.xer", missing}, Doc(), warnings);
    ASSERT_EQ(portfolio["projects"].size(), 1u);
    const fs::path path = _folder / "sample.xlsx";
    write_portfolio_workbook(path, portfolio);
    const Doc rows = read_back(path)["Portfolio"]["rows"];

    // The failed file has no row; the schedule's row holds its record's values key by key.
    ASSERT_EQ(rows.size(), 12u);
    const Doc& row = portfolio["projects"][0];
    // The keys are listed in the sheet's column order, so column i of the schedule's row must
    // equal the record's value under keys[i].
    const char* keys[] = {"name",
                          "file",
                          "data_date",
                          "days_since_update",
                          "dcma_score",
                          "sq_score",
                          "bei",
                          "cpli",
                          "finish",
                          "finish_variance_days",
                          "pct_complete",
                          "activity_count",
                          "relationship_count",
                          "total_cost",
                          "near_critical_count"};
    for (std::size_t column = 0; column < std::size(keys); ++column)
        EXPECT_EQ(rows[1][column], row[keys[column]]) << keys[column];
    // With one project the blank row is index 2, the title 3, and "Projects" 4; "Worst Project" is
    // the last summary row, index 11.
    EXPECT_EQ(rows[4][1], 1) << "Projects";
    EXPECT_EQ(rows[11][1], row["name"]) << "Worst Project";
}

TEST_F(PortfolioWorkbook, AFileThatCannotBeWrittenSaysWhyAndLeavesNothing)
{
    // A directory with the workbook's name blocks the write in the second case.
    fs::create_directories(_folder / "taken.xlsx");
    struct Case {
        fs::path path;
        std::string reason;
    };
    // One case has a parent folder that does not exist; the other has a folder at the target path
    // itself.
    const Case cases[] = {
        {_folder / "no such folder" / "portfolio.xlsx",
         "the folder " + (_folder / "no such folder").string() + " does not exist"},
        {_folder / "taken.xlsx", "a folder of that name is in the way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            write_portfolio_workbook(c.path, two_projects());
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            // The message names the full path and then the reason after a colon.
            EXPECT_EQ(std::string(e.what()), "Could not write the workbook " + c.path.string() + ": " + c.reason);
        }
    }
    // Only the folder in the way is left: no partial workbook beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(_folder), fs::directory_iterator()), 1);
}
