#pragma once

// A program folder with the system tables in its data folder, a main window reduced to the
// three tables the commands close and reopen, and the commands' questions and file dialogs
// answered by the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/backup/backup_host.h"
#include "app/backup/cab_file.h"
#include "collection/install/system_tables.h"
#include "engine/io/rollback_journal.h"
#include "sql/database.h"
#include "sql/query.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/table.h"
#include "tests/collection/support/message_recorder.h"
#include "tests/collection/support/qt_application.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::app::backup::test {

// The main window as the commands see it: `collections`, `rpts` and `tblWebLinks` on the
// program's database, and a record of what the commands did to it.
class FakeWindow : public IBackupHost {
public:
    FakeWindow() {
        for (const char* name : {"Collections.DAT", "Reports.DAT", "weblinks.dat"}) {
            auto table = std::make_unique<sql::TOSTRELTable>(nullptr);
            table->SetDatabaseName("Koralind");
            table->SetTableName(name);
            tables_.push_back(std::move(table));
        }
    }

    void CloseTables() override {
        Log.push_back("close");
        for (auto& table : tables_) table->Close();
    }
    void ReopenSystemTables() override {
        Log.push_back("reopen");
        for (auto& table : tables_) table->Open();
    }
    std::string ItemTableName() const override { return ItemTable; }
    void RefreshCollections() override { Log.push_back("refresh"); }
    void ShowStatus(const std::string& text) override { Statuses.push_back(text); }
    void SetGauge(int percent) override {
        Gauges.push_back(percent);
        if (FailAtProgress && percent > 0) throw std::runtime_error("Injected failure");
    }

    bool TablesOpen() const {
        for (const auto& table : tables_)
            if (!table->Active()) return false;
        return true;
    }

    std::string ItemTable;
    bool FailAtProgress = false;
    std::vector<std::string> Log;
    std::vector<std::string> Statuses;
    std::vector<int> Gauges;

private:
    std::vector<std::unique_ptr<sql::TOSTRELTable>> tables_;
};

// Every file below the folder by its relative path, with its bytes.
inline bool IsKeptJournal(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    const std::string suffix = "-journal";
    return name.starts_with('.') && name.ends_with(suffix) &&
           !engine::TRollbackJournal::IsHot(file.string());
}

inline std::map<std::string, std::string> FolderState(const std::string& folder) {
    std::map<std::string, std::string> state;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        // An open table keeps its last journal, invalidated, beside its data file until it
        // closes: no data of the folder, and gone once a restore has closed the tables.
        if (IsKeptJournal(item.path())) continue;
        if (item.is_regular_file())
            state[std::filesystem::relative(item.path(), folder).string()] =
                engine::test::ReadWholeFile(item.path().string());
    }
    return state;
}

// The files in which two folder states differ, by name (the bytes are too many to show).
inline std::vector<std::string> Differences(const std::map<std::string, std::string>& expected,
                                            const std::map<std::string, std::string>& actual) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end())
            names.push_back("missing " + name);
        else if (found->second != bytes)
            names.push_back("changed " + name);
    }
    for (const auto& [name, bytes] : actual)
        if (expected.count(name) == 0) names.push_back("added " + name);
    return names;
}

class BackupTest : public ::testing::Test {
protected:
    BackupTest() {
        collection::testing::EnsureApplication();
        std::filesystem::create_directories(DataFolder());
        std::filesystem::create_directories(folder_ / "private");
        database_ = new sql::TOSTRELDatabase(&sql::Session());
        database_->SetDatabaseName("Koralind");
        database_->SetDirectory(DataFolder());
        sql::Session().SetPrivateDir(folder_ / "private");
        collection::CreateSystemTables(*database_);
        window_ = std::make_unique<FakeWindow>();
        window_->ReopenSystemTables();
        window_->Log.clear();

        setting_.ProgramFolder = folder_.Path();
        setting_.Host = window_.get();
        setting_.Dialogs.SaveArchive = [this](const std::string& proposed) {
            Proposed = proposed;
            return ArchiveChoice;
        };
        setting_.Dialogs.OpenArchive = [this] {
            ++OpenDialogs;
            return ArchiveChoice;
        };
        ArchiveChoice = folder_ / "DORezozu.DID";
    }
    ~BackupTest() override {
        window_.reset();
        sql::FreeSessions();
    }

    std::string DataFolder() const { return folder_ / "data"; }
    std::string TempFolder() const { return folder_ / "temp"; }
    FakeWindow& Window() { return *window_; }

    void Exec(const std::string& text) {
        sql::TOSTRELQuery query(nullptr);
        query.SetDatabaseName("Koralind");
        query.SetSQL(text);
        query.ExecSQL();
    }
    // Writes an archive of the files, each under the folder prefix given with it.
    void WriteArchive(const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& filesAndPrefixes) {
        TCABFile archive;
        archive.SetCABFile(path);
        for (const auto& [file, prefix] : filesAndPrefixes) {
            TCABFileEntry entry;
            entry.Name = file;
            entry.RelPath = prefix;
            archive.CABFileContents().Add(entry);
        }
        archive.Compress();
    }
    // The message shown last, empty when none.
    std::string LastMessage() const {
        return messages_.Messages.empty() ? std::string() : messages_.Messages.back();
    }

    engine::test::ScratchFolder folder_;
    sql::TOSTRELDatabase* database_ = nullptr;
    std::unique_ptr<FakeWindow> window_;
    collection::testing::MessageRecorder messages_;
    TBackupSetting setting_;
    std::optional<std::string> ArchiveChoice;
    std::string Proposed;
    int OpenDialogs = 0;
};

}  // namespace koralind::app::backup::test
