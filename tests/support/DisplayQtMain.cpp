/*
 * Runs the GoogleTest suite inside a QApplication connected to an X server started for this run.
 */
#include "tests/support/DisplayQtMain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace rurovaz::test {

int runTestsOnVirtualDisplay(int argc, char** argv, VirtualDisplayOptions options) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // Declared before the application, so it is destroyed after it; the variables must be set
    // before QApplication picks its platform.
    VirtualDisplay virtualDisplay(options);
    setenv("DISPLAY", virtualDisplay.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace rurovaz::test
