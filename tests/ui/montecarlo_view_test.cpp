// The Monte Carlo tab: its start, the schedule it is given, a run on a real export and on a small one, the display of
// result documents, edits and spin-box changes during a run, cancelling and running again, and the sidecar it keeps.
#include "ui/views/montecarlo_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fstream>

#include "../real_fixtures.h"
#include "common/files.h"
#include "config/settings.h"
#include "risk/mc_inputs.h"
#include "risk_inputs_sample.h"
#include "ui/dialogs/correlation_dialog.h"
#include "ui/dialogs/risk_dialog.h"
#include "ui/session/session.h"
#include "ui/widgets/finish_chart.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/theme.h"

using namespace corvalith;
using namespace corvalith::ui;

namespace {

// Upper bound of three minutes that each `wait_until` poll gets before it gives up; it is long
// because real-export runs of thousands of iterations work in the background while the test thread
// only pumps events.
constexpr int WAIT_MS = 180000;

QStringList column(const QTableWidget& table, int col)
{
    QStringList cells;
    for (int row = 0; row < table.rowCount(); ++row)
        cells << (table.item(row, col) ? table.item(row, col)->text() : QString("<none>"));
    return cells;
}

// The six summary tiles in index order; as the result-document test shows, these are baseline
// finish, mean finish, P50, P80, P90 and the risk rating, so P10 has no tile.
QStringList tiles(const MonteCarloView& view)
{
    QStringList texts;
    for (int i = 0; i < 6; ++i)
        texts << view.tile(i)->text();
    return texts;
}

// Polls `done` while letting the event loop run in slices of up to 20 ms, so queued signals from
// background work reach the session and the view between checks.
bool wait_until(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < WAIT_MS)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Checking once more after the loop means a condition met right at the time limit still counts
    // as met.
    return done();
}

// The run that the session reports next: true when it succeeded.
bool wait_for_run(Session& session)
{
    // The spies count only signals emitted from here on, so this must be called while the run is
    // still going; the tests call it right after `run()`, with no event processing in between.
    QSignalSpy ready(&session, &Session::risk_ready);
    QSignalSpy failed(&session, &Session::risk_failed);
    // False both on timeout and when `risk_failed` arrives first; a run counts as a success only
    // if `risk_ready` was seen.
    return wait_until([&] { return !ready.isEmpty() || !failed.isEmpty(); }) && !ready.isEmpty();
}

// A result document with these members over a plain one.
SharedDoc result_with(const Doc& changes)
{
    // Worked number for the delta column: from the baseline 2024-02-09T16:00 to P10 is 3 calendar
    // days, to P50 6, to P80 11, and to P90 at 08:00 on the 22nd 12.67 days, floored to 12.
    Doc result{{"baseline_finish", "2024-02-09T16:00:00"},
               {"p_dates",
                {{"P10", "2024-02-12T16:00:00"},
                 {"P50", "2024-02-15T16:00:00"},
                 {"P80", "2024-02-20T16:00:00"},
                 {"P90", "2024-02-22T08:00:00"}}},
               {"mean_finish", "2024-02-16T12:00:00"},
               {"risk_rating", "MEDIUM"},
               {"top_by_ssi", Doc::array()},
               {"risk_register", Doc::array()},
               {"raw_finish_sample", {"2024-02-12", "2024-02-15", "2024-02-22"}}};
    // The members in `changes` replace the base's members of the same name, so a test that blanks
    // the percentiles passes all four P keys.
    result.update(changes);
    // The view takes a shared pointer to a const document; the tests compare these pointers to
    // tell one run's results from the next.
    return std::make_shared<const Doc>(std::move(result));
}

// Each test gets its own temporary folder for sample schedules and their sidecars, and the dark
// theme, so style sheets can be matched against `colors()`.
class MonteCarloTab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before it writes into a folder that was never created.
        ASSERT_TRUE(_folder.isValid());
        set_theme("dark");
    }
    // Waits for every task on the global thread pool, so background work a test started (a run, a
    // dialog's loading) has finished before the next test begins.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    QTemporaryDir _folder;
};

// The session's analysis of `path`, as the window shows it before the Monte Carlo tab runs.
bool analyse(Session& session, const QString& path)
{
    // The spy is connected before `analyse` is called so that the signal cannot be missed.
    QSignalSpy ready(&session, &Session::analysis_ready);
    session.analyse(path);
    return wait_until([&] { return !ready.isEmpty(); });
}

} // namespace

