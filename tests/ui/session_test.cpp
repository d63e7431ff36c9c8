// The session without any widget: runs on pool threads, newer runs supersede older ones, cancelling and destroying
// drop results, and two runs at once keep their own warnings.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fstream>
#include <memory>

#include "../engine/curve_xer.h"
#include "../real_fixtures.h"
#include "test_paths.h"
#include "ui/session/session.h"
#include "ui_sample.h"

using namespace corvalith;
using namespace corvalith::ui;

namespace {

// Real fixture files come from outside the tree, and the tests that need them skip when they are
// absent. SAMPLE is the example schedule in the source tree.
const QString FIXTURES = QString::fromStdString(real_fixtures_dir().string());
const QString SAMPLE = QStringLiteral(CORVALITH_SOURCE_DIR "/examples/sample-project.xer");
// Each wait allows up to two minutes for a run on a pool thread.
constexpr int WAIT_MS = 120000;

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_config.isValid());
        // Pointing XDG_CONFIG_HOME at a fresh temporary folder keeps whatever the session reads or
        // writes under the config home inside this test.
        qputenv("XDG_CONFIG_HOME", _config.path().toUtf8());
    }
    // Waiting for the pool keeps any run still going from outliving the test and its temporary
    // folder.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    // The results document records the schedule it came from under "path".
    static QString path_of(const SharedDoc& results)
    {
        return QString::fromStdString(results->at("path").get<std::string>());
    }

    QTemporaryDir _config;
};

} // namespace

TEST_F(SessionTest, ANewerRunSupersedesTheOlderOne)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    Session session;
    QSignalSpy ready(&session, &Session::analysis_ready);
    QSignalSpy dropped(&session, &Session::analysis_cancelled);
    const QString older = FIXTURES + "/xerviewer-hotel-project.xer";
    // The larger fixture starts first, then SAMPLE is analysed straight after it.
    session.analyse(older);
    session.analyse(SAMPLE);

    ASSERT_TRUE(ready.wait(WAIT_MS));
    // The ready and cancelled signals can arrive in either order, so the test waits for the cancel
    // only if it has not come yet.
    if (dropped.isEmpty()) {
        ASSERT_TRUE(dropped.wait(WAIT_MS));
    }
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(path_of(ready.first().first().value<SharedDoc>()), SAMPLE);
    // The cancel signal carries the path of the run that was dropped.
    EXPECT_EQ(dropped.first().first().toString(), older);
    EXPECT_EQ(path_of(session.results()), SAMPLE);
    EXPECT_EQ(session.results_path(), SAMPLE);
    EXPECT_NE(session.reader(), nullptr);
}

TEST_F(SessionTest, ACancelledRunNeverDelivers)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    Session session;
    QSignalSpy ready(&session, &Session::analysis_ready);
    QSignalSpy failed(&session, &Session::analysis_failed);
    QSignalSpy dropped(&session, &Session::analysis_cancelled);
    session.analyse(FIXTURES + "/xerviewer-hotel-project.xer");
    // Cancelling right after starting still reports through analysis_cancelled, and neither ready
    // nor failed fires.
    session.cancel();
    ASSERT_TRUE(dropped.wait(WAIT_MS));
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(session.results(), nullptr);
}

// Destroying the session while its run goes on neither waits for the run nor lets the run deliver to a dead object
// (the sanitizers of the test build would catch the latter).
TEST_F(SessionTest, DestroyingTheSessionDropsItsRuns)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    auto session = std::make_unique<Session>();
    session->analyse(FIXTURES + "/xerviewer-hotel-project.xer");
    session->load_baseline(SAMPLE);
    // The session is destroyed while both of its runs are still going.
    session.reset();
    // Threads still active in the pool show that the destructor returned without waiting for the
    // runs.
    EXPECT_GT(QThreadPool::globalInstance()->activeThreadCount(), 0) << "the session waited for its runs";
    // The runs are then allowed to finish, and any events they queued are processed, so a delivery
    // to the destroyed session would happen inside this test.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// A current and a baseline run started together (two files dropped at once) each keep exactly the warnings of their
