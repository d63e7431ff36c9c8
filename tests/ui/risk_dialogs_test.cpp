// The Monte Carlo input editors: the duration estimates with their workbook round trip, the correlation groups and
// the risk register with its activity picker, each on a small schedule; a failed activity load never lets Apply
// replace what is stored.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fstream>

#include "common/doc.h"
#include "risk/mc_inputs.h"
#include "risk_inputs_sample.h"
#include "ui/dialogs/correlation_dialog.h"
#include "ui/dialogs/estimate_dialog.h"
#include "ui/dialogs/risk_dialog.h"
#include "ui/widgets/prompts.h"

using namespace corvalith;
using namespace corvalith::ui;

namespace {

// Spins the event loop in 20 ms slices until the dialog stops loading or 60 seconds pass, so that
// whatever completes the activity load can reach the dialog on this thread. It returns whether
// loading finished, so a timeout fails the caller's ASSERT instead of hanging the test.
bool wait_loaded(const RiskInputDialog& dialog)
{
    QElapsedTimer clock;
    clock.start();
    while (dialog.loading() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !dialog.loading();
}

// Finds rows by the code in column 0 rather than by position, so the tests do not depend on the
// order the dialog lists activities in. It returns -1 when no row matches; the tests only ask for
// codes the sample schedule contains.
int row_of(const QTableWidget& table, const QString& code)
{
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.item(row, 0)->text() == code)
            return row;
    return -1;
}

// What openpyxl prints for a script over the arguments; empty when python fails.
QString python(const QString& script, const QStringList& arguments)
{
    // The script goes to the system python3 through -c, and the arguments become sys.argv[1:]
    // inside it.
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script} + arguments);
    // A timeout of 60 seconds or a non-zero exit yields an empty string, which the callers read as
    // a failure or a mismatch.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    // trimmed() drops the newline that print() adds, so the output can be compared as a whole.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Each test gets a fresh temporary folder with the sample schedule written into it as plan.xer.
class RiskDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_folder.isValid());
        _path = write_risk_sample(_folder);
    }
    // Waiting for the global pool means no activity load started by a dialog is still running when
    // the fixture's members, the temporary folder among them, are destroyed.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    QTemporaryDir _folder;
    QString _path;
};

} // namespace

// Rows within 0.01 of their defaults are no overrides; an override keeps O <= M <= P with M at least 0, rounded to
// 3 decimals; an existing override shows its values and is dropped once its row is back at the defaults.
TEST_F(RiskDialogs, EstimatesBecomeOverridesOnlyWhenChanged)
{
    // Overrides are keyed by task_id, not by activity code: in the sample, 13 is C300 and no
    // activity has 99.
    const Doc existing = Doc::parse(R"({"13": {"optimistic": 6, "most_likely": 9, "pessimistic": 15},
                                        "99": {"optimistic": 1, "most_likely": 2, "pessimistic": 3}})");
    EstimateDialog dialog(_path, existing);
    ASSERT_TRUE(wait_loaded(dialog));
    QTableWidget* table = dialog.table();
    ASSERT_EQ(table->rowCount(), 4); // the completed survey is not simulated
    // Only the override for 13 counts here, because 99 matches none of the loaded rows.
    EXPECT_EQ(dialog.count_label()->text(), "1 custom estimate");
    const int slab = row_of(*table, "C300");
    // Columns 3, 4 and 5 hold O, M and P. Whole values show without decimals, so "6" rather than
    // "6.0".
    EXPECT_EQ(table->item(slab, 3)->text(), "6");
    EXPECT_EQ(table->item(slab, 5)->text(), "15");
    EXPECT_TRUE(dialog.apply_button()->isEnabled());

    const int pad = row_of(*table, "1000"); // 10 working days: the default M is 10
    ASSERT_EQ(table->item(pad, 4)->text(), "10");
    // 10.005 is 0.005 from the default M of 10, which is inside the 0.01 tolerance, so task 11 is
    // still no override.
    table->item(pad, 4)->setText("10.005"); // within 0.01
    const int cable = row_of(*table, "E200");
    const double cable_p = table->item(cable, 5)->text().toDouble();
    // E200 has 40 remaining hours on an 8-hour day, so its default M is 5 days, and an O of 12 is
    // brought down to 5.
    table->item(cable, 3)->setText("12"); // over M = 5: capped at M
    // Raising P by 10 keeps this row well away from its defaults, so it becomes an override.
    table->item(cable, 5)->setText(QString::number(cable_p + 10));
    const int cure = row_of(*table, "C400");
    // C400's default M is 3 days (24 hours). A negative M is raised to 0, and the O of 2 typed
    // next is then capped at that M of 0.
    table->item(cure, 4)->setText("-3");
    table->item(cure, 3)->setText("2");
    table->item(cure, 5)->setText("letters"); // reads as the default
    // get_estimates reads the table as it stands now, so the edits above are reflected without
    // pressing Apply.
    Doc overrides = dialog.get_estimates();
    EXPECT_FALSE(overrides.contains("11"));
    EXPECT_EQ(overrides["12"], (Doc{{"optimistic", 5.0}, {"most_likely", 5.0}, {"pessimistic", cable_p + 10}}));
    EXPECT_EQ(overrides["14"]["most_likely"], 0.0);
    EXPECT_EQ(overrides["14"]["optimistic"], 0.0);
    EXPECT_FALSE(overrides.contains("99")); // no longer simulated
    // The three overrides are 12 and 14 from the edits, plus the untouched 13 from the existing
    // input.
    EXPECT_EQ(dialog.count_label()->text(), "3 custom estimates");

    // Reset puts every row back at its defaults, which leaves no override and an empty count
    // label.
    dialog.reset_button()->click();
    EXPECT_EQ(dialog.get_estimates(), Doc::object());
    EXPECT_EQ(dialog.count_label()->text(), "");
}

