// The documents corvalith-cli prints are pinned byte for byte: `analyze` (with a fixed clock) and a seeded `risk`
// run on every real export and on a few generated schedules are hashed and compared with output_digests.txt.
// A deliberate change of output rewrites that table in the same commit:
//     CORVALITH_UPDATE_DIGESTS=1 build/tests/output_digest_test
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCryptographicHash>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../real_fixtures.h"
#include "cli_commands.h"
#include "test_paths.h"

namespace fs = std::filesystem;

namespace {

// The table sits in the source tree rather than the build tree, so an update run rewrites the very
// file that is committed.
const fs::path TABLE = CORVALITH_SOURCE_DIR "/tests/cli/output_digests.txt";
const fs::path REAL = real_fixtures_dir();
const fs::path GENERATOR = CORVALITH_GEN_XER;

// A document's digest, with the schedule's own path (which the documents quote) replaced by a fixed word so the
// table does not depend on where the files lie.
std::string digest(std::string text, const std::string& path)
{
    // Every occurrence is replaced, and each search resumes where the last "{path}" was written.
    // Without this, the digest of a document that quotes its schedule's path would change with the
    // folder the schedule lies in.
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
        text.replace(at, path.size(), "{path}");
    // The hex SHA-256 is 64 characters with no space, which is what read_table expects as the last
    // word of each table line.
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
}

// A job's name is its key in the table, and path is the text that digest swaps for "{path}".
struct Job {
    std::string name; // "{file} {command}"
    std::vector<std::string> args;
    std::string path;
};

std::map<std::string, std::string> read_table()
{
    std::map<std::string, std::string> table;
    std::ifstream in(TABLE);
    for (std::string line; std::getline(in, line);) {
        const auto space = line.rfind(' ');
        if (line.empty() || line.front() == '#' || space == std::string::npos)
            continue;
        // If a key appears twice, the later line's digest wins.
        table[line.substr(0, space)] = line.substr(space + 1);
    }
    return table;
}

class OutputDigest : public ::testing::Test
{
protected:
    // The process id in the name keeps two concurrent runs of the suite from sharing a folder.
    static fs::path folder() { return fs::temp_directory_path() / ("corvalith-digest-" + std::to_string(::getpid())); }
    static void SetUpTestSuite()
    {
        // XDG_CONFIG_HOME points at an empty folder, so a configuration on the machine cannot
        // change the documents. It is set before any command runs. settings.json is an empty
        // object that analyze is given through --settings.
        fs::create_directories(folder() / "config");
        ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
        std::ofstream(folder() / "settings.json") << "{}";
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }

    // Risk is always run, with a fixed iteration count and seed so its sampled figures repeat.
    // Analyze is run only when asked, with a fixed --now so output that depends on the current
    // time stays the same.
    static void add_jobs(std::vector<Job>& jobs, const std::string& name, const fs::path& file, bool analyze)
    {
        const std::string path = file.string();
        if (analyze)
            jobs.push_back(
                {name + " analyze",
                 {"analyze", path, "--now", "2026-06-01 09:00", "--settings", (folder() / "settings.json").string()},
                 path});
        jobs.push_back({name + " risk", {"risk", path, "--iterations", "400", "--seed", "20240611"}, path});
    }
};

} // namespace

TEST_F(OutputDigest, EveryDocumentKeepsItsBytes)
{
    std::vector<Job> jobs;
    add_jobs(jobs, "sample-project.xer", CORVALITH_SOURCE_DIR "/examples/sample-project.xer", true);
    // Only regular files are taken, and MANIFEST.md is skipped. Sorting fixes the job order and
    // therefore the order of a rewritten table. Only .xer exports are analysed; the others get
    // only the risk job.
    if (have_real_fixtures()) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(REAL))
            if (entry.is_regular_file() && entry.path().filename() != "MANIFEST.md")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            add_jobs(jobs, file.filename().string(), file, file.extension() == ".xer");
    }
    // Generated schedules stand for large, progressed, multi-calendar work that the public exports lack.
    const struct {
        const char* name;
        const char* options;
    } generated[] = {{"gen-400-s7.xer", "--activities 400 --seed 7"},
                     {"gen-2500-s11-loops.xer", "--activities 2500 --seed 11 --loops 3"},
                     {"gen-1200-s3-utf8.xer", "--activities 1200 --seed 3 --encoding utf-8"}};
    if (fs::is_regular_file(GENERATOR)) {
        for (const auto& g : generated) {
            const fs::path out = folder() / g.name;
            const std::string command =
                "python3 '" + GENERATOR.string() + "' " + g.options + " --quiet --out '" + out.string() + "'";
            // A generator failure stops the test here, before any comparison or table rewrite.
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            add_jobs(jobs, g.name, out, true);
        }
    }

    // Any value, even an empty one, switches on update mode.
    const bool update = std::getenv("CORVALITH_UPDATE_DIGESTS") != nullptr;
    const std::map<std::string, std::string> expected = read_table();
    std::ostringstream table;
    table << "# name command sha256 of the document (the schedule's path replaced by {path})\n";
    for (const Job& job : jobs) {
        std::ostringstream out, err;
        // The command runs in this process, with its stdout and stderr captured. A non-zero status
        // stops the test, so a table is never rewritten after a failed command.
        const int status = corvalith::cli::run(job.args, out, err);
        ASSERT_EQ(status, 0) << job.name << ": " << err.str();
        const std::string got = digest(out.str(), job.path);
        table << job.name << ' ' << got << '\n';
        // In update mode no digest is compared, but every digest is still collected into the new
        // table.
        if (update)
            continue;
        const auto it = expected.find(job.name);
        if (it == expected.end())
            ADD_FAILURE() << job.name << ": no digest in the table";
        else
            EXPECT_EQ(got, it->second) << "the " << job.name << " document changed";
    }
    // The whole table is replaced, header included, so the keys of jobs no longer run disappear.
    // An update run that lacks the real exports or the generator writes a table holding only the
    // jobs it ran.
    if (update)
        std::ofstream(TABLE) << table.str();
    // The skip comes after the comparisons, so the sample is still checked, but the test is
    // reported as skipped rather than passed.
    if (!have_real_fixtures() || !fs::is_regular_file(GENERATOR))
        GTEST_SKIP() << "real exports or the generator are missing: only the sample was compared";
}
