#pragma once

// The real P6 exports live outside the repository (tests/CMakeLists.txt says where). A test that reads them starts
// with SKIP_WITHOUT_REAL_FIXTURES(), so a checkout without them reports the test skipped rather than passed.
// CORVALITH_REAL_FIXTURES in the environment points a test run at another folder.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_paths.h"

inline std::filesystem::path real_fixtures_dir()
{
    if (const char* folder = std::getenv("CORVALITH_REAL_FIXTURES"); folder && *folder)
        return folder;
    return CORVALITH_REAL_FIXTURES;
}

inline bool have_real_fixtures()
{
    return std::filesystem::is_regular_file(real_fixtures_dir() / "MANIFEST.md");
}

inline std::filesystem::path real_fixture(const std::string& name)
{
    return real_fixtures_dir() / name;
}

// The exports the integration tests run over, sorted by path; none when the folder is missing.
inline std::vector<std::filesystem::path> real_xer_files()
{
    std::vector<std::filesystem::path> files;
    if (!have_real_fixtures())
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(real_fixtures_dir()))
        if (entry.path().extension() == ".xer")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

#define SKIP_WITHOUT_REAL_FIXTURES()                                                                                   \
    if (!have_real_fixtures())                                                                                         \
    GTEST_SKIP() << "real P6 exports not found in " << real_fixtures_dir().string()
