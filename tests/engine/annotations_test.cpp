/*
 * Tests the notes sidecar of a schedule: a JSON map from activity code to note text, stored beside
 * the schedule at notes_path. set_note and store_note read that map, change one entry and rewrite
 * the file; load_notes, read_notes and get_note only read it. Each test gets its own folder
 * holding a one-line schedule file. TearDown gives the owner full rights again before deleting the
 * folder, because one test makes the folder read-only. The tests fix trimming, the removal of
 * blank notes, the file's layout, how unreadable files are kept aside, silent write failures,
 * refusal of text that is not UTF-8, and writers that run at once.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/errors.h"
#include "common/files.h"
#include "engine/annotations.h"

using namespace corvalith;
using namespace corvalith::engine;
namespace fs = std::filesystem;

namespace {

class ActivityNotes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name together give each test its own sidecar. remove_all
        // clears what an earlier run with the same id left behind.
        _folder = fs::temp_directory_path() / ("corvalith-notes-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_folder);
        fs::create_directories(_folder);
        schedule = _folder / "plant.xer";
        // The schedule's content is never read by these tests; only its path matters.
        std::ofstream(schedule) << "ERMHDR\n";
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing. Restoring owner_all undoes the
        // read-only folder of AFailedWriteIsSilentAndLeavesTheOldFile, which would otherwise stop
        // remove_all.
        fs::permissions(_folder, fs::perms::owner_all, ec);
        fs::remove_all(_folder);
    }

    // Writes raw bytes past the notes API, so tests can plant broken or hand-made sidecars.
    void write_sidecar(const std::string& text) const { std::ofstream(notes_path(schedule), std::ios::binary) << text; }
    std::string sidecar() const { return read_file_bytes(notes_path(schedule)); }

    fs::path _folder;
    fs::path schedule;
};

} // namespace

TEST_F(ActivityNotes, NotesLiveBesideTheScheduleAndKeepTheirLetters)
{
    // The sidecar name is the schedule's full file name, extension included, plus ".notes.json".
    EXPECT_EQ(notes_path(schedule), _folder / "plant.xer.notes.json");
    set_note(schedule, "A100", "check with owner");
    set_note(schedule, "B200", "Bétonnage — côté nord ✓");
    // set_note returns the whole map after the change.
    const Doc notes = set_note(schedule, "A100", "  re-checked  "); // replaces in place

    // The file uses a two-space indent and keeps key order, so A100 stays first after being
    // replaced. Non-ASCII text is stored as raw UTF-8, not escaped, and the file has no trailing
    // newline.
    EXPECT_EQ(sidecar(), "{\n"
                         "  \"A100\": \"re-checked\",\n"
                         "  \"B200\": \"Bétonnage — côté nord ✓\"\n"
                         "}");
    // dump_json with -1 gives the one-line form, with ", " and ": " as separators.
    EXPECT_EQ(dump_json(notes, -1), R"({"A100": "re-checked", "B200": "Bétonnage — côté nord ✓"})");
    EXPECT_EQ(load_notes(schedule), notes);
    EXPECT_EQ(get_note(schedule, "B200"), "Bétonnage — côté nord ✓");
    EXPECT_EQ(get_note(schedule, "C300"), "");

    // A schedule beside it with a similar name has notes of its own.
    EXPECT_EQ(load_notes(_folder / "plant (2).xer"), Doc::object());
}

TEST_F(ActivityNotes, NotesAreTrimmedAndBlankNotesRemoved)
{
    struct Case {
        std::string note;
        std::string stored; // "" when the code ends without a note
    };
    // Trimming strips Unicode blanks (ideographic space, no-break space, em space) as well as
    // ASCII ones, and only at both ends. For example, "\t line one\n line two \r\n" keeps its
    // inner newline and the space after it, giving "line one\n line two".
    const Case cases[] = {
        {"  check with owner  ", "check with owner"},
        {"\t line one\n line two \r\n", "line one\n line two"},
        {"\u3000\u00a0wide blanks\u2003", "wide blanks"},
        {"   ", ""},
        {"\n\t\u00a0", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // The code gets a non-blank note first in every round, so each blank case really tests
        // that an existing note is deleted.
        set_note(schedule, "A100", "earlier note");
        const Doc notes = set_note(schedule, "A100", c.note);
        EXPECT_EQ(get_note(schedule, "A100"), c.stored);
        // A blank note leaves no key at all in the returned map, not a key with an empty value.
        EXPECT_EQ(notes.contains("A100"), !c.stored.empty());
    }

    // A blank note for a code without one changes nothing, but the file is written afresh.
    write_sidecar("{\"Z9\": \"kept\", \"Y1\": \"  \"}");
    set_note(schedule, "NEW", " ");
    EXPECT_EQ(sidecar(), "{\n  \"Z9\": \"kept\"\n}");
}

TEST_F(ActivityNotes, UnreadableFilesReadAsNoNotes)
{
    // Each text is unreadable for a different reason. The empty file is the one case that reads as
    // no notes without a problem being reported.
    const std::string cases[] = {
        "[\"A100\", \"note\"]",    // a list, not a map
        "{\"A100\": \"half",       // cut short
        "{\"A100\": \"caf\xe9\"}", // Latin-1, not UTF-8
        "{\"A100\": \"x\",}",      // a trailing comma
        "",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        // The leftover .unreadable copy of the previous round is deleted, so the byte comparison
        // below sees this round's text.
        fs::remove(notes_path(schedule).string() + ".unreadable");
        write_sidecar(text);
        EXPECT_EQ(load_notes(schedule), Doc::object());
        EXPECT_EQ(read_notes(schedule).problem.empty(), text.empty());
        EXPECT_EQ(get_note(schedule, "A100"), "");
        // Storing over an unreadable file starts from an empty map, so only the new note remains.
        EXPECT_EQ(dump_json(set_note(schedule, "A100", "fresh"), -1), R"({"A100": "fresh"})");
        EXPECT_EQ(sidecar(), "{\n  \"A100\": \"fresh\"\n}");
        // Nothing is lost: the file that could not be read is kept beside the new one, byte for byte.
        if (!text.empty()) {
            EXPECT_EQ(read_file_bytes(notes_path(schedule).string() + ".unreadable"), text);
        }
    }

    // Values that are not strings are read as text: numbers in their JSON form, true as "true",
    // and null as an empty string.
    write_sidecar(R"({"A100": 5, "B200": 2.5, "C300": null, "D400": true})");
    EXPECT_EQ(dump_json(load_notes(schedule), -1), R"({"A100": "5", "B200": "2.5", "C300": "", "D400": "true"})");

    // An empty schedule path reads as no notes, and saving to it reports failure with nullopt.
    EXPECT_EQ(load_notes(""), Doc::object());
    EXPECT_EQ(save_notes("", Doc{{"A100", "x"}}), std::nullopt);
    EXPECT_EQ(get_note("", "A100"), "");
}

TEST_F(ActivityNotes, AFailedWriteIsSilentAndLeavesTheOldFile)
{
    // A folder that cannot exist: its parent is a file.
    const fs::path blocked = schedule / "nested.xer";
    EXPECT_EQ(save_notes(blocked, Doc{{"A100", "x"}}), std::nullopt);
    // Even when the write fails, set_note returns the map it would have stored, with the note
    // trimmed. load_notes then shows that nothing reached disk.
    EXPECT_EQ(dump_json(set_note(blocked, "A100", " lost "), -1), R"({"A100": "lost"})");
    EXPECT_EQ(load_notes(blocked), Doc::object());

    set_note(schedule, "A100", "first");
    if (::geteuid() != 0) { // the superuser writes into read-only folders anyway
        // Without write permission on the folder, the save fails and the sidecar that already
        // exists keeps "first".
        fs::permissions(_folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(save_notes(schedule, Doc{{"A100", "second"}}), std::nullopt);
        EXPECT_EQ(get_note(schedule, "A100"), "first");
    }
}

TEST_F(ActivityNotes, StoringSaysWhereAnUnreadableFileWentAndRefusesTextThatIsNotUtf8)
{
    write_sidecar("{\"A100\": \"kept\"");
    const NotesFile before = read_notes(schedule);
    // rfind(prefix, 0) == 0 checks that the problem text starts with the prefix naming the sidecar
    // path. The streamed problem is shown if the check fails.
    EXPECT_EQ(before.problem.rfind("Could not read the notes file " + notes_path(schedule).string() + ": ", 0), 0u)
        << before.problem;
    // store_note moves the unreadable file aside and reports its new path in kept_aside. The next
    // store finds a readable file, so kept_aside stays empty.
    const StoredNote stored = store_note(schedule, "B200", "new");
    ASSERT_TRUE(stored.kept_aside.has_value());
    EXPECT_EQ(*stored.kept_aside, notes_path(schedule).string() + ".unreadable");
    EXPECT_EQ(read_file_bytes(*stored.kept_aside), "{\"A100\": \"kept\"");
    EXPECT_EQ(dump_json(stored.notes, -1), R"({"B200": "new"})");
    EXPECT_FALSE(store_note(schedule, "B200", "again").kept_aside.has_value());

    // Text that is not UTF-8 is refused before anything is written.
    const std::string written = sidecar();
    // A note text or a code that is not UTF-8 throws UserError, and the sidecar's bytes stay the
    // same.
    EXPECT_THROW(store_note(schedule, "C2010", "caf\xe9"), UserError);
    EXPECT_THROW(store_note(schedule, "C\xe9", "cafe"), UserError);
    EXPECT_EQ(sidecar(), written);
    // set_note with the same bad text does not throw. It returns the stored map unchanged and
    // writes nothing.
    EXPECT_EQ(dump_json(set_note(schedule, "C2010", "caf\xe9"), -1), R"({"B200": "again"})");
    EXPECT_EQ(sidecar(), written);
}

// Several writers at once: each stores its own notes; under the lock no read-change-write cycle overwrites another's.
TEST_F(ActivityNotes, NotesStoredAtTheSameTimeAreAllKept)
{
    // 6 writers each store 10 distinct codes, so exactly 60 notes must remain; any lost
    // read-change-write cycle leaves fewer.
    constexpr int WRITERS = 6, NOTES = 10;
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w)
        writers.emplace_back([this, w] {
            for (int n = 0; n < NOTES; ++n)
                store_note(schedule, "W" + std::to_string(w) + "-" + std::to_string(n), "note");
        });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(load_notes(schedule).size(), static_cast<std::size_t>(WRITERS * NOTES));
}
