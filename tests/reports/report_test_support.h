#pragma once

// What the report tests share: a GUI application on the offscreen platform for the text and pictures Qt sets, a
// shell command's output, and a workbook as tests/reports/xlsx_dump.py reads it with openpyxl.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/doc.h"
#include "test_paths.h"

namespace corvalith::report_tests {

// Installed with ::testing::AddGlobalTestEnvironment; a test can take `app` away to see what happens without it.
class OffscreenGuiApplication : public ::testing::Environment
{
public:
    explicit OffscreenGuiApplication(const char* name) : _name(name) {}

    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        _argv[0] = _name.data();
        app = std::make_unique<QGuiApplication>(_argc, _argv.data());
    }
    void TearDown() override { app.reset(); }

    static inline std::unique_ptr<QGuiApplication> app;

private:
    std::string _name;
    int _argc = 1;
    std::array<char*, 2> _argv{};
};

// What a command printed (stdout and stderr) and, in `status`, how it ended.
inline std::string run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 4096> chunk{};
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
        out.append(chunk.data(), n);
    const int code = ::pclose(pipe);
    if (status)
        *status = code;
    return out;
}

// What the workbook holds, as xlsx_dump.py prints it (`rows_only`: the cell values alone).
inline Doc read_workbook(const std::filesystem::path& file, bool rows_only = false)
{
    int status = -1;
    const std::string out = run(std::string("/usr/bin/python3 '" CORVALITH_SOURCE_DIR "/tests/reports/xlsx_dump.py' ") +
                                    (rows_only ? "--rows '" : "'") + file.string() + "'",
                                &status);
    if (status != 0)
        throw std::runtime_error("xlsx_dump.py failed: " + out);
    return Doc::parse(out);
}

inline const Doc& sheet_of(const Doc& workbook, const std::string& name)
{
    for (const Doc& sheet : workbook["sheets"])
        if (sheet["name"] == name)
            return sheet;
    throw std::runtime_error("no sheet " + name);
}

// A cell that holds a value; null when there is none.
inline const Doc& cell(const Doc& sheet, const std::string& address)
{
    static const Doc none;
    const Doc& cells = sheet["cells"];
    return cells.contains(address) ? cells[address] : none;
}

} // namespace corvalith::report_tests
