// The stand-alone risk reports of a real analysis (the sample export, 200 seeded iterations) read back: the workbook
// with openpyxl (through xlsx_dump.py), the PDF with poppler and qpdf.
#include "reports/risk_exports.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/doc.h"
#include "common/errors.h"
#include "report_test_support.h"
#include "reports/risk_texts.h"
#include "risk/orchestrator.h"
#include "risk/parsing.h"
#include "test_paths.h"

using namespace corvalith;
namespace fs = std::filesystem;

namespace {

// Registering the environment while statics are initialised means gtest builds the offscreen
// QGuiApplication before any test runs; the variable exists only for that side effect.
[[maybe_unused]] ::testing::Environment* const gui =
    ::testing::AddGlobalTestEnvironment(new report_tests::OffscreenGuiApplication("risk_exports_test"));
using report_tests::cell;
using report_tests::read_workbook;
using report_tests::run;
using report_tests::sheet_of;

// The analysis runs once per process, on the first call, and every test shares the result; tests
// that change it copy it first, as in "Doc result = sample_result()".
const Doc& sample_result()
{
    static const Doc result = [] {
        risk::Schedule schedule = risk::parse_schedule(CORVALITH_SOURCE_DIR "/examples/sample-project.xer");
        risk::AnalysisConfig config;
        config.iterations = 200;
        // A fixed seed with 200 iterations makes the same result in every run, so the tests can
        // compare against its values.
        config.random_seed = 7;
        config.client = "Harbor Authority";
        config.prepared_by = "J. Doe";
        // The report date comes back on the PDF's title page as "March 04, 2024"; the client
        // appears on the workbook summary and beside the project name in the PDF.
        config.report_date = "2024-03-04";
        return risk::analyze(schedule, config).to_dict();
    }();
    return result;
}

// The value of a cell; null for an empty one.
Doc value(const Doc& sheet, const std::string& address)
{
    const Doc& found = cell(sheet, address);
    // cell() returns null for an empty cell or the cell's record, whose value sits under "v".
    return found.is_null() ? Doc() : found["v"];
}

// libxlsxwriter adds Excel's cell padding to a width: 46 reads back as 46.71.
void expect_width(const Doc& sheet, const char* column, double width)
{
    SCOPED_TRACE(sheet["name"].get<std::string>() + " column " + column);
    ASSERT_TRUE(sheet["widths"].contains(column));
    // The accepted range is [width, width + 1), so a requested 46 passes as 46.71 but fails as
    // 45.9 or 47.
    EXPECT_GE(sheet["widths"][column].get<double>(), width);
    EXPECT_LT(sheet["widths"][column].get<double>(), width + 1);
}

std::string address(char column, std::size_t row)
{
    // Joins one column letter and a row number, for example ('B', 12) to "B12"; it covers
    // single-letter columns only.
    return column + std::to_string(row);
}

// Runs of blanks as one: the text extractor spaces words by their position on the page.
std::string squeezed(const std::string& text)
{
    std::string out;
    // A space is kept only when the text so far does not already end in one, so "a   b" becomes "a
    // b".
    for (const char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

std::string pdf_text(const fs::path& pdf, int page = 0)
{
    // A page above 0 limits pdftotext to that page with -f and -l; 0 leaves the whole document,
    // and "-" sends the text to stdout.
    const std::string pages = page > 0 ? "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " : "";
    return squeezed(run("pdftotext -layout " + pages + "'" + pdf.string() + "' -"));
}

int page_count(const fs::path& pdf)
{
    const std::string info = run("pdfinfo '" + pdf.string() + "'");
    const auto at = info.find("Pages:");
    // std::stoi skips the blanks after "Pages:"; output without that label, for example when
    // pdfinfo fails, counts as 0 pages.
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

// The pictures `pdfimages -list` finds (its two heading lines left out; soft masks would be listed apart).
int picture_count(const fs::path& pdf)
{
    const std::string list = run("pdfimages -list '" + pdf.string() + "'");
    int count = 0;
    std::size_t start = 0;
    // Each line ends at the next newline or at the end of the text, and the first two lines, the
    // heading and its rule, are never counted.
    for (int line = 0; start < list.size(); ++line) {
        const std::size_t end = std::min(list.find('\n', start), list.size());
        // Squeezing the blanks lets " image " match the type column whatever the padding; rows of
        // another type, such as a soft mask, don't match.
        if (line >= 2 && squeezed(list.substr(start, end - start)).find(" image ") != std::string::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

class RiskExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is named only by process id, so every test in the process shares it; TearDown
        // deletes it after each test.
        _dir = fs::temp_directory_path() / ("corvalith-risk-exports-" + std::to_string(::getpid()));
        fs::create_directories(_dir);
    }
    void TearDown() override { fs::remove_all(_dir); }

    fs::path _dir;
};

TEST_F(RiskExports, WorkbookHasItsFiveSheetsInOrder)
{
    const Doc& result = sample_result();
    const fs::path file = _dir / "risk.xlsx";
    // export_xlsx returns the path it wrote, which must be the path passed in.
    EXPECT_EQ(reports::export_xlsx(result, file.string()), file.string());
    const Doc book = read_workbook(file);

    std::vector<std::string> names;
    for (const Doc& sheet : book["sheets"])
        names.push_back(sheet["name"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"How to Read This", "Simulation Summary", "Activity Risk",
                                               "Raw Sim Sample", "Three-Point Estimates"}));

    // Header cells: white bold on ink, to the left.
    struct Header {
        const char* sheet;
        int row;
        std::vector<std::string> titles;
    };
    // The guide sheet's table header is at row 13, under the title, the merged introduction and
    // the glossary heading; every other sheet's header is row 1.
    const Header headers[] = {
        {"How to Read This", 13, {"Term", "What it means"}},
        {"Simulation Summary", 1, {"Metric", "Value", "What it means"}},
        {"Activity Risk",
         1,
         {"Activity ID", "Name", "Trade", "Trade source", "Status", "Baseline (days)", "CI % (how often critical)",
          "SSI (sensitivity)"}},
        {"Raw Sim Sample", 1, {"Iteration", "Simulated finish date"}},
        {"Three-Point Estimates",
         1,
         {"Activity ID", "Name", "Trade", "Optimistic (days)", "Most likely (days)", "Pessimistic (days)"}},
    };
    for (const Header& header : headers)
        for (std::size_t i = 0; i < header.titles.size(); ++i) {
            const Doc& title = cell(sheet_of(book, header.sheet), address(char('A' + i), header.row));
            SCOPED_TRACE(std::string(header.sheet) + " " + header.titles[i]);
            EXPECT_EQ(title["v"], header.titles[i]);
            EXPECT_EQ(title["bold"], true);
            EXPECT_EQ(title["color"], "FFFFFFFF");
            EXPECT_EQ(title["fill"], "FF0F172A");
            EXPECT_EQ(title["h"], "left");
        }

    const Doc& guide = sheet_of(book, "How to Read This");
    EXPECT_EQ(value(guide, "A1"), "Monte Carlo Schedule Risk Analysis");
    EXPECT_EQ(cell(guide, "A1")["size"], 13);
    EXPECT_EQ(cell(guide, "A1")["bold"], true);
    EXPECT_EQ(value(guide, "A3"), "What this is");
    // The introduction fills one merged block, A4:H10, wrapped and aligned to the top.
    EXPECT_EQ(guide["merged"], Doc::array({"A4:H10"}));
    EXPECT_EQ(value(guide, "A4"), reports::risk_texts::INTRODUCTION);
    EXPECT_EQ(cell(guide, "A4")["wrap"], true);
    EXPECT_EQ(cell(guide, "A4")["valign"], "top");
    EXPECT_EQ(value(guide, "A12"), "Glossary of terms");
    // The glossary terms start at row 14, straight under the header at row 13, in the order of
    // GLOSSARY.
    std::size_t row = 14;
    for (const auto& term : reports::risk_texts::GLOSSARY) {
        EXPECT_EQ(value(guide, address('A', row)), term.term);
        EXPECT_EQ(cell(guide, address('A', row))["bold"], true);
        EXPECT_EQ(value(guide, address('B', row)), term.definition);
        EXPECT_EQ(cell(guide, address('B', row))["wrap"], true);
        ++row;
    }
    expect_width(guide, "A", 34);
    expect_width(guide, "B", 90);

    const Doc& summary = sheet_of(book, "Simulation Summary");
    // The summary starts at row 2; a date is compared on its first 10 characters, the date part of
    // the result's string, and Project and Client have no explanation in column C.
    const Doc expected_summary = Doc::array({
        {"Project", result["project"]["name"], nullptr},
        {"Client", "Harbor Authority", nullptr},
        {"Data date", result["project"]["data_date"].get<std::string>().substr(0, 10),
         "The 'as-of' date the analysis measures from."},
        {"Iterations", 200, "How many times the schedule was simulated."},
        {"Baseline finish", result["baseline_finish"].get<std::string>().substr(0, 10),
         reports::risk_texts::CARDS[0].help},
        {"P50 finish", result["p_dates"]["P50"].get<std::string>().substr(0, 10), reports::risk_texts::CARDS[1].help},
        {"P80 finish", result["p_dates"]["P80"].get<std::string>().substr(0, 10), reports::risk_texts::CARDS[2].help},
        {"P90 finish", result["p_dates"]["P90"].get<std::string>().substr(0, 10), reports::risk_texts::P90_HELP},
        {"Risk exposure (days)", result["risk_exposure_days"], reports::risk_texts::CARDS[3].help},
        {"Risk rating", result["risk_rating"], reports::risk_texts::CARDS[4].help},
    });
    for (std::size_t i = 0; i < expected_summary.size(); ++i)
        for (std::size_t column = 0; column < 3; ++column) {
            SCOPED_TRACE(address(char('A' + column), i + 2));
            EXPECT_EQ(value(summary, address(char('A' + column), i + 2)), expected_summary[i][column]);
        }
    expect_width(summary, "A", 22);
    expect_width(summary, "B", 22);
    expect_width(summary, "C", 70);
    expect_width(sheet_of(book, "Activity Risk"), "B", 46);
    expect_width(sheet_of(book, "Activity Risk"), "D", 26);
    expect_width(sheet_of(book, "Raw Sim Sample"), "B", 22);
    expect_width(sheet_of(book, "Three-Point Estimates"), "B", 46);
}

// Ties in CI keep the result's order, a name starting with "=" stays text, the sample stops at 1000 rows and only
// activities with a most-likely duration have three-point rows.
TEST_F(RiskExports, WorkbookRowsFollowTheResult)
{
    Doc result = sample_result();
    Doc& stats = result["activity_stats"];
    // Ties are built on purpose: records 1 and 3 get 50, records 0 and 2 get 10 and the rest 5, so
    // a sort by CI that keeps the result's order for equal values gives 1, 3, 0, 2, then 4 onward.
    ASSERT_GE(stats.size(), 6U);
    for (Doc& record : stats)
        record["ci_pct"] = 5.0;
    stats[0]["ci_pct"] = 10.0;
    stats[1]["ci_pct"] = 50.0;
    stats[2]["ci_pct"] = 10.0;
    stats[3]["ci_pct"] = 50.0;
    // Record 0 lands third in that order, on sheet row 4, which is why B4 is checked below.
    stats[0]["name"] = "=SUM(A1:A2)";
    stats[1]["most_likely"] = nullptr;
    Doc& sample = result["raw_finish_sample"];
    ASSERT_FALSE(sample.empty());
    // The sample grows to 1500 by repeating its first 200 entries, and the 1000th entry (index
    // 999) gets a date of its own, so the last written row can be told apart.
    while (sample.size() < 1500)
        sample.push_back(sample[sample.size() % 200]);
    sample[999] = "2031-01-02";

    const fs::path file = _dir / "rows.xlsx";
    reports::export_xlsx(result, file.string());
    const Doc book = read_workbook(file);

    const Doc& activities = sheet_of(book, "Activity Risk");
    std::vector<std::size_t> order = {1, 3, 0, 2};
    for (std::size_t i = 4; i < stats.size(); ++i)
        order.push_back(i);
    for (std::size_t row = 0; row < order.size(); ++row) {
        const Doc& record = stats[order[row]];
        SCOPED_TRACE("row " + std::to_string(row + 2));
        EXPECT_EQ(value(activities, address('A', row + 2)), record["task_code"]);
        EXPECT_EQ(value(activities, address('G', row + 2)), record["ci_pct"]);
        EXPECT_EQ(value(activities, address('H', row + 2)), record["ssi"]);
    }
    // The row after the last activity must be empty: no extra rows and no missing ones.
    EXPECT_TRUE(cell(activities, address('A', order.size() + 2)).is_null());
    const Doc& formula_like = cell(activities, "B4");
    EXPECT_EQ(formula_like["v"], "=SUM(A1:A2)");
    EXPECT_EQ(formula_like["t"], "s");

    const Doc& raw = sheet_of(book, "Raw Sim Sample");
    EXPECT_EQ(value(raw, "A2"), 1);
    EXPECT_EQ(value(raw, "B2"), sample[0]);
    // Iterations are numbered from 1 starting at row 2, so iteration 1000 is row 1001 and nothing
    // is written past it, though 1500 values were given.
    EXPECT_EQ(value(raw, "A1001"), 1000);
    EXPECT_EQ(value(raw, "B1001"), "2031-01-02");
    EXPECT_TRUE(cell(raw, "A1002").is_null());

    const Doc& estimates = sheet_of(book, "Three-Point Estimates");
    std::size_t row = 2;
    for (const Doc& record : stats) {
        if (record["most_likely"].is_null())
            continue;
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(value(estimates, address('A', row)), record["task_code"]);
        EXPECT_EQ(value(estimates, address('E', row)), record["most_likely"]);
        ++row;
    }
    EXPECT_TRUE(cell(estimates, address('A', row)).is_null());
    // Record 1 had its most-likely value removed, so fewer rows than activities must have been
    // written.
    EXPECT_LT(row - 2, stats.size()); // the activity without a most-likely value has no row
}

TEST_F(RiskExports, PdfIsA4WithTheFooterOnEveryPageAndItsSections)
{
    const Doc& result = sample_result();
    const fs::path file = _dir / "risk.pdf";
    EXPECT_EQ(reports::export_pdf(result, file.string()), file.string());

    int status = -1;
    // qpdf --check exits with 0 only when it finds the file's structure sound; its output is shown
    // if it does not.
    const std::string check = run("qpdf --check '" + file.string() + "'", &status);
    EXPECT_EQ(status, 0) << check;
    const int pages = page_count(file);
    ASSERT_GE(pages, 2);
    // With -f and -l pdfinfo also prints each page's size, one "Page N size" line per page, which
    // the loop below looks for.
    const std::string info = squeezed(run("pdfinfo -f 1 -l " + std::to_string(pages) + " '" + file.string() + "'"));
    const std::string name = result["project"]["name"].get<std::string>();
    EXPECT_NE(info.find("Title: Schedule Risk Analysis — " + name + "\n"), std::string::npos) << info;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        // 595 x 842 points is A4, and every page must have it and carry the footer with its own
        // page number.
        EXPECT_NE(info.find("Page " + std::to_string(page) + " size: 595 x 842 pts (A4)"), std::string::npos) << info;
        EXPECT_NE(pdf_text(file, page).find("Confidential — Schedule Risk Analysis Page " + std::to_string(page)),
                  std::string::npos);
    }

    // Everything in the order of the report.
    const std::string text = pdf_text(file);
    // The parts are matched in this order in the whole text, and the risk exposure is written as a
    // whole number of days.
    std::vector<std::string> expected = {
        "Monte Carlo Schedule Risk Analysis",
        name + " — Harbor Authority",
        "March 04, 2024 · Prepared by J. Doe",
        "What this report is.",
        "Metric Value What it means",
        "Risk exposure " + std::to_string(result["risk_exposure_days"].get<int>()) + " days",
        "Risk Charts",
        "When will the project actually finish?",
        "How confident can we be in a date?",
        "Which activities push the finish the most?",
        "How much slack does the schedule have?",
        "Criticality Index — Top 20 Activities",
        "ID Activity Trade CI % SSI",
        result["top_by_ci"][0]["task_code"].get<std::string>(),
        "Analysis Narrative",
        reports::risk_texts::NO_NARRATIVE,
        "What the terms mean",
    };
    for (const auto& term : reports::risk_texts::GLOSSARY)
        expected.push_back(term.term + ".");
    std::size_t at = 0;
    for (const std::string& part : expected) {
        // Each search starts where the previous part ended, so a part found only earlier in the
        // text counts as out of order; a missing part leaves the position unchanged, so the parts
        // after it are still checked.
        const std::size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part;
        if (found != std::string::npos)
            at = found + part.size();
    }
    // The criticality table starts a page of its own.
    EXPECT_EQ(pdf_text(file, 1).find("Criticality Index"), std::string::npos);
}

TEST_F(RiskExports, PdfDrawsThePicturesItHasDataFor)
{
    struct Case {
        const char* name;
        std::function<void(Doc&)> change;
        int pictures;
        std::vector<std::string> absent_titles;
    };
    // The full result gives four charts; an empty finish sample removes the two charts built from
    // it, and each of the other changes removes one.
    const Case cases[] = {
        {"full result", [](Doc&) {}, 4, {}},
        {"no finish sample",
         [](Doc& result) { result["raw_finish_sample"] = Doc::array(); },
         2,
         {"When will the project actually finish?", "How confident can we be in a date?"}},
        {"no positive SSI",
         [](Doc& result) {
             // Every SSI in the top list is set to zero, so no activity has a positive SSI to
             // chart.
             for (Doc& record : result["top_by_ssi"])
                 record["ssi"] = 0.0;
         },
         3,
         {"Which activities push the finish the most?"}},
        {"no baseline float",
         [](Doc& result) {
             for (Doc& record : result["activity_stats"])
                 record["baseline_float"] = nullptr;
         },
         3,
         {"How much slack does the schedule have?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc result = sample_result();
        c.change(result);
        // All cases write to the same file, each export overwriting the last.
        const fs::path file = _dir / "pictures.pdf";
        reports::export_pdf(result, file.string());
        EXPECT_EQ(picture_count(file), c.pictures);
        const std::string text = pdf_text(file);
        for (const std::string& title : c.absent_titles)
            EXPECT_EQ(text.find(title), std::string::npos) << title;
    }
}

TEST_F(RiskExports, PdfNarrativeKeepsHeadingsBulletsAndEmphasis)
{
    Doc result = sample_result();
    // The narrative mixes a heading, a bullet with bold and italic words, and the characters <, >
    // and &, which must all come out as plain text.
    result["narrative_markdown"] = "## Outlook\n\n- **Tight** float on *civil* works\nPlain <text> & more";
    const fs::path file = _dir / "narrative.pdf";
    reports::export_pdf(result, file.string());
    const std::string text = pdf_text(file);
    // The heading stands alone on its line, with its "##" marker removed.
    EXPECT_NE(text.find("Outlook\n"), std::string::npos) << text;
    EXPECT_NE(text.find("• Tight float on civil works"), std::string::npos);
    EXPECT_NE(text.find("Plain <text> & more"), std::string::npos);
    EXPECT_EQ(text.find("**"), std::string::npos);
    EXPECT_EQ(text.find("##"), std::string::npos);
    // When a narrative is given, the placeholder text for a missing narrative must not appear.
    EXPECT_EQ(text.find(reports::risk_texts::NO_NARRATIVE), std::string::npos);
}

TEST_F(RiskExports, AFailedWriteNamesTheFile)
{
    const std::string folder = (_dir / "missing").string();
    // Both exporters share the signature (result, path) returning a string, so one std::function
    // type holds either.
    const std::pair<const char*, std::function<std::string(const Doc&, const std::string&)>> exports[] = {
        {"/risk.xlsx", reports::export_xlsx}, {"/risk.pdf", reports::export_pdf}};
    for (const auto& [name, write] : exports) {
        SCOPED_TRACE(name);
        try {
            write(sample_result(), folder + name);
            ADD_FAILURE() << "no error";
        } catch (const UserError& error) {
            EXPECT_NE(std::string(error.what()).find(folder + name), std::string::npos) << error.what();
        }
        // A failed export must leave no file at the target path.
        EXPECT_FALSE(fs::exists(folder + name));
    }
}

} // namespace
