/*
 * Checks on which thread a TWorkThread runs its work and with what scheduling. The work writes
 * into local variables that are read after the thread object's scope has closed, so the tests need
 * its destructor to wait for the work.
 */
#include "platform/work_thread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace koralind::platform {
namespace {

// The defaults lie outside the valid ranges, so work that did not run cannot pass for a match.
struct TSchedule {
    int Policy = -1;
    int Nice = -100;
};

TSchedule ThisThreadsSchedule() {
    // Linux keeps the nice value per thread, hence the thread id in a call that names a process.
    return {::sched_getscheduler(0), ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()))};
}

TEST(WorkThread, RunsItsWorkOnAThreadOfItsOwnBeforeItEnds) {
    const std::thread::id starter = std::this_thread::get_id();
    std::thread::id worker;
    {
        TWorkThread thread([&] { worker = std::this_thread::get_id(); }, TThreadPriority::Normal);
    }
    EXPECT_NE(worker, std::thread::id());
    EXPECT_NE(worker, starter);
}

TEST(WorkThread, ANormalThreadKeepsTheStartersSchedule) {
    const TSchedule starter = ThisThreadsSchedule();
    TSchedule worker;
    { TWorkThread thread([&] { worker = ThisThreadsSchedule(); }, TThreadPriority::Normal); }
    EXPECT_EQ(worker.Policy, starter.Policy);
    EXPECT_EQ(worker.Nice, starter.Nice);
}

TEST(WorkThread, ABackgroundThreadAndTheThreadsItStartsRunLowered) {
    const TSchedule starter = ThisThreadsSchedule();
    TSchedule worker;
    TSchedule helper;
    {
        TWorkThread thread(
            [&] {
                worker = ThisThreadsSchedule();
                // On Linux a new thread inherits policy and nice value from its creator.
                std::thread([&] { helper = ThisThreadsSchedule(); }).join();
            },
            TThreadPriority::Background);
    }
    EXPECT_EQ(worker.Policy, SCHED_BATCH);
    EXPECT_EQ(worker.Nice, 19);
    EXPECT_EQ(helper.Policy, SCHED_BATCH);
    EXPECT_EQ(helper.Nice, 19);
    // The starter is left as it was.
    EXPECT_EQ(ThisThreadsSchedule().Policy, starter.Policy);
    EXPECT_EQ(ThisThreadsSchedule().Nice, starter.Nice);
}

}  // namespace
}  // namespace koralind::platform