// The workbook goes out with codes as text and durations as numbers, and comes back from a sheet someone else wrote:
// a numeric code 1000 matches the activity "1000", numbers stored as text count, a missing cell keeps the value.
TEST_F(RiskDialogs, EstimatesWorkbookRoundTrip)
{
    EstimateDialog dialog(_path, Doc::object());
    ASSERT_TRUE(wait_loaded(dialog));
    // prompts::Script hands this path back as the answer to the save-file prompt, so no dialog box
    // opens.
    const QString out = _folder.filePath("estimates.xlsx");
    {
        prompts::Script script;
        script.answer(out);
        dialog.export_button()->click();
        // Save prompts are recorded as "title|suggested file name".
        ASSERT_EQ(script.saves, QStringList{"Export estimates|duration_estimates.xlsx"});
        ASSERT_EQ(script.messages.size(), 1);
        // Four activities are exported: the simulated ones, without the completed D500.
        EXPECT_TRUE(script.messages[0].startsWith("Exported|Saved 4 activities to:\n" + out +
                                                  "\n\nHave your crews fill in the three day columns"));
    }
    // This reads back the sheet title, the header row and the first data row, giving each cell's
    // value and openpyxl data type ('s' for text, 'n' for a number).
    const QString read = python("import sys, openpyxl\n"
                                "s = openpyxl.load_workbook(sys.argv[1]).active\n"
                                "print(s.title, [c.value for c in s[1]], [(c.value, c.data_type) for c in s[2]])",
                                {out});
    const QTableWidget& table = *dialog.table();
    const int pad = row_of(table, "1000");
    const auto value = [&](int column) { return table.item(pad, column)->text(); }; // whole numbers read as int
    // The first data row is activity 1000. Its code comes back as the text '1000' even though it
    // looks numeric, and the three durations come back as numbers equal to what the table shows.
    EXPECT_EQ(read.toStdString(), QString("Estimates ['Activity ID', 'Name', 'Trade', 'Optimistic (days)', 'Most "
                                          "Likely (days)', 'Pessimistic (days)'] [('1000', 's'), ('Excavate pad', "
                                          "'s'), ('CIVIL', 's'), (%1, 'n'), (%2, 'n'), (%3, 'n')]")
                                      .arg(value(3), value(4), value(5))
                                      .toStdString());

    const QString filled = _folder.filePath("filled.xlsx");
    // This builds a sheet the way another tool might: short duration headers, the code 1000 as a
    // number, "E200 " with a trailing space, '3.5' stored as text, an empty M, a 'n/a' P, and
    // Z999, which is in no schedule. The script prints 'ok' only after saving, so an empty result
    // means the workbook was not written.
    ASSERT_FALSE(python("import sys, openpyxl\n"
                        "b = openpyxl.Workbook(); s = b.active\n"
                        "s.append(['Activity ID', 'Name', 'Trade', 'O', 'M', 'P'])\n"
                        "s.append([1000, 'Excavate pad', '', 7, 11, 20])\n"
                        "s.append(['E200 ', '', '', '3.5', None, 'n/a'])\n"
                        "s.append(['Z999', '', '', 1, 2, 3])\n"
                        "b.save(sys.argv[1]); print('ok')",
                        {filled})
                     .isEmpty());
    // E200's current M is noted before the import, because its empty M cell must leave this value
    // unchanged.
    const QString cable_m = dialog.table()->item(row_of(*dialog.table(), "E200"), 4)->text();
    prompts::Script script;
    script.answer(filled);
    dialog.import_button()->click();
    // Only 1000 and the trimmed "E200 " match loaded activities; the Z999 row is not counted.
    EXPECT_EQ(script.messages, QStringList{"Imported|Applied estimates for 2 activities."});
    const Doc overrides = dialog.get_estimates();
    EXPECT_EQ(overrides["11"], (Doc{{"optimistic", 7.0}, {"most_likely", 11.0}, {"pessimistic", 20.0}}));
    // The text '3.5' is taken as the number 3.5.
    EXPECT_EQ(overrides["12"]["optimistic"], 3.5);
    EXPECT_EQ(QString::number(overrides["12"]["most_likely"].get<double>()), cable_m);
    // The two overrides are 11 and 12. No other row changed.
    EXPECT_EQ(dialog.count_label()->text(), "2 custom estimates");
}

