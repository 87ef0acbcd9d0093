#pragma once

// Shared files that fail one chosen operation, put under real tables through the file list's
// factory: the n-th read, write (a truncation counts as one), flush or deletion of every file made
// while a FaultyFiles scope lives returns an operating-system failure, and every other operation
// does what the file's own kind does.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "engine/base/engine_error_codes.h"
#include "engine/io/file_list.h"
#include "engine/io/memory_file.h"
#include "engine/io/physical_file.h"
#include "tests/engine/io/scoped_file_factory.h"

namespace koralind::engine::test {

enum class FileOperation { Read, Write, Flush, Delete };

// Counts the operations of every file it was given to and fails the one numbered failAt (from
// 1; 0 fails none), or with persistent every one from there on, as a device that went away.
// Files keep it alive: they stay in the process's file list after a test.
struct FaultPlan {
    std::int64_t failAt = 0;
    bool persistent = false;
    std::int64_t count = 0;
    bool fired = false;
    FileOperation firedOperation = FileOperation::Read;
    std::string firedFile;  // the name of the file the first failure struck

    bool Fails(FileOperation operation, const std::string& file) {
        ++count;
        if (failAt == 0 || count < failAt || (count > failAt && !persistent)) return false;
        if (!fired) {
            firedOperation = operation;
            firedFile = file;
        }
        fired = true;
        return true;
    }
};

template <class File>
class FaultyFile final : public File {
public:
    explicit FaultyFile(std::shared_ptr<FaultPlan> plan) : plan_(std::move(plan)) {}

    std::int64_t Read(int openerId, void* buffer, std::int64_t count) override {
        if (plan_->Fails(FileOperation::Read, this->Name()))
            return -static_cast<std::int64_t>(errReadFailed);
        return File::Read(openerId, buffer, count);
    }
    std::int64_t Write(int openerId, const void* buffer, std::int64_t count) override {
        if (plan_->Fails(FileOperation::Write, this->Name()))
            return -static_cast<std::int64_t>(errWriteFailed);
        return File::Write(openerId, buffer, count);
    }
    std::int64_t Truncate(int openerId) override {
        if (plan_->Fails(FileOperation::Write, this->Name()))
            return -static_cast<std::int64_t>(errWriteFailed);
        return File::Truncate(openerId);
    }
    int Delete() override {
        if (plan_->Fails(FileOperation::Delete, this->Name()))
            return -static_cast<int>(errWriteFailed);
        return File::Delete();
    }
    int Flush() override {
        if (plan_->Fails(FileOperation::Flush, this->Name()))
            return -static_cast<int>(errWriteFailed);
        return File::Flush();
    }

private:
    std::shared_ptr<FaultPlan> plan_;
};

// While it lives, files new to the process's list are faulty ones that follow the plan.
class FaultyFiles {
public:
    explicit FaultyFiles(std::shared_ptr<FaultPlan> plan)
        : factory_([plan = std::move(plan)](bool inMemory) -> std::unique_ptr<TAbstractFile> {
              if (inMemory) return std::make_unique<FaultyFile<TMemoryFile>>(plan);
              return std::make_unique<FaultyFile<TPhysicalFile>>(plan);
          }) {}

private:
    ScopedFileFactory factory_;
};

}  // namespace koralind::engine::test