TEST_F(MonteCarloTab, StartsWaitingForASchedule)
{
    MonteCarloView view;
    EXPECT_EQ(view.status_label()->text(), "Load a schedule, then click Run Monte Carlo.");
    EXPECT_TRUE(view.run_button()->isEnabled());
    for (QPushButton* button : {view.estimates_button(), view.correlation_button(), view.risks_button()})
        EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(view.iterations_box()->value(), 10000);
    EXPECT_EQ(view.profile_box()->currentText(), "Medium");
    EXPECT_EQ(tiles(view), QStringList(6, "—"));
    // Without a schedule the run is refused at once: no progress bar and no results.
    view.run();
    EXPECT_EQ(view.status_label()->text(), "No schedule loaded — open an .xer file first.");
    EXPECT_FALSE(view.progress_bar()->isVisible());
    EXPECT_EQ(view.get_results(), nullptr);

    // The status shows only the file name after the last backslash; a loaded schedule enables the
    // risk register button.
    view.set_xer_path(QStringLiteral("C:\\Projects\\North\\plan.xer"));
    EXPECT_EQ(view.status_label()->text(), "Ready. Loaded: plan.xer");
    EXPECT_TRUE(view.risks_button()->isEnabled());
    // An empty path puts the tab back into its starting state.
    view.set_xer_path({});
    EXPECT_EQ(view.status_label()->text(), "Load a schedule, then click Run Monte Carlo.");
    EXPECT_FALSE(view.risks_button()->isEnabled());
}

TEST_F(MonteCarloTab, ARunOnARealExportFillsTheDisplay)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    Session session;
    MonteCarloView view;
    view.set_session(&session);
    view.set_xer_path(QString::fromStdString(real_fixture("xerviewer-terminal-building-airport.xer").string()));
    // 2,000 iterations keep the real export short; the status later formats the count with a
    // thousands separator.
    view.iterations_box()->setValue(2000);
    QSignalSpy progress(&session, &Session::risk_progress);
    view.run();
    // The run button stays disabled until the run ends, so a second run cannot start on top of the
    // first.
    EXPECT_FALSE(view.run_button()->isEnabled());
    EXPECT_EQ(view.status_label()->text(), "Starting Monte Carlo…");
    ASSERT_TRUE(wait_for_run(session));
    EXPECT_EQ(view.status_label()->text(), "Complete — 2,000 iterations.");
    EXPECT_TRUE(view.run_button()->isEnabled());
    EXPECT_FALSE(view.progress_bar()->isVisibleTo(&view));
    // The bounds show that progress is reported in batches, not once per iteration.
    EXPECT_GE(progress.size(), 5);
    EXPECT_LE(progress.size(), 60);

    ASSERT_NE(view.get_results(), nullptr);
    const Doc& result = *view.get_results();
    EXPECT_EQ(result["config"]["iterations"], 2000);
    for (const QString& tile : tiles(view))
        EXPECT_NE(tile, "—");
    // The P50 tile shows only the date part, the first ten characters of the document's timestamp.
    EXPECT_EQ(view.tile(2)->text(), QString::fromStdString(result["p_dates"]["P50"].get<std::string>()).left(10));
    QStringList keys;
    for (const auto& [key, date] : result["p_dates"].items())
        keys << QString::fromStdString(key);
    EXPECT_EQ(keys.first(), "P10");
    // The percentile table's rows follow the order of `p_dates` in the document, with P10 first.
    EXPECT_EQ(column(*view.table(0), 0), keys); // in the document's order
    for (const QString& delta : column(*view.table(0), 2))
        EXPECT_NE(delta, "—");
    // The sensitivity table is filled to 20 rows.
    ASSERT_EQ(view.table(1)->rowCount(), 20);
    EXPECT_EQ(view.table(1)->item(0, 0)->text(),
              QString::fromStdString(result["top_by_ssi"][0]["task_code"].get<std::string>()));
    EXPECT_TRUE(view.table(1)->item(0, 4)->text().endsWith('%'));
    EXPECT_FALSE(view.chart()->data().placeholder());
}

