#include "platform/work_thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace koralind::platform {
namespace {

constexpr int kLowestNice = 19;

// Only the calling thread: the policy and nice value of a Linux thread are its own.
void LowerThisThread() {
    sched_param parameters{};
    ::sched_setscheduler(0, SCHED_BATCH, &parameters);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestNice);
    // A new thread may start on the core of the thread that made it, ahead of it; lowered, it
    // would still keep that core until the next scheduler tick, several milliseconds on common
    // kernels. Yielding gives it back now.
    ::sched_yield();
}

}  // namespace

TWorkThread::TWorkThread(std::function<void()> work, TThreadPriority priority)
    : thread_([work = std::move(work), priority] {
          if (priority == TThreadPriority::Background) LowerThisThread();
          work();
      }) {}

TWorkThread::~TWorkThread() {
    thread_.join();
}

}  // namespace koralind::platform
