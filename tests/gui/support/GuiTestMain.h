#pragma once

#include "VarnApplication.h"
#include "gui/support/GuiHarness.h"

#include <QApplication>
#include <QTest>

// main() of a GUI test: the environment before the application object (a QApplication, as in
// the app), the app's own set-up, then the test class.
#define VARN_GUI_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char* argv[]) {                                                             \
        varn::test::GuiHarness::prepareEnvironment();                                              \
        QApplication app(argc, argv);                                                              \
        varn::ui::prepareApplication();                                                            \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
