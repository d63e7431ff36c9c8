// The main window end to end on the offscreen platform: runs in the worker, what the window shows afterwards, a
// failed run, drops, the recent-files menu and a window that keeps answering during a large analysis.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

#include "../config/fake_credentials.h"
#include "../real_fixtures.h"
#include "../share/peers.h"
#include "config/settings.h"
#include "config/snapshots.h"
#include "engine/annotations.h"
#include "test_paths.h"
#include "ui/dialogs/activity_search.h"
#include "ui/dialogs/diagnostics_dialog.h"
#include "ui/dialogs/integrity_page.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/session/batch_run.h"
#include "ui/session/session.h"
#include "ui/shell/main_window.h"
#include "ui/views/changes_panel.h"
#include "ui/views/comparison_view.h"
#include "ui/views/cost_view.h"
#include "ui/views/dashboard_view.h"
#include "ui/views/gantt_view.h"
#include "ui/views/gao_view.h"
#include "ui/views/manpower_view.h"
#include "ui/views/montecarlo_view.h"
#include "ui/views/phase_view.h"
#include "ui/views/portfolio_view.h"
#include "ui/views/trend_view.h"
#include "ui/widgets/check_tile.h"
#include "ui/widgets/drilldown.h"
#include "ui/widgets/figures_bar.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/stats_bar.h"
#include "ui/widgets/theme.h"
#include "ui_sample.h"

using namespace corvalith;
using namespace corvalith::ui;

namespace {

// Folder of the real schedule files, used only by tests that call SKIP_WITHOUT_REAL_FIXTURES.
const QString FIXTURES = QString::fromStdString(real_fixtures_dir().string());
// The bundled sample schedule, which tests can use without the real fixtures.
const QString SAMPLE = QStringLiteral(CORVALITH_SOURCE_DIR "/examples/sample-project.xer");

// Each test gets its own settings folder, so recent files and snapshots never leak between tests or into the
// user's own folder.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary folder must exist before it becomes the config home.
        ASSERT_TRUE(_config.isValid());
        // Pointing XDG_CONFIG_HOME at the temporary folder sends settings, recent files and
        // snapshots there.
        qputenv("XDG_CONFIG_HOME", _config.path().toUtf8());
        // Saving settings writes the secrets too; they must never reach the keyring of whoever runs the tests.
        config::set_credential_store(
            std::make_unique<config::FakeCredentialStore>(std::make_shared<config::FakeVault>()));
    }
    // The fake store is dropped after each test, so the next SetUp installs a fresh vault.
    void TearDown() override { config::set_credential_store(nullptr); }

    // Starts a run and waits until its outcome is shown.
    // Starts a run and waits until its outcome is shown and, for a good run, recorded (recent files, snapshots).
    static bool run_and_wait(MainWindow& window, const QString& path, int timeout_ms = 60000)
    {
        // Both spies are attached before open_schedule, so an emission during the call is not
        // missed.
        QSignalSpy settled(&window, &MainWindow::analysis_settled);
        QSignalSpy recorded(window.session(), &Session::run_recorded);
        window.open_schedule(path);
        if (!settled.wait(timeout_ms))
            return false;
        // analysis_settled carries the run's success as its first argument; a failed run returns
        // false without waiting for recording.
        if (!settled.first().first().toBool())
            return false;
        // run_recorded may already have fired before settling was handled, so an existing emission
        // counts.
        return !recorded.isEmpty() || recorded.wait(timeout_ms);
    }

    // Deleted with the fixture, along with everything the test wrote into it.
    QTemporaryDir _config;
    prompts::Script _prompts; // no test opens a real box: messages are recorded here
};

// Turns local paths into file URLs, in the form a drop delivers them.
QList<QUrl> urls(const QStringList& paths)
{
    QList<QUrl> list;
    for (const QString& path : paths)
        list << QUrl::fromLocalFile(path);
    return list;
}

// Lists menu entries as texts, with separators as --- and disabled actions suffixed (off), so a
// whole menu compares as one list.
QStringList menu_texts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---")
                                        : action->text() + (action->isEnabled() ? "" : " (off)"));
    return texts;
}

} // namespace

// PrintTo sits in QString's namespace so googletest finds it by argument-dependent lookup and
// prints QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

TEST_F(MainWindowTest, StartsOnTheWelcomePageWithTheExportsOff)
{
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), "Corvalith");
    EXPECT_EQ(window.pages()->currentIndex(), 0);
    EXPECT_EQ(window.status_text(), "Ready  –  Open a .xer file to begin");
    // Every export, sharing and lookup action stays disabled until a run has produced results.
    for (const char* key :
         {"export_pdf", "export_excel", "slack", "email", "print_preview", "clear_baseline", "find_activity"})
        EXPECT_FALSE(window.action(key)->isEnabled()) << key;
    // The look-ahead of 0 days is the checked choice at start.
    EXPECT_TRUE(window.action("lookahead_0")->isChecked());
    EXPECT_EQ(window.tabs()->count(), 10);
    EXPECT_EQ(window.tabs()->tabText(0), "📊  Dashboard");
    EXPECT_EQ(window.tabs()->tabText(9), "🗂️  Portfolio");
}

TEST_F(MainWindowTest, ARealScheduleRunsInTheWorkerAndFillsTheWindow)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    MainWindow window;
    const QString path = FIXTURES + "/xerviewer-terminal-building-airport.xer";
    // run_and_wait also waits for the run to be recorded, so the recent-files check below can rely
    // on it.
    ASSERT_TRUE(run_and_wait(window, path));

    const Doc& results = window.results();
    ASSERT_TRUE(results.is_object());
    EXPECT_EQ(results["path"], path.toStdString());
    // The stacked pages hold the welcome page at 0 and the analysis tabs at 1.
    EXPECT_EQ(window.pages()->currentIndex(), 1);
    EXPECT_TRUE(window.session()->reader() != nullptr);
    EXPECT_EQ(window.file_label()->text(), "  xerviewer-terminal-building-airport.xer");
    for (const char* key : {"export_pdf", "export_excel", "slack", "email", "print_preview", "find_activity"})
        EXPECT_TRUE(window.action(key)->isEnabled()) << key;
    EXPECT_FALSE(window.near_critical_tile()->isHidden());
    EXPECT_EQ(window.status_text(), MainWindow::run_status_text(results));

    // The dashboard shows the bundle's own checks, PASS / FAIL / N/A as computed.
    const Doc& checks = results["dcma"]["checks"];
    // Each dcma tile's status text starts with the verdict of the check at the same index, where a
    // null passed reads N/A.
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const QString status = label_text(*window.dashboard()->dcma_tiles()[i], "status");
        const Doc& passed = checks[i]["passed"];
        const QString expected = passed.is_null() ? "N/A" : passed.get<bool>() ? "PASS" : "FAIL";
        EXPECT_TRUE(status.startsWith(expected)) << i << ": " << status.toStdString();
    }

    // The file became the most recent one; a tile click opens the drill-down on the dashboard tab.
    EXPECT_EQ(config::load_recent_files().front(), path.toStdString());
    // Starting on another tab shows that a tile click switches back to the dashboard at index 0.
    window.tabs()->setCurrentIndex(3);
    emit window.dashboard()->check_clicked(checks[2]);
    EXPECT_FALSE(window.drilldown()->isHidden());
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
}

TEST_F(MainWindowTest, StatusLineTexts)
{
    // health_score 92.85 prints as given, quality_score 100.0 keeps one decimal, cp_length_days
    // 41.5 rounds to 42d, and the near-critical count is the array size, 3.
    Doc bundle = {{"dcma", {{"project_name", "North"}, {"activity_count", 120}, {"health_score", 92.85}}},
                  {"sq", {{"quality_score", 100.0}}},
                  {"stats", {{"cp_length_days", 41.5}, {"near_critical", Doc::array({1, 2, 3})}}},
                  {"warnings", Doc::array()}};
    EXPECT_EQ(MainWindow::run_status_text(bundle),
              "North  •  120 activities  •  DCMA 92.85%  •  SQ 100.0%  •  CP 42d  •  3 near-critical");
    // A zero critical path length drops the CP part, and two warnings append a warning count at
    // the end.
    bundle["stats"]["cp_length_days"] = 0.0;
    bundle["warnings"] = {"[cost] skipped", "[manpower] skipped"};
    EXPECT_EQ(MainWindow::run_status_text(bundle),
              "North  •  120 activities  •  DCMA 92.85%  •  SQ 100.0%  •  3 near-critical  •  ⚠ 2 warning(s)");
}

