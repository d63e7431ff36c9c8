/*
 * Tests of the finished PDF report: each test builds a bundle, writes it with generate_pdf into a
 * directory of its own, and inspects the file through the command-line tools pdftotext, pdfinfo,
 * pdffonts, pdftoppm and qpdf via `run`. Extracted text is compared with runs of blanks squeezed,
 * because layout extraction spaces words by their position on the page. The sample schedule's
 * analysis is computed once and shared by every test in the process. A global environment provides
 * the offscreen GUI application before any test runs, and each test points XDG_CONFIG_HOME into
 * its own directory.
 */
#include "reports/pdf_report.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "../real_fixtures.h"
#include "common/doc.h"
#include "engine/analysis.h"
#include "report_test_support.h"
#include "reports/report_bundle.h"
#include "test_paths.h"

using namespace corvalith;
namespace fs = std::filesystem;

namespace {

// Registering at static initialisation puts the environment in place before main's tests run;
// googletest takes ownership of the pointer and deletes it.
[[maybe_unused]] ::testing::Environment* const gui =
    ::testing::AddGlobalTestEnvironment(new report_tests::OffscreenGuiApplication("pdf_report_test"));
using report_tests::run;

std::string page_text(const fs::path& pdf, int page)
{
    // -f and -l limit extraction to the one page, -layout keeps table columns on their lines, and
    // the trailing "-" sends the text to standard output. The path is single-quoted for the shell.
    return run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf.string() +
               "' -");
}

int page_count(const fs::path& pdf)
{
    const std::string info = run("pdfinfo '" + pdf.string() + "'");
    // std::stoi skips the blanks after "Pages:". A report that pdfinfo cannot read gives 0 pages.
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

// Runs of blanks as one: the text extractor spaces words by their position on the page.
std::string squeezed(const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

bool contains(const std::string& text, const std::string& part)
{
    // Both sides are squeezed, so expectations may be written with the double spaces the report
    // prints around its bullets.
    return squeezed(text).find(squeezed(part)) != std::string::npos;
}

// The first page whose text holds `part`; 0 when none does.
int page_of(const fs::path& pdf, const std::string& part, int pages)
{
    // Each page is a separate pdftotext run, so a search costs one process per page checked.
    for (int page = 1; page <= pages; ++page)
        if (contains(page_text(pdf, page), part))
            return page;
    return 0;
}

// The sample schedule's analysis: failing checks with activity and relationship lists, manpower and cost.
const engine::AnalysisRun& sample_run()
{
    // The function-local static runs the analysis once, on first use, and later calls share the
    // result. The path is built by string-literal concatenation with the source-directory macro.
    static const engine::AnalysisRun run =
        engine::run_analysis(CORVALITH_SOURCE_DIR "/examples/sample-project.xer", Doc());
    return run;
}

const Doc& sample_analysis()
{
    return sample_run().bundle;
}

// `passed` may be true, false or null. `flagged` holds the items a failed check lists, empty by
// default.
Doc check(const char* key, int number, const Doc& passed, Doc flagged = Doc::array())
{
    return Doc{{key, number},        {"name", "Check " + std::to_string(number)},
               {"metric", 1.0},      {"threshold", "0"},
               {"passed", passed},   {"flagged", std::move(flagged)},
               {"description", "d"}, {"guidance", "g"}};
}

// A bundle whose every check passes, with the given scores.
Doc passing_bundle(double dcma_score = 90, double sq_score = 85)
{
    // Fourteen DCMA checks and nine Schedule Quality checks, each numbered from 1 and all passing.
    Doc dcma_checks = Doc::array();
    for (int i = 1; i <= 14; ++i)
        dcma_checks.push_back(check("check", i, true));
    Doc sq_checks = Doc::array();
    for (int i = 1; i <= 9; ++i)
        sq_checks.push_back(check("sq_check", i, true));
    // Manpower and cost are empty objects, so those sections print their no-data text.
    return Doc{
        {"dcma",
         {{"project_name", "North Yard"},
          {"data_date", "2025-03-14"},
          {"activity_count", 12},
          {"relationship_count", 20},
          {"health_score", dcma_score},
          {"passed", 14},
          {"failed", 0},
          {"checks", dcma_checks}}},
        {"sq", {{"quality_score", sq_score}, {"passed", 9}, {"failed", 0}, {"checks", sq_checks}}},
        {"manpower", Doc::object()},
        {"cost", Doc::object()},
    };
}

class PdfReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs and different tests out of each
        // other's files. remove_all clears anything left by an earlier run with the same name.
        _dir = fs::temp_directory_path() / ("corvalith-pdf-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_dir);
        fs::create_directories(_dir / "config");
        // No installed logo of the user's may reach the report.
        qputenv("XDG_CONFIG_HOME", (_dir / "config").string().c_str());
    }
    // Removes every file the test wrote, rendered images included.
    void TearDown() override { fs::remove_all(_dir); }

    // Without a reader the report gets no schedule to draw from; only the tests that pass one
    // expect a Gantt chart.
    fs::path write(const Doc& bundle, const std::string& name = "report.pdf",
                   const engine::ScheduleReader* reader = nullptr)
    {
        const fs::path path = _dir / name;
        // Exceptions from generate_pdf reach the caller, which MissingScoreFailsTheReport relies
        // on.
        reports::generate_pdf(bundle, path.string(), reader);
        return path;
    }

    fs::path _dir;
};

} // namespace

