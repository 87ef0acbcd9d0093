#pragma once

#include <cstdint>
#include <string>

#include "sql/database_dataset.h"
#include "sql/dataset.h"

namespace koralind::engine {
class TDataDirectory;
}

namespace koralind::sql {

class TOSTRELDatabase;
class TOSTRELSession;

// Database flags: why a dataset holds its database. The dataset holds it from the first flag set
// to the last flag cleared.
enum TDBFlag : int {
    dbfOpened = 0,
    dbfPrepared = 1,
    dbfExecSQL = 2,
    dbfTable = 3,
    dbfFieldList = 4,
    dbfIndexList = 5,
    dbfStoredProc = 6,
    dbfExecProc = 7,
    dbfProcDesc = 8,
};

// A dataset bound by name to a session and a database component: opening takes the database
// (dbfOpened) before the cursor is made, closing gives it back after the cursor is gone.
//
// Invariant: Database() is set exactly while some flag is set, and the dataset is then in that
// database's list of datasets.
class TOSTRELDBDataSet : public TOSTRELDataSet, public TDatabaseDataSet {
public:
    static constexpr int kFlagCount = 16;

    // Takes the name of its owner's automatically named session, if the owner has one.
    explicit TOSTRELDBDataSet(platform::TComponent* owner);
    ~TOSTRELDBDataSet() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::string& DatabaseName() const { return databaseName_; }
    // Needs the dataset closed and no database held.
    virtual void SetDatabaseName(const std::string& value);
    const std::string& SessionName() const override { return sessionName_; }
    void SetSessionName(const std::string& value) override;

    TOSTRELDatabase* Database() const { return database_; }
    engine::TDataDirectory* DBHandle() const;
    // The held database's session; without one the session named SessionName, else the default
    // session.
    TOSTRELSession& DBSession() const;

    void Disconnect() override { Close(); }
    // Flag numbers 0 to 15.
    virtual void SetDBFlag(int flag, bool value);
    bool DBFlag(int flag) const;
    // True for status 0; any other status raises the engine exception of that code.
    bool CheckOpen(int status);
    TOSTRELDatabase& OpenDatabase();
    void CloseDatabase(TOSTRELDatabase* database);

protected:
    void OpenCursor(bool infoQuery) override;
    void CloseCursor() override;

private:
    void AttachWaitingDatabase();

    std::uint16_t flags_ = 0;
    TOSTRELDatabase* database_ = nullptr;
    std::string databaseName_;
    std::string sessionName_;
};

}  // namespace koralind::sql