TEST_F(MainWindowTest, AFailedRunShowsTheErrorBoxAndKeepsThePreviousResults)
{
    MainWindow window;
    // A good run comes first, so the failed one has results to keep.
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    const Doc before = window.results();

    QTemporaryDir dir;
    const QString garbage = dir.filePath("garbage.xer");
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Twenty bytes that do not form a schedule.
    file.write(QByteArray("\x01\x02 not a schedule \xff\xfe", 20));
    file.close();

    // run_and_wait returns false because analysis_settled reports failure.
    EXPECT_FALSE(run_and_wait(window, garbage));
    // Each recorded box is its title and text joined by |, and exactly one error box must appear.
    const QStringList boxes = _prompts.messages;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().startsWith("Analysis Error|Failed to parse or analyze the schedule:\n\n"));
    EXPECT_TRUE(boxes.front().endsWith("\n\nMake sure the file is a valid Primavera P6 .xer export."));
    EXPECT_EQ(window.status_text(), "Error – see dialog for details");
    // Everything of the schedule shown before stays: results, file label, current file, tiles and exports.
    EXPECT_EQ(window.results(), before);
    EXPECT_EQ(window.xer_path(), SAMPLE);
    EXPECT_EQ(window.file_label()->text(), "  sample-project.xer");
    EXPECT_FALSE(window.near_critical_tile()->isHidden());
    EXPECT_TRUE(window.action("export_pdf")->isEnabled());
    EXPECT_TRUE(window.action("export_excel")->isEnabled());
}

// Hovering a menu entry sends an empty status tip; the run summary stays.
TEST_F(MainWindowTest, TheRunSummaryOutlivesMenuStatusTips)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    const QString summary = window.status_text();
    // An empty status tip, like the one a menu hover sends, must not wipe the run summary.
    QStatusTipEvent hover{QString()};
    QApplication::sendEvent(&window, &hover);
    QApplication::processEvents();
    EXPECT_EQ(window.status_text(), summary);
    // The summary lives in its own label named statusText, which stays visible.
    const auto* label = window.statusBar()->findChild<QLabel*>("statusText");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
}

// At the minimum window size every tab is in view, and the dashboard and the drill-down panel share the height
// through a splitter whose position is remembered.
TEST_F(MainWindowTest, TabsFitAndTheDrillDownSplitIsRemembered)
{
    {
        MainWindow window;
        // At this size the last tab's right edge must still lie within the tab bar.
        window.resize(1200, 780);
        window.show();
        ASSERT_TRUE(run_and_wait(window, SAMPLE));
        QTabBar* bar = window.tabs()->tabBar();
        const int last = bar->count() - 1;
        EXPECT_LE(bar->tabRect(last).right(), bar->width()) << "the last tab is out of view";
        EXPECT_GE(bar->tabRect(0).left(), 0);

        // Opening a check record puts the drill-down in the splitter's second pane below the
        // dashboard.
        window.dashboard()->show_record(window.results()["dcma"]["checks"][0]);
        QApplication::processEvents();
        QSplitter* splitter = window.dashboard()->splitter();
        ASSERT_EQ(splitter->sizes().size(), 2);
        // The drill-down pane gets at least MIN_HEIGHT.
        EXPECT_GE(splitter->sizes()[1], DrillDownWidget::MIN_HEIGHT);
        // setSizes does not emit splitterMoved, so the signal is emitted by hand to start the
        // save.
        splitter->setSizes({200, 380});
        emit splitter->splitterMoved(200, 1);
        QTest::qWait(700); // the position is saved once the handle rests
    }
    // Read after the window is destroyed at the end of the block, so the split must already be
    // saved.
    const Doc split = config::load_settings()["ui"]["dashboard_split"];
    ASSERT_TRUE(split.is_array()) << split.dump();
    ASSERT_EQ(split.size(), 2u);
    // The saved pair keeps the order 200 < 380 set above.
    EXPECT_LT(split[0].get<int>(), split[1].get<int>());
}

// A file that holds several projects offers them; choosing one analyses it alone, and the choice stays on offer.
TEST_F(MainWindowTest, AMultiProjectFileOffersItsProjects)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    MainWindow window;
    ASSERT_TRUE(run_and_wait(window, FIXTURES + "/xerviewer-hotel-project.xer"));
    QComboBox* choice = window.project_choice();
    ASSERT_FALSE(choice->isHidden());
    // The first entry covers all projects; each further entry holds one project code as item data.
    ASSERT_GE(choice->count(), 3); // all projects, then each project with activities
    EXPECT_EQ(choice->itemText(0), "All projects  (4,236 activities)");
    // findData looks up by project code; index 0 is the all-projects entry, so a project entry is
    // above 0.
    const int largest = choice->findData("HBTF-2");
    ASSERT_GT(largest, 0);
    // The whole-file run takes its name from the project with the most activities.
    EXPECT_EQ(window.results()["dcma"]["project_name"], "HBTF-2"); // named after the project owning the most

    QSignalSpy settled(&window, &MainWindow::analysis_settled);
    // Emitting activated, as a user's pick does, starts the run of that project alone.
    emit choice->activated(largest);
    ASSERT_TRUE(settled.wait(60000));
    // Only that project's 4217 of the file's 4236 activities are analysed.
    EXPECT_EQ(window.results()["dcma"]["activity_count"], 4217);
    EXPECT_EQ(window.session()->results_project(), "HBTF-2");
    EXPECT_EQ(choice->currentIndex(), largest);

    // After a file with one project, the combo is hidden again.
    ASSERT_TRUE(run_and_wait(window, SAMPLE)); // a one-project file offers nothing
    EXPECT_TRUE(choice->isHidden());
}

TEST_F(MainWindowTest, DropRules)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    MainWindow window;
    QTemporaryDir dir;
    const QString notes = dir.filePath("notes.txt");
    // An empty text file that exists but has the wrong extension.
    QFile(notes).open(QIODevice::WriteOnly);
    EXPECT_FALSE(MainWindow::accepts_drag(urls({notes})));
    EXPECT_TRUE(MainWindow::accepts_drag(urls({notes, dir.filePath("later.XER")}))); // letter case ignored
    EXPECT_TRUE(MainWindow::accepts_drag(urls({dir.filePath("update.xml")})));       // P6 or Microsoft Project XML
    // A non-local URL is refused even though its path ends in .xer.
    EXPECT_FALSE(MainWindow::accepts_drag({QUrl(QStringLiteral("https://example.com/a.xer"))}));

    // Neither the absent schedule nor the text file can be opened, so no run starts and no current
    // path is set.
    EXPECT_FALSE(window.open_dropped(urls({dir.filePath("missing.xer"), notes}))); // nothing that exists
    EXPECT_TRUE(window.xer_path().isEmpty());

    // Three schedules: the first is run, the second becomes the baseline, the third is ignored.
    const QString current = SAMPLE;
    const QString baseline = FIXTURES + "/exupery-MDL4D.xer";
    const QString third = FIXTURES + "/exupery-MDL4RA.xer";
    QSignalSpy settled(&window, &MainWindow::analysis_settled);
    // open_dropped returns once the runs start: the baseline path is set at once, but the current
    // path only after analysis.
    EXPECT_TRUE(window.open_dropped(urls({current, baseline, third})));
    EXPECT_EQ(window.baseline_path(), baseline);
    EXPECT_EQ(window.status_text(), "Loading sample-project.xer and baseline exupery-MDL4D.xer…");
    ASSERT_TRUE(settled.wait(60000));
    EXPECT_EQ(window.xer_path(), current); // current once it has been analysed
    // One timer bounds both polling loops below to 60 seconds together.
    QElapsedTimer waited;
    waited.start();
    while (window.baseline_results().is_null() && waited.elapsed() < 60000)
        QTest::qWait(50);
    ASSERT_TRUE(window.baseline_results().is_object());
    EXPECT_TRUE(window.action("clear_baseline")->isEnabled());
    while (window.comparison().is_null() && waited.elapsed() < 60000)
        QTest::qWait(20);
    EXPECT_TRUE(window.comparison().is_object()); // both sides loaded: the comparison follows
    EXPECT_EQ(window.results()["path"], current.toStdString());

    // Clearing the baseline drops the comparison right away and reports it in the status line.
    window.action("clear_baseline")->trigger();
    EXPECT_TRUE(window.comparison().is_null());
    EXPECT_EQ(window.status_text(), "Baseline cleared.");

    // A Microsoft Project XML export opens as an XER does.
    const QString mspdi = FIXTURES + "/mspdi/mpxj-sample1.xml";
    // The same settled spy is reused, so its wait below catches the next run.
    EXPECT_TRUE(window.open_dropped(urls({mspdi})));
    ASSERT_TRUE(settled.wait(60000));
    EXPECT_EQ(window.xer_path(), mspdi);
    EXPECT_GT(window.results()["dcma"]["activity_count"].get<int>(), 0);
}

