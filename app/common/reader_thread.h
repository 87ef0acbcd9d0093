#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "platform/work_thread.h"

namespace koralind::app {

// One piece of reading work on a thread of its own: the work makes, uses and frees its engine
// session there (TReaderSession), and `finished` is called once on that thread with the result,
// or with the failure and an empty result.
template <class TResult>
class TReaderThread {
public:
    using TWork = std::function<TResult()>;
    using TFinished = std::function<void(TResult result, std::exception_ptr failure)>;

    TReaderThread(TWork work, TFinished finished, platform::TThreadPriority priority)
        : work_(std::move(work)),
          finished_(std::move(finished)),
          thread_([this] { Run(); }, priority) {}
    TReaderThread(const TReaderThread&) = delete;
    TReaderThread& operator=(const TReaderThread&) = delete;

private:
    void Run() noexcept {
        TResult result{};
        std::exception_ptr failure;
        try {
            result = work_();
        } catch (...) {
            result = TResult{};
            failure = std::current_exception();
        }
        finished_(std::move(result), failure);
    }

    const TWork work_;
    const TFinished finished_;
    // Last: the reader's end waits for the thread before the work it runs goes.
    platform::TWorkThread thread_;
};

}  // namespace koralind::app
