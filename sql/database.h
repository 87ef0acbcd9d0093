#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"

namespace koralind::engine {
class TDataDirectory;
}

namespace koralind::sql {

class TDatabaseDataSet;
class TOSTRELSession;

// A database component: one engine directory (a folder, or the in-memory database "MEMORY")
// opened in its session under an alias, DatabaseName.
//
// States: closed (Handle null) or connected. Open and Close move between them; DatabaseName,
// Directory and SessionName change only while closed. A temporary database is made by its
// session for a dataset that names a folder or an alias no component has; it lives until its
// reference count drops to 0 without KeepConnection, DropConnections or the deactivation of its
// session.
//
// Every connected database holds one reference of its engine directory, a borrowed one (shared
// with another component, or attached through SetHandle) too, so that the directory lives as
// long as any component still uses it.
class TOSTRELDatabase : public platform::TComponent {
public:
    // Binds to owner when it is a session, else to the default session (an automatically named
    // session of owner takes it instead).
    explicit TOSTRELDatabase(platform::TComponent* owner);
    // Closes the database and leaves its session.
    ~TOSTRELDatabase() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // Published properties.
    std::string EngineVersion() const;
    bool Connected() const { return handle_ != nullptr; }
    void SetConnected(bool value);
    const std::string& DatabaseName() const { return databaseName_; }
    // A non-temporary database's name begins with a letter, "_" or a non-ASCII character and is
    // not a folder path.
    void SetDatabaseName(const std::string& value);
    const std::string& Directory() const { return directory_; }
    void SetDirectory(const std::string& value);
    // Databases of one name that both share handles use one engine directory.
    bool HandleShared() const { return handleShared_; }
    void SetHandleShared(bool value);
    bool KeepConnection() const { return keepConnection_; }
    // Off on a database without references closes it.
    void SetKeepConnection(bool value);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& value);
    platform::TNotifyEvent BeforeConnect;

    std::size_t DataSetCount() const { return dataSets_.size(); }
    TDatabaseDataSet* DataSets(std::size_t index) const { return dataSets_.at(index); }
    void AddDataSet(TDatabaseDataSet* dataSet);
    void RemoveDataSet(TDatabaseDataSet* dataSet);

    engine::TDataDirectory* Handle() const { return handle_; }
    // Attaches an engine directory of this database's session (closing first when connected);
    // null only closes.
    void SetHandle(engine::TDataDirectory* directory);
    // The directory is another component's, or was attached through SetHandle.
    bool HandleBorrowed() const { return handleBorrowed_; }
    bool InTransaction() const;
    // Null when the session it was bound to has gone.
    TOSTRELSession* Session() const { return session_; }
    bool Temporary() const { return temporary_; }
    void SetTemporary(bool value) { temporary_ = value; }
    // Opens by TOSTRELSession::OpenDatabase not yet closed.
    int RefCount() const { return refCount_; }

    void Open();
    void Close();
    // Disconnects the datasets, the last first, until none is left.
    void CloseDataSets();
    void StartTransaction();
    // A final commit or rollback of the directory's transaction.
    void Commit();
    void Rollback();
    // Raises "Database name %s already exists." when another database of the session has the
    // name and not both share handles; a temporary one without references gives way (is freed).
    void ValidateName(std::string_view name);

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
    void Loaded() override;

private:
    friend class TOSTRELSession;

    void CheckInactive() const;
    void CheckActive() const;
    void CheckNameRules(std::string_view name) const;
    // Finds the session named SessionName (required: a missing one raises) and moves to it.
    void CheckSessionName(bool required);
    void BindSession(TOSTRELSession* session);
    // The session has gone or left the form: closed, out of its list, and forgotten.
    void ForgetSession();
    TOSTRELDatabase* FindSharedConnection() const;
    void ReleaseDirectory(engine::TDataDirectory* directory);

    std::vector<TDatabaseDataSet*> dataSets_;
    bool keepConnection_ = true;
    bool temporary_ = false;
    bool streamedConnected_ = false;
    bool handleBorrowed_ = false;
    bool handleShared_ = false;
    // Set while Close runs: the datasets it disconnects give their references back, which must
    // neither close nor free the database a second time.
    bool closing_ = false;
    int refCount_ = 0;
    engine::TDataDirectory* handle_ = nullptr;
    TOSTRELSession* session_ = nullptr;
    std::string sessionName_;
    std::string databaseName_;
    std::string directory_;
};

}  // namespace koralind::sql