TEST_F(MainWindowTest, RecentFilesMenu)
{
    MainWindow window;
    // The test emits aboutToShow after each change to rebuild the menu from the saved list.
    QMenu* menu = window.recent_menu();
    emit menu->aboutToShow();
    // With no entries, a single disabled placeholder action is shown.
    EXPECT_EQ(menu_texts(menu), QStringList{"(no recent files) (off)"});

    QTemporaryDir dir;
    const QString gone = dir.filePath("gone.xer");
    QFile(gone).open(QIODevice::WriteOnly);
    // The last pushed file comes first, so SAMPLE is &1 and gone.xer is &2.
    config::push_recent_file(gone.toStdString());
    config::push_recent_file(SAMPLE.toStdString());
    emit menu->aboutToShow();
    EXPECT_EQ(menu_texts(menu), (QStringList{"&1  sample-project.xer", "&2  gone.xer", "---", "Clear Recent"}));
    // The tooltip holds the full path while the entry shows only the file name.
    EXPECT_EQ(menu->actions().at(1)->toolTip(), gone);

    // A file removed since the menu was built is reported, not opened.
    QFile::remove(gone);
    // Triggering the stale entry shows the not-found box and sets no current schedule.
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(window.xer_path().isEmpty());
    const QStringList boxes = _prompts.messages;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front(), "File Not Found|This file no longer exists:\n" + gone);

    menu->actions().last()->trigger(); // Clear Recent
    EXPECT_TRUE(config::load_recent_files().empty());
}

TEST_F(MainWindowTest, LookAheadBeforeAndAfterARun)
{
    MainWindow window;
    // Without results, the look-ahead choice is only stored and checked in the menu.
    window.set_lookahead(30); // before any run: only the check mark moves
    EXPECT_TRUE(window.action("lookahead_30")->isChecked());
    EXPECT_FALSE(window.action("lookahead_0")->isChecked());
    EXPECT_TRUE(window.results().is_null());

    // The stored 30-day choice applies to the first run.
    ASSERT_TRUE(run_and_wait(window, SAMPLE)); // the first run shows the window
    EXPECT_EQ(window.results()["lookahead_window_days"], 30);
    // The dcma activity count equals the window's count, while phase stays that of the full
    // results.
    EXPECT_EQ(window.results()["dcma"]["activity_count"], window.results()["activity_count_window"]);
    EXPECT_EQ(window.results()["phase"], window.full_results()["phase"]);

    window.set_lookahead(0);
    // A zero window makes the shown results equal the full results again.
    EXPECT_EQ(window.results(), window.full_results());
    EXPECT_TRUE(window.status_text().startsWith("RVO-2026  -  DCMA "));

    // An open drill-down follows the window: the near-critical list and a check show the window's entries.
    window.show();
    // Reads the drill-down table's row count fresh on each call.
    const auto flagged_rows = [&] { return window.drilldown()->table()->rowCount(); };
    window.dashboard()->show_record(window.near_critical_tile()->record());
    const int whole_near_critical = flagged_rows();
    QSignalSpy window_ready(window.session(), &Session::lookahead_ready);
    // Changing the window with a drill-down open recomputes in the worker, and lookahead_ready
    // marks its end.
    window.set_lookahead(60);
    ASSERT_TRUE(window_ready.wait(60000));
    EXPECT_EQ(window.results()["lookahead_window_days"], 60);
    EXPECT_TRUE(window.status_text().endsWith(" [Look-ahead: next 60d]"));
    ASSERT_TRUE(window.drilldown()->isVisible());
    const std::size_t window_near_critical = window.results()["stats"]["near_critical"].size();
    // An empty near-critical list still shows one status row, hence the max with 1.
    EXPECT_EQ(flagged_rows(), std::max<int>(1, int(window_near_critical)));
    EXPECT_EQ(window.near_critical_tile()->record()["flagged_count"], window_near_critical);
    // If the sample's 60-day window did not differ from the whole schedule, the row checks above
    // would show nothing.
    EXPECT_NE(window_near_critical, std::size_t(whole_near_critical)) << "the sample's window should differ";

    // A dcma check is open when the window returns to 0, so the panel must show the full
    // schedule's flagged list.
    window.dashboard()->show_record(window.results()["dcma"]["checks"][0]);
    window.set_lookahead(0);
    ASSERT_TRUE(window.drilldown()->isVisible());
    EXPECT_EQ(flagged_rows(), std::max<int>(1, int(window.full_results()["dcma"]["checks"][0]["flagged"].size())));
}

TEST_F(MainWindowTest, SnapshotsBuildTheTrendAfterTwoRuns)
{
    MainWindow window;
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    // One run stores one snapshot, and a trend needs two revisions.
    EXPECT_TRUE(window.trend_revisions().empty()); // one snapshot is not a trend yet
    // The spy starts before the second run, so its single trend_ready is counted.
    QSignalSpy trend_ready(window.session(), &Session::trend_ready);
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    EXPECT_EQ(trend_ready.size(), 1);
    EXPECT_EQ(window.trend_revisions().size(), 2u);
    EXPECT_EQ(window.trend()["revisions"].size(), 2u);
}

TEST_F(MainWindowTest, DrillDownRecordsFromGaoPracticesAndPhaseCells)
{
    const Doc practice = {{"name", "Logic"}, {"status", "review"}, {"metric", "3"},
                          {"detail", "why"}, {"guidance", "fix"},  {"flagged", Doc::array()}};
    // A review status leaves passed out of the record; detail becomes the description and the
    // threshold is empty.
    Doc record = GAOView::practice_record(practice);
    EXPECT_FALSE(record.contains("passed")); // review and n/a are neither passed nor failed
    EXPECT_EQ(record["description"], "why");
    EXPECT_EQ(record["threshold"], "");
    Doc failing = practice;
    failing["status"] = "fail";
    // A fail status sets passed to false.
    EXPECT_EQ(GAOView::practice_record(failing)["passed"], false);

    const Doc payload = {{"check", {{"label", "DCMA #3"}, {"name", "Lags"}, {"passed", false}}},
                         {"period", "2026-03"},
                         {"activities", Doc::array({{{"id", "A1"}}, {{"id", "A2"}}})}};
    // A heat-map cell's payload becomes a record named "label – name", with metric and
    // flagged_count equal to the number of activities, 2 here.
    record = PhaseViewWidget::cell_record(payload);
    EXPECT_EQ(record["name"], "DCMA #3 – Lags");
    EXPECT_EQ(record["description"], "Flagged activities for period: 2026-03");
    EXPECT_EQ(record["flagged_count"], 2);
    EXPECT_EQ(record["metric"], 2);
    EXPECT_EQ(record["guidance"], "");
    EXPECT_EQ(record["threshold"], "0");
}

TEST_F(MainWindowTest, APhaseCellOpensTheDashboardDrillDownAndAPracticeStaysOnItsTab)
{
    MainWindow window;
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    // Finds the first tab of the pointer type passed in; the null argument only carries the type.
    const auto view = [&](auto* kind) {
        for (int i = 0; i < window.tabs()->count(); ++i)
            if (auto* found = qobject_cast<decltype(kind)>(window.tabs()->widget(i)))
                return found;
        return decltype(kind){};
    };

    auto* phase = view(static_cast<PhaseViewWidget*>(nullptr));
    ASSERT_NE(phase, nullptr);
    ASSERT_TRUE(window.select_tab("Phase Analyzer"));
    QTableWidget* heat = phase->table();
    // Scans row by row for the first cell with text, without reaching the last row.
    int row = 0, col = 0;
    while (heat->item(row, col)->text().isEmpty())
        if (++col == heat->columnCount()) {
            col = 0;
            ASSERT_LT(++row, heat->rowCount() - 1) << "no flagged cell";
        }
    // A click on that cell switches to the dashboard and opens its drill-down.
    emit heat->cellClicked(row, col);
    EXPECT_EQ(window.tabs()->currentWidget(), window.dashboard());
    ASSERT_TRUE(window.drilldown()->isVisible());
    // The cell's text is its flagged count, which equals the drill-down's rows.
    EXPECT_EQ(window.drilldown()->table()->rowCount(), heat->item(row, col)->text().toInt());

    auto* gao = view(static_cast<GAOView*>(nullptr));
    ASSERT_NE(gao, nullptr);
    ASSERT_TRUE(window.select_tab("GAO"));
    // A GAO practice tile opens the GAO tab's own drill-down and keeps that tab current.
    QTest::mouseClick(gao->tiles("comprehensive")[2], Qt::LeftButton);
    EXPECT_EQ(window.tabs()->currentWidget(), gao);
    EXPECT_TRUE(gao->drilldown()->isVisible());
    EXPECT_GT(gao->drilldown()->table()->rowCount(), 0);
}

