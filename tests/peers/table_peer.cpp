// A second process for the shared-table tests: one engine session with at most one open table,
// answering one line per command read from standard input, until standard input closes.
// Answers are 0 (or a number asked for) on success and the engine error code otherwise.
//
//   open <folder> <table> shared|exclusive    create <folder> <table>    close
//   cursor <folder> <table>  opens the table through a cursor, as an application does (with the
//                            checks of a first open), for the commands below to use
//   delete <folder> <table>                   rename <folder> <table> <new name>
//   settings <retry count> <wait ms>          structural <attempts> <wait ms>
//   lockrecord|unlockrecord <n>               locktable | unlocktable
//   locksem|unlocksem <slot>  -> 1 granted, 0 refused
//   beginwrite | endwrite | beginread | endread
//   start | commit | commitkeep | rollback
//   append <value> -> record number           write <n> <value>   (through the cursor, if open)
//   read <n> -> value                         count -> physical records
//   balance -> record 1 less the sum of the others, all read under one read bracket
//   dieat <n> whole|half     the process dies before its n-th change to a file from now on
//                            (see tests/engine/io/kill_point_files.h)
//   pauseatlock <n>          before its n-th lock attempt from now on the process writes a line
//                            "paused" and waits for a line before it goes on

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/base/engine_settings.h"
#include "engine/cursor/data_cursor.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/engine_globals.h"
#include "tests/engine/io/kill_point_files.h"
#include "tests/peers/table_operations.h"

namespace {

using namespace koralind::engine;
using tableops::CodeOf;

class Peer {
public:
    explicit Peer(std::shared_ptr<test::KillPointPlan> plan)
        : session_(GetEngineSession()), plan_(std::move(plan)) {}

    int Run(std::istringstream& words) {
        std::string command;
        words >> command;
        if (command == "open" || command == "create") return Open(words, command == "create");
        if (command == "cursor") return OpenCursor(words);
        if (command == "dieat") {
            std::int64_t change = 0;
            std::string how;
            words >> change >> how;
            plan_->ArmDeath(change, how == "half");
            return 0;
        }
        if (command == "pauseatlock") {
            std::int64_t lock = 0;
            words >> lock;
            plan_->ArmPause(lock);
            return 0;
        }
        if (command == "delete" || command == "rename") return Remove(words, command == "rename");
        if (command == "settings") return Settings(words);
        if (command == "structural") return Structural(words);
        if (command == "locksem" || command == "unlocksem") {
            std::int32_t slot = 0;
            words >> slot;
            return (command == "locksem" ? table_->LockSemaphore(slot)
                                         : table_->UnlockSemaphore(slot))
                       ? 1
                       : 0;
        }
        if (command == "append") {
            std::int32_t value = 0;
            words >> value;
            std::int32_t number = 0;
            const int code = CodeOf([&] { number = Write(value, 0); });
            return code != 0 ? code : number;
        }
        if (command == "read") {
            std::int32_t number = 0;
            words >> number;
            return tableops::ReadRecord(*table_, number);
        }
        if (command == "count") return tableops::RecordCount(*table_);
        if (command == "balance") {
            std::int32_t gap = 0;
            const int code = CodeOf([&] { gap = tableops::BalanceGap(*table_); });
            return code != 0 ? code : gap;
        }
        if (command == "close") return Close();
        return CodeOf([&] { Act(command, words); });
    }

private:
    void Act(const std::string& command, std::istringstream& words) {
        std::int32_t n = 0;
        std::int32_t value = 0;
        if (command == "lockrecord") {
            words >> n;
            table_->LockRecord(n);
            table_->EndChangeCheck();
        } else if (command == "unlockrecord") {
            words >> n;
            table_->UnlockRecord(n);
        } else if (command == "locktable") {
            table_->LockTable();
        } else if (command == "unlocktable") {
            table_->UnlockTable();
        } else if (command == "beginwrite") {
            table_->BeginWrite();
        } else if (command == "endwrite") {
            table_->EndWrite();
        } else if (command == "beginread") {
            table_->BeginRead();
        } else if (command == "endread") {
            table_->EndRead();
        } else if (command == "start") {
            directory_->StartTransaction();
        } else if (command == "commit" || command == "commitkeep") {
            directory_->Commit(command == "commit");
        } else if (command == "rollback") {
            directory_->Rollback();
        } else if (command == "write") {
            words >> n >> value;
            Write(value, n);
        }
    }