TEST_F(RiskDialogs, ABrokenWorkbookChangesNothing)
{
    EstimateDialog dialog(_path, Doc::object());
    ASSERT_TRUE(wait_loaded(dialog));
    // The file has a workbook's name, but its content is not a readable workbook.
    const QString garbage = _folder.filePath("garbage.xlsx");
    std::ofstream(garbage.toStdString(), std::ios::binary) << "PK\x03\x04 not really a workbook";
    prompts::Script script;
    script.answer(garbage);
    dialog.import_button()->click();
    ASSERT_EQ(script.messages.size(), 1);
    EXPECT_TRUE(script.messages[0].startsWith("Import failed|Could not read the workbook"))
        << script.messages[0].toStdString();
    // The failure shows one message and applies no estimate.
    EXPECT_EQ(dialog.get_estimates(), Doc::object());
}

// A schedule that cannot be read: a warning, no rows, and Apply off in the editors whose result would replace the
// stored inputs with nothing; the register still shows its risks and can be applied.
TEST_F(RiskDialogs, AFailedLoadKeepsTheStoredInputs)
{
    // No file is ever written at this path, so every editor's activity load fails.
    const QString missing = _folder.filePath("gone.xer");
    // The script is created before the dialogs, so it catches the warning each dialog raises while
    // loading.
    prompts::Script script;
    EstimateDialog estimates(missing, Doc::parse(R"({"11": {"optimistic": 1, "most_likely": 2, "pessimistic": 3}})"));
    risk::OrderedMap<std::vector<std::string>> groups;
    groups.set("Crane", {"11"});
    CorrelationDialog correlation(missing, groups);
    RiskDialog risks(missing, {risk::RiskEntry(Doc{{"id", "R1"}, {"title", "Late steel"}, {"probability", 0.25}})});
    // The loads still finish, with a failure, so loading() goes false for each dialog.
    for (const RiskInputDialog* dialog :
         std::initializer_list<const RiskInputDialog*>{&estimates, &correlation, &risks})
        ASSERT_TRUE(wait_loaded(*dialog));
    // There is one warning per dialog.
    ASSERT_EQ(script.messages.size(), 3);
    EXPECT_TRUE(script.messages[0].startsWith("Could not load activities|"));
    EXPECT_FALSE(estimates.apply_button()->isEnabled());
    EXPECT_FALSE(correlation.apply_button()->isEnabled());
    EXPECT_EQ(estimates.table()->rowCount(), 0);
    EXPECT_TRUE(risks.apply_button()->isEnabled());
    // With no activities loaded there is nothing to map, so the picker cannot be opened.
    EXPECT_FALSE(risks.map_button()->isEnabled());
    // The risk passed in is still there, with its title and probability, even though the schedule
    // failed to load.
    ASSERT_EQ(risks.get_risks().size(), 1U);
    EXPECT_EQ(risks.get_risks()[0].title, "Late steel");
    EXPECT_EQ(risks.get_risks()[0].probability, 0.25);
}