// The window keeps processing events while the worker analyses a 50,000-activity schedule.
TEST_F(MainWindowTest, TheWindowKeepsAnsweringDuringALargeAnalysis)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("gen-50000.xer");
    const std::string generator = CORVALITH_GEN_XER;
    // The generator script is optional; without it the test is skipped.
    if (!QFile::exists(QString::fromStdString(generator)))
        GTEST_SKIP() << "schedule generator not found at " << generator;
    // Runs the generator through the shell to write a 50,000-activity schedule with a fixed seed.
    ASSERT_EQ(std::system(("python3 \"" + generator + "\" --activities 50000 --seed 1 --quiet --out \"" +
                           big.toStdString() + "\"")
                              .c_str()),
              0);

    MainWindow window;
    QSignalSpy settled(&window, &MainWindow::analysis_settled);
    // Counters shared by reference with the timer lambda.
    qint64 longest_gap = 0, ticks = 0;
    bool measured_after_done = false;
    QElapsedTimer since_tick;
    since_tick.start();
    QTimer ticker;
    // Gaps between ticks until the first tick after the run was shown: the window's own handling of the finished
    // bundle counts too.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Once the tick after settling has been measured, later ticks are ignored.
        if (measured_after_done)
            return;
        // restart returns the time since the previous tick and starts the clock again.
        longest_gap = std::max(longest_gap, since_tick.restart());
        ++ticks;
        measured_after_done = !settled.isEmpty();
    });
    // A 20 ms timer, so a stalled event loop shows as one long gap between ticks.
    ticker.start(20);
    window.open_schedule(big);
    // Allows up to ten minutes for the analysis.
    ASSERT_TRUE(settled.wait(600000));
    // A short wait lets the first tick after settling be measured.
    QTest::qWait(100);
    EXPECT_TRUE(settled.first().first().toBool());
    EXPECT_EQ(window.results()["dcma"]["activity_count"], 50000);
    EXPECT_GT(ticks, 10);
    // No gap between ticks may reach one second.
    EXPECT_LT(longest_gap, 1000) << "the event loop stalled while the worker ran";
}

// A theme switch builds every view anew; what they showed comes back from the session's documents.
TEST_F(MainWindowTest, RebuildingTheViewsKeepsWhatTheyShow)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    // The dashboard's projectName label is compared after the rebuild.
    const QString project = label_text(*window.dashboard(), "projectName");
    ASSERT_FALSE(project.isEmpty());
    DashboardView* before = window.dashboard();
    // The Cost tab is made current, so the rebuild must keep it selected.
    ASSERT_TRUE(window.select_tab("Cost"));

    // What each analysis tab shows, read back after the rebuild (each tab on screen in turn, as a user looks).
    const auto shown = [&window] {
        QStringList texts;
        // The current tab is restored after the visit, so the lambda leaves the selection as it
        // found it.
        const int current = window.tabs()->currentIndex();
        for (int i = 0; i < window.tabs()->count(); ++i) {
            window.tabs()->setCurrentIndex(i);
            QWidget* tab = window.tabs()->widget(i);
            if (auto* gao = qobject_cast<GAOView*>(tab))
                texts << gao->title_text() << gao->counts_text() << gao->tiles("comprehensive")[2]->status_text();
            else if (auto* phase = qobject_cast<PhaseViewWidget*>(tab))
                texts << QString::number(phase->table()->rowCount()) << phase->table()->item(0, 2)->text();
            else if (auto* gantt = qobject_cast<GanttView*>(tab))
                texts << gantt->count_label()->text();
            else if (auto* manpower = qobject_cast<ManpowerView*>(tab))
                texts << manpower->figures()->value(0) << manpower->figures()->value(2)
                      << QString::number(manpower->table()->rowCount());
            else if (auto* cost = qobject_cast<CostView*>(tab))
                texts << cost->figures()->value(0) << QString::number(cost->table()->rowCount());
        }
        window.tabs()->setCurrentIndex(current);
        return texts;
    };
    const QStringList before_texts = shown();
    // GAO gives 3 texts, phase 2, Gantt 1, manpower 3 and cost 2, making 11; index 3 holds the
    // Gantt count.
    ASSERT_EQ(before_texts.size(), 11);
    EXPECT_EQ(before_texts[3], "99 activities  •  28 critical  •  8 near-critical");

    window.rebuild_views();
    // rebuild_views creates new view objects, so the dashboard pointer changes.
    EXPECT_NE(window.dashboard(), before);
    EXPECT_EQ(window.tabs()->count(), 10);
    EXPECT_TRUE(window.tabs()->tabText(window.tabs()->currentIndex()).endsWith("Cost"));
    EXPECT_EQ(label_text(*window.dashboard(), "projectName"), project);
    EXPECT_FALSE(window.near_critical_tile()->isHidden());
    EXPECT_EQ(shown(), before_texts);
    // select_tab returns false for a label that matches no tab.
    EXPECT_FALSE(window.select_tab("No such tab"));
}

// ---------------------------------------------------------------------------------------------------- commands

namespace {

// Waits for one emission of `signal` unless it came already.
bool wait_for(QSignalSpy& spy, int timeout_ms = 60000)
{
    // Returns at once if the spy already holds an emission.
    return !spy.isEmpty() || spy.wait(timeout_ms);
}

// Joins one column's texts with | to compare a whole column as one string.
QString shown_texts(const QTableWidget& table, int column)
{
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << table.item(row, column)->text();
    return texts.join('|');
}

// Returns the first tab that is a View, or null.
template <typename View> View* tab_of(MainWindow& window)
{
    for (int i = 0; i < window.tabs()->count(); ++i)
        if (auto* view = qobject_cast<View*>(window.tabs()->widget(i)))
            return view;
    return nullptr;
}

} // namespace

// The Monte Carlo tab learns the schedule from each run and reads its logic against the risk quality gate before a
// run; a theme switch during a risk run builds a tab that follows the run to its end, and another switch keeps the
// schedule and the result shown.
TEST_F(MainWindowTest, TheMonteCarloTabOutlivesAThemeSwitch)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    MonteCarloView* view = window.monte_carlo();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->xer_path(), SAMPLE);
    EXPECT_EQ(view->status_label()->text(), "Ready. Loaded: sample-project.xer");
    // A large iteration count keeps the risk run going across the theme switch below.
    view->iterations_box()->setValue(50000);
    QSignalSpy ready(window.session(), &Session::risk_ready);
    // A Yes is queued before run, because the tab asks first when the logic gate fails.
    _prompts.answer(true); // the sample has leads and negative float: the tab asks before running it
    view->run();
    ASSERT_EQ(_prompts.questions.size(), 1);
    EXPECT_TRUE(_prompts.questions[0].startsWith("Schedule Logic|The schedule logic fails Leads (Negative Lag) and "
                                                 "Negative Float (4 of 99 activities, 4.0%)"));
    // The switch builds a new tab while the run continues in the session.
    window.switch_theme("light");
    MonteCarloView* rebuilt = window.monte_carlo();
    ASSERT_NE(rebuilt, view);
    EXPECT_EQ(rebuilt->xer_path(), SAMPLE);
    // The new tab shows the run in progress: the run button is disabled and the progress bar
    // visible.
    EXPECT_FALSE(rebuilt->run_button()->isEnabled()); // the run goes on
    EXPECT_TRUE(rebuilt->progress_bar()->isVisibleTo(rebuilt));
    // Allows up to three minutes for the risk run.
    ASSERT_TRUE(wait_for(ready, 180000));
    EXPECT_TRUE(rebuilt->run_button()->isEnabled());
    ASSERT_NE(rebuilt->get_results(), nullptr);
    // Tile 3's text after the run must be a value, not the dash.
    const QString p80 = rebuilt->tile(3)->text();
    EXPECT_NE(p80, "—");

    window.switch_theme("dark");
    EXPECT_EQ(window.monte_carlo()->xer_path(), SAMPLE);
    // A second switch shows the result held by the session, not a new run.
    EXPECT_EQ(window.monte_carlo()->get_results(), window.session()->risk_results());
    EXPECT_EQ(window.monte_carlo()->tile(3)->text(), p80);
}

