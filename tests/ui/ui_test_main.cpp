#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>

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
    const int status = RUN_ALL_TESTS();
    // Pool threads end here, while the libraries they used are still up: what those libraries keep per thread (the
    // random generators libcrypto gives each thread that libzip's writer runs on) is freed as each thread exits.
    // Left to the static destructors, the threads outlive libcrypto's own exit handler and their state is reported.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