    int Open(std::istringstream& words, bool create) {
        std::string folder;
        std::string name;
        std::string mode;
        words >> folder >> name >> mode;
        Close();
        directory_ = session_->OpenDirectory("peer", folder);
        int result = 0;
        const int code = CodeOf([&] {
            if (create) {
                table_ = directory_->CreateTable(name, false, false,
                                                 tableops::NameTableDefinition(), result);
            } else {
                TTableOpenRequest request;
                request.Exclusive = mode == "exclusive";
                table_ = directory_->OpenTable(name, request, result);
            }
        });
        return code != 0 ? code : -result;
    }

    std::int32_t Write(std::int32_t value, std::int32_t number) {
        return cursor_ != nullptr ? tableops::WriteRecord(*cursor_, value, number)
                                  : tableops::WriteRecord(*table_, value, number);
    }

    int OpenCursor(std::istringstream& words) {
        std::string folder;
        std::string name;
        words >> folder >> name;
        Close();
        directory_ = session_->OpenDirectory("peer", folder);
        cursor_ = std::make_unique<TDataCursor>(*directory_);
        cursor_->SetTableName(name);
        const int code = CodeOf([&] { cursor_->Open(); });
        if (code != 0) {
            cursor_.reset();
            return code;
        }
        table_ = cursor_->Table();
        return 0;
    }

    int Remove(std::istringstream& words, bool rename) {
        std::string folder;
        std::string name;
        std::string newName;
        words >> folder >> name >> newName;
        TDataDirectory* directory = session_->OpenDirectory("peer", folder);
        int result = 0;
        const int code = CodeOf([&] {
            result = rename ? directory->RenameTable(name, newName, false, false)
                            : directory->DeleteTable(name, false);
        });
        session_->CloseDirectory(directory);
        return code != 0 ? code : -result;
    }

    int Settings(std::istringstream& words) {
        int retries = 0;
        int wait = 0;
        words >> retries >> wait;
        session_->LockRetryCount = static_cast<std::uint8_t>(retries);
        session_->LockWaitTime = static_cast<std::uint16_t>(wait);
        return 0;
    }

    int Structural(std::istringstream& words) {
        words >> CurrentEngineSettings().structuralLockAttempts >>
            CurrentEngineSettings().structuralLockWaitMs;
        return 0;
    }

    int Close() {
        if (directory_ == nullptr) return 0;
        const int code = CodeOf([&] {
            if (cursor_ != nullptr) {
                cursor_->Close();
            } else if (table_ != nullptr) {
                directory_->CloseTable(table_, false);
            }
        });
        cursor_.reset();
        table_ = nullptr;
        session_->CloseDirectory(directory_);
        directory_ = nullptr;
        return code;
    }

    TDataSession* session_;
    std::shared_ptr<test::KillPointPlan> plan_;
    TDataDirectory* directory_ = nullptr;
    std::unique_ptr<TDataCursor> cursor_;
    TDataTable* table_ = nullptr;
};

}  // namespace

int main() {
    InitializeEngine();
    {
        // Every disk file the peer opens can stop it where a test asks.
        auto plan = std::make_shared<test::KillPointPlan>();
        plan->pause = [] {
            std::cout << "paused" << std::endl;
            std::string goOn;
            std::getline(std::cin, goOn);
        };
        test::KillPointFiles files(plan);
        Peer peer(plan);
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::cout << peer.Run(words) << std::endl;
        }
    }
    FinalizeEngine();
    return 0;
}