TEST_F(MainWindowTest, ABaselineFillsTheComparisonTabUntilItIsCleared)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    MainWindow window;
    QSignalSpy compared(window.session(), &Session::comparison_ready);
    QSignalSpy baseline(window.session(), &Session::baseline_ready);
    QString status_when_loaded; // the current run may finish later and write its own summary
    QObject::connect(window.session(), &Session::baseline_ready, &window,
                     [&] { status_when_loaded = window.status_text(); });
    // The first URL becomes the current schedule and the second the baseline.
    ASSERT_TRUE(window.open_dropped(urls({FIXTURES + "/exupery-MDL4RA.xer", FIXTURES + "/exupery-MDL4D.xer"})));
    ASSERT_TRUE(wait_for(baseline));
    // Waits on each comparison_ready until the window holds a comparison, stopping when a
    // 60-second wait times out.
    while (window.comparison().is_null() && compared.wait(60000)) {
    }
    ASSERT_TRUE(window.comparison().is_object());
    EXPECT_TRUE(window.action("clear_baseline")->isEnabled());
    EXPECT_EQ(status_when_loaded, "Baseline loaded: exupery-MDL4D.xer");

    auto* view = tab_of<ComparisonView>(window);
    ASSERT_NE(view, nullptr);
    const std::size_t checks = window.comparison()["dcma_checks"].size() + window.comparison()["sq_checks"].size();
    // One table row per dcma and sq check in the comparison.
    EXPECT_EQ(view->table()->rowCount(), int(checks));
    EXPECT_TRUE(view->summary_text().contains("Baseline:"));
    // The first column numbers the rows from #1.
    EXPECT_TRUE(shown_texts(*view->table(), 0).startsWith("#1|#2|"));

    window.action("clear_baseline")->trigger();
    EXPECT_EQ(window.status_text(), "Baseline cleared.");
    EXPECT_FALSE(window.action("clear_baseline")->isEnabled());
    // Clearing empties the table and restores EMPTY_TEXT.
    EXPECT_EQ(view->table()->rowCount(), 0);
    EXPECT_EQ(view->summary_text(), ComparisonView::EMPTY_TEXT);
}

// Revisions added through the File menu: two delta rows coloured by their sign; a theme switch keeps them; clearing
// the trend and the snapshots empties it, the snapshots only after the question was answered Yes.
TEST_F(MainWindowTest, RevisionsMakeATrendThatOutlivesAThemeSwitch)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    MainWindow window;
    window.show();
    // Each revision path comes from a queued prompt answer and loads in the worker; the status
    // line names the file while it loads.
    for (const QString& name : {QString("exupery-MDL4D.xer"), QString("exupery-MDL4RA.xer"),
                                QString("xerviewer-terminal-building-airport.xer")}) {
        QSignalSpy added(window.session(), &Session::revision_ready);
        _prompts.answer(FIXTURES + "/" + name);
        window.action("add_revision")->trigger();
        EXPECT_EQ(window.status_text(), "Adding revision: " + name + "…");
        ASSERT_TRUE(added.wait(60000)) << name.toStdString();
    }
    // Three revisions give two deltas, and the Trend tab becomes current.
    EXPECT_EQ(window.status_text(), "Trend now has 3 revisions.");
    EXPECT_TRUE(window.tabs()->tabText(window.tabs()->currentIndex()).endsWith("Trend"));

    // Column 2's text plus its foreground colour name, per trend row.
    const auto rows_and_colours = [&window] {
        auto* view = tab_of<TrendView>(window);
        QStringList cells;
        for (int row = 0; row < view->table()->rowCount(); ++row) {
            const QTableWidgetItem* item = view->table()->item(row, 2);
            cells << item->text() + " " + item->foreground().color().name();
        }
        return cells;
    };
    const Doc& deltas = window.trend()["deltas"];
    ASSERT_EQ(deltas.size(), 2u);
    const QStringList before = rows_and_colours();
    ASSERT_EQ(before.size(), 2);
    for (int row = 0; row < 2; ++row) {
        const double delta = deltas[std::size_t(row)]["dcma_delta"].get<double>();
        // Green for a positive dcma delta, red for a negative one, gray for zero.
        const QString colour = delta > 0   ? colors().ACCENT_GREEN
                               : delta < 0 ? colors().ACCENT_RED
                                           : colors().ACCENT_GRAY;
        EXPECT_TRUE(before[row].endsWith(" " + QColor(colour).name())) << before[row].toStdString();
    }

    // The second revision as the deltas' base: the trend is built anew from it, and a theme switch keeps both.
    tab_of<TrendView>(window)->baseline_combo()->setCurrentIndex(2);
    QCoreApplication::processEvents(); // the choice reaches the session queued
    // Combo index 2 maps to revision index 1 in the session.
    EXPECT_EQ(window.session()->trend_baseline(), 1);
    // Deltas are now measured from the second revision's label.
    EXPECT_EQ(window.trend()["deltas"][0]["from"], window.trend()["revisions"][1]["label"]);
    const QStringList from_second = rows_and_colours();
    window.switch_theme("light");
    EXPECT_EQ(active_theme(), "light");
    EXPECT_TRUE(window.action("theme_light")->isChecked());
    EXPECT_FALSE(window.action("theme_dark")->isChecked());
    // The theme choice is also saved to settings.
    EXPECT_EQ(config::load_settings()["ui"]["theme"], "light");
    EXPECT_EQ(rows_and_colours().size(), from_second.size());
    EXPECT_EQ(tab_of<TrendView>(window)->baseline_combo()->currentIndex(), 2);
    // Both deltas start from the second revision, so column 0 repeats its label twice.
    EXPECT_EQ(shown_texts(*tab_of<TrendView>(window)->table(), 0),
              QStringList(2, QString::fromStdString(window.trend()["revisions"][1]["label"])).join('|'));
    // The chart still holds one point per revision.
    EXPECT_EQ(tab_of<TrendView>(window)->chart()->data().count(), 3u);
    window.switch_theme("dark");

    // Clear Snapshots: with nothing open only the information box.
    emit tab_of<TrendView>(window)->clear_snapshots_requested();
    // Only revisions were added and no schedule was run, so there is no project to clear and the
    // trend keeps its three revisions.
    EXPECT_EQ(_prompts.messages.last(), "Clear Snapshots|Open a schedule first to know which project to clear.");
    EXPECT_EQ(window.trend_revisions().size(), 3u);

    // Clearing the trend asks nothing and empties both the trend and its table.
    emit tab_of<TrendView>(window)->clear_requested();
    EXPECT_EQ(window.status_text(), "Trend cleared.");
    EXPECT_TRUE(window.trend_revisions().empty());
    EXPECT_EQ(tab_of<TrendView>(window)->table()->rowCount(), 0);
}

TEST_F(MainWindowTest, ClearingSnapshotsAsksFirst)
{
    MainWindow window;
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    // Two runs of the same schedule store two snapshots for its project.
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    ASSERT_EQ(window.trend_revisions().size(), 2u);
    const std::string project = window.results()["dcma"]["project_name"];
    ASSERT_EQ(config::load_snapshots(project).size(), 2u);

    // A No answer leaves snapshots and trend untouched.
    _prompts.answer(false);
    emit tab_of<TrendView>(window)->clear_snapshots_requested();
    EXPECT_EQ(_prompts.questions.last(),
              "Clear Snapshots|Delete all snapshot history for 'RVO-2026'?\n\nThis will empty the Trend tab until you "
              "run new analyses.");
    EXPECT_EQ(config::load_snapshots(project).size(), 2u);
    EXPECT_EQ(window.trend_revisions().size(), 2u);

    // A Yes deletes both snapshots and empties the trend.
    _prompts.answer(true);
    emit tab_of<TrendView>(window)->clear_snapshots_requested();
    EXPECT_EQ(window.status_text(), "Cleared 2 snapshot(s) for RVO-2026.");
    EXPECT_TRUE(config::load_snapshots(project).empty());
    EXPECT_TRUE(window.trend_revisions().empty());
    EXPECT_EQ(tab_of<TrendView>(window)->table()->rowCount(), 0);
}

