#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

// The real P6 exports the integration tests run over, sorted by path.
inline std::vector<std::filesystem::path> real_xer_files()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(CORVALITH_REAL_FIXTURES))
        if (entry.path().extension() == ".xer")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}
