// Shared main of the test programs: a QApplication under the offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
#ifdef _WIN32
    // As the program does: no per-thread PCRE JIT stack (mingw-w64's thread_local destructors
    // run after the thread's storage is freed).
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