// A 30-day window: the dashboard, the statistics bar and the manpower tab show the window; GAO, cost and the phase
// analyzer keep the whole schedule.
TEST_F(MainWindowTest, ALookAheadWindowReachesOnlyTheViewsThatShowIt)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    // Collects one text per view: dashboard labels, stats bar cells, manpower and cost figures,
    // GAO title and counts, and phase rows plus one cell.
    const auto texts = [&window] {
        QMap<QString, QString> shown;
        shown["dashboard"] = label_text(*window.dashboard(), "meta") + label_text(*window.dashboard(), "dcmaCounts") +
                             label_text(*window.dashboard(), "sqCounts");
        QStringList cells;
        for (const QLabel* label : window.stats_bar()->findChildren<QLabel*>())
            cells << label->text();
        shown["stats"] = cells.join('|');
        auto* manpower = tab_of<ManpowerView>(window);
        shown["manpower"] = manpower->figures()->value(0) + manpower->figures()->value(2);
        auto* gao = tab_of<GAOView>(window);
        shown["gao"] = gao->title_text() + gao->counts_text();
        auto* cost = tab_of<CostView>(window);
        shown["cost"] = cost->figures()->value(0) + QString::number(cost->table()->rowCount());
        auto* phase = tab_of<PhaseViewWidget>(window);
        shown["phase"] = QString::number(phase->table()->rowCount()) + phase->table()->item(0, 2)->text();
        return shown;
    };
    const auto whole = texts();
    QSignalSpy ready(window.session(), &Session::lookahead_ready);
    window.set_lookahead(30);
    ASSERT_TRUE(ready.wait(60000));
    const auto windowed = texts();
    // Views that keep the whole schedule must read the same; the windowed ones must change.
    for (const char* same : {"gao", "cost", "phase"})
        EXPECT_EQ(windowed[same], whole[same]) << same;
    for (const char* changed : {"dashboard", "stats", "manpower"})
        EXPECT_NE(windowed[changed], whole[changed]) << changed;
}

TEST_F(MainWindowTest, APortfolioRunShowsProgressListsWhatWasSkippedAndOpensAProject)
{
    QTemporaryDir folder;
    // The upper-case extension still counts, and the broken file sorts last by name, which the
    // progress check below expects.
    ASSERT_TRUE(QFile::copy(SAMPLE, folder.filePath("b-north.XER")));
    ASSERT_TRUE(QFile::copy(SAMPLE, folder.filePath("a-south.xer")));
    QFile broken(folder.filePath("c-broken.xer"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a schedule\n");
    broken.close();
    ASSERT_TRUE(QDir(folder.path()).mkdir("older"));
    ASSERT_TRUE(QFile::copy(SAMPLE, folder.filePath("older/z.xer"))); // sub-folders are not read

    MainWindow window;
    QSignalSpy progress(window.session(), &Session::portfolio_progress);
    QSignalSpy ready(window.session(), &Session::portfolio_ready);
    // The queued answer supplies the folder the action asks for.
    _prompts.answer(folder.path());
    window.action("portfolio_folder")->trigger();
    // Three schedules at the top level; the copy in the sub-folder is not counted.
    EXPECT_EQ(window.status_text(), "Portfolio: analyzing 3 schedules…");
    EXPECT_FALSE(window.portfolio_cancel_button()->isHidden());
    EXPECT_EQ(window.pages()->currentIndex(), 1);
    ASSERT_TRUE(ready.wait(60000));
    ASSERT_EQ(progress.size(), 3);
    // The third progress signal carries the count 3 and, as its third argument, the file name
    // c-broken.xer.
    EXPECT_EQ(progress[2][0].toInt(), 3);
    EXPECT_EQ(progress[2][2].toString(), "c-broken.xer");

    // Two schedules are listed, and the unreadable one is counted as skipped and reported in a
    // box.
    EXPECT_EQ(window.status_text(), "Portfolio ready — 2 schedules (1 skipped)");
    EXPECT_TRUE(window.portfolio_cancel_button()->isHidden());
    ASSERT_FALSE(_prompts.messages.isEmpty());
    EXPECT_TRUE(_prompts.messages.last().startsWith(
        "Some schedules skipped|1 file(s) could not be parsed:\n\n• c-broken.xer: "));
    auto* view = tab_of<PortfolioView>(window);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(window.tabs()->currentWidget(), view);
    ASSERT_EQ(view->table()->rowCount(), 2);

    // A double-click on a project opens it in the analysis tabs.
    QSignalSpy settled(&window, &MainWindow::analysis_settled);
    // Each row keeps its file path as UserRole data.
    const QString first = view->table()->item(0, 0)->data(Qt::UserRole).toString();
    emit view->project_activated(first);
    // Activating a project switches to the dashboard tab before its run settles.
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    ASSERT_TRUE(settled.wait(60000));
    EXPECT_EQ(window.xer_path(), first);

    // An empty folder says so.
    QTemporaryDir empty;
    _prompts.answer(empty.path());
    window.action("portfolio_folder")->trigger();
    EXPECT_EQ(_prompts.messages.last(), "No Schedules|No .xer files found in that folder.");
}

TEST_F(MainWindowTest, APortfolioRunCanBeCancelled)
{
    QTemporaryDir folder;
    QStringList paths;
    // Forty copies, named s00 to s39, give the run enough files to be cancelled midway.
    for (int i = 0; i < 40; ++i) {
        paths << folder.filePath(QString("s%1.xer").arg(i, 2, 10, QChar('0')));
        ASSERT_TRUE(QFile::copy(SAMPLE, paths.back()));
    }
    MainWindow window;
    QSignalSpy progress(window.session(), &Session::portfolio_progress);
    QSignalSpy ready(window.session(), &Session::portfolio_ready);
    QSignalSpy cancelled(window.session(), &Session::portfolio_cancelled);
    _prompts.answer(paths);
    window.action("portfolio_files")->trigger();
    // Cancels after the first progress signal.
    ASSERT_TRUE(progress.wait(60000));
    window.portfolio_cancel_button()->click();
    // portfolio_cancelled is emitted during the click itself.
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_EQ(window.status_text(), "Portfolio analysis cancelled.");
    EXPECT_TRUE(window.portfolio_cancel_button()->isHidden());
    QTest::qWait(1500); // whatever the worker still finishes is dropped
    EXPECT_TRUE(ready.isEmpty());
    // Fewer than forty progress signals arrive, and no portfolio result is kept.
    EXPECT_LT(progress.size(), 40);
    EXPECT_TRUE(window.session()->portfolio() == nullptr);
}

TEST_F(MainWindowTest, ANoteEditedInTheWindowTravelsWithTheSchedule)
{
    QTemporaryDir folder;
    const QString schedule = folder.filePath("north.xer");
    ASSERT_TRUE(QFile::copy(SAMPLE, schedule));
    {
        MainWindow window;
        ASSERT_TRUE(run_and_wait(window, schedule));
        // The queued answer is the note text the input returns.
        _prompts.answer(QString("Crane booked for week 12"));
        emit window.dashboard()->edit_note_requested("A1010", "Mobilize");
        // The question holds the activity id in its title, its name, the prompt and the current
        // note, empty here.
        EXPECT_EQ(_prompts.questions.last(), "Note for A1010|Mobilize\n\nNote (leave blank to delete):|");
        EXPECT_EQ(window.status_text(), "Note saved for A1010.");
    }
    // The note is stored beside the schedule in a .notes.json file, read here after the window is
    // destroyed.
    QFile sidecar(schedule + ".notes.json");
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(sidecar.readAll()).contains("\"A1010\": \"Crane booked for week 12\""));

    MainWindow reopened;
    ASSERT_TRUE(run_and_wait(reopened, schedule));
    // A null answer stands for Cancel and keeps the note; the question shows the stored text as
    // the current value.
    _prompts.answer(QVariant()); // Cancel keeps the note
    emit reopened.dashboard()->edit_note_requested("A1010", "Mobilize");
    EXPECT_TRUE(_prompts.questions.last().endsWith("|Crane booked for week 12"));
    // A whitespace-only answer counts as blank and deletes the note.
    _prompts.answer(QString("  "));
    emit reopened.dashboard()->edit_note_requested("A1010", "Mobilize");
    EXPECT_EQ(reopened.status_text(), "Note cleared for A1010.");
    EXPECT_TRUE(engine::load_notes(schedule.toStdString()).empty());
}

TEST_F(MainWindowTest, FindActivityDiagnosticsAndAbout)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(run_and_wait(window, SAMPLE));

    // Find Activity opens a search dialog as a child of the window.
    window.action("find_activity")->trigger();
    auto* search = window.findChild<ActivitySearchDialog*>();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());
    // Selecting the first search row opens its record in the dashboard drill-down.
    const Doc record = activity_record(search_rows(*window.session()->reader()).front());
    emit search->activity_selected(record);
    EXPECT_EQ(window.tabs()->currentIndex(), 0);
    EXPECT_FALSE(window.drilldown()->isHidden());
    search->close();

    window.action("diagnostics")->trigger();
    auto* diagnostics = window.findChild<DiagnosticsDialog*>();
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_EQ(diagnostics->windowTitle(), "Diagnostics — Engine Warnings");
    diagnostics->close();

    window.action("about")->trigger();
    ASSERT_FALSE(_prompts.messages.isEmpty());
    EXPECT_TRUE(_prompts.messages.last().startsWith("About Corvalith|")) << _prompts.messages.last().toStdString();
}

