#pragma once

#include <map>
#include <memory>

#include "platform/free_notification.h"
#include "platform/mutex.h"

namespace koralind::sql {
class TOSTRELDatabase;
class TOSTRELSession;
}  // namespace koralind::sql

namespace koralind::sql::script_bindings {

// The database references scripts took through OpenDatabase. A script gives back only those:
// a reference a dataset holds is the dataset's, and giving it back for the dataset would close,
// or free, the database under it.
class TScriptDatabaseReferences : public platform::TFreeNotifyTarget,
                                  public std::enable_shared_from_this<TScriptDatabaseReferences> {
public:
    static TScriptDatabaseReferences& Instance();

    // The session's database of that name opened with one more reference, counted as the
    // script's.
    TOSTRELDatabase& Open(TOSTRELSession& session, const std::string& name);
    void Taken(TOSTRELDatabase& database);
    // Gives one of the script's references back through the database's session; a database the
    // scripts hold no reference of raises.
    void Close(TOSTRELDatabase* database);

    void ObjectFreed(platform::TObject* object) override;

private:
    platform::Mutex lock_;
    std::map<const platform::TObject*, int> counts_ GUARDED_BY(lock_);
};

}  // namespace koralind::sql::script_bindings
