// The risk report page: its sections in order, every schedule text escaped, the figures unable to leave their script
// element, nothing loaded from the network, and - in headless Chromium without a network - all five charts drawn.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/doc.h"
#include "common/errors.h"
#include "common/files.h"
#include "reports/plotly_js.h"
#include "reports/risk_exports.h"
#include "risk/orchestrator.h"
#include "risk/parsing.h"
#include "test_paths.h"

namespace corvalith::reports {
namespace {

namespace fs = std::filesystem;

const char* const FIGURES[] = {"histogram", "scurve", "tornado", "criticality", "float_hist"};

// Ends the figures' script and opens an element of its own, if anything lets it out.
const char* const BREAKOUT = "</script><div id=\"broke-out\"></div><script>";

class RiskHtml : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        risk::Schedule schedule = risk::parse_schedule(CORVALITH_SOURCE_DIR "/examples/sample-project.xer");
        risk::AnalysisConfig config;
        config.iterations = 300;
        config.random_seed = 11;
        config.project_name = "Dock <North> & \"Yard\"";
        config.client = "Port Authority";
        _result = new Doc(risk::analyze(schedule, config).to_dict());
        fs::create_directories(folder());
    }
    static void TearDownTestSuite()
    {
        delete _result;
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }
    static fs::path folder()
    {
        return fs::temp_directory_path() / ("corvalith-risk-html-" + std::to_string(::getpid()));
    }

    // The page written for `result`, read back.
    static std::string page_of(const Doc& result, const std::string& name)
    {
        const std::string path = (folder() / name).string();
        EXPECT_EQ(export_html(result, path), path);
        return read_file_bytes(path);
    }

    // A result whose activity names try to end the figures' script element.
    static Doc hostile_result()
    {
        Doc result = *_result;
        result["charts"]["tornado"]["data"][0]["y"][0] = std::string(BREAKOUT) + " \u2028 <!-- & -->";
        result["top_by_ci"][0]["name"] = BREAKOUT;
        return result;
    }

    static Doc* _result;
};

Doc* RiskHtml::_result = nullptr;

TEST_F(RiskHtml, WritesTheSectionsInOrderWithTheScheduleTextsEscaped)
{
    ASSERT_EQ((*_result)["charts"].size(), 5U);
    const std::string page = page_of(*_result, "report.html");
    const std::vector<std::string> in_order = {
        "<title>Schedule Risk Analysis — Dock &lt;North&gt; &amp; &quot;Yard&quot;</title>",
        "<script>\n/**\n* plotly.js v4.3.1",
        "<h1>Monte Carlo Schedule Risk Analysis</h1>",
        "Dock &lt;North&gt; &amp; &quot;Yard&quot; &middot; Port Authority &middot; ",
        "<b>What this report is.</b> A schedule shows one planned finish date",
        "Baseline finish",
        "P50 finish",
        "P80 finish",
        "Risk exposure",
        "Risk rating",
        "<h2>Risk Charts</h2>",
        "When will the project finish?",
        "id=\"chart-histogram\"",
        "How confident can we be in a date?",
        "id=\"chart-scurve\"",
        "Which activities push the finish the most?",
        "Which activities control the finish most often?",
        "How much slack does the schedule have?",
        "id=\"chart-float_hist\"",
        "<h2>Analysis Narrative</h2>",
        "<em>No narrative generated. Add an Anthropic API key for the full AI write-up.</em>",
        "<h2>Criticality Index — Top 20 Activities</h2>",
        "<th>ID</th><th>Activity</th><th>Trade</th><th>Baseline (days)</th><th>CI %</th><th>SSI</th>",
        "<h2>What the terms mean</h2>",
        "<dt>Monte Carlo simulation</dt>",
        "<dt>Three-point estimate (O / M / P)</dt>",
        "Confidential — Schedule Risk Analysis",
        "Plotly.newPlot",
    };
    std::size_t at = 0;
    for (const std::string& part : in_order) {
        const std::size_t found = page.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << part;
        at = found + part.size();
    }
    EXPECT_EQ(page.find("Dock <North>"), std::string::npos);
    // The rating card in its colour, the CI with its percent sign.
    const std::string rating = (*_result)["risk_rating"];
    EXPECT_NE(page.find(">" + rating + "</div>"), std::string::npos);
    EXPECT_NE(page.find("<td>" + (*_result)["top_by_ci"][0]["task_code"].get<std::string>() + "</td>"),
              std::string::npos);
}