TEST_F(RiskDialogs, CorrelationGroupsFollowTheTable)
{
    risk::OrderedMap<std::vector<std::string>> existing;
    // "Old" names 13 and 404, and 404 is not an activity in the sample.
    existing.set("Old", {"13", "404"});
    existing.set("Crane", {"13"}); // listed twice: the last label shows
    CorrelationDialog dialog(_path, existing);
    ASSERT_TRUE(wait_loaded(dialog));
    QTableWidget* table = dialog.table();
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(row_of(*table, "C300"), 3)->text(), "Crane");
    // Only Crane is counted: Old lost its one loaded member to Crane, and 404 is not in the table.
    EXPECT_EQ(dialog.count_label()->text(), "1 group · 1 activities");

    // The surrounding spaces are trimmed before matching, and the upper-case text still matches
    // the trade.
    dialog.filter_field()->setText("  ELEC ");
    EXPECT_FALSE(table->isRowHidden(row_of(*table, "E200"))); // its trade, not its name, says electrical
    EXPECT_TRUE(table->isRowHidden(row_of(*table, "1000")));
    // Clearing the filter shows every row again before rows are selected below.
    dialog.filter_field()->clear();

    {
        prompts::Script script;
        // With nothing selected, the dialog warns and asks no question.
        dialog.set_button()->click();
        EXPECT_EQ(script.messages, QStringList{"No selection|Select one or more rows first."});
    }
    // The range runs from 1000's row to E200's row over columns 0 and 1. The groups expected below
    // show these two rows are next to each other in the table.
    table->setRangeSelected(QTableWidgetSelectionRange(row_of(*table, "1000"), 0, row_of(*table, "E200"), 1), true);
    prompts::Script script;
    // The padded label is stored trimmed.
    script.answer(QStringLiteral("  Permit window "));
    dialog.set_button()->click();
    // Questions are recorded as "title|prompt|default"; the default here is empty.
    EXPECT_EQ(script.questions, QStringList{"Correlation group|Group label (blank to clear):|"});
    const auto groups = dialog.get_groups();
    ASSERT_EQ(groups.size(), 2U);
    EXPECT_EQ(groups.entries()[0].first, "Permit window"); // first used further up the table
    // The members are task_ids in table order.
    EXPECT_EQ(groups.at("Permit window"), (std::vector<std::string>{"11", "12"}));
    EXPECT_EQ(groups.at("Crane"), std::vector<std::string>{"13"});
    // Three activities now have a group: 11 and 12 in Permit window, and 13 in Crane.
    EXPECT_EQ(dialog.count_label()->text(), "2 groups · 3 activities");

    // Clear removes every group at once.
    dialog.clear_button()->click();
    EXPECT_TRUE(dialog.get_groups().empty());
    EXPECT_EQ(dialog.count_label()->text(), "");
}