// The sample schedule with default extras: checks document metadata, page size, structural
// validity, font embedding, and a header and footer on every page.
TEST_F(PdfReport, LetterPagesWithTitleHeaderAndFooterOnEveryPage)
{
    const Doc bundle = reports::report_bundle(sample_analysis(), {});
    const fs::path pdf = write(bundle, "report.pdf", &sample_run().reader);
    const std::string info = run("pdfinfo '" + pdf.string() + "'");
    EXPECT_TRUE(contains(info, "Title:           Corvalith – RVO-2026")) << info;
    EXPECT_TRUE(contains(info, "Page size:       612 x 792 pts (letter)")) << info;
    int status = -1;
    // qpdf's exit status is 0 only when the file passes its structural check; its output is
    // printed on failure.
    const std::string check = run("qpdf --check '" + pdf.string() + "'", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_TRUE(contains(run("pdffonts '" + pdf.string() + "'"), "LiberationSans")); // embedded, not a base font

    const int pages = page_count(pdf);
    // At least six pages, so the per-page header and footer checks cover more than a cover page.
    ASSERT_GT(pages, 5);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const std::string text = page_text(pdf, page);
        EXPECT_TRUE(contains(text, "Corvalith"));
        EXPECT_TRUE(contains(text, "RVO-2026  •  Data Date: 2026-03-02"));
        EXPECT_TRUE(contains(text, "Generated 20"));
        EXPECT_TRUE(contains(text, "100% offline — schedule data not uploaded"));
        EXPECT_TRUE(contains(text, "Page " + std::to_string(page)));
    }
    const std::string all = run("pdftotext -layout '" + pdf.string() + "' -");
    for (const char* section :
         {"Schedule Health Report", "How to Read This Report", "Key Terms & Metrics", "DCMA 14-Point Assessment",
          "Schedule Quality Group", "GAO Schedule Assessment", "Failed Check Detail", "Manpower Analysis",
          "Cost Analysis", "Gantt - Critical & Near-Critical"})
        EXPECT_TRUE(contains(all, section)) << section;
    // Without Monte Carlo or baseline extras, neither section is printed.
    EXPECT_FALSE(contains(all, "Monte Carlo Schedule Risk"));
    EXPECT_FALSE(contains(all, "Baseline Comparison"));

    // The guide lists every DCMA explainer, then every Schedule Quality one, in number order.
    const std::string flat = squeezed(all);
    std::size_t at = 0;
    for (const char* entry : {"#1 - Missing Logic", "#2 - Leads (Negative Lag)", "#10 - Resource Loading",
                              "#14 - Baseline Execution Index (BEI)", "SQ-1 - Missing Logic", "SQ-9 - Merge Hotspots",
                              "Pass criteria: Ideally zero"}) {
        // Each search starts where the previous entry was found, so the entries must appear in
        // exactly this order.
        const std::size_t found = flat.find(entry, at);
        ASSERT_NE(found, std::string::npos) << entry;
        at = found;
    }
}

