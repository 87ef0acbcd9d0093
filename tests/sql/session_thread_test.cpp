// A session of its own on another thread: it reads a table's BLOBs and writes the table in
// transactions while this thread's session keeps the same table open and reads it, as the
// thumbnail builder's reader does beside the window's cursors. Each session has its own directory
// and shared table, so the two meet only in the process-wide file list and byte-range locks.

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/table/data_table.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "table_fixture.h"

namespace koralind::sql::table_test {
namespace {

constexpr int kRecords = 120;
constexpr int kRun = 16;

std::string Body(int id) {
    return std::string(3000 + id * 37, static_cast<char>('a' + id % 26));
}

std::string Digest(const std::string& body) {
    return std::to_string(body.size()) + body.substr(0, 1);
}

class SessionThreadTest : public TableTest {
protected:
    void CreateNotes() {
        using namespace engine;
        CreateTable("Notes", {{dataset_test::Field("ID", fldInteger),
                               dataset_test::Field("Body", fldBlob, 0, fldstMemo),
                               dataset_test::Field("Digest", fldString, 20)},
                              dataset_test::IndexLayout{"", {1}},
                              {}});
        auto table = MakeComponent("Notes");
        table->Open();
        for (int id = 1; id <= kRecords; ++id) {
            table->Append();
            table->FieldByName("ID").SetAsInteger(id);
            table->FieldByName("Body").SetAsString(Body(id));
            table->Post();
        }
    }
};

// The reader's thread: its own session, database and two tables, one walking the records and
// one writing each record's digest, a run of records per transaction.
void DigestOnOwnSession(const std::string& folder, std::atomic<int>& written) {
    TOSTRELSession session(nullptr);
    session.SetSessionName("Reader");
    TOSTRELDatabase database(nullptr);
    database.SetSessionName("Reader");
    database.SetDatabaseName("ReaderNotes");
    database.SetDirectory(folder);
    TOSTRELTable walk(nullptr);
    TOSTRELTable store(nullptr);
    for (TOSTRELTable* table : {&walk, &store}) {
        table->SetSessionName("Reader");
        table->SetDatabaseName("ReaderNotes");
        table->SetTableName("Notes");
        table->Open();
    }
    walk.SetFilter("ID > 0");
    walk.SetFiltered(true);
    engine::TDataTable& shared = *store.Handle()->Table();
    for (walk.First(); !walk.Eof();) {
        shared.StartTransaction();
        for (int i = 0; i < kRun && !walk.Eof(); ++i, walk.Next()) {
            const std::string digest = Digest(walk.FieldByName("Body").AsString());
            ASSERT_TRUE(store.Locate("ID", platform::Variant(walk.FieldByName("ID").AsInteger()), {}));
            store.Edit();
            store.FieldByName("Digest").SetAsString(digest);
            store.Post();
        }
        shared.Commit(true);
        written += kRun;
    }
    store.Close();
    walk.Close();
    database.Close();
}

TEST_F(SessionThreadTest, ASessionOnAnotherThreadReadsAndWritesWhileThisOneReads) {
    CreateNotes();
    auto mine = MakeComponent("Notes");
    mine->Open();
    std::atomic<int> written{0};
    std::exception_ptr failure;
    std::thread reader([&] {
        try {
            DigestOnOwnSession(folder_.Path(), written);
        } catch (...) {
            failure = std::current_exception();
            written = kRecords;
        }
    });
    // Whatever this side sees while the other writes is a body and either no digest or the
    // body's own.
    int passes = 0;
    do {
        mine->Refresh();
        for (mine->First(); !mine->Eof(); mine->Next()) {
            const int id = mine->FieldByName("ID").AsInteger();
            const std::string body = mine->FieldByName("Body").AsString();
            ASSERT_EQ(body, Body(id));
            const std::string digest = mine->FieldByName("Digest").AsString();
            if (!digest.empty()) {
                ASSERT_EQ(digest, Digest(body)) << id;
            }
        }
        ++passes;
    } while (written < kRecords && passes < 1000);
    reader.join();
    ASSERT_FALSE(failure) << dataset_test::ErrorText([&] { std::rethrow_exception(failure); });
    mine->Refresh();
    int count = 0;
    for (mine->First(); !mine->Eof(); mine->Next(), ++count) {
        EXPECT_EQ(mine->FieldByName("Digest").AsString(),
                  Digest(Body(mine->FieldByName("ID").AsInteger())));
    }
    EXPECT_EQ(count, kRecords);
}

// Readers' sessions begin and end on their own threads while others look sessions up by name, as
// each thumbnail reader does when its tables attach. A lookup never reads the name of a session
// another thread is freeing, and of two threads asking for one name, one gets it.
TEST(SessionListThreads, SessionsEndOnOtherThreadsWhileNamesAreLookedUp) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 400;
    std::atomic<int> namedShared{0};
    std::atomic<int> mistakes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                TOSTRELSession own(nullptr);
                own.SetSessionName("Reader" + std::to_string(t) + "_" + std::to_string(round));
                if (Sessions().FindSession(own.SessionName()) != &own) ++mistakes;
                if (Sessions().FindSession("Nobody") != nullptr) ++mistakes;
                TOSTRELSession contested(nullptr);
                try {
                    const std::string name = "Shared" + std::to_string(round);
                    contested.SetSessionName(name);
                    ++namedShared;
                    if (Sessions().FindSession(name) != &contested) ++mistakes;
                } catch (const std::exception&) {
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mistakes, 0);
    // A name is free again once its holder ends, so each round's name went out at least once.
    EXPECT_GE(namedShared, kRounds);
    EXPECT_EQ(Sessions().FindSession("Shared0"), nullptr);
}

}  // namespace
}  // namespace koralind::sql::table_test
