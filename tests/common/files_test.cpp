// Reading the user's small files: what is no regular file, too large, not JSON or nested too deep is refused with a
// message naming the file; a file that cannot be read is kept aside rather than written over; the lock keeps
// read-change-write cycles of several writers apart.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/doc.h"
#include "common/files.h"

using namespace corvalith;
namespace fs = std::filesystem;

namespace {

class Files : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name give each test its own folder; removing it first clears
        // what an aborted earlier run left.
        _folder = fs::temp_directory_path() / ("corvalith-files-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_folder);
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    fs::path write(const std::string& name, const std::string& text) const
    {
        const fs::path path = _folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path _folder;
};

// nested(3) is "[[[]]]": depth empty arrays inside each other, 2 × depth characters long.
std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// Returns what() of any std::exception the call throws, or "no failure"; other thrown types pass
// through.
std::string failure_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

} // namespace

TEST(ParseJson, RefusesNestingBeyondTheLimitAtReadTime)
{
    // Exactly MAX_JSON_DEPTH levels is still accepted, and dumping it gives back its 2 × depth
    // brackets with no blanks.
    EXPECT_EQ(parse_json(nested(MAX_JSON_DEPTH)).dump().size(), 2u * MAX_JSON_DEPTH);
    EXPECT_EQ(parse_json(R"({"a": [{"b": 1}]})"), (Doc{{"a", Doc::array({Doc{{"b", 1}}})}}));
    struct Case {
        std::string text, reason_start;
    };
    // One level too deep, far too deep under a key, an unclosed mix of arrays and objects, a
    // trailing comma, a byte that is not UTF-8, and empty text.
    const Case cases[] = {
        {nested(MAX_JSON_DEPTH + 1), "arrays and objects nested deeper than 100 levels"},
        {"{\"risks\": " + nested(50000) + "}", "arrays and objects nested deeper than 100 levels"},
        {std::string(60000, '[') + "{\"a\":" + std::string(60000, '{'), "arrays and objects nested deeper"},
        {"{\"a\": 1,}", "[json.exception.parse_error"},
        {"{\"a\": \"caf\xe9\"}", "[json.exception.parse_error"},
        {"", "[json.exception.parse_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        try {
            parse_json(c.text);
            ADD_FAILURE() << "expected a refusal";
        } catch (const JsonError& e) {
            // rfind at position 0 tests that the message starts with the expected reason.
            EXPECT_EQ(std::string(e.what()).rfind(c.reason_start, 0), 0u) << e.what();
        }
    }
}

TEST_F(Files, OnlySmallRegularFilesAreRead)
{
    const fs::path fifo = _folder / "pipe.json";
    // A named pipe is no regular file and must be refused by its type alone.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path large = write("large.json", std::string(2048, ' '));
    struct Case {
        fs::path path;
        std::string message;
    };
    const Case cases[] = {
        {fifo, "Could not read the notes file " + fifo.string() + ": is a pipe, not a file"},
        {"/dev/zero", "Could not read the notes file /dev/zero: is a device, not a file"},
        {_folder, "Could not read the notes file " + _folder.string() + ": is a folder, not a file"},
        {_folder / "missing.json",
         "Could not read the notes file " + (_folder / "missing.json").string() + ": not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(failure_of([&] { read_document_file(c.path, "the notes file"); }), c.message);
    }
    // The third argument is a byte limit: 2048 bytes is refused under 1024 but read in full under
    // 2048, so the limit itself is allowed.
    EXPECT_EQ(failure_of([&] { read_document_file(large, "the notes file", 1024); }),
              "Could not read the notes file " + large.string() + ": larger than 1024 bytes");
    EXPECT_EQ(read_document_file(large, "the notes file", 2048).size(), 2048u);

    // read_json_file applies the same depth limit and puts the file's description and path before
    // the reason.
    EXPECT_EQ(failure_of([&] { read_json_file(write("deep.json", nested(5000)), "the settings file"); }),
              "Could not read the settings file " + (_folder / "deep.json").string() +
                  ": arrays and objects nested deeper than 100 levels");
    EXPECT_EQ(read_json_file(write("good.json", "{\"a\": [1]}"), "the settings file"), (Doc{{"a", {1}}}));
}

TEST_F(Files, RegularFilesAreRequiredWithAReason)
{
    EXPECT_NO_THROW(require_regular_file(write("plan.xer", "ERMHDR"), "XER file"));
    EXPECT_EQ(failure_of([&] { require_regular_file(_folder / "gone.xer", "XER file"); }),
              "XER file not found: " + (_folder / "gone.xer").string());
    EXPECT_EQ(failure_of([&] { require_regular_file(_folder, "XER file"); }),
              "XER file " + _folder.string() + " is a folder, not a file");
    EXPECT_EQ(failure_of([] { require_regular_file("/dev/null", "XER file"); }),
              "XER file /dev/null is a device, not a file");
}

TEST_F(Files, AnUnreadableFileIsKeptAsideUnderAFreeName)
{
    const fs::path path = write("plan.xer.notes.json", "{\"A1\": \"half");
    // The first move takes the ".unreadable" name; the second finds it taken and gets "-2", and
    // both keep their contents unchanged.
    EXPECT_EQ(keep_aside(path), _folder / "plan.xer.notes.json.unreadable");
    write("plan.xer.notes.json", "second");
    EXPECT_EQ(keep_aside(path), _folder / "plan.xer.notes.json.unreadable-2");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(read_document_file(_folder / "plan.xer.notes.json.unreadable", "x"), "{\"A1\": \"half");
    EXPECT_EQ(read_document_file(_folder / "plan.xer.notes.json.unreadable-2", "x"), "second");
    // With nothing to move, keep_aside raises a UserError.
    EXPECT_THROW(keep_aside(_folder / "missing.json"), UserError);
}

// Eight threads each add one to a counter kept in a file, many times over, through their own lock: without the lock
// two of them would read the same count and one addition would be lost.
TEST_F(Files, TheLockKeepsReadChangeWriteCyclesApart)
{
    const fs::path counter = write("counter.json", "0");
    // 8 threads × 25 rounds should leave the counter at exactly 200.
    constexpr int THREADS = 8, ROUNDS = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < ROUNDS; ++r) {
                try {
                    // The lock lives for one round only and is released at the end of each try
                    // block, letting the other threads take turns.
                    const FileLock lock(counter);
                    const int count = std::stoi(read_document_file(counter, "the counter"));
                    // Yielding between read and write widens the window in which a lost update
                    // would show if the lock did not hold.
                    std::this_thread::yield();
                    write_file_atomic(counter, std::to_string(count + 1));
                } catch (const std::exception&) {
                    // Errors are counted rather than thrown, since an exception leaving a thread's
                    // function ends the program.
                    ++failures;
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(read_document_file(counter, "the counter"), std::to_string(THREADS * ROUNDS));
    EXPECT_FALSE(fs::exists(FileLock::lock_path(counter))); // the last holder took the lock file away

    // A lock that is held elsewhere for longer than one is willing to wait is a failure naming the file.
    const FileLock held(counter);
    std::string message;
    // The second lock is tried from another thread with a 50 ms wait while this thread holds
    // `held`; the message is copied out and checked after join.
    std::thread([&] { message = failure_of([&] { FileLock(counter, std::chrono::milliseconds(50)); }); }).join();
    EXPECT_EQ(message, "Could not lock " + counter.string() + " for writing: another program is changing it");
}
