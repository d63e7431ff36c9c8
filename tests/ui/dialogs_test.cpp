/*
 * Checks the diagnostics and about dialogs. diagnostics_lines uses the bundle's warnings when
 * there are any and otherwise the given fallback, and DiagnosticsDialog shows those lines with a
 * count header in a second-tab dialog. Its IntegrityPage turns a check document into a headline, a
 * details text and a row per disagreement, capped at LISTED_ROWS. about_text builds the about HTML
 * from a version and an optional build id, and show_about is run under a prompts::Script whose
 * messages list records the box shown.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>

#include "ui/dialogs/about_box.h"
#include "ui/dialogs/diagnostics_dialog.h"
#include "ui/dialogs/integrity_page.h"
#include "ui/widgets/prompts.h"

using corvalith::Doc;
using namespace corvalith::ui;

// The shown bundle's warnings come first; a bundle without any (or none at all) falls back to the lines given.
TEST(Diagnostics, LinesOfTheBundleOrTheFallback)
{
    const QStringList fallback = {"[parser] Reader raised UserError: bad file  (item: x.xer)"};
    struct Case {
        const char* name;
        Doc bundle;
        QStringList expected;
    };
    // An empty warnings list counts as no warnings: it, a missing key and a null bundle all give
    // the fallback.
    const Case cases[] = {
        {"warnings", Doc{{"warnings", {"[cost] one", "[manpower] two"}}}, {"[cost] one", "[manpower] two"}},
        {"empty list", Doc{{"warnings", Doc::array()}}, fallback},
        {"no key", Doc::object(), fallback},
        {"no bundle", Doc(), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(diagnostics_lines(c.bundle, fallback), c.expected);
    }
}

TEST(Diagnostics, ListsTheLinesOrSaysThereAreNone)
{
    DiagnosticsDialog dialog({"[cost] one", "[manpower] two"});
    EXPECT_EQ(dialog.windowTitle(), "Diagnostics — Engine Warnings");
    EXPECT_EQ(dialog.size(), QSize(720, 480));
    EXPECT_TRUE(dialog.header()->text().startsWith("2 warning(s) collected during the last analysis.\nThese are "));
    EXPECT_EQ(dialog.text_area()->toPlainText(), "[cost] one\n[manpower] two");
    EXPECT_TRUE(dialog.text_area()->isReadOnly());
    // Polishing applies the style before the font is read, so fixedPitch describes the font
    // actually in use.
    dialog.text_area()->ensurePolished();
    EXPECT_TRUE(QFontInfo(dialog.text_area()->font()).fixedPitch());

    // With no lines, the text area shows a placeholder sentence instead of staying blank.
    DiagnosticsDialog clean({});
    EXPECT_TRUE(clean.header()->text().startsWith("0 warning(s)"));
    EXPECT_EQ(clean.text_area()->toPlainText(), "No warnings — clean parse and analysis.");
}

// The integrity page: waiting before a check, the verdict and rate on top, the causes and settings in words, one row
// per disagreement in the document's order, and a cap on the rows of a file that agrees nowhere.
TEST(Diagnostics, IntegrityPageShowsTheCheck)
{
    DiagnosticsDialog dialog({});
    ASSERT_EQ(dialog.pages()->count(), 2);
    EXPECT_EQ(dialog.pages()->tabText(1), "Schedule integrity");
    IntegrityPage& page = *dialog.integrity_page();
    EXPECT_EQ(page.headline()->text(), IntegrityPage::WAITING_TEXT);

    const Doc disagreement = {
        {"task_code", "A1"},
        {"name", "Pour"},
        {"cause", "not_rescheduled"},
        {"explanation", "stored start before the data date"},
        {"stored",
         {{"early_start", "2024-03-01T08:00:00"}, {"early_finish", "2024-03-05T17:00:00"}, {"total_float_days", 2.0}}},
        {"recomputed",
         {{"early_start", "2024-03-11T08:00:00"}, {"early_finish", "2024-03-15T17:00:00"}, {"total_float_days", -6.0}}},
    };
    // 1,200 activities minus 100 completed and 0 not stored leaves the 1,100 compared. The
    // headline shows agreement_rate 0.92 as "92.0 %" and the count with grouping.
    Doc check = {{"file", "site.xer"},
                 {"project", "SITE"},
                 {"activities", 1200},
                 {"completed", 100},
                 {"not_stored", 0},
                 {"compared", 1100},
                 {"agreeing", 1012},
                 {"agreement_rate", 0.92},
                 {"passed", false},
                 {"causes", {{"not_rescheduled", 80}, {"open_end", 8}}},
                 {"settings",
                  {{"stated_in_file", true},
                   {"progress", "retained_logic"},
                   {"lag_calendar", "24_hour"},
                   {"float_type", "finish"},
                   {"critical_path", "total_float"}}},
                 {"disagreements", Doc::array()}};
    // Codes are pushed as A3, A2, A1, and the table is expected to start with A3, so rows keep
    // document order, unsorted.
    for (int i = 0; i < 3; ++i) {
        Doc row = disagreement;
        row["task_code"] = "A" + std::to_string(3 - i);
        check["disagreements"].push_back(row);
    }
    page.load(std::make_shared<const Doc>(check));
    EXPECT_EQ(page.headline()->text(),
              "✖ Failed — 92.0 % of 1,100 compared activities agree with the dates and float P6 stored.");
    const QString details = page.details()->text();
    EXPECT_TRUE(details.contains("Causes of the disagreements: Not rescheduled after edits: 80 · Open end: 8"))
        << details.toStdString();
    EXPECT_TRUE(details.contains("lag calendar: 24-hour")) << details.toStdString();
    ASSERT_EQ(page.table()->rowCount(), 3);
    EXPECT_EQ(page.table()->item(0, 0)->text(), "A3");
    EXPECT_EQ(page.table()->item(0, 2)->text(), "Not rescheduled after edits");
    // A stored timestamp shows as date and time to the minute; column 8 holds the recomputed
    // float, "-6.0".
    EXPECT_EQ(page.table()->item(0, 3)->text(), "2024-03-01 08:00");
    EXPECT_EQ(page.table()->item(0, 8)->text(), "-6.0");

    check["passed"] = true;
    check["agreement_rate"] = nullptr;
    // With a null rate and passed true the headline changes wording. One row more than LISTED_ROWS
    // is pushed, and the details name "2,000 of 2,001", so the cap is 2,000 here.
    check["disagreements"] = Doc::array();
    for (int i = 0; i <= IntegrityPage::LISTED_ROWS; ++i)
        check["disagreements"].push_back(disagreement);
    page.load(std::make_shared<const Doc>(check));
    EXPECT_EQ(page.headline()->text(), "✔ Passed — P6 stored no dates and float to compare with.");
    EXPECT_EQ(page.table()->rowCount(), IntegrityPage::LISTED_ROWS);
    EXPECT_TRUE(page.details()->text().contains("The first 2,000 of 2,001 disagreements are listed"));
}

TEST(About, VersionAndBuild)
{
    // Without arguments the version is 1.1.3. A build id adds a grey build line, and an empty id
    // leaves it out.
    EXPECT_TRUE(about_text().contains("<p>Version 1.1.3</p>"));
    const QString built = about_text("2.0.0", "0123abcd4567");
    EXPECT_TRUE(built.startsWith("<h2>Corvalith</h2><p>Offline P6 Schedule Quality Analyzer</p>"));
    EXPECT_TRUE(built.endsWith("<p>Version 2.0.0</p>"
                               "<p style=\"color: #9CA3AF; font-size: 12px;\">Build: 0123abcd4567</p>"));
    EXPECT_TRUE(about_text("2.0.0", "").endsWith("<p>Version 2.0.0</p>"));

    prompts::Script script;
    // show_about with a null parent is expected to return null, and the script records the title
    // and the same about text.
    EXPECT_EQ(show_about(nullptr), nullptr);
    EXPECT_EQ(script.messages, QStringList({"About Corvalith|" + about_text()}));
}
