// A second process for the shared-table tests: one engine session with at most one open table,
// answering one line per command read from standard input, until standard input closes.
// Answers are 0 (or a number asked for) on success and the engine error code otherwise.
//
//   open <folder> <table> shared|exclusive    create <folder> <table>    close
//   delete <folder> <table>                   rename <folder> <table> <new name>
//   settings <retry count> <wait ms>          structural <attempts> <wait ms>
//   lockrecord|unlockrecord <n>               locktable | unlocktable
//   locksem|unlocksem <slot>  -> 1 granted, 0 refused
//   beginwrite | endwrite | beginread | endread
//   start | commit | commitkeep | rollback
//   append <value> -> record number           write <n> <value>
//   read <n> -> value                         count -> physical records

#include <iostream>
#include <sstream>
#include <string>

#include "engine/base/engine_settings.h"
#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/engine_globals.h"
#include "tests/peers/table_operations.h"

namespace {

using namespace koralind::engine;
using tableops::CodeOf;

class Peer {
public:
    Peer() : session_(GetEngineSession()) {}

    int Run(std::istringstream& words) {
        std::string command;
        words >> command;
        if (command == "open" || command == "create") return Open(words, command == "create");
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
            const int code = CodeOf([&] { number = tableops::WriteRecord(*table_, value); });
            return code != 0 ? code : number;
        }
        if (command == "read") {
            std::int32_t number = 0;
            words >> number;
            return tableops::ReadRecord(*table_, number);
        }
        if (command == "count") return tableops::RecordCount(*table_);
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
            tableops::WriteRecord(*table_, value, n);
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
            if (table_ != nullptr) directory_->CloseTable(table_, false);
        });
        table_ = nullptr;
        session_->CloseDirectory(directory_);
        directory_ = nullptr;
        return code;
    }

    TDataSession* session_;
    TDataDirectory* directory_ = nullptr;
    TDataTable* table_ = nullptr;
};

}  // namespace

int main() {
    InitializeEngine();
    {
        Peer peer;
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::cout << peer.Run(words) << std::endl;
        }
    }
    FinalizeEngine();
    return 0;
}
