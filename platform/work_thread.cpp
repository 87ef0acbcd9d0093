#include "platform/work_thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <system_error>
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
    : work_(std::move(work)), priority_(priority) {
    if (const int result = ::pthread_create(&thread_, nullptr, &TWorkThread::Run, this);
        result != 0) {
        throw std::system_error(result, std::generic_category(), "pthread_create");
    }
}

TWorkThread::~TWorkThread() {
    ::pthread_join(thread_, nullptr);
}

void* TWorkThread::Run(void* self) {
    auto& thread = *static_cast<TWorkThread*>(self);
    if (thread.priority_ == TThreadPriority::Background) LowerThisThread();
    thread.work_();
    return nullptr;
}

}  // namespace koralind::platform