TEST_F(MainWindowTest, SettingsWithoutAScheduleAreKeptForTheNextOne)
{
    MainWindow window;
    window.show();
    window.action("settings")->trigger();
    auto* dialog = window.findChild<SettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // 25 in the percent box is stored as 0.25.
    qobject_cast<QDoubleSpinBox*>(dialog->input("dcma", "logic_pct"))->setValue(25);
    dialog->accept();
    EXPECT_EQ(window.status_text(), "Settings saved. Open a schedule to apply.");
    // No schedule is open, so no re-run question is asked.
    EXPECT_TRUE(_prompts.questions.isEmpty());
    EXPECT_EQ(window.session()->settings()["dcma"]["logic_pct"], Doc(0.25));
    EXPECT_EQ(config::load_settings()["dcma"]["logic_pct"], Doc(0.25));
}

// With a schedule shown, OK asks whether to analyse it again, and Yes runs it with the new thresholds.
TEST_F(MainWindowTest, SettingsSavedOverAScheduleOfferToRunItAgain)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    const Doc before = window.results()["dcma"]["checks"][0]["threshold"];

    window.action("settings")->trigger();
    auto* cancelled = window.findChild<SettingsDialog*>();
    ASSERT_NE(cancelled, nullptr);
    qobject_cast<QDoubleSpinBox*>(cancelled->input("dcma", "logic_pct"))->setValue(50);
    // Cancel discards the change: no question is asked and the default logic_pct stays.
    cancelled->reject();
    EXPECT_TRUE(_prompts.questions.isEmpty());
    EXPECT_EQ(window.session()->settings()["dcma"]["logic_pct"], config::default_settings()["dcma"]["logic_pct"]);
    // Deleting the cancelled dialog makes findChild below return the new one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    window.action("settings")->trigger();
    auto* dialog = window.findChild<SettingsDialog*>();
    ASSERT_NE(dialog, nullptr);
    qobject_cast<QDoubleSpinBox*>(dialog->input("dcma", "logic_pct"))->setValue(50);
    QSignalSpy settled(&window, &MainWindow::analysis_settled);
    // A Yes is queued for the re-run question.
    _prompts.answer(true);
    dialog->accept();
    ASSERT_EQ(_prompts.questions.size(), 1);
    EXPECT_EQ(_prompts.questions.first(), "Re-run Analysis?|Settings saved. Re-run analysis on the current schedule "
                                          "with the new thresholds?");
    ASSERT_TRUE(settled.wait(60000));
    const Doc after = window.results()["dcma"]["checks"][0]["threshold"];
    EXPECT_NE(after, before);
    // The new threshold text contains 50.
    EXPECT_NE(after.get<std::string>().find("50"), std::string::npos) << after.dump();
}