// A small schedule: fewer than 20 simulated activities fill the table up with the others at SSI 0.0 (the completed
// one with float 0.0); the spin box changed during the run shows in the message only; inputs edited during the run
// are for the next one.
TEST_F(MonteCarloTab, EditsDuringARunApplyToTheNext)
{
    Session session;
    MonteCarloView view;
    view.set_session(&session);
    view.set_xer_path(write_risk_sample(_folder));
    view.iterations_box()->setValue(1000);
    // The run takes 1,000 from the spin box when it starts; the 3,000 set next is read again only
    // when the completion message is written.
    view.run();
    view.iterations_box()->setValue(3000);
    // Index 2 opens the risk register; its dialog loads in the background, so the test waits for
    // `loading()` to turn false before clicking.
    view.edit_inputs(2);
    auto* register_editor = qobject_cast<RiskDialog*>(view.open_dialog());
    ASSERT_NE(register_editor, nullptr);
    ASSERT_TRUE(wait_until([&] { return !register_editor->loading(); }));
    register_editor->add_button()->click();
    register_editor->apply_button()->click();
    EXPECT_EQ(view.count_label(2)->text(), "1 risk");
    EXPECT_EQ(view.inputs().risks.size(), 1U);

    // The edits above land while the first run is still going, so its result must not contain
    // them.
    ASSERT_TRUE(wait_until([&] { return view.get_results() != nullptr; }));
    EXPECT_EQ(view.status_label()->text(), "Complete — 3,000 iterations.");
    EXPECT_EQ((*view.get_results())["config"]["iterations"], 1000);
    EXPECT_EQ(view.table(2)->rowCount(), 0); // the run started without the risk
    // The small sample has five activities, so all of them appear; D500 has SSI 0.0 and is placed
    // last.
    EXPECT_EQ(view.table(1)->rowCount(), 5);
    EXPECT_EQ(column(*view.table(1), 0).indexOf("D500"), 4);
    EXPECT_EQ(view.table(1)->item(4, 3)->text(), "0.0");
    EXPECT_EQ(view.table(1)->item(4, 5)->text(), "0.0");

    // The first result is kept so that the second run's result can be recognised by its different
    // pointer.
    const SharedDoc first = view.get_results();
    // This run starts after the apply, so it carries the risk added during the first run.
    view.run();
    ASSERT_TRUE(wait_until([&] { return view.get_results() != first; }));
    ASSERT_EQ(view.table(2)->rowCount(), 1);
    EXPECT_EQ(view.table(2)->item(0, 0)->text(), "New risk");
    EXPECT_EQ(view.table(2)->item(0, 1)->text(), "20");
}

TEST_F(MonteCarloTab, ShowsResultDocumentsAsWritten)
{
    MonteCarloView view;
    const Palette& c = colors();
    // A view without a session can still load a result document directly.
    view.load(result_with({{"risk_rating", "CRITICAL"}}));
    EXPECT_EQ(tiles(view),
              (QStringList{"2024-02-09", "2024-02-16", "2024-02-15", "2024-02-20", "2024-02-22", "CRITICAL"}));
    // CRITICAL is drawn in the primary text colour; HIGH, below, is drawn in red.
    EXPECT_TRUE(view.tile(5)->styleSheet().contains(c.TEXT_PRIMARY));
    EXPECT_EQ(column(*view.table(0), 2), (QStringList{"3", "6", "11", "12"}));        // calendar days, floored
    EXPECT_EQ(view.convergence_label()->text(), "95 % confidence (working days): —"); // a document without the record
    // 0.25 rounds half to even to 0.2, a null half-width shows as "—", and 3100 gets a thousands
    // separator.
    view.load(result_with({{"convergence",
                            {{"p50_half_width_days", 0.25},
                             {"p80_half_width_days", 1.35},
                             {"mean_half_width_days", nullptr},
                             {"p80_settled_at", 3100}}}}));
    EXPECT_EQ(view.convergence_label()->text(),
              "95 % confidence (working days): P50 ± 0.2 · P80 ± 1.4 · mean finish — · the P80 last moved by more "
              "than a day at 3,100 iterations");
    view.load(result_with({{"risk_rating", "HIGH"}}));
    EXPECT_TRUE(view.tile(5)->styleSheet().contains(c.ACCENT_RED));

    // No data date: no percentile dates, no mean, no sample; the scheduled finish is still the baseline.
    view.load(result_with({{"p_dates", {{"P10", nullptr}, {"P50", nullptr}, {"P80", nullptr}, {"P90", nullptr}}},
                           {"mean_finish", nullptr},
                           {"raw_finish_sample", Doc::array()},
                           {"risk_rating", "LOW"}}));
    EXPECT_EQ(tiles(view), (QStringList{"2024-02-09", "—", "—", "—", "—", "LOW"}));
    EXPECT_EQ(column(*view.table(0), 1), QStringList(4, "—"));
    EXPECT_EQ(column(*view.table(0), 2), QStringList(4, "—"));
    // With an empty finish sample the chart shows its placeholder.
    EXPECT_TRUE(view.chart()->data().placeholder());

    view.load(result_with({{"risk_register",
                            {{{"id", "R3"},
                              {"title", ""},
                              {"probability_pct", 62.5},
                              {"occurred_pct", 63.5},
                              {"mean_delay_days", 2.25},
                              {"max_delay_days", 9.95},
                              {"activities", 4}}}},
                           {"top_by_ssi",
                            {{{"task_code", "A1"},
                              {"name", "Pour"},
                              {"trade", nullptr},
                              {"ssi", 0.412},
                              {"ci_pct", 23.45},
                              {"baseline_float", nullptr}}}}}));
    // Probabilities keep no decimals: 62.5 becomes 62 and 63.5 becomes 64.
    const QStringList risk_row{"R3", "62", "64", "2.2", "9.9", "4"}; // halves to even
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(view.table(2)->item(0, col)->text(), risk_row[col]);
    // A null trade shows as an empty cell, a null baseline float as "0.0", and 23.45 as "23.4%".
    const QStringList ssi_row{"A1", "Pour", "", "0.412", "23.4%", "0.0"};
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(view.table(1)->item(0, col)->text(), ssi_row[col]);
}

