// The duration-estimates workbook as a spreadsheet program sees it (openpyxl), and read back after someone filled it in
// the way people do: codes typed as numbers, durations typed as text, cells left empty, a row entered twice.
#include "reports/estimates_workbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/doc.h"
#include "common/errors.h"
#include "common/files.h"

using namespace corvalith;
using namespace corvalith::reports;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own under the system temporary directory, named by
// process ID and test name so concurrent runs, and the tests of one run, never share a workbook;
// TearDown removes it.
class EstimatesWorkbook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _folder = fs::temp_directory_path() / ("corvalith-estimates-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever a run that died before its TearDown left under the same name.
        fs::remove_all(_folder);
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    // Runs a Python script with Debian's python3 (the one that has openpyxl) in the test's folder; returns its output.
    std::string run_python(const std::string& script) const
    {
        const fs::path file = _folder / "script.py", out = _folder / "out.txt";
        std::ofstream(file) << script;
        // The script runs with the folder as its working directory, so the bare file names it
        // uses, such as estimates.xlsx, resolve there; its standard output is captured in out.txt
        // and returned.
        const std::string command =
            "cd '" + _folder.string() + "' && /usr/bin/python3 '" + file.string() + "' > '" + out.string() + "'";
        // A non-zero status from the shell, whether python3 is missing or the script raised,
        // throws with the script text so the failing step can be seen.
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("python3 failed on:\n" + script);
        return read_file_bytes(out);
    }

    fs::path _folder;
};

} // namespace

TEST_F(EstimatesWorkbook, WrittenSheetOpensAsTypedAndReadsBack)
{
    const fs::path path = _folder / "estimates.xlsx";
    // The second row pairs a code that looks like a number with a name that looks like a formula;
    // both must be written as strings.
    write_estimates_workbook(
        path, {{"A1000", "Excavate — zone 1", "Civil", 2, 3.5, 6}, {"1000", "=Pour slab", "Concrete", 1, 2, 4.25}});

    const Doc book = parse_json(run_python(R"(import json, sys, openpyxl
book = openpyxl.load_workbook("estimates.xlsx")
sheet = book.active
json.dump({"sheets": book.sheetnames,
           "rows": [[c.value for c in row] for row in sheet.iter_rows()],
           "types": ["".join(c.data_type for c in row) for row in sheet.iter_rows()],
           "widths": {k: int(d.width) for k, d in sheet.column_dimensions.items() if d.width}}, sys.stdout)
)"));
    EXPECT_EQ(book["sheets"], Doc({"Estimates"}));
    EXPECT_EQ(book["rows"], Doc::parse(R"json([
        ["Activity ID", "Name", "Trade", "Optimistic (days)", "Most Likely (days)", "Pessimistic (days)"],
        ["A1000", "Excavate — zone 1", "Civil", 2, 3.5, 6],
        ["1000", "=Pour slab", "Concrete", 1, 2, 4.25]])json"));
    // openpyxl marks string cells s and numeric cells n, so each row reads as one letter per
    // column.
    EXPECT_EQ(book["types"][2], "sssnnn") << "a numeric code and a name starting with = stay text";
    EXPECT_EQ(book["widths"], Doc::parse(R"({"A": 16, "B": 46, "C": 16, "D": 16, "E": 16, "F": 16})"));

    // Keyed by code, so 1000 sorts before A1000 whatever the order of the sheet's rows.
    const std::map<std::string, EstimateCells> expected = {{"1000", {1.0, 2.0, 4.25}}, {"A1000", {2.0, 3.5, 6.0}}};
    EXPECT_EQ(read_estimates_workbook(path), expected);
}

TEST_F(EstimatesWorkbook, ReadsCodesAndDurationsAsPeopleTypeThem)
{
    run_python(R"(import openpyxl
book = openpyxl.Workbook()
sheet = book.active
for row in [["Activity ID", "Name", "Trade", 1, 2, 3],      # the header is never an activity
            [1000, "Pour", "Concrete", 1, "2", " 12.5 "],    # a code typed as a number; durations typed as text
            [" B-20 ", "Frame", "Carpentry", 3, None, "n/a"],
            [1000.5, "Odd", "", "=D2*2", 4, 5],              # a formula with no stored result has no value
            [True, "Flag", "", 1, 1, 1],
            ["   ", "No code", "", 1, 1, 1],
            [None, "No code", "", 1, 1, 1],
            ["B-20", "Frame again", "Carpentry", 9, 8],     # the later row wins; its sixth cell is missing
            ["C-30"]]:
    sheet.append(row)
book.save("filled.xlsx")
)");
    // The header and the rows whose code is blank or missing are dropped. Codes are trimmed and
    // typed values become text (1000 gives "1000", True gives "True"). Duration text is trimmed
    // and parsed (" 12.5 " gives 12.5), while text that is no number, an empty cell or a missing
    // trailing cell gives no value.
    const std::map<std::string, EstimateCells> expected = {
        {"1000", {1.0, 2.0, 12.5}},
        {"B-20", {9.0, 8.0, std::nullopt}},
        {"1000.5", {std::nullopt, 4.0, 5.0}},
        {"True", {1.0, 1.0, 1.0}},
        {"C-30", {std::nullopt, std::nullopt, std::nullopt}},
    };
    EXPECT_EQ(read_estimates_workbook(_folder / "filled.xlsx"), expected);
}

TEST_F(EstimatesWorkbook, AFileThatIsNoWorkbookIsRefused)
{
    const fs::path path = _folder / "estimates.xlsx";
    std::ofstream(path) << "Activity ID,Optimistic\nA1000,2\n";
    // A text file given the .xlsx name cannot be opened as a workbook and is refused with a
    // UserError whose message starts by naming the path.
    EXPECT_THAT([&] { read_estimates_workbook(path); }, ::testing::ThrowsMessage<UserError>(::testing::StartsWith(
                                                            "Could not read the workbook " + path.string())));
}