TEST_F(RiskDialogs, RiskRegisterRenumbersAndClampsOnApply)
{
    // This entry has an empty title, a probability of 0.3, a maximum impact that is not a number,
    // one activity id (404) that is not in the schedule, and a note.
    std::vector<risk::RiskEntry> existing{
        risk::RiskEntry(Doc{{"id", "R7"},
                            {"title", ""},
                            {"probability", 0.3},
                            {"impact_max_days", "x"},
                            {"activity_ids", {"12", "404"}},
                            {"note", "from the site"}}),
    };
    RiskDialog dialog(_path, existing);
    ASSERT_TRUE(wait_loaded(dialog));
    QTableWidget* table = dialog.table();
    ASSERT_EQ(table->rowCount(), 1);
    // An empty title shows as "Risk".
    EXPECT_EQ(table->item(0, 0)->text(), "Risk");
    // The probability shows as a percentage: 0.3 becomes 30.
    EXPECT_EQ(table->item(0, 1)->text(), "30");
    EXPECT_EQ(table->item(0, 4)->text(), "0"); // not a number
    // Column 5 counts every stored activity id, including 404, which the schedule does not have.
    EXPECT_EQ(table->item(0, 5)->text(), "2");
    // Each click appends a "New risk" row, so the table now has three rows.
    dialog.add_button()->click();
    dialog.add_button()->click();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(1, 0)->text(), "New risk");
    // 150% is above 100% and is clamped to a probability of 1.0 when the risks are read.
    table->item(0, 1)->setText("150");
    // Text that is not a number gives a probability of 0.0.
    table->item(2, 1)->setText("lots");
    table->item(2, 0)->setText("  Crane down ");
    table->selectRow(1);
    // Removing row 1 drops the first new risk, leaving the original and the renamed second new
    // one.
    dialog.remove_button()->click();

    const std::vector<risk::Risk> risks = dialog.get_risks();
    ASSERT_EQ(risks.size(), 2U);
    // The ids are given out again in row order, so R7 becomes R1.
    EXPECT_EQ(risks[0].id, "R1");
    EXPECT_EQ(risks[0].probability, 1.0);
    // The register keeps its ids as stored, 404 included.
    EXPECT_EQ(risks[0].activity_ids, (std::vector<std::string>{"12", "404"}));
    EXPECT_EQ(risks[0].note, "from the site");
    EXPECT_EQ(risks[1].id, "R2");
    EXPECT_EQ(risks[1].title, "Crane down");
    EXPECT_EQ(risks[1].probability, 0.0);
    // A new risk starts with a likely impact of 5 days and a maximum impact of 10 days.
    EXPECT_EQ(risks[1].impact_likely_days, 5.0);
    EXPECT_EQ(risks[1].impact_max_days, 10.0);
}

// The picker checks the row's keys, filters by code, name and trade, returns every checked key (hidden ones too) and
// drops keys that are not simulated.
TEST_F(RiskDialogs, PickerMapsActivitiesToARisk)
{
    // The risk is linked to 13 (C300) and to 404, which the schedule does not have.
    RiskDialog dialog(_path,
                      {risk::RiskEntry(Doc{{"id", "R1"}, {"title", "Late steel"}, {"activity_ids", {"13", "404"}}})});
    ASSERT_TRUE(wait_loaded(dialog));
    {
        prompts::Script script;
        // With no row selected, the dialog warns and no picker is created.
        dialog.map_button()->click();
        EXPECT_EQ(script.messages, QStringList{"No risk selected|Select a risk row first."});
    }
    dialog.table()->selectRow(0);
    dialog.map_button()->click();
    ActivityPicker* picker = dialog.picker();
    ASSERT_NE(picker, nullptr);
    QListWidget* list = picker->list();
    // The list holds only the four simulated activities.
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), "1000  —  Excavate pad");
    // Only 13 is checked at first; 404 has no item, so it is dropped.
    EXPECT_EQ(picker->selected_ids(), std::vector<std::string>{"13"});
    // Lower-case "elec" matches E200 through its trade.
    picker->filter_field()->setText("elec");
    EXPECT_FALSE(list->item(1)->isHidden());
    EXPECT_TRUE(list->item(0)->isHidden());
    list->item(1)->setCheckState(Qt::Checked);
    // The ids come back in list order and include checked items that the filter hides.
    EXPECT_EQ(picker->selected_ids(), (std::vector<std::string>{"12", "13"}));
    // Accepting writes the picker's ids into the selected risk: the count becomes 2, and 404 is
    // gone.
    picker->accept();
    EXPECT_EQ(dialog.table()->item(0, 5)->text(), "2");
    EXPECT_EQ(dialog.get_risks()[0].activity_ids, (std::vector<std::string>{"12", "13"}));
}