TEST_F(RiskHtml, NoTextOfTheResultCanEndTheScriptElement)
{
    const std::string page = page_of(hostile_result(), "hostile.html");
    EXPECT_EQ(page.find("<div id=\"broke-out\">"), std::string::npos);
    // The library's and the figures' own closing tags, nothing else.
    std::size_t closings = 0;
    for (std::size_t at = page.find("</script>"); at != std::string::npos; at = page.find("</script>", at + 1))
        ++closings;
    EXPECT_EQ(closings, 2U);
    EXPECT_NE(page.find("\\u003c/script\\u003e\\u003cdiv id=\\\"broke-out\\\"\\u003e"), std::string::npos);
    EXPECT_NE(page.find("\\u2028 \\u003c!-- \\u0026 --\\u003e"), std::string::npos);
    EXPECT_NE(page.find("<td>&lt;/script&gt;&lt;div id=&quot;broke-out&quot;&gt;"), std::string::npos); // the table
}

TEST_F(RiskHtml, LoadsNothingFromTheNetwork)
{
    std::string page = page_of(*_result, "offline.html");
    const std::string_view library = plotly_js();
    const std::size_t at = page.find(library);
    ASSERT_NE(at, std::string::npos) << "the library is not inlined whole";
    page.erase(at, library.size());
    EXPECT_EQ(page.find("http"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
}

TEST_F(RiskHtml, WithoutChartsTheChartSectionHoldsOnlyItsHeading)
{
    Doc result = *_result;
    result["charts"] = Doc::object();
    const std::string page = page_of(result, "no-charts.html");
    EXPECT_NE(page.find("<section class=\"panel\">\n<h2>Risk Charts</h2>\n</section>"), std::string::npos);
    EXPECT_EQ(page.find("id=\"chart-"), std::string::npos);
}

TEST_F(RiskHtml, AFailedWriteNamesTheFileAndLeavesNoPage)
{
    const std::string path = (folder() / "missing-folder" / "report.html").string();
    try {
        export_html(*_result, path);
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(path));
}

std::string chromium()
{
    for (const char* name : {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"})
        if (fs::exists(name))
            return name;
    return {};
}

// The page opened in headless Chromium in a network namespace of its own (no network at all), its DOM after the
// scripts ran: each drawing area holds the plot the library made, and the hostile names stayed text.
TEST_F(RiskHtml, ChromiumDrawsEveryChartWithoutANetwork)
{
    const std::string browser = chromium();
    if (browser.empty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh --tests installs it)";
    const fs::path page = folder() / "drawn.html";
    export_html(hostile_result(), page.string());
    // A network namespace needs root (and a container that allows one); elsewhere the browser runs with the
    // machine's network, and the page still must not use it.
    const bool can_isolate = ::geteuid() == 0 && std::system("unshare -n true >/dev/null 2>&1") == 0;
    const std::string isolate = can_isolate ? "unshare -n " : "";
    const std::string command =
        isolate + browser + " --headless=new --no-sandbox --disable-gpu --no-first-run --user-data-dir='" +
        (folder() / "profile").string() + "' --dump-dom 'file://" + page.string() + "' 2>/dev/null";
    std::string dom;
    if (FILE* out = ::popen(command.c_str(), "r")) {
        std::array<char, 65536> buffer{};
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), out)) > 0;)
            dom.append(buffer.data(), n);
        EXPECT_EQ(::pclose(out), 0) << command;
    }
    ASSERT_FALSE(dom.empty()) << command;
    for (std::size_t i = 0; i < std::size(FIGURES); ++i) {
        SCOPED_TRACE(FIGURES[i]);
        const std::size_t begin = dom.find(std::string("id=\"chart-") + FIGURES[i] + "\"");
        ASSERT_NE(begin, std::string::npos);
        const std::size_t end =
            i + 1 < std::size(FIGURES) ? dom.find(std::string("id=\"chart-") + FIGURES[i + 1] + "\"") : dom.size();
        const std::string area = dom.substr(begin, end - begin);
        EXPECT_NE(area.find("plot-container"), std::string::npos);
        EXPECT_NE(area.find("main-svg"), std::string::npos);
    }
    EXPECT_EQ(dom.find("<div id=\"broke-out\">"), std::string::npos);
}

} // namespace
} // namespace corvalith::reports
