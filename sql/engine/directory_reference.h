#pragma once

#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"

namespace koralind::sql {

// A directory opened through its session for a query's target, given back when the query goes.
class TDirectoryReference {
public:
    explicit TDirectoryReference(engine::TDataDirectory* directory) : directory_(directory) {}
    ~TDirectoryReference() { directory_->Session().CloseDirectory(directory_); }
    TDirectoryReference(const TDirectoryReference&) = delete;
    TDirectoryReference& operator=(const TDirectoryReference&) = delete;

    engine::TDataDirectory& Directory() const { return *directory_; }

private:
    engine::TDataDirectory* directory_;
};

}  // namespace koralind::sql
