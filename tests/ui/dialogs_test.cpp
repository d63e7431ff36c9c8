#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include "ui/dialogs/about_box.h"
#include "ui/dialogs/diagnostics_dialog.h"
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
    dialog.text_area()->ensurePolished();
    EXPECT_TRUE(QFontInfo(dialog.text_area()->font()).fixedPitch());

    DiagnosticsDialog clean({});
    EXPECT_TRUE(clean.header()->text().startsWith("0 warning(s)"));
    EXPECT_EQ(clean.text_area()->toPlainText(), "No warnings — clean parse and analysis.");
}

TEST(About, VersionAndBuild)
{
    EXPECT_TRUE(about_text().contains("<p>Version 1.1.3</p>"));
    const QString built = about_text("2.0.0", "0123abcd4567");
    EXPECT_TRUE(built.startsWith("<h2>Corvalith</h2><p>Offline P6 Schedule Quality Analyzer</p>"));
    EXPECT_TRUE(built.endsWith("<p>Version 2.0.0</p>"
                               "<p style=\"color: #9CA3AF; font-size: 12px;\">Build: 0123abcd4567</p>"));
    EXPECT_TRUE(about_text("2.0.0", "").endsWith("<p>Version 2.0.0</p>"));

    prompts::Script script;
    EXPECT_EQ(show_about(nullptr), nullptr);
    EXPECT_EQ(script.messages, QStringList({"About Corvalith|" + about_text()}));
}
