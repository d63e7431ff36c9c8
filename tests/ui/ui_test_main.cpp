#include <gtest/gtest.h>

#include <QApplication>

// Memory the system libraries keep until the process ends, which the leak checker of sanitized builds would report:
// fontconfig's pattern cache (filled again when a theme switch restyles every widget) and D-Bus without a session bus.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

// Widget tests draw on the offscreen platform unless the caller names another one.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
