// The single-instance lock lives as long as the process, so its tests have a test program
// process of their own (one test file, one process) and a runtime folder of their own.

#include "collection/toolbox/instance_lock.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "tests/engine/io/file_test_support.h"

extern char** environ;

namespace koralind::collection::toolbox {
namespace {

TEST(InstanceLock, TheFirstCallHoldsTheLockAndEveryLaterOneSeesIt) {
    engine::test::ScratchFolder runtime;
    ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1), 0);
    EXPECT_EQ(InstanceLockFile(), runtime / "Koralind.lock");

    EXPECT_FALSE(getPrevInst());
    EXPECT_TRUE(getPrevInst());

    // Another process asks for a write lock on the same file (a POSIX record lock, which an
    // open-file-description lock excludes) and is refused it.
    const std::string probe =
        "import fcntl, sys\n"
        "f = open(sys.argv[1], 'r+')\n"
        "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n";
    const std::string file = runtime / "Koralind.lock";
    const char* argv[] = {"python3", "-c", probe.c_str(), file.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(
        ::posix_spawnp(&child, "python3", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace koralind::collection::toolbox
