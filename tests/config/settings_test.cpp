/*
 * Checks the settings store end to end: where its folder lives, the default groups, how a stored
 * file is laid over the defaults, the exact file form written, what happens to broken or
 * unreadable files, the recent-files list, named profiles, weight profiles, the firm logo and
 * where credentials go. Each test points XDG_CONFIG_HOME and HOME at a private temporary folder,
 * so every config call in it works inside that folder. It also installs a FakeCredentialStore over
 * a FakeVault that the fixture keeps, so a test can read `vault->entries` to see what reached the
 * store. Installing a second store over the same vault is how the tests act out a new session. A
 * global environment keeps one QCoreApplication alive for the whole run, because the keychain
 * store needs it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "../doc_keys.h"
#include "common/doc.h"
#include "common/errors.h"
#include "common/files.h"
#include "config/credentials.h"
#include "config/settings.h"
#include "engine/thresholds.h"
#include "fake_credentials.h"

using namespace corvalith;
using namespace corvalith::config;
namespace fs = std::filesystem;

namespace {

// QtKeychain runs its jobs in a Qt event loop, which needs an application object.
class QtApplication : public ::testing::Environment
{
public:
    // QCoreApplication keeps references to argc and argv, so both are members that live as long as
    // the environment, which outlives `_app`.
    void SetUp() override { _app = std::make_unique<QCoreApplication>(_argc, _argv); }
    // Destroys the application after the last test has run, while the argv storage it points into
    // still exists.
    void TearDown() override { _app.reset(); }

private:
    int _argc = 1;
    // A writable array because argv entries are `char*`; 14 holds the 13 characters of the name
    // plus its terminator.
    char _name[14] = "settings_test";
    // By convention argv ends with a null entry after the last argument.
    char* _argv[2] = {_name, nullptr};
    std::unique_ptr<QCoreApplication> _app;
};
// Registering at namespace scope runs during static initialisation, before the tests start; gtest
// takes ownership of the object made by `new`.
[[maybe_unused]] ::testing::Environment* const qt_application = ::testing::AddGlobalTestEnvironment(new QtApplication);

// Returns the file's bytes unchanged, so tests can compare the exact written form, including
// escapes and the missing final newline.
std::string read_text(const fs::path& path)
{
    return read_file_bytes(path);
}

void write_text(const fs::path& path, const std::string& text)
{
    // Creates the parent first, so a test can place a file in the settings folder before any
    // settings call has made that folder.
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the next line reads it; binary mode stops any newline translation.
    std::ofstream(path, std::ios::binary) << text;
}

// Every test gets an empty settings folder of its own and a fresh in-memory credential store.
class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name make the folder unique per run and per test, so tests
        // never see each other's files.
        _root = fs::temp_directory_path() / ("corvalith-settings-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes leftovers from an earlier run that stopped before TearDown.
        fs::remove_all(_root);
        fs::create_directories(_root);
        // Records the old values before they are overwritten, so TearDown can restore them, or
        // unset them if they were unset.
        remember("XDG_CONFIG_HOME");
        remember("HOME");
        ::setenv("XDG_CONFIG_HOME", (_root / "config").c_str(), 1);
        ::setenv("HOME", (_root / "home").c_str(), 1);
        // The fixture and the store share the vault, so a test can inspect entries, preload them,
        // or mark the store unavailable.
        vault = std::make_shared<FakeVault>();
        set_credential_store(std::make_unique<FakeCredentialStore>(vault));
    }

    void TearDown() override
    {
        // Detaches the fake store so that no later code keeps using this test's vault.
        set_credential_store(nullptr);
        for (const auto& [name, value] : _saved) {
            // An empty optional means the variable did not exist before the test, so it is removed
            // rather than set to an empty value.
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        fs::remove_all(_root);
    }

    // This is where the settings folder should land when XDG_CONFIG_HOME is set; the first test
    // checks that config_dir agrees.
    fs::path folder() const { return _root / "config" / "Corvalith"; }
    fs::path file(const std::string& name) const { return folder() / name; }
    // Paths in the test's temporary root but outside the settings folder, for sources such as
    // logos and schedules.
    fs::path outside(const std::string& name) const { return _root / name; }

    // A file outside the settings folder that exists, for the recent-files list.
    std::string existing(const std::string& name) const
    {
        // The file must exist, because the recent-files list hides paths that are missing on disk.
        write_text(outside(name), "x");
        return outside(name).string();
    }

    std::shared_ptr<FakeVault> vault;

private:
    void remember(const std::string& name)
    {
        const char* value = std::getenv(name.c_str());
        // Saves nullopt for an unset variable, which is different from one set to empty text.
        _saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    fs::path _root;
    std::map<std::string, std::optional<std::string>> _saved;
};

// Turns a UserError into its message, so failures can be compared as text. A call that does not
// throw returns a marker that no expected message matches. Any other exception type passes through
// and fails the test.
template <typename Call> std::string error_of(Call call)
{
    try {
        call();
    } catch (const UserError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST_F(SettingsStore, FolderFollowsXdgConfigHomeAndFallsBackToDotConfig)
{
    // The fixture set XDG_CONFIG_HOME, so the folder is `<XDG_CONFIG_HOME>/Corvalith`, and asking
    // for it creates it.
    EXPECT_EQ(config_dir(), folder());
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_EQ(settings_path(), folder() / "settings.json");
    EXPECT_EQ(profiles_dir(), folder() / "profiles");
    // The weight-profile folder does not exist until weight_profiles_dir is called; that call
    // creates it.
    EXPECT_FALSE(fs::exists(folder() / "weight_profiles"));
    EXPECT_EQ(weight_profiles_dir(), folder() / "weight_profiles");
    EXPECT_TRUE(fs::is_directory(folder() / "weight_profiles"));

    ::setenv("XDG_CONFIG_HOME", "", 1);
    const fs::path home = std::getenv("HOME");
    EXPECT_EQ(config_dir(), home / ".config" / "Corvalith");
    EXPECT_TRUE(fs::is_directory(home / ".config" / "Corvalith"));
}

TEST_F(SettingsStore, DefaultsHoldNineGroupsInOrderWithTheEnginesOwnThresholds)
{
    const Doc settings = default_settings();
    // The top-level keys come out in exactly the order of SETTINGS_GROUPS.
    EXPECT_EQ(keys_of(settings), std::vector<std::string>(SETTINGS_GROUPS.begin(), SETTINGS_GROUPS.end()));
    // Compared as text, so that an integer default does not turn into a float or the other way round.
    EXPECT_EQ(dump_json(settings["dcma"]), dump_json(engine::DCMA_DEFAULTS));
    EXPECT_EQ(dump_json(settings["sq"]), dump_json(engine::SQ_DEFAULTS));
    EXPECT_EQ(dump_json(settings["manpower"]), dump_json(engine::MANPOWER_DEFAULTS));
    EXPECT_EQ(dump_json(settings["dcma_weights"]), dump_json(engine::DCMA_WEIGHTS_DEFAULT));
    // Indent -1 gives the one-line form; comparing the text also pins the key order and the
    // integer and boolean kinds of each default.
    EXPECT_EQ(dump_json(settings["sharing"], -1),
              R"({"slack_webhook_url": "", "email_smtp_host": "", "email_smtp_port": 587, "email_smtp_user": "", )"
              R"("email_smtp_password": "", "email_from": "", "email_to_default": "", "email_use_tls": true})");
    EXPECT_EQ(dump_json(settings["reports"], -1),
              R"({"include_glossary": true, "include_manpower": true, "include_cost": true, "include_gantt": true, )"
              R"("include_comparison": true, "include_trend": true, "include_annotations": true, )"
              R"("excel_use_images": false})");
    EXPECT_EQ(dump_json(settings["branding"], -1), R"({"firm_name": "", "logo_path": "", "accent_color": "#1e2229"})");
    EXPECT_EQ(dump_json(settings["ui"], -1), R"({"theme": "dark"})");
    EXPECT_EQ(dump_json(settings["snapshots"], -1), R"({"auto_save": true, "max_age_days": 0, "max_per_project": 0})");
}

TEST_F(SettingsStore, NoFileGivesDefaultsAndWritesNothing)
{
    // With no file present, loading returns the defaults and only creates the folder.
    EXPECT_EQ(load_settings(), default_settings());
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_FALSE(fs::exists(file("settings.json")));
}

TEST_F(SettingsStore, StoredGroupsAreLaidOverTheDefaults)
{
    struct Case {
        const char* stored;
        const char* group; // the group to compare, or "" for the list of top-level keys
        const char* expected;
    };
    // Traced cases: a single stored key changes only that key; unknown keys inside a group are
    // kept after the default ones; a null or non-object group keeps its defaults; "yes" for a
    // boolean and null for a number keep their defaults, while 30.5 for a day count is accepted;
    // an unknown top-level key such as "zzz" is dropped and a stored list adds "recent_files"
    // after the groups; a recent_files value that is not a list leaves the same keys as the
    // defaults.
    const Case cases[] = {
        {R"({"dcma": {"logic_pct": 0.1}})", "dcma", nullptr},
        {R"({"ui": {"extra": 1, "theme": "light"}})", "ui", R"({"theme": "light", "extra": 1})"},
        {R"({"ui": null, "sq": {}, "branding": 7})", "ui", R"({"theme": "dark"})"},
        {R"({"branding": 7})", "branding", R"({"firm_name": "", "logo_path": "", "accent_color": "#1e2229"})"},
        // A value of the wrong kind would stop every analysis; its default stays.
        {R"({"snapshots": {"auto_save": "yes", "max_age_days": 30.5, "max_per_project": null}})", "snapshots",
         R"({"auto_save": true, "max_age_days": 30.5, "max_per_project": 0})"},
        {R"({"zzz": 1, "snapshots": {}, "recent_files": ["/a"], "dcma": {}})", "",
         R"(["dcma", "sq", "manpower", "dcma_weights", "branding", "ui", "reports", "sharing", "snapshots", "risk", )"
         R"("recent_files"])"},
        {R"({"recent_files": "not a list"})", "", nullptr},
    };
    // Every case overwrites the same file, so each load sees only that case's text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        write_text(file("settings.json"), c.stored);
        const Doc settings = load_settings();
        if (std::string(c.group).empty()) {
            const Doc keys = keys_of(settings);
            // A null expectation in a key-list case means "the same keys as the defaults".
            EXPECT_EQ(dump_json(keys, -1), c.expected ? c.expected : dump_json(Doc(keys_of(default_settings())), -1));
        } else if (c.expected) {
            EXPECT_EQ(dump_json(settings[c.group], -1), c.expected);
        } else {
            // The first case expects the full defaults with the single stored change, compared as
            // text so the kind of every number is checked too.
            Doc expected = default_settings();
            expected["dcma"]["logic_pct"] = 0.1;
            EXPECT_EQ(dump_json(settings), dump_json(expected));
        }
    }
}

TEST_F(SettingsStore, SaveWritesTheFileFormAndLoadReadsItBack)
{
    Doc settings = Doc::object();
    settings["dcma"] = {{"logic_pct", 0.05}, {"high_float_days", 44}, {"cpli_min", 1.0}};
    settings["branding"] = {{"firm_name", "Müller — Bau"}, {"logo_path", ""}};
    // The webhook URL is a credential: it must reach the vault, and the file must hold only an
    // empty string.
    settings["sharing"] = {{"slack_webhook_url", "https://hooks.example/T1/B2"}, {"email_smtp_port", 587}};
    // An unknown top-level group is still written, as `{}`, but loading drops it, as it does any
    // unknown top-level key.
    settings["empty"] = Doc::object();
    save_settings(settings);

    EXPECT_EQ(read_text(file("settings.json")), "{\n"
                                                "  \"dcma\": {\n"
                                                "    \"logic_pct\": 0.05,\n"
                                                "    \"high_float_days\": 44,\n"
                                                "    \"cpli_min\": 1.0\n"
                                                "  },\n"
                                                "  \"branding\": {\n"
                                                "    \"firm_name\": \"M\\u00fcller \\u2014 Bau\",\n"
                                                "    \"logo_path\": \"\"\n"
                                                "  },\n"
                                                "  \"sharing\": {\n"
                                                "    \"slack_webhook_url\": \"\",\n"
                                                "    \"email_smtp_port\": 587\n"
                                                "  },\n"
                                                "  \"empty\": {}\n"
                                                "}");
    EXPECT_EQ(vault->entries.at("slack_webhook_url"), "https://hooks.example/T1/B2");

    // A new store over the same vault, so the secret can come back only from the vault and not
    // from anything the previous store held.
    set_credential_store(std::make_unique<FakeCredentialStore>(vault)); // a new session reads the store again
    const Doc loaded = load_settings();
    EXPECT_EQ(loaded["branding"]["firm_name"], "Müller — Bau");
    // Dumping as text shows that the float kind of 1.0 survives the round trip instead of turning
    // into the integer 1.
    EXPECT_EQ(dump_json(loaded["dcma"]["cpli_min"]), "1.0");
    EXPECT_EQ(loaded["sharing"]["slack_webhook_url"], "https://hooks.example/T1/B2");
    EXPECT_FALSE(loaded.contains("empty"));
}

TEST_F(SettingsStore, BrokenFileLoadsDefaultsAndStaysUntilTheNextSave)
{
    // Three cases are unreadable text or a non-object document; the empty file is a fourth case,
    // which also loads as defaults.
    const std::string cases[] = {
        "{\"dcma\": {\"logic_pct\": 0.1",   // cut short
        "[1, 2, 3]",                        // JSON, but not a document
        "{\"ui\": {\"theme\": \"l\xff\"}}", // not UTF-8
        "",
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken);
        write_text(file("settings.json"), broken);
        EXPECT_EQ(load_settings(), default_settings());
        // Recording and clearing recent files rewrite the settings file, so these calls test that
        // bookkeeping leaves a broken file in place.
        push_recent_file(existing("plant.xer"));
        clear_recent_files();
        EXPECT_TRUE(load_recent_files().empty());
        EXPECT_EQ(read_text(file("settings.json")), broken) << "bookkeeping must not replace the user's file";

        Doc settings = load_settings();
        settings["ui"]["theme"] = "light";
        // A save over a broken file returns the path where the broken file was kept aside;
        // otherwise it returns no path.
        const auto kept = save_settings(settings);
        EXPECT_EQ(load_settings()["ui"]["theme"], "light");
        ASSERT_TRUE(kept.has_value()) << "the file that could not be read is kept, not written over";
        // The kept-aside copy holds the broken bytes unchanged.
        EXPECT_EQ(read_text(*kept), broken);
    }
}

// A settings file that cannot be read (a pipe no program writes to, too deep a nesting, broken JSON) is reported
// without waiting on it, and a save keeps it aside under a name of its own before writing the new one.
TEST_F(SettingsStore, AnUnreadableFileIsReportedAndKeptAsideWhenSaved)
{
    struct Case {
        std::function<void(const fs::path&)> make;
        std::string problem_end;
    };
    // The pipe case must return at once: opening a FIFO to read can block until a writer appears.
    // The nesting case stacks 3000 brackets against a limit of 100 levels. The last case has a
    // comma before the closing brace.
    const Case cases[] = {
        {[](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, ": is a pipe, not a file"},
        {[](const fs::path& path) { write_text(path, "{\"ui\": " + std::string(3000, '[')); },
         ": arrays and objects nested deeper than 100 levels"},
        {[](const fs::path& path) { write_text(path, "{\"ui\": {\"theme\": \"light\"},}"); },
         "parse error at line 1, column 27: syntax error while parsing object key - unexpected '}'; expected string "
         "literal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem_end);
        // A fresh folder for each case, so the aside file left by the previous case cannot get in
        // the way.
        fs::remove_all(folder());
        fs::create_directories(folder());
        c.make(file("settings.json"));
        std::string problem;
        EXPECT_EQ(load_settings(&problem), default_settings());
        // rfind from position 0 returns 0 only when the message starts with this prefix.
        EXPECT_EQ(problem.rfind("Could not read the settings file " + file("settings.json").string() + ": ", 0), 0u)
            << problem;
        EXPECT_TRUE(problem.ends_with(c.problem_end)) << problem << "\n" << c.problem_end;

        Doc settings = default_settings();
        settings["ui"]["theme"] = "light";
        // The unreadable file is renamed to `settings.json.unreadable` and the new settings are
        // written in its place.
        EXPECT_EQ(save_settings(settings), file("settings.json.unreadable"));
        // symlink_status checks the entry itself, so the check also holds when the entry kept
        // aside is the pipe.
        EXPECT_TRUE(fs::exists(fs::symlink_status(file("settings.json.unreadable"))));
        problem.clear();
        EXPECT_EQ(load_settings(&problem)["ui"]["theme"], "light");
        EXPECT_EQ(problem, "");
        // The file can now be read, so a second save keeps nothing aside and returns no path.
        EXPECT_EQ(save_settings(settings), std::nullopt);
    }
}

// Windows of one user may record files at the same moment: the file is locked from reading to writing, so no
// recorded path is lost to another's write.
TEST_F(SettingsStore, RecentFilesRecordedAtTheSameTimeAreAllKept)
{
    // Six existing files, each pushed five times from its own thread: 30 read-modify-write cycles
    // on one file.
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(existing("schedule" + std::to_string(i) + ".xer"));
    std::vector<std::thread> windows;
    for (const auto& path : paths)
        windows.emplace_back([&path] {
            for (int round = 0; round < 5; ++round)
                push_recent_file(path);
        });
    for (auto& window : windows)
        window.join();
    std::vector<std::string> recorded = load_recent_files();
    // The order between threads is not fixed, so only the set is compared. Six paths is under the
    // list's limit, so none may be dropped, and duplicates must collapse.
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, paths);
}

TEST_F(SettingsStore, SaveKeepsTheRecentFilesListOfTheFile)
{
    const std::string plant = existing("plant.xer");
    const std::string office = existing("office.xer");
    push_recent_file(plant);
    // `earlier` holds the list as it was after the first push; the second push changes only the
    // file.
    Doc earlier = load_settings(); // holds [plant]
    push_recent_file(office);

    earlier["ui"]["theme"] = "light";
    // Saving a document with an older list keeps the file's list, so the path recorded since then
    // is not lost.
    save_settings(earlier);
    EXPECT_EQ(load_recent_files(), (std::vector<std::string>{office, plant}));

    Doc without_list = load_settings();
    without_list.erase("recent_files");
    // A document with no list at all also leaves the stored list alone.
    save_settings(without_list);
    EXPECT_EQ(load_recent_files(), (std::vector<std::string>{office, plant}));

    fs::remove(file("settings.json"));
    // With no file on disk, the document's own list is not written either, so `recent_files` stays
    // out of the new file.
    save_settings(earlier);
    EXPECT_FALSE(Doc::parse(read_text(file("settings.json"))).contains("recent_files"));
}

TEST_F(SettingsStore, RecentFilesKeepTheEightNewestWithoutDuplicates)
{
    std::vector<std::string> paths;
    for (int i = 1; i <= 9; ++i)
        paths.push_back(existing("schedule" + std::to_string(i) + ".xer"));
    for (const auto& path : paths)
        push_recent_file(path);
    // With nine paths and a limit of eight, newest first gives paths[8] down to paths[1];
    // paths[0], pushed first, is dropped.
    std::vector<std::string> expected(paths.rbegin(), paths.rbegin() + 8); // 9 .. 2: the oldest dropped
    EXPECT_EQ(load_recent_files(), expected);

    push_recent_file(paths[4]); // already listed: moves to the front
    expected.erase(std::find(expected.begin(), expected.end(), paths[4]));
    expected.insert(expected.begin(), paths[4]);
    EXPECT_EQ(load_recent_files(), expected);

    // An empty path is ignored and leaves the list as it was.
    push_recent_file("");
    EXPECT_EQ(load_recent_files(), expected);

    // A deleted schedule is hidden but stays stored, and shows again when it comes back.
    fs::remove(paths[8]);
    std::vector<std::string> shown = expected;
    shown.erase(std::find(shown.begin(), shown.end(), paths[8]));
    EXPECT_EQ(load_recent_files(), shown);
    EXPECT_EQ(Doc::parse(read_text(file("settings.json")))["recent_files"].size(), 8u);
    write_text(paths[8], "back");
    EXPECT_EQ(load_recent_files(), expected);

    clear_recent_files();
    EXPECT_TRUE(load_recent_files().empty());
    // Clearing writes an empty list rather than removing the key.
    EXPECT_EQ(dump_json(Doc::parse(read_text(file("settings.json")))["recent_files"]), "[]");
}

TEST_F(SettingsStore, RecentFilesSkipEntriesThatAreNotText)
{
    const std::string plant = existing("plant.xer");
    // The stored list mixes a number and a null with one real path.
    write_text(file("settings.json"), R"({"recent_files": [3, ")" + plant + R"(", null]})");
    EXPECT_EQ(load_recent_files(), std::vector<std::string>{plant});
    const std::string office = existing("office.xer");
    push_recent_file(office);
    // The next push rewrites the list with only the text entries, so the skipped ones are gone
    // from the file.
    EXPECT_EQ(dump_json(Doc::parse(read_text(file("settings.json")))["recent_files"], -1),
              dump_json(Doc{office, plant}, -1));
}

TEST_F(SettingsStore, ProfilesAreSavedUnderCleanNamesAndLoadedMerged)
{
    Doc settings = default_settings();
    settings["dcma"]["logic_pct"] = 0.2;
    // '/' and '#' are removed while the blanks around them stay, so "Acme / Site #2" becomes "Acme
    // Site 2" with two spaces.
    const fs::path written = save_profile("Acme / Site #2", settings);
    EXPECT_EQ(written, folder() / "profiles" / "Acme  Site 2.json");
    // Outer blanks are trimmed; non-ASCII letters, '-' and '_' are kept.
    save_profile("  Bürö-1_x  ", Doc{{"ui", {{"theme", "light"}}}});
    save_profile("alpha", Doc::object());
    // The list is in byte order, so the upper-case initials come before "alpha".
    EXPECT_EQ(list_profiles(), (std::vector<std::string>{"Acme  Site 2", "Bürö-1_x", "alpha"}));

    EXPECT_EQ(load_profile("Acme  Site 2")["dcma"]["logic_pct"], 0.2);
    const Doc merged = load_profile("Bürö-1_x");
    EXPECT_EQ(merged["ui"]["theme"], "light");
    // A loaded profile is laid over the defaults, so it has every default group even when it
    // stores only "ui".
    EXPECT_EQ(keys_of(merged), keys_of(default_settings()));

    struct Case {
        std::string name;
        std::string message;
    };
    // Blank names fail as empty; names whose every character is removed fail as having no valid
    // characters.
    const Case failures[] = {
        {"", "Profile name cannot be empty"},
        {" \t ", "Profile name cannot be empty"},
        {"///", "Profile name has no valid characters"},
        {"#!?", "Profile name has no valid characters"},
    };
    for (const auto& c : failures)
        EXPECT_EQ(error_of([&] { save_profile(c.name, settings); }), c.message) << c.name;

    EXPECT_EQ(error_of([] { load_profile("Nope"); }), "Profile not found: Nope");
    // A name that climbs out of the profiles folder is not found, even though a settings.json
    // exists one level up.
    EXPECT_EQ(error_of([] { load_profile("../settings"); }), "Profile not found: ../settings");
    // Unlike the main settings file, a broken profile is an error and does not fall back to
    // defaults.
    write_text(folder() / "profiles" / "Broken.json", "{oops");
    EXPECT_EQ(error_of([] { load_profile("Broken"); }),
              "Profile 'Broken' could not be read: " + (folder() / "profiles" / "Broken.json").string() +
                  " is not a settings document");

    delete_profile("alpha");
    // Deleting a profile that no longer exists does nothing.
    delete_profile("alpha"); // already gone: no error
    save_settings(default_settings());
    // The settings file now exists, so this checks that a name outside the profiles folder cannot
    // delete it.
    delete_profile("../settings"); // names outside the profiles folder are no profile
    EXPECT_TRUE(fs::exists(file("settings.json")));
    // A broken profile is still listed; it fails only when it is loaded.
    EXPECT_EQ(list_profiles(), (std::vector<std::string>{"Acme  Site 2", "Broken", "Bürö-1_x"}));
}

TEST_F(SettingsStore, WeightPresetsComeFirstAndCannotBeReplaced)
{
    // The three presets come first, in this fixed order, before any profiles stored on disk.
    EXPECT_EQ(list_weight_profiles(), (std::vector<std::string>{"Standard", "Aggressive", "Lenient"}));
    EXPECT_EQ(dump_json(load_weight_profile("Aggressive"), -1),
              R"({"1": 2.0, "2": 2.0, "3": 1.5, "4": 1.0, "5": 1.5, "6": 1.0, "7": 3.0, "8": 1.0, "9": 2.0, )"
              R"("10": 1.0, "11": 1.5, "12": 2.0, "13": 2.0, "14": 1.5})");
    EXPECT_EQ(load_weight_profile("Standard")["7"], 1.0);
    EXPECT_EQ(load_weight_profile("Lenient")["14"], 0.5);

    // Weights are stored as floats, so the integer 2 is written as 2.0; '#' is removed from the
    // name.
    const fs::path written = save_weight_profile("Mine #1", Doc{{"1", 2}, {"7", 0.25}});
    EXPECT_EQ(written, folder() / "weight_profiles" / "Mine 1.json");
    EXPECT_EQ(read_text(written), "{\n  \"1\": 2.0,\n  \"7\": 0.25\n}");
    EXPECT_EQ(dump_json(load_weight_profile("Mine 1"), -1), R"({"1": 2.0, "7": 0.25})");

    // A user file named like a preset changes neither the list nor the loaded values: loading
    // Lenient still gives the preset value 0.5.
    write_text(folder() / "weight_profiles" / "Lenient.json", R"({"1": 9})");
    write_text(folder() / "weight_profiles" / "Bad.json", R"({"1": "heavy"})");
    // User profiles follow the presets in name order; the invalid "Bad" is listed all the same.
    EXPECT_EQ(list_weight_profiles(), (std::vector<std::string>{"Standard", "Aggressive", "Lenient", "Bad", "Mine 1"}));
    EXPECT_EQ(load_weight_profile("Lenient")["1"], 0.5);

    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // Preset names are case-sensitive ("standard" is not found), presets cannot be saved over or
    // deleted, and a non-numeric weight fails both on save and on load.
    const Case failures[] = {
        {[] { save_weight_profile("  ", Doc::object()); }, "Weight profile name cannot be empty"},
        {[] { save_weight_profile("Standard", Doc::object()); },
         "'Standard' is a built-in preset; pick a different name"},
        {[] { save_weight_profile("%%", Doc::object()); }, "Weight profile name has no valid characters"},
        {[] {
             save_weight_profile("x", Doc{{"1", "heavy"}});
         },
         "Could not save weight profile 'x': the weight of check 1 is not a number"},
        {[] { load_weight_profile("standard"); }, "Weight profile not found: standard"},
        {[] { load_weight_profile("Bad"); },
         "Weight profile 'Bad' could not be read: the weight of check 1 is not a number"},
        {[] { delete_weight_profile("Aggressive"); }, "Cannot delete a built-in weight preset"},
    };
    for (const auto& c : failures)
        EXPECT_EQ(error_of(c.call), c.message);

    delete_weight_profile("Mine 1");
    // Deleting a weight profile that is already gone does nothing.
    delete_weight_profile("Mine 1");
    EXPECT_FALSE(fs::exists(written));
}

TEST_F(SettingsStore, InstallingALogoReplacesTheOldOneWithAFaithfulCopy)
{
    // An empty source installs nothing and returns an empty path.
    EXPECT_EQ(install_logo(""), "");
    EXPECT_EQ(get_logo_path(), "");
    EXPECT_EQ(error_of([&] { install_logo(outside("missing.png").string()); }),
              "Logo file not found: " + outside("missing.png").string());

    write_text(outside("first.png"), "PNG bytes");
    // The copy is named `firm_logo` plus the source's extension and placed in the settings folder.
    EXPECT_EQ(install_logo(outside("first.png").string()), file("firm_logo.png").string());

    write_text(outside("Logo.JPG"), "JPEG bytes");
    // Read-only permissions and a date 400 days back let the test check that the copy keeps both.
    fs::permissions(outside("Logo.JPG"), fs::perms::owner_read | fs::perms::group_read);
    const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(outside("Logo.JPG"), stamp);
    const std::string installed = install_logo(outside("Logo.JPG").string());
    // The extension is lower-cased: "Logo.JPG" is installed as `firm_logo.jpg`.
    EXPECT_EQ(installed, file("firm_logo.jpg").string());
    EXPECT_EQ(get_logo_path(), installed);
    EXPECT_EQ(read_text(installed), "JPEG bytes");
    EXPECT_EQ(fs::status(installed).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(fs::last_write_time(installed), stamp);
    // The earlier PNG is removed, so only one logo exists at a time.
    EXPECT_FALSE(fs::exists(file("firm_logo.png")));

    // Installing again over a read-only copy still works; a source without extension becomes a PNG.
    EXPECT_EQ(install_logo(outside("Logo.JPG").string()), installed);
    write_text(outside("logo"), "raw");
    // A source without an extension is installed as `.png`, and the JPEG installed before it is
    // removed.
    EXPECT_EQ(install_logo(outside("logo").string()), file("firm_logo.png").string());
    std::vector<std::string> logos;
    for (const auto& entry : fs::directory_iterator(folder()))
        logos.push_back(entry.path().filename().string());
    // The settings folder holds exactly the logo, since nothing in this test saved settings.json.
    EXPECT_EQ(logos, std::vector<std::string>{"firm_logo.png"});

    remove_logo();
    EXPECT_EQ(get_logo_path(), "");
}

TEST_F(SettingsStore, NoCredentialEverReachesAFile)
{
    // These values contain "SECRET" so the scan below can find even part of one in any file.
    const std::string webhook = "https://hooks.slack.com/services/T000/B000/SECRETHOOK";
    const std::string password = "pässwörd-SECRET-42";
    Doc settings = load_settings();
    settings["sharing"]["slack_webhook_url"] = webhook;
    settings["sharing"]["email_smtp_password"] = password;
    settings["sharing"]["email_smtp_user"] = "planner@example.com";
    save_settings(settings);
    save_profile("With secrets", settings);
    push_recent_file(existing("plant.xer"));
    // Files are written four ways: settings, a profile, the recent-files list and a weight
    // profile; each must be free of secrets.
    save_weight_profile("w", settings["dcma_weights"]);

    // A legacy file with the secret in it: read, honoured, and cleared by the next save.
    write_text(folder() / "profiles" / "Legacy.json", R"({"sharing": {"email_smtp_password": "legacy-SECRET"}})");
    const Doc legacy = load_profile("Legacy");
    EXPECT_EQ(legacy["sharing"]["email_smtp_password"], "legacy-SECRET");
    // Saving the profile moves its password into the vault and blanks it in the file; the vault
    // entry is shared with the settings, so it now holds this value.
    save_profile("Legacy", legacy);
    EXPECT_EQ(vault->entries.at("email_smtp_password"), "legacy-SECRET");

    // Files escape non-ASCII characters, so a plain search for the password would miss an escaped
    // copy; the third argument asks for that ASCII-only spelling.
    std::vector<std::string> escaped; // the password as the ASCII-only file form would spell it
    for (const std::string& secret : {webhook, password, std::string("legacy-SECRET")})
        escaped.push_back(dump_json(Doc(secret), -1, true));
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder())) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string text = read_text(entry.path());
        for (const std::string& needle :
             {webhook, password, escaped[0], escaped[1], escaped[2], std::string("SECRET")}) {
            EXPECT_EQ(text.find(needle), std::string::npos) << entry.path() << " holds " << needle;
        }
    }
    // At least settings.json, the two profiles and the weight profile are scanned, so the test
    // cannot pass by finding no files.
    EXPECT_GE(files, 4);
    // The SMTP user name is not a credential and stays in the file.
    EXPECT_EQ(Doc::parse(read_text(file("settings.json")))["sharing"]["email_smtp_user"], "planner@example.com");
}

TEST_F(SettingsStore, APasswordFoundInTheFileMovesToTheCredentialStoreOnSave)
{
    write_text(file("settings.json"), R"({"sharing": {"email_smtp_host": "smtp.example.com", )"
                                      R"("email_smtp_password": "hunter2"}})");
    // A different vault value checks which one wins when both exist.
    vault->entries["email_smtp_password"] = "older";
    Doc settings = load_settings();
    EXPECT_EQ(settings["sharing"]["email_smtp_password"], "hunter2"); // the file's value takes effect
    EXPECT_EQ(vault->entries.at("email_smtp_password"), "older");     // nothing moves before a save

    save_settings(settings);
    EXPECT_EQ(vault->entries.at("email_smtp_password"), "hunter2");
    const Doc stored = Doc::parse(read_text(file("settings.json")));
    // After the save, the file keeps the field but with an empty value.
    EXPECT_EQ(stored["sharing"]["email_smtp_password"], "");
    EXPECT_EQ(stored["sharing"]["email_smtp_host"], "smtp.example.com");

    // Clearing the field removes the entry; resetting the settings removes both.
    vault->entries["slack_webhook_url"] = "https://hooks.example/x";
    // A new store over the same vault, so the preloaded webhook entry is read as a new session
    // would read it.
    set_credential_store(std::make_unique<FakeCredentialStore>(vault));
    settings = load_settings();
    EXPECT_EQ(settings["sharing"]["slack_webhook_url"], "https://hooks.example/x");
    settings["sharing"]["email_smtp_password"] = "";
    save_settings(settings);
    // An empty password deletes its vault entry, while the other credential is left alone.
    EXPECT_EQ(vault->entries.count("email_smtp_password"), 0u);
    EXPECT_EQ(vault->entries.count("slack_webhook_url"), 1u);
    // A reset returns the defaults and deletes every credential in the vault.
    EXPECT_EQ(reset_settings(), default_settings());
    EXPECT_TRUE(vault->entries.empty());
    EXPECT_EQ(credential_status().text, "stored in the system keyring");
}

TEST_F(SettingsStore, WithoutACredentialStoreSecretsLastForTheSessionOnly)
{
    // The fake store now fails every request, as a machine without a secret service would.
    vault->available = false;
    Doc settings = load_settings();
    EXPECT_EQ(settings["sharing"]["slack_webhook_url"], "");
    settings["sharing"]["slack_webhook_url"] = "https://hooks.example/session";
    save_settings(settings);

    // The secret is kept in memory, so loading again in the same session still returns it, while
    // the file holds none of it.
    EXPECT_EQ(load_settings()["sharing"]["slack_webhook_url"], "https://hooks.example/session");
    EXPECT_EQ(read_text(file("settings.json")).find("hooks.example"), std::string::npos);
    const CredentialStatus status = credential_status();
    EXPECT_EQ(status.kind, CredentialStatus::Kind::MEMORY_ONLY);
    EXPECT_EQ(status.text, "kept in memory for this session only: no credential store available");
    // The fake store reports this message as its reason, and the status passes it on word for
    // word.
    EXPECT_EQ(status.reason, "The name org.freedesktop.secrets was not provided by any .service files");

    // Once the store has failed it is not asked again: every save would otherwise wait for it.
    const int asked = vault->operations;
    // The counter shows the save made no request to the store after it had failed.
    save_settings(load_settings());
    EXPECT_EQ(vault->operations, asked);
    EXPECT_TRUE(vault->entries.empty());

    // The next session starts without the secret.
    set_credential_store(std::make_unique<FakeCredentialStore>(vault));
    EXPECT_EQ(load_settings()["sharing"]["slack_webhook_url"], "");
}

TEST_F(SettingsStore, StatusAsksTheStoreOnceBeforeFirstUse)
{
    // The first status query asks the store whether it works.
    EXPECT_EQ(credential_status().kind, CredentialStatus::Kind::SYSTEM);
    vault->available = false;
    // Installing a new store resets that answer, so the next query asks again and now sees the
    // failure.
    set_credential_store(std::make_unique<FakeCredentialStore>(vault));
    EXPECT_EQ(credential_status().kind, CredentialStatus::Kind::MEMORY_ONLY);
}

// The real system store: runs where a Secret Service answers (a desktop session, or a test run under dbus-run-session
// with an unlocked gnome-keyring-daemon), and is skipped elsewhere.
TEST(SystemCredentialStore, WritesReadsAndRemovesAnEntry)
{
    KeychainCredentialStore store("Corvalith tests", 20000);
    // The process id keeps concurrent runs from writing the same entry.
    const std::string key = "settings_test-" + std::to_string(::getpid());
    try {
        // The first write also probes for a store: if it throws, the test is skipped instead of
        // failing. The value contains non-ASCII and a four-byte UTF-8 character to check that the
        // text comes back byte for byte.
        store.write(key, "p\u00e4ss \U0001F511 word");
    } catch (const CredentialStoreError& e) {
        GTEST_SKIP() << "no system credential store on this machine: " << e.what();
    }
    EXPECT_EQ(store.read(key), std::optional<std::string>("p\u00e4ss \U0001F511 word"));
    // Writing an existing key replaces its value.
    store.write(key, "second");
    EXPECT_EQ(store.read(key), std::optional<std::string>("second"));
    store.remove(key);
    EXPECT_EQ(store.read(key), std::nullopt);
    // Removing an entry that is already gone is not an error.
    store.remove(key); // no entry: no error
}