// Cancel stops the run at once and the next one can start straight away.
TEST_F(MonteCarloTab, ARunCanBeCancelledAndRunAgain)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    Session session;
    MonteCarloView view;
    view.set_session(&session);
    view.set_xer_path(QString::fromStdString(real_fixture("xerviewer-hotel-project.xer").string()));
    // 100,000 iterations keep the run going long enough for the cancel button to still be shown.
    view.iterations_box()->setValue(100000);
    view.run();
    ASSERT_TRUE(view.cancel_button()->isVisibleTo(&view));
    view.cancel_button()->click();
    // The status changes on the click itself, without any event processing.
    EXPECT_EQ(view.status_label()->text(), "Monte Carlo run cancelled.");
    EXPECT_TRUE(view.run_button()->isEnabled());
    EXPECT_FALSE(view.progress_bar()->isVisibleTo(&view));

    // Switching to the small schedule and running again checks that the cancelled run leaves
    // nothing behind that would block a new start.
    view.set_xer_path(write_risk_sample(_folder));
    view.iterations_box()->setValue(1000);
    view.run();
    ASSERT_TRUE(wait_for_run(session));
    EXPECT_EQ(view.status_label()->text(), "Complete — 1,000 iterations.");
    // Five activities is the small schedule's count, so these results come from the second run and
    // not from the cancelled one.
    EXPECT_EQ(view.get_results()->at("parse_summary").at("activities"), 5); // the small schedule's run
}

// The first apply writes the sidecar with all three members; another schedule brings its own inputs and counts.
TEST_F(MonteCarloTab, InputsLiveInTheSchedulesSidecar)
{
    const QString plan = write_risk_sample(_folder);
    MonteCarloView view;
    view.set_xer_path(plan);
    // No sidecar exists yet, so each of the three count labels is blank rather than showing zero.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(view.count_label(i)->text(), "");
    // Index 1 opens the correlation editor; naming a group in column 3 of the first row puts
    // activity 11 into that group.
    view.edit_inputs(1);
    auto* editor = qobject_cast<CorrelationDialog*>(view.open_dialog());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(wait_until([&] { return !editor->loading(); }));
    editor->table()->item(0, 3)->setText("Crane");
    editor->apply_button()->click();
    EXPECT_EQ(view.count_label(1)->text(), "1 group");
    // The sidecar is written with two-space indentation, keys in alphabetical order, and the two
    // untouched members present but empty.
    EXPECT_EQ(read_file_bytes(risk::mc_inputs_path(plan.toStdString())),
              "{\n  \"activity_estimates\": {},\n  \"correlation_groups\": {\n    \"Crane\": [\n      \"11\"\n    ]\n  "
              "},\n  \"risks\": []\n}");

    const QString other = write_risk_sample(_folder, "other.xer");
    // A hand-written sidecar for the second schedule with no correlation member; both estimate
    // entries count, including the empty one, so the label reads "2 custom".
    std::ofstream(risk::mc_inputs_path(other.toStdString()), std::ios::binary)
        << R"({"activity_estimates": {"11": {"most_likely": 3}, "12": {}}, "risks": [{"id": "R1"}, {"id": "R2"}]})";
    view.set_xer_path(other);
    EXPECT_EQ(view.count_label(0)->text(), "2 custom");
    EXPECT_EQ(view.count_label(1)->text(), "");
    EXPECT_EQ(view.count_label(2)->text(), "2 risks");
}