// own schedule: a labour quantity that is no number warns in the manpower curve only, an infinite one in the cost
// curve too.
TEST_F(SessionTest, ConcurrentRunsKeepTheirOwnWarnings)
{
    using testing_xer::CurveXer;
    // at(day) builds March timestamps. It only works for days 1 to 9, and the tests use 4 to 8.
    const auto at = [](int day) { return "2024-03-0" + std::to_string(day) + " 08:00"; };
    const QString current = _config.filePath("word.xer"), baseline = _config.filePath("infinite.xer");
    // Task A1 gets a labour assignment whose target quantity is the word "lots".
    std::ofstream(current.toStdString(), std::ios::binary) << CurveXer()
                                                                  .task({"1", "A1", at(4), at(6)})
                                                                  .resource({"7", "Fitter", "", "RT_Labor"})
                                                                  .assign({"1", "7", "", "lots"})
                                                                  .text();
    // Task B7 gets a labour assignment whose target quantity is "inf".
    std::ofstream(baseline.toStdString(), std::ios::binary) << CurveXer()
                                                                   .task({"5", "B7", at(4), at(8)})
                                                                   .resource({"8", "Welder", "", "RT_Labor"})
                                                                   .assign({"5", "8", "", "inf"})
                                                                   .text();

    Session session;
    QSignalSpy ready(&session, &Session::analysis_ready);
    QSignalSpy baseline_ready(&session, &Session::baseline_ready);
    QSignalSpy comparison(&session, &Session::comparison_ready);
    session.analyse(current);
    session.load_baseline(baseline);
    // Each signal may already have arrived while the test was waiting on the other run, so the
    // count is checked before waiting.
    ASSERT_TRUE(ready.size() == 1 || ready.wait(WAIT_MS));
    ASSERT_TRUE(baseline_ready.size() == 1 || baseline_ready.wait(WAIT_MS));
    EXPECT_EQ(session.results()->at("warnings"),
              Doc::array({"[manpower] Skipped resource assignment: UserError: target_qty 'lots' is not a number  "
                          "(item: A1)"}));
    EXPECT_EQ(session.baseline_results()->at("warnings"),
              Doc::array({"[manpower] Skipped resource assignment: UserError: target_qty 'inf' is not a finite "
                          "number  (item: B7)",
                          "[cost] Skipped cost assignment: UserError: target_qty 'inf' is not a finite number  "
                          "(item: B7)"}));

    ASSERT_TRUE(!comparison.isEmpty() || comparison.wait(WAIT_MS)); // both sides loaded: the comparison follows
    ASSERT_NE(session.comparison(), nullptr);
    // Clearing the baseline drops the comparison at once and also emits comparison_ready with a
    // null document.
    session.clear_baseline();
    EXPECT_EQ(session.comparison(), nullptr);
    EXPECT_EQ(comparison.last().first().value<SharedDoc>(), nullptr);
}

TEST_F(SessionTest, TheLastLookAheadChoiceWins)
{
    Session session;
    QSignalSpy ready(&session, &Session::analysis_ready);
    session.analyse(SAMPLE);
    ASSERT_TRUE(ready.wait(WAIT_MS));

    QSignalSpy window(&session, &Session::lookahead_ready);
    // The second call supersedes the first, so only the 60-day window is delivered.
    session.set_lookahead(30);
    session.set_lookahead(60);
    ASSERT_TRUE(window.wait(WAIT_MS));
    EXPECT_EQ(window.size(), 1); // the 30-day window was superseded before it arrived
    EXPECT_EQ(session.results()->at("lookahead_window_days"), 60);

    // A window of 0 means no window, so the results are the very same document as the full
    // results.
    session.set_lookahead(0); // the whole schedule is at hand
    EXPECT_EQ(session.results(), session.full_results());
}

TEST_F(SessionTest, EachRunIsCheckedAndABaselineBringsTheChanges)
{
    QTemporaryDir folder;
    // This writes a copy of the sample with one relationship fewer.
    const QString update = sample_without_first_link(folder.filePath("update.xer"));
    Session session;
    QSignalSpy checked(&session, &Session::integrity_ready);
    QSignalSpy changed(&session, &Session::changes_ready);

    session.analyse(SAMPLE);
    ASSERT_TRUE(checked.wait(WAIT_MS));
    ASSERT_NE(session.integrity(), nullptr);
    // The unchanged sample agrees with itself fully and passes the integrity check.
    EXPECT_EQ(session.integrity()->at("agreement_rate"), 1.0);
    EXPECT_TRUE(session.integrity()->at("passed").get<bool>());

    // The baseline is the sample, and the analysed file is the update with one link missing.
    session.load_baseline(SAMPLE);
    session.analyse(update);
    ASSERT_TRUE(checked.wait(WAIT_MS));
    EXPECT_FALSE(session.integrity()->at("passed").get<bool>());
    // A diff from an earlier pairing may arrive first, so the loop waits until a diff shows the
    // one removed relationship.
    while (!session.changes() || session.changes()->at("summary").at("relationships_removed") != 1)
        ASSERT_TRUE(changed.wait(WAIT_MS)) << "no diff of the update against the baseline";
    EXPECT_EQ(session.changes()->at("summary").at("duration_changes"), 0);

    // Clearing the baseline drops the changes and also emits changes_ready with a null document.
    session.clear_baseline();
    EXPECT_EQ(session.changes(), nullptr);
    EXPECT_EQ(changed.last().first().value<SharedDoc>(), nullptr);
}
