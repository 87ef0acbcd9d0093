#pragma once

#include <QApplication>
#include <cstdlib>

namespace koralind::fuzz {

// The harness's one QApplication, on the offscreen platform unless another is asked for, created
// on first use and kept for the whole run.
inline void EnsureApplication() {
    static QApplication* application = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)application;
}

}  // namespace koralind::fuzz