// The small schedule's chain has open ends: the run asks first. No leaves it unrun; Yes runs; with the question turned
// off in the settings it runs without asking. A schedule the window has not analysed runs without asking.
TEST_F(MonteCarloTab, PoorLogicAsksBeforeTheRun)
{
    Session session;
    const QString path = write_risk_sample(_folder);
    // The quality question is asked only for a schedule the session has analysed, so the analysis
    // runs first.
    ASSERT_TRUE(analyse(session, path));
    MonteCarloView view;
    view.set_session(&session);
    view.set_xer_path(path);
    view.iterations_box()->setValue(1000);
    {
        // With no scripted answer the question is taken as No, so the run does not start.
        prompts::Script script; // no answer reads as No
        view.run();
        ASSERT_EQ(script.questions.size(), 1);
        EXPECT_TRUE(script.questions[0].startsWith("Schedule Logic|The schedule logic fails Missing Logic"))
            << script.questions[0].toStdString();
        EXPECT_TRUE(script.questions[0].endsWith("%): the risk result may not reflect the real spread of the "
                                                 "finish.\n\nRun the Monte Carlo analysis anyway?"));
        EXPECT_FALSE(session.risk_running());
        EXPECT_TRUE(view.run_button()->isEnabled());
        EXPECT_EQ(view.status_label()->text(),
                  "Monte Carlo run not started: the schedule logic fails the risk quality gate.");
    }
    {
        prompts::Script script;
        // A Yes answer lets the run start right after the single question.
        script.answer(true);
        view.run();
        EXPECT_EQ(script.questions.size(), 1);
        EXPECT_TRUE(session.risk_running());
        ASSERT_TRUE(wait_for_run(session));
    }
    // Turning the flag off in the session's settings makes the run skip the question for the same
    // schedule.
    Doc settings = config::default_settings();
    settings["risk"]["ask_before_poor_logic"] = false;
    session.set_settings(settings);
    {
        prompts::Script script;
        view.run();
        EXPECT_TRUE(script.questions.isEmpty());
        ASSERT_TRUE(wait_for_run(session));
    }
    // With the defaults restored, the only thing that avoids the question is that this new path
    // was never analysed.
    session.set_settings(config::default_settings());
    view.set_xer_path(write_risk_sample(_folder, QStringLiteral("other.xer")));
    prompts::Script script;
    view.run();
    EXPECT_TRUE(script.questions.isEmpty());
    ASSERT_TRUE(wait_for_run(session));
}

// Until stable, the iterations set are the most the run may take: the small schedule settles in its first round of
// 1,000, and the status and the confidence line say so.
TEST_F(MonteCarloTab, UntilStableStopsOnceTheP80Settles)
{
    Session session;
    MonteCarloView view;
    view.set_session(&session);
    view.set_xer_path(write_risk_sample(_folder));
    // With "until stable" set, 20,000 is only the cap; the run goes in rounds of 1,000.
    view.iterations_box()->setValue(20000);
    view.until_stable_box()->setChecked(true);
    view.run();
    ASSERT_TRUE(wait_for_run(session));
    const Doc& result = *view.get_results();
    // One round is enough for the small schedule, so the result records 1,000 iterations against
    // the 20,000 maximum.
    EXPECT_EQ(result["config"]["iterations"], 1000);
    EXPECT_EQ(result["until_stable"]["rounds"], 1);
    EXPECT_EQ(result["until_stable"]["max_iterations"], 20000);
    ASSERT_TRUE(result["until_stable"]["settled"].get<bool>());
    // Settling means the P80's 95 % half-width is at most one working day, which is what the
    // status text reports.
    EXPECT_LE(result["convergence"]["p80_half_width_days"].get<double>(), 1.0);
    EXPECT_EQ(view.status_label()->text(),
              "Complete — 1,000 iterations in 1 round(s); the P80 is known to within a working day.");
    EXPECT_TRUE(view.convergence_label()->text().startsWith("95 % confidence (working days): P50 ± "));
}
