#pragma once

// Tables for cursor tests, built with the layers below the cursor: the directory creates the
// three files, and records go in through the data file with their keys added to every index
// (and "Sys Deleted") through the B-tree, as a cursor's insert would leave them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/table/data_directory.h"
#include "engine/table/data_session.h"
#include "engine/table/data_table.h"
#include "engine/table/table_definition.h"
#include "table_layout.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::engine::cursor_testing {

// One field value: null, an integer or a text.
using TestValue = std::variant<std::monostate, std::int32_t, std::string>;

TFieldDescriptor IntegerField(std::uint16_t number, const std::string& name);
TFieldDescriptor StringField(std::uint16_t number, const std::string& name, std::uint8_t size);
TFieldDescriptor AutoIncField(std::uint16_t number, const std::string& name);

using test::IndexLayout;
using test::TableLayout;

// A session with one database directory: a scratch folder on disk, or "MEMORY".
class CursorTables {
public:
    explicit CursorTables(bool inMemory);
    // Disk tables in a folder of the caller's, which may be relative to the working folder.
    explicit CursorTables(const std::string& folder);
    ~CursorTables();
    CursorTables(const CursorTables&) = delete;
    CursorTables& operator=(const CursorTables&) = delete;

    TDataSession& Session() { return session_; }
    TDataDirectory& Directory() { return *directory_; }
    bool InMemory() const { return inMemory_; }
    const std::string& Folder() const { return folder_; }

    // Creates the table's files and closes them again.
    void Create(const std::string& name, const TableLayout& layout);
    // Adds a record through a user of the shared table of its own; returns its physical number.
    std::int32_t Add(const std::string& name, const std::vector<TestValue>& values);
    // Adds a record to a table that is open already (a cursor's table, exclusive ones included).
    static std::int32_t Add(TDataTable& table, const std::vector<TestValue>& values);
    // Deletes physical record n as a cursor's delete would: its keys go, its "Sys Deleted" key
    // turns to status deleted and the record joins the free list.
    void Delete(const std::string& name, std::int32_t number);
    static void Delete(TDataTable& table, std::int32_t number);

private:
    bool inMemory_;
    std::optional<test::ScratchFolder> scratch_;
    std::string folder_;
    TDataSession session_;
    TDataDirectory* directory_ = nullptr;
};

// A record buffer of the table with the values, in field order.
std::vector<std::uint8_t> MakeRecord(const TDataFile& file, const std::vector<TestValue>& values);
// The integer or text of field n of a record buffer.
std::int32_t IntegerOf(const TDataFile& file, const std::uint8_t* record, std::uint16_t field);
std::string TextOf(const TDataFile& file, const std::uint8_t* record, std::uint16_t field);

}  // namespace koralind::engine::cursor_testing
