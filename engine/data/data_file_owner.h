#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace koralind::engine {

// What the data file handler needs of the table that owns it. The table is shared by every
// cursor of the process that has the table open and serialises their use of the handler.
class TDataFileOwner {
public:
    virtual ~TDataFileOwner() = default;

    // The name engine errors carry.
    virtual std::string TableName() const = 0;
    // Inside a transaction modified records must stay cached (the cache grows instead of writing
    // them back to make room).
    virtual bool InTransaction() const = 0;
    // Deleted records are reused only in tables with a primary index.
    virtual bool HasPrimaryIndex() const = 0;
    // The session's setting: when off, a cache miss first lets the cursor look for changes made
    // by other processes.
    virtual bool StrictChangeDetection() const = 0;
    // Something reached the file (or will with the header): the table must write its headers.
    virtual void MarkModified() = 0;
};

// The owner of a data file opened only to read the header of a table nobody has open: no
// transaction, no indexes, nothing to write back.
class TClosedTableOwner final : public TDataFileOwner {
public:
    explicit TClosedTableOwner(std::string name) : name_(std::move(name)) {}
    std::string TableName() const override { return name_; }
    bool InTransaction() const override { return false; }
    bool HasPrimaryIndex() const override { return false; }
    bool StrictChangeDetection() const override { return true; }
    void MarkModified() override {}

private:
    std::string name_;
};

// What the data file handler needs of the cursor it works for.
class TDataFileCursor {
public:
    virtual ~TDataFileCursor() = default;

    // Looks for changes other processes made to the table and, when there are some, moves the
    // cursor back onto its record; true when it did, and the caller starts its operation again.
    virtual bool CheckForChangesAndReposition() = 0;
    // The number of records the cursor expects to visit next in that direction (at least 1).
    virtual std::int32_t ExpectedVisitCount(bool forward) = 0;
    // One finding of a header check or repair, as the text the repair log shows.
    virtual void ReportRepair(std::string_view text) = 0;
};

}  // namespace koralind::engine