// A folder's schedules analysed in turn into one PDF: a file that cannot be read is skipped with a box, the report
// carries the trend and the comparison of the first with the last, and a folder of more than 12 files asks first.
TEST_F(MainWindowTest, BatchCompareOfAFolderWritesOneReport)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::copy(SAMPLE, folder.filePath("a-first.xer")));
    ASSERT_TRUE(QFile::copy(SAMPLE, folder.filePath("c-last.xer")));
    QFile broken(folder.filePath("b-broken.xer"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a schedule at all");
    broken.close();

    MainWindow window;
    const QString report = folder.filePath("out/Batch.pdf");
    QDir().mkpath(folder.filePath("out"));
    QSignalSpy written(window.batch(), &BatchRun::written);
    // Two answers in order: the folder, then the PDF path.
    _prompts.answer(folder.path()).answer(report);
    window.batch_compare();
    // Three files are found at first, before the broken one is skipped.
    EXPECT_EQ(window.status_text(), "Batch: parsing 3 schedules…");
    EXPECT_TRUE(window.portfolio_cancel_button()->isVisibleTo(&window));
    ASSERT_TRUE(written.wait(120000));
    // The save dialog proposed Corvalith_Batch.pdf inside the folder.
    ASSERT_TRUE(_prompts.saves.contains("Save Batch PDF|" + folder.filePath("Corvalith_Batch.pdf")));
    ASSERT_GE(_prompts.messages.size(), 2);
    EXPECT_TRUE(_prompts.messages[0].startsWith("Skip|Could not parse b-broken.xer:\n"));
    EXPECT_EQ(_prompts.messages.last(), "Batch Complete|Processed 2 schedules.\nReport saved:\n" + report);
    EXPECT_EQ(window.status_text(), "Batch report saved (2 schedules): " + report);
    EXPECT_FALSE(window.portfolio_cancel_button()->isVisibleTo(&window));

    QProcess text;
    // pdftotext with -layout writes the PDF's text to standard output for searching.
    text.start("pdftotext", {"-layout", report, "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString pages = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    EXPECT_TRUE(pages.contains("Baseline Comparison"));
    EXPECT_TRUE(pages.contains("Comparing 2 schedule revisions."));

    // 13 files ask first; No starts nothing.
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(QFile::copy(SAMPLE, folder.filePath(QString("d-%1.xer").arg(i))));
    _prompts.messages.clear();
    // Folder, then No: the large-batch question is declined, so no batch starts.
    _prompts.answer(folder.path()).answer(false);
    window.batch_compare();
    // The 3 earlier files plus 11 copies make the 14 the question reports.
    EXPECT_EQ(_prompts.questions.last(),
              "Large Batch|Found 14 .xer files. Process all of them? (Each schedule parse takes a few seconds.)");
    EXPECT_FALSE(window.batch()->running());

    QTemporaryDir empty;
    _prompts.answer(empty.path());
    window.batch_compare();
    EXPECT_EQ(_prompts.messages.last(), "No Schedules|No .xer files found in that folder.");
}

namespace {

// Returns what pdftotext printed for the file, with whitespace collapsed.
QString pdf_text(const QString& path)
{
    QProcess text;
    text.start("pdftotext", {"-layout", path, "-"});
    text.waitForFinished(60000);
    return QString::fromUtf8(text.readAllStandardOutput()).simplified();
}

// Runs a report command and waits until its worker has answered.
template <typename Command> bool run_report(MainWindow& window, Command command)
{
    command();
    // Polls every 50 ms for up to 1200 rounds, about 60 seconds.
    for (int i = 0; i < 1200 && window.report_job_running(); ++i)
        QTest::qWait(50);
    return !window.report_job_running();
}

} // namespace

// An export takes the report switches, the notes and the comparison and trend the window holds; the preview prints
// every section, without notes; without sharing settings the send commands only say where to set them up.
TEST_F(MainWindowTest, ReportCommandsWriteWhatTheWindowHolds)
{
    QTemporaryDir folder;
    const QString schedule = folder.filePath("site.xer");
    ASSERT_TRUE(QFile::copy(SAMPLE, schedule));
    // A note stored before the run must appear in the export.
    engine::set_note(schedule.toStdString(), "A1010", "Crane booked for week 12");
    Doc settings = config::load_settings();
    // Cost is turned off for reports.
    settings["reports"]["include_cost"] = false;
    config::save_settings(settings);

    MainWindow window;
    window.show();
    ASSERT_TRUE(run_and_wait(window, schedule));
    // Two added revisions make a trend.
    for (int i = 0; i < 2; ++i) {
        QSignalSpy added(window.session(), &Session::revision_ready);
        window.add_revision(SAMPLE);
        ASSERT_TRUE(added.wait(60000));
    }
    QSignalSpy compared(window.session(), &Session::comparison_ready);
    window.load_baseline(SAMPLE);
    ASSERT_TRUE(compared.wait(60000));

    const QString pdf = folder.filePath("out.pdf");
    _prompts.answer(pdf);
    ASSERT_TRUE(run_report(window, [&] { window.action("export_pdf")->trigger(); }));
    // The save dialog proposed the schedule's base name plus _Corvalith.pdf in its folder.
    EXPECT_EQ(_prompts.saves.last(), "Save PDF Report|" + folder.filePath("site_Corvalith.pdf"));
    EXPECT_EQ(window.status_text(), "PDF saved: " + pdf);
    EXPECT_EQ(_prompts.messages.last(), "Export Complete|PDF saved:\n" + pdf);
    const QString exported = pdf_text(pdf);
    for (const char* section : {"Baseline Comparison", "Schedule Trend", "Activity Notes", "Crane booked for week 12"})
        EXPECT_TRUE(exported.contains(section)) << section;
    // include_cost set to false removes the cost section from the export.
    EXPECT_FALSE(exported.contains("Cost Analysis"));

    // The preview includes cost despite that switch and leaves notes out.
    ASSERT_TRUE(run_report(window, [&] { window.action("print_preview")->trigger(); }));
    ASSERT_FALSE(_prompts.opened.isEmpty());
    const QString preview = QUrl(_prompts.opened.last()).toLocalFile();
    EXPECT_TRUE(preview.endsWith("/Corvalith_preview.pdf"));
    EXPECT_EQ(window.status_text(), "Preview opened: " + preview);
    const QString previewed = pdf_text(preview);
    for (const char* section : {"Baseline Comparison", "Schedule Trend", "Cost Analysis"})
        EXPECT_TRUE(previewed.contains(section)) << section;
    EXPECT_FALSE(previewed.contains("Activity Notes"));

    const QString xlsx = folder.filePath("out.xlsx");
    _prompts.answer(xlsx);
    ASSERT_TRUE(run_report(window, [&] { window.action("export_excel")->trigger(); }));
    EXPECT_EQ(window.status_text(), "Excel saved: " + xlsx);
    EXPECT_TRUE(QFileInfo(xlsx).size() > 0);

    // A folder that does not exist: the writer's message in the error box.
    _prompts.answer(folder.filePath("missing/out.pdf"));
    // A path in an absent folder makes the writer fail, and its message follows the box title.
    ASSERT_TRUE(run_report(window, [&] { window.action("export_pdf")->trigger(); }));
    EXPECT_TRUE(_prompts.messages.last().startsWith("PDF Export Error|")) << _prompts.messages.last().toStdString();

    // With no sharing settings, both send commands only show setup boxes.
    window.action("slack")->trigger();
    EXPECT_EQ(_prompts.messages.last(), "Slack|No Slack webhook URL configured.\nGo to Edit > Settings > Sharing.");
    window.action("email")->trigger();
    EXPECT_EQ(_prompts.messages.last(), "Email|SMTP is not configured.\nGo to Edit > Settings > Sharing.");
}

// Send to Slack and Email Report reach real peers on this machine: the webhook gets the summary, the SMTP server (its
// certificate trusted through the environment's extra CA) gets the report PDF after STARTTLS and a login with the
// stored password; a peer that refuses comes back as the error box.
TEST_F(MainWindowTest, SendCommandsReachTheirPeers)
{
    using namespace share_test;
    // Scratch folder for certificates and server output, removed at the end.
    const fs::path scratch = scratch_folder("window-share");
    const TestCertificates certificates = make_certificates(scratch / "certificates");
    // The extra CA lets the client trust the test server's certificate.
    qputenv("CORVALITH_CA_FILE", QByteArray::fromStdString(certificates.ca.string()));
    // The webhook answers 200 and then 500, so the first post succeeds and the second fails.
    const ScriptServer webhook("webhook_server.py", scratch / "hook", {"--statuses", "200,500"});
    // The SMTP server requires a login with the given credentials.
    const ScriptServer smtp("smtp_server.py", scratch / "mail",
                            {"--cert", certificates.server_cert.string(), "--key", certificates.server_key.string(),
                             "--login", "planner@example.com:s3cret", "--auth-required"});
    Doc settings = config::load_settings();
    settings["sharing"] = {{"slack_webhook_url", "http://127.0.0.1:" + std::to_string(webhook.port()) + "/hook"},
                           {"email_smtp_host", "127.0.0.1"},
                           {"email_smtp_port", smtp.port()},
                           {"email_smtp_user", "planner@example.com"},
                           {"email_smtp_password", "s3cret"},
                           {"email_from", "planner@example.com"},
                           {"email_to_default", "pm@example.com"},
                           {"email_use_tls", true}};
    config::save_settings(settings);

    MainWindow window;
    window.show();
    ASSERT_TRUE(run_and_wait(window, SAMPLE));

    ASSERT_TRUE(run_report(window, [&] { window.action("slack")->trigger(); }));
    EXPECT_EQ(window.status_text(), "Message posted to Slack.");
    EXPECT_TRUE(_prompts.messages.last().startsWith("Slack|Posted to Slack."))
        << _prompts.messages.last().toStdString();
    // The first request body carries the project name.
    EXPECT_NE(read_bytes(webhook.out() / "request-1.body").find("RVO-2026"), std::string::npos);

    ASSERT_TRUE(run_report(window, [&] { window.action("slack")->trigger(); }));
    EXPECT_EQ(window.status_text(), "Slack post failed.");
    EXPECT_TRUE(_prompts.messages.last().startsWith("Slack Error|")) << _prompts.messages.last().toStdString();

    // Two recipients, separated by a comma.
    _prompts.answer(QString("pm@example.com, qa@example.com"));
    ASSERT_TRUE(run_report(window, [&] { window.action("email")->trigger(); }));
    EXPECT_EQ(window.status_text(), "Email sent to 2 recipient(s).");
    EXPECT_EQ(_prompts.messages.last(), "Email|Email sent to:\n  pm@example.com\n  qa@example.com");
    const std::string mail = read_bytes(smtp.out() / "message-1.json");
    // The server logged the login user.
    EXPECT_NE(mail.find(R"("login": "planner@example.com")"), std::string::npos) << mail;
    // The first attachment must start with %PDF-; rfind from position 0 tests only the prefix.
    EXPECT_EQ(read_bytes(smtp.out() / "message-1.attachment-1").rfind("%PDF-", 0), 0u);

    // The variable is removed so later tests use the default trust.
    qunsetenv("CORVALITH_CA_FILE");
    fs::remove_all(scratch);
}

// A file whose stored dates do not follow from its own logic shows a notice in the status line, whose link opens the
// integrity page; a file that passes shows none. With a baseline, the Comparison tab's Changes page lists what the
// update changed.
TEST_F(MainWindowTest, TheIntegrityNoticeAndTheChangesFollowEachRun)
{
    QTemporaryDir folder;
    // An update copy of the sample without its first relationship, so its stored dates no longer
    // all follow from its logic.
    const QString update = sample_without_first_link(folder.filePath("update.xer"));
    MainWindow window;
    window.show();
    QSignalSpy checked(window.session(), &Session::integrity_ready);
    ASSERT_TRUE(run_and_wait(window, SAMPLE));
    ASSERT_TRUE(!checked.isEmpty() || checked.wait(60000));
    // The untouched sample passes, so there is no notice.
    EXPECT_EQ(window.integrity_notice(), "");

    QSignalSpy changed(window.session(), &Session::changes_ready);
    // The sample becomes the baseline, and changes_ready follows.
    window.load_baseline(SAMPLE);
    ASSERT_TRUE(changed.wait(60000));
    // Cleared so the next wait sees the update's integrity result, not the sample's.
    checked.clear();
    ASSERT_TRUE(run_and_wait(window, update));
    ASSERT_TRUE(!checked.isEmpty() || checked.wait(60000));
    const QString notice = window.integrity_notice();
    // Only 69.0 % of the update's stored dates follow from its file.
    EXPECT_TRUE(notice.contains("Integrity: only 69.0 % of the stored dates follow from the file"))
        << notice.toStdString();

    auto* label = window.statusBar()->findChild<QLabel*>("integrityNotice");
    ASSERT_NE(label, nullptr);
    // The integrity link opens diagnostics at page 1, the integrity page.
    emit label->linkActivated("integrity");
    auto* diagnostics = window.findChild<DiagnosticsDialog*>();
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_EQ(diagnostics->pages()->currentIndex(), 1);
    EXPECT_TRUE(diagnostics->integrity_page()->headline()->text().startsWith("✖ Failed — 69.0 %"));
    diagnostics->close();

    // Waits until the changes summary reports one removed relationship.
    while (!window.session()->changes() || window.session()->changes()->at("summary").at("relationships_removed") != 1)
        ASSERT_TRUE(changed.wait(60000));
    ASSERT_TRUE(window.show_panel("changes"));
    auto* comparison = window.findChild<ComparisonView*>();
    ASSERT_NE(comparison, nullptr);
    EXPECT_TRUE(comparison->isVisible());
    EXPECT_EQ(comparison->pages()->currentIndex(), 1);
    // The Logic removed filter shows the one removed link.
    ASSERT_TRUE(comparison->changes()->select_kind("Logic removed"));
    EXPECT_EQ(comparison->changes()->table()->rowCount(), 1);
}
