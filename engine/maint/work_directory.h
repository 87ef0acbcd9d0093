#pragma once

#include <string_view>

#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"

namespace koralind::engine {

// A database directory a maintenance operation writes a new table in: the in-memory database,
// or a folder. The session's reference is given back on every path.
class WorkDirectory {
public:
    WorkDirectory(TDataSession& session, bool inMemory, std::string_view folder)
        : session_(session),
          directory_(session.OpenDirectory(inMemory ? "MEMORY" : "", inMemory ? "" : folder)) {}
    ~WorkDirectory() { session_.CloseDirectory(directory_); }
    WorkDirectory(const WorkDirectory&) = delete;
    WorkDirectory& operator=(const WorkDirectory&) = delete;

    TDataDirectory& operator*() const { return *directory_; }
    TDataDirectory* operator->() const { return directory_; }

private:
    TDataSession& session_;
    TDataDirectory* directory_;
};

}  // namespace koralind::engine