// Turning off a single switch removes only its section; the Schedule Quality tables stay in every
// case.
TEST_F(PdfReport, SectionsFollowTheirSwitches)
{
    struct Case {
        const char* toggle;
        const char* title;
    };
    const Case cases[] = {
        {"include_glossary", "How to Read This Report"},
        {"include_manpower", "Manpower Analysis"},
        {"include_cost", "Cost Analysis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle);
        Doc bundle = reports::report_bundle(sample_analysis(), {});
        // report_bundle fills in report_toggles, so a single switch can be flipped in the bundle
        // it returns.
        bundle["report_toggles"][c.toggle] = false;
        const std::string text = run("pdftotext -layout '" + write(bundle).string() + "' -");
        EXPECT_FALSE(contains(text, c.title));
        EXPECT_TRUE(contains(text, "Schedule Quality Group"));
    }
    // Without the guide the check tables follow the scores on the cover.
    Doc bundle = reports::report_bundle(sample_analysis(), {});
    bundle["report_toggles"]["include_glossary"] = false;
    const std::string cover = page_text(write(bundle), 1);
    EXPECT_TRUE(contains(cover, "DCMA 14-Point Assessment"));
}

// All checks pass: no failed-check heading and no empty page; the manpower section comes right after the tables.
TEST_F(PdfReport, AllChecksPassingLeavesNoDetailAndNoEmptyPage)
{
    // Only the guide is switched off; the manpower and cost switches are absent and their sections
    // still print.
    Doc bundle = passing_bundle();
    bundle["report_toggles"] = {{"include_glossary", false}};
    const fs::path pdf = write(bundle);
    const int pages = page_count(pdf);
    const int last_check = page_of(pdf, "SQ-9", pages);
    ASSERT_GT(last_check, 0);
    // SQ-9 is the last check row; with nothing failed, no detail block or blank page comes between
    // it and the manpower page.
    EXPECT_EQ(page_of(pdf, "Manpower Analysis", pages), last_check + 1);
    EXPECT_TRUE(contains(page_text(pdf, last_check + 1), "This schedule contains no labor resource assignments"));
    EXPECT_EQ(page_of(pdf, "Cost Analysis", pages), last_check + 2);
    // The cost page is the last page of the report.
    EXPECT_EQ(pages, last_check + 2);
    EXPECT_FALSE(contains(run("pdftotext '" + pdf.string() + "' -"), "Failed Check Detail"));
}

TEST_F(PdfReport, ScoresRoundHalfToEvenAndStatusWords)
{
    // 72.5 rounds to 72 and 73.5 to 74, both to the even whole number.
    Doc bundle = passing_bundle(72.5, 73.5);
    bundle["dcma"]["checks"][1]["passed"] = nullptr;                       // N/A
    bundle["dcma"]["checks"][2]["passed"] = false;                         // failed, nothing flagged: no block
    bundle["sq"]["checks"][0] = check("sq_check", 1, false, Doc::array()); // likewise
    const fs::path pdf = write(bundle);
    const std::string cover = page_text(pdf, 1);
    // Both cover scores are printed as rounded whole percentages, checked on the first page only.
    EXPECT_TRUE(contains(cover, "72%")) << cover;
    EXPECT_TRUE(contains(cover, "74%")) << cover;
    EXPECT_FALSE(contains(cover, "73%"));
    const std::string all = run("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_TRUE(contains(all, "N/A"));
    EXPECT_FALSE(contains(all, "Failed Check Detail"));
}

TEST_F(PdfReport, MissingScoreFailsTheReport)
{
    Doc bundle = passing_bundle();
    // A missing quality score makes generate_pdf throw instead of printing a report without it.
    bundle["sq"].erase("quality_score");
    EXPECT_THROW(write(bundle), std::exception);
    // A bundle with only an empty dcma object also throws.
    EXPECT_THROW(write(Doc{{"dcma", Doc::object()}}), std::exception);
}

// The flagged table takes its columns from the items: relationships by the first item, the slip columns when any
// item has a target finish (the others print empty cells).
TEST_F(PdfReport, FlaggedTableColumnsFollowTheItems)
{
    Doc bundle = passing_bundle();
    // The first item names a predecessor and successor, so this check's table uses relationship
    // columns.
    bundle["dcma"]["checks"][1] =
        check("check", 2, false,
              Doc::array({Doc{{"pred_id", "A100"}, {"succ_id", "A200"}, {"type", "PR_FS"}, {"lag_days", -2.0}}}));
    // Only the second item has a target finish, yet the slip columns appear for the whole table
    // and the first row leaves them empty.
    bundle["dcma"]["checks"][10] =
        check("check", 11, false,
              Doc::array({Doc{{"id", "B1"}, {"name", "Pour slab"}}, Doc{{"id", "B2"},
                                                                        {"name", "Cure slab"},
                                                                        {"target_finish", "2025-04-01"},
                                                                        {"forecast_finish", "2025-04-09"},
                                                                        {"slip_days", 8}}}));
    const std::string text = run("pdftotext -layout '" + write(bundle).string() + "' -");
    EXPECT_TRUE(contains(text, "DCMA #2  –  Check 2"));
    for (const char* column : {"Predecessor", "Successor", "Type", "Lag/Lead (d)", "A100", "A200", "-2.0"})
        EXPECT_TRUE(contains(text, column)) << column;
    for (const char* column : {"Activity ID", "Activity Name", "Target Finish", "Forecast", "Slip (d)", "2025-04-09"})
        EXPECT_TRUE(contains(text, column)) << column;
    // Neither table has duration or float columns when no item supplies them.
    EXPECT_FALSE(contains(text, "Duration (d)"));
    EXPECT_FALSE(contains(text, "Float (d)"));
}

// Names from the schedule and the settings print as they are, markup characters included; the bar takes the firm's
// colour and name.
TEST_F(PdfReport, BrandingAndSpecialCharactersPrintLiterally)
{
    // Renders page 1 at 20 dpi and reads the pixel at (2, 2), inside the top bar.
    const auto bar_colour = [](const fs::path& pdf) {
        const std::string stem = (pdf.parent_path() / "bar").string();
        run("pdftoppm -r 20 -f 1 -l 1 -png '" + pdf.string() + "' '" + stem + "'");
        QImage image;
        // pdftoppm pads the page number in the file name differently depending on the page count,
        // so both names are tried.
        for (const char* suffix : {"-1.png", "-01.png"})
            if (image.load(QString::fromStdString(stem + suffix)))
                break;
        // If no image loads, an invalid QColor comes back, which fails the comparison instead of
        // crashing.
        return image.isNull() ? QColor() : image.pixelColor(2, 2);
    };

    Doc plain = passing_bundle();
    plain["dcma"]["project_name"] = "Dock & Yard <North>";
    const fs::path unbranded = write(plain, "plain.pdf");
    const std::string first = page_text(unbranded, 1);
    EXPECT_TRUE(contains(first, "Dock & Yard <North>"));
    EXPECT_TRUE(contains(first, "Corvalith"));
    EXPECT_EQ(bar_colour(unbranded), QColor("#1e2229"));

    Doc branded = plain;
    // The firm name carries blanks at both ends; the check passes whether or not they are printed.
    branded["branding"] = {{"firm_name", " Acme & Sons <Builders> "}, {"accent_color", "#0a5c36"}};
    const fs::path pdf = write(branded, "branded.pdf");
    const std::string text = page_text(pdf, 1);
    EXPECT_TRUE(contains(text, "Acme & Sons <Builders>"));
    EXPECT_EQ(bar_colour(pdf), QColor("#0a5c36"));
    // Branding changes the bar and the printed firm name, but the document title stays "Corvalith
    // – " followed by the project name.
    EXPECT_TRUE(contains(run("pdfinfo '" + pdf.string() + "'"), "Corvalith – Dock & Yard <North>"));
}

// Notes sorted by activity code; a table longer than a page repeats its header, and a note longer than a page
// continues on the next one.
TEST_F(PdfReport, NotesFlowOverPagesWithTheirHeader)
{
    Doc bundle = passing_bundle();
    Doc notes = Doc::object();
    // Seventy notes, N100 to N169, each two lines long.
    for (int i = 0; i < 70; ++i)
        notes["N" + std::to_string(100 + i)] = "Line one of note " + std::to_string(i) + "\nline two";
    std::string long_note;
    for (int i = 0; i < 120; ++i)
        long_note += "Paragraph " + std::to_string(i) + " of a very long site diary.\n";
    long_note += "THE-LAST-WORDS";
    // "A1" sorts before every "N" key, so the long note comes first; the count in the heading is
    // 71.
    notes["A1"] = long_note;
    bundle["annotations"] = notes;
    // Every other section is switched off, so the notes run to the end of the report.
    bundle["report_toggles"] = {{"include_glossary", false}, {"include_manpower", false}, {"include_cost", false}};
    const fs::path pdf = write(bundle);
    const int pages = page_count(pdf);
    const int first = page_of(pdf, "71 activities with notes attached.", pages);
    ASSERT_GT(first, 0);
    ASSERT_GE(pages, first + 2);
    // Every page from the first notes page to the last repeats the table header.
    for (int page = first; page <= pages; ++page)
        EXPECT_TRUE(contains(page_text(pdf, page), "Activity Note")) << page;
    const std::string text = run("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_TRUE(contains(text, "THE-LAST-WORDS"));
    // The whole of A1's long note, across its pages, ends before the first N note.
    EXPECT_LT(text.find("Paragraph 119"), text.find("N100"));
    EXPECT_LT(text.find("N100"), text.find("N169"));
    EXPECT_TRUE(contains(text, "line two"));
}

TEST_F(PdfReport, MonteCarloWithoutRegisterAndComparison)
{
    // The run is compared against its own analysis as the baseline, so the same checks still fail
    // in both.
    reports::ReportExtras extras;
    extras.baseline = sample_analysis();
    extras.montecarlo = {{"risk_rating", "HIGH"},
                         {"risk_exposure_days", 12.5},
                         {"baseline_finish", "2026-11-30T00:00:00"},
                         {"p_dates", {{"P50", "2026-12-10"}, {"P80", ""}}}};
    const std::string text =
        run("pdftotext -layout '" + write(reports::report_bundle(sample_analysis(), extras)).string() + "' -");
    // An empty P80 and a missing P90 both print as "—", and the baseline finish's timestamp is cut
    // to its date.
    EXPECT_TRUE(contains(text, "Risk rating: HIGH (exposure 12.5 days)  •  Baseline 2026-11-30  •  P50 2026-12-10  •  "
                               "P80 —  •  P90 —"));
    EXPECT_TRUE(contains(text, "No risk-register items were defined for this run."));
    EXPECT_TRUE(contains(text, "Baseline Comparison"));
    EXPECT_TRUE(contains(text, "Flagged Δ"));
    EXPECT_TRUE(contains(text, "STILL FAILING"));
    // Without `changes` in the extras, there is no section explaining the finish.
    EXPECT_FALSE(contains(text, "Why the finish moved")); // no update diff given
}

// With the update diff of the two files, the comparison ends with why the finish moved and the changes on the
// driving path, in path order, names printed as they are.
TEST_F(PdfReport, ComparisonExplainsTheFinishMovement)
{
    reports::ReportExtras extras;
    extras.baseline = sample_analysis();
    // Two driving-path changes in path order: one adds days, one removes them.
    extras.changes = {
        {"explanation", "The finish moved 3 days later, from 2026-11-06 to 2026-11-11. On the driving path: A2 grew."},
        {"finish",
         {{"moved_days", 3.0},
          {"driving_changes",
           {{{"task_code", "A2"}, {"task_name", "Walls & <roof>"}, {"change", "A2 grew 5 days"}, {"days_added", 5.0}},
            {{"task_code", "M9"},
             {"task_name", "Handover"},
             {"change", "links removed into M9"},
             {"days_added", -2.0}}}}}},
        {"summary", {{"duration_changes", 1}}},
    };
    const Doc bundle = reports::report_bundle(sample_analysis(), extras);
    // report_bundle copies only the explanation and finish details into finish_movement and drops
    // the summary.
    EXPECT_FALSE(bundle["finish_movement"].contains("summary")); // only what the report prints is carried
    const std::string text = run("pdftotext -layout '" + write(bundle).string() + "' -");
    const std::size_t heading = text.find("Why the finish moved");
    ASSERT_NE(heading, std::string::npos);
    EXPECT_LT(text.find("Baseline Comparison"), heading);
    EXPECT_TRUE(contains(text, "The finish moved 3 days later, from 2026-11-06 to 2026-11-11."));
    const std::size_t first = text.find("Walls & <roof>");
    ASSERT_NE(first, std::string::npos);
    // Changes print in the order given, not sorted by days.
    EXPECT_LT(first, text.find("links removed into M9"));
    // Days added print with a sign and one decimal.
    EXPECT_TRUE(contains(text, "+5.0"));
    EXPECT_TRUE(contains(text, "-2.0"));
}

TEST_F(PdfReport, RealExportsGiveValidReports)
{
    // Skips the test when the real export files are not present.
    SKIP_WITHOUT_REAL_FIXTURES();
    for (const char* name : {"pyp6xer-sp10-cost-loaded.xer", "xerviewer-hotel-project.xer"}) {
        SCOPED_TRACE(name);
        const engine::AnalysisRun analysis = engine::run_analysis(real_fixture(name), Doc());
        // The reader is passed, so the Gantt chart is drawn from each real schedule.
        const fs::path pdf = write(reports::report_bundle(analysis.bundle, {}), "real.pdf", &analysis.reader);
        int status = -1;
        run("qpdf --check '" + pdf.string() + "'", &status);
        EXPECT_EQ(status, 0);
        const std::string text = run("pdftotext -layout '" + pdf.string() + "' -");
        EXPECT_TRUE(contains(text, "Gantt - Critical & Near-Critical"));
        // The report prints this text when the chart cannot be drawn, so its absence means the
        // Gantt chart rendered.
        EXPECT_FALSE(contains(text, "Could not render Gantt"));
    }
}
