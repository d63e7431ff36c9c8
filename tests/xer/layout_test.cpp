/*
 * Checks when XER text is accepted as an export and which layout warnings a read file gets.
 * read_xer_tables reads the text with a wanted set of TASK and PROJECT. require_xer_export then
 * refuses text that has neither an ERMHDR header nor one of those tables. layout_warnings reports
 * a missing end line and repeated tables, and date_warnings reports unreadable date cells.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/errors.h"
#include "xer/decoding.h"
#include "xer/layout.h"
#include "xer/tables.h"

using namespace corvalith;
using namespace corvalith::xer;

namespace {

const std::string NOT_AN_EXPORT = "plan.xer is not an XER export (no ERMHDR header line and no TASK or PROJECT table)";

// Bytes that hold "%T" in places, even at a line start, but no header and no TASK or PROJECT table.
std::string noise_with_table_tags()
{
    // A fixed seed makes the noise the same on every run, so a refusal can be reproduced.
    std::mt19937 random(11);
    std::string bytes(4096, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(random());
    // Every 700 bytes from offset 100, eight bytes give way to a six-character tag. The tags
    // alternate between a table X that opens its own line and a "%Ty" glued to the bytes around
    // it.
    for (std::size_t at = 100; at + 8 < bytes.size(); at += 700)
        bytes.replace(at, 8, (at / 700) % 2 ? "\n%T\tX\n" : "%Ty\t\r\n");
    // The noise goes through decode, as the bytes of a real file would.
    return decode(bytes);
}

} // namespace

TEST(XerLayout, RefusesTextThatIsNoExportAndWarnsAboutDamagedFrames)
{
    const std::string table = "%T\tTASK\n%F\ttask_id\n%R\t1\n";
    struct Case {
        const char* name;
        std::string text;
        bool refused;
        std::vector<std::string> warnings; // of a file that is read
    };
    const std::string cut_short = "The file has no \"%E\" end line; it may be cut short";
    const Case cases[] = {
        {"a stray %T", "x%Ty", true, {}},
        {"random bytes with table tags", noise_with_table_tags(), true, {}},
        {"empty text", "", true, {}},
        {"tables, but neither TASK nor PROJECT", "%T\tCALENDAR\n%F\tclndr_id\n%R\t1\n%E\n", true, {}},
        {"whole export", "ERMHDR\t8.0\n" + table + "%E\n", false, {}},
        {"no header, a TASK table", table + "%E\n", false, {}},
        {"no header, a PROJECT table", "%T\tPROJECT\n%E\n", false, {}},
        {"header alone, cut short", "ERMHDR\t8.0\n", false, {cut_short}},
        {"cut short before %E", "ERMHDR\t8.0\n" + table, false, {cut_short}},
        {"TASK table twice",
         "ERMHDR\t8.0\n" + table + table + "%E\n",
         false,
         {"Table TASK appears 2 times in the file; the rows of every copy are read"}},
        {"a repeated table the reader skips still counts, and the end is missing",
         "ERMHDR\t8.0\n" + table + "%T\tMEMO\n%T\tMEMO\n%T\tMEMO\n",
         false,
         {"Table MEMO appears 3 times in the file; the rows of every copy are read", cut_short}},
    };
    const std::set<std::string> wanted = {"TASK", "PROJECT"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XerTables tables = read_xer_tables(c.text, &wanted);
        if (c.refused) {
            try {
                require_xer_export(tables, "plan.xer");
                ADD_FAILURE() << "expected a refusal";
            } catch (const UserError& e) {
                EXPECT_EQ(e.what(), NOT_AN_EXPORT);
            }
            continue; // a refused file is never read, so nothing warns about it
        }
        // A read file's warnings come in order: repeated tables first, then the missing end line.
        EXPECT_NO_THROW(require_xer_export(tables, "plan.xer"));
        EXPECT_EQ(layout_warnings(tables), c.warnings);
    }
}

TEST(XerLayout, WarnsOncePerDateColumnWithUnreadableDates)
{
    // The PROJECT row's placeholder date counts as unreadable. In TASK, an impossible day and a
    // month 13 share one column, while the blank cell, the empty cell and the leap day raise
    // nothing.
    const std::string text = "ERMHDR\t8.0\n"
                             "%T\tPROJECT\n%F\tproj_id\tlast_recalc_date\tplan_start_date\n"
                             "%R\t1\t0001-01-01 00:00\t2024-01-08 08:00\n"
                             "%T\tTASK\n%F\ttask_id\tact_start_date\tearly_end_date\tcstr_date\n"
                             "%R\t10\t2023-02-30 08:00\t2024-02-01 17:00\t\n"
                             "%R\t11\t 2023-13-01 \t2024-02-29 17:00\tsoon\n"
                             "%R\t12\t2024-01-09 08:00\t\t \n"
                             "%E\n";
    const std::set<std::string> wanted = {"PROJECT", "TASK"};
    // Each column with bad cells gets one warning in file order. The warning counts the bad cells
    // and quotes the first one as written.
    EXPECT_EQ(
        date_warnings(read_xer_tables(text, &wanted)),
        (std::vector<std::string>{
            "PROJECT.last_recalc_date holds an unreadable date \"0001-01-01 00:00\"; it is read as empty",
            "TASK.act_start_date holds 2 unreadable dates, the first \"2023-02-30 08:00\"; they are read as empty",
            "TASK.cstr_date holds an unreadable date \"soon\"; it is read as empty"}));
}
