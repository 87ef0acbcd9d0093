#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/base/engine_settings.h"
#include "engine/io/file_list.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "tests/engine/io/file_test_support.h"
#include "tests/peers/table_operations.h"

namespace koralind::engine::test {

// Structural locks give up after three quick attempts, so that refusals cost no time.
class ShortStructuralLocks {
public:
    ShortStructuralLocks() : saved_(CurrentEngineSettings()) {
        CurrentEngineSettings().structuralLockAttempts = 3;
        CurrentEngineSettings().structuralLockWaitMs = 0;
    }
    ~ShortStructuralLocks() { CurrentEngineSettings() = saved_; }
    ShortStructuralLocks(const ShortStructuralLocks&) = delete;
    ShortStructuralLocks& operator=(const ShortStructuralLocks&) = delete;

private:
    EngineSettings saved_;
};

// A session of its own whose user-level locks give up at once.
struct QuickSession {
    QuickSession() {
        session.LockRetryCount = 0;
        session.LockWaitTime = 0;
    }
    TDataSession session;
};

// A folder on disk with one table "BOOKS" of one text field, created and closed again, and a
// session with a directory on the folder.
class TableFolderTest : public ::testing::Test {
protected:
    static constexpr const char* kTable = "BOOKS";

    void SetUp() override {
        directory_ = local_.session.OpenDirectory("local", folder_.Path());
        int result = 0;
        TDataTable* created = directory_->CreateTable(
            kTable, false, false, tableops::NameTableDefinition(withBlob_), result);
        ASSERT_EQ(result, 0);
        ASSERT_EQ(directory_->CloseTable(created, false), 0);
    }

    void TearDown() override {
        local_.session.CloseDirectory(directory_);
        ProcessFileList().Clear();
    }

    TDataTable* Open(TDataDirectory* directory, bool exclusive = false) {
        TTableOpenRequest request;
        request.Exclusive = exclusive;
        int result = 0;
        TDataTable* table = directory->OpenTable(kTable, request, result);
        EXPECT_EQ(result, 0);
        return table;
    }
    TDataTable* Open(bool exclusive = false) { return Open(directory_, exclusive); }

    std::string FilePath(const std::string& extension) const {
        return folder_ / (std::string(kTable) + extension);
    }

    bool withBlob_ = false;
    ShortStructuralLocks shortLocks_;
    ScratchFolder folder_;
    QuickSession local_;
    TDataDirectory* directory_ = nullptr;
};

}  // namespace koralind::engine::test
