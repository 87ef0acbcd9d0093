#pragma once

#include <QApplication>
#include <gtest/gtest.h>

namespace koralind::collection::testing {

// The one QApplication of the test program, created on first use and kept for its whole run.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "collection_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

// A test whose members may be widgets: the application exists before they are made.
class QtTest : public ::testing::Test {
protected:
    QtTest() { EnsureApplication(); }
};

}  // namespace koralind::collection::testing
