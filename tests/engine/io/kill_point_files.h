#pragma once

// Disk files that stop their process at a chosen point of its work, put under real tables
// through the file list's factory, so that a test kills a writer, or holds a reader still, at
// the same place in every run:
//  - the process dies (SIGKILL) before its n-th change to a file: a write, a truncation or a
//    deletion, counted from when the plan was armed. With half, the dying write first puts down
//    the first half of its bytes, as a kill inside a long write may leave it;
//  - the process pauses before its n-th lock attempt, running the plan's pause routine (the
//    table peer tells the test and waits for its word), holding whatever it holds then.
// Only files new to the process's list are of this kind: a process that used the engine before
// clears its list first.

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "engine/io/file_list.h"
#include "engine/io/memory_file.h"
#include "engine/io/physical_file.h"
#include "tests/engine/io/scoped_file_factory.h"

namespace koralind::engine::test {

struct KillPointPlan {
    // Dies before the change numbered dieAtChange (from 1); 0 never.
    std::int64_t dieAtChange = 0;
    bool half = false;
    // Pauses before the lock attempt numbered pauseAtLock (from 1); 0 never.
    std::int64_t pauseAtLock = 0;
    std::function<void()> pause;
    std::int64_t changes = 0;
    std::int64_t locks = 0;

    void ArmDeath(std::int64_t change, bool halfWritten) {
        dieAtChange = change;
        half = halfWritten;
        changes = 0;
    }
    void ArmPause(std::int64_t lock) {
        pauseAtLock = lock;
        locks = 0;
    }
    // Counts the change about to be made; true when it is the one to die before.
    bool DiesNow() { return ++changes == dieAtChange; }
    void BeforeLock() {
        if (pauseAtLock != 0 && ++locks == pauseAtLock && pause) pause();
    }
};

[[noreturn]] inline void DieAtOnce() {
    ::kill(::getpid(), SIGKILL);
    for (;;) ::pause();
}

class KillPointFile final : public TPhysicalFile {
public:
    explicit KillPointFile(std::shared_ptr<KillPointPlan> plan) : plan_(std::move(plan)) {}

    std::int64_t Write(int openerId, const void* buffer, std::int64_t count) override {
        if (count > 0 && plan_->DiesNow()) {
            if (plan_->half) TPhysicalFile::Write(openerId, buffer, count / 2);
            DieAtOnce();
        }
        return TPhysicalFile::Write(openerId, buffer, count);
    }
    std::int64_t Truncate(int openerId) override {
        if (plan_->DiesNow()) DieAtOnce();
        return TPhysicalFile::Truncate(openerId);
    }
    int Delete() override {
        if (plan_->DiesNow()) DieAtOnce();
        return TPhysicalFile::Delete();
    }
    bool Lock(std::int64_t start, std::int64_t length) override {
        plan_->BeforeLock();
        return TPhysicalFile::Lock(start, length);
    }

private:
    std::shared_ptr<KillPointPlan> plan_;
};

// While it lives, disk files new to the process's list follow the plan.
class KillPointFiles {
public:
    explicit KillPointFiles(std::shared_ptr<KillPointPlan> plan)
        : factory_([plan = std::move(plan)](bool inMemory) -> std::unique_ptr<TAbstractFile> {
              if (inMemory) return std::make_unique<TMemoryFile>();
              return std::make_unique<KillPointFile>(plan);
          }) {}

private:
    ScopedFileFactory factory_;
};

}  // namespace koralind::engine::test
