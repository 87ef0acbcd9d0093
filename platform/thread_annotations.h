#pragma once

// Lock notes the compiler checks. Under Clang each macro is the thread-safety attribute of the
// same name, which -Wthread-safety checks (tools/thread_check.sh builds that way); under other
// compilers they expand to nothing.
//
//   CAPABILITY(kind)        a class whose objects are locks (platform::Mutex)
//   SCOPED_CAPABILITY       a class whose objects hold a lock while they live (platform::MutexLock)
//   GUARDED_BY(lock)        data read or written only with the lock held
//   PT_GUARDED_BY(lock)     what a pointer points to, read or written only with the lock held
//   REQUIRES(lock)          a function its callers call with the lock held
//   EXCLUDES(lock)          a function that takes the lock itself: callers must not hold it
//   ACQUIRE(lock), RELEASE(lock), TRY_ACQUIRE(result, lock)
//                           a function that takes or gives back the lock (the object's own lock
//                           when none is named)
//   RETURN_CAPABILITY(lock) a function that returns the lock
//   NO_THREAD_SAFETY_ANALYSIS
//                           a function the analysis cannot follow; the comment beside it says why

#if defined(__clang__)
#define KORALIND_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KORALIND_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(kind) KORALIND_THREAD_ANNOTATION(capability(kind))
#define SCOPED_CAPABILITY KORALIND_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(lock) KORALIND_THREAD_ANNOTATION(guarded_by(lock))
#define PT_GUARDED_BY(lock) KORALIND_THREAD_ANNOTATION(pt_guarded_by(lock))
#define REQUIRES(...) KORALIND_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) KORALIND_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) KORALIND_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KORALIND_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) KORALIND_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(lock) KORALIND_THREAD_ANNOTATION(lock_returned(lock))
#define NO_THREAD_SAFETY_ANALYSIS KORALIND_THREAD_ANNOTATION(no_thread_safety_analysis)
