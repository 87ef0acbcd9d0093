#pragma once

// Tables for the dataset tests, built below the cursor: the database's directory creates the
// files, and records go in through the data file with their keys added to every index (and
// "Sys Deleted") through the B-tree, as a cursor's insert leaves them. The dataset under test
// then opens them through a session and a database component.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/format/field_descriptor.h"
#include "platform/db/data_link.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "sql/database.h"
#include "sql/db_dataset.h"
#include "table_layout.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::sql::dataset_test {

// A field value in its stored form: null, an integer (any integer type, a day number, a time, a
// BCD form), a double (float, timestamp) or bytes (strings, byte fields).
using StoredValue = std::variant<std::monostate, std::int64_t, double, std::string>;

engine::TFieldDescriptor Field(const std::string& name, std::uint8_t type, std::uint8_t size = 0,
                               std::uint8_t subType = 0);

using engine::test::IndexLayout;
using engine::test::TableLayout;

// The table component's part the dataset core needs: a cursor on TableName of the held
// database, opened on IndexName.
class TestTable : public TOSTRELDBDataSet {
public:
    using TOSTRELDBDataSet::TOSTRELDBDataSet;
    ~TestTable() override {
        Destroying();
        Close();
    }

    std::string TableName;
    std::string IndexName;
    bool ReadOnly = false;

    engine::TDataCursor* CreateHandle() override;
    void SwitchIndex(const std::string& name) { ChangeIndex(name); }
    void SetKey() { EnterKeyState(kiLookup, true); }
    void EditKey() { EnterKeyState(kiLookup, false); }
    using TOSTRELDataSet::CurrentKeyBuffer;
    using TOSTRELDataSet::IndexFieldCount;
};

// A data link that writes what it hears, as the platform's data-aware controls would see it.
class RecordingLink : public platform::db::TDataLink {
public:
    std::vector<std::string> Log;

protected:
    void ActiveChanged() override { Log.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { Log.push_back("changed"); }
    void DataSetScrolled(std::ptrdiff_t distance) override {
        Log.push_back("scrolled " + std::to_string(distance));
    }
    void EditingChanged() override { Log.push_back(Editing() ? "editing" : "notEditing"); }
    void RecordChanged(platform::db::TField* field) override {
        Log.push_back(field != nullptr ? "record " + field->FieldName() : "record");
    }
    void CheckBrowseMode() override {}
    void LayoutChanged() override { Log.push_back("layout"); }
    void UpdateData() override {}
};

// A database component "Test" of the default session on a scratch folder.
class DataSetTest : public ::testing::Test {
protected:
    DataSetTest();
    ~DataSetTest() override;

    // Creates the table with its fields numbered in order.
    void CreateTable(const std::string& name, const TableLayout& layout);
    // Adds a record with values in field order; returns its physical number.
    std::int32_t AddRecord(const std::string& name, const std::vector<StoredValue>& values);
    // A dataset on the table, not yet open.
    std::unique_ptr<TestTable> MakeTable(const std::string& name,
                                         const std::string& indexName = {});
    // The people table: ID integer (primary), Name string 20 (secondary "ByName"), Born date.
    // Rows in ID order: Anna, Bernd, carla, Dora, Emil.
    void CreatePeople();

    engine::test::ScratchFolder folder_;
    TOSTRELDatabase* database_ = nullptr;
};

// The IDs in the dataset's order.
std::vector<int> Ids(platform::db::TDataSet& dataSet, const std::string& field = "ID");

// The message of the database error the action raised; empty when it raised none.
std::string ErrorText(const std::function<void()>& action);
// The engine code the action raised, 0 when none.
int EngineCode(const std::function<void()>& action);

}  // namespace koralind::sql::dataset_test
