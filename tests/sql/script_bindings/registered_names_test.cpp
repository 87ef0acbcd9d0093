// Every name the database bindings register resolves through the registry: classes, their
// constructors, methods and properties, the global routines and record types, the event types,
// the constants with their values and the two variables; the bindings register once however often
// they are asked, and the last finalisation takes back what can be taken back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/variant_convert.h"
#include "script/registry.h"
#include "sql/script_bindings/component_constants.h"
#include "sql/script_bindings/database_bindings.h"
#include "sql/session_list.h"

namespace koralind::sql::script_bindings_test {
namespace {

// A test starts with one counted registration from SetUp, and TearDown gives back exactly one. A
// test that registers or unregisters on its own must therefore end with one registration still
// held, or TearDown no longer matches it.
class RegisteredNamesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterDatabaseScriptBindings(); }
    void TearDown() override {
        UnregisterDatabaseScriptBindings();
        FreeSessions();
    }
};

// Gives null for a name the registry does not know. Method lookups treat a null class as a request
// for global routines, so a misspelt class name fails there as a missing method rather than as a
// missing class.
const platform::TClassInfo* Class(const std::string& name) {
    return script::FindRegisteredClass(name);
}

// One class with the names that must be reachable through it. The lists state a minimum: a
// registered member that is absent here goes unnoticed, so a new binding needs its name added by
// hand. The pointers refer to string literals and own nothing.
struct TMembers {
    const char* className;
    std::vector<const char*> methods;
    std::vector<const char*> properties;
};

// The table is built on the first call and returned by reference, so the rows stay valid for the
// whole run. An empty list is allowed: TOSTRELBlobStream has two methods to look up and no
// properties, and its property loop simply does not run.
const std::vector<TMembers>& ClassMembers() {
    static const std::vector<TMembers> members = {
        {"EOSTRELEngineError", {"Create"}, {"ErrorCount", "Errors"}},
        {"TOSTRELBlobStream", {"Create", "Truncate"}, {}},
        {"TOSTRELDatabase",
         {"Create", "Close", "CloseDataSets", "Commit", "Open", "Rollback", "StartTransaction",
          "ValidateName"},
         {"DataSetCount", "DataSets", "Handle", "InTransaction", "Session", "Temporary"}},
        {"TOSTRELDataSet",
         {"CreateHandle", "DestroyHandle", "DestroyLookupCursor", "GetLookupCursor",
          "PrepareCursor", "FlushBuffers", "GetIndexInfo", "SetFieldDisplayLabels"},
         {"FilterOptimizeLevel", "Handle", "KeySize", "SuppressAutoIncValues"}},
        {"TOSTRELDBDataSet",
         {"Disconnect", "SetDBFlag", "CheckOpen", "CloseDatabase", "OpenDatabase"},
         {"Database", "DBHandle", "DBSession"}},
        {"TOSTRELError", {"Create"}, {"ErrorCode", "Message"}},
        {"TOSTRELMasterDataLink", {"Create"}, {"FieldNames", "Fields"}},
        {"TOSTRELParam",
         {"Create", "AssignField", "AssignFieldValue", "Clear", "GetData", "GetDataSize",
          "LoadFromFile", "LoadFromStream", "SetBlobData", "SetData"},
         {"AsBCD",     "AsBlob",     "AsBoolean", "AsCurrency", "AsDate", "AsDateTime", "AsFloat",
          "AsInteger", "AsSmallInt", "AsMemo",    "AsString",   "AsTime", "AsWord",     "Bound",
          "DataType",  "Name",       "ParamType", "Text",       "Value",  "IsNull"}},
        {"TOSTRELParams",
         {"Create", "AssignValues", "AddParam", "RemoveParam", "CreateParam", "Count", "Clear",
          "GetParamList", "IsEqual", "ParamByName"},
         {"Items", "ParamValues"}},
        {"TOSTRELQuery",
         {"Create", "ExecSQL", "ExecSQLScript", "ParamByName", "Prepare", "UnPrepare",
          "SaveToTable"},
         {"Prepared", "ParamCount", "ResultIsLive", "StmtHandle", "Text", "SQLBinary",
          "SQLStatementType", "RowsAffected", "ExecutionTime", "ScriptStatementType",
          "ScriptRowsAffected", "ScriptExecutionTime", "ScriptIsRunning"}},
        {"TOSTRELSession",
         {"Create", "AddPassword", "GetPassword", "RemoveAllPasswords", "RemovePassword", "Close",
          "CloseDatabase", "DropConnections", "FindDatabase", "GetDatabaseNames", "GetTableNames",
          "Open", "OpenDatabase"},
         {"DatabaseCount", "Databases", "Handle"}},
        {"TOSTRELSessionList",
         {"Create", "FindSession", "GetSessionNames", "OpenSession"},
         {"CurrentSession", "Count", "Sessions", "List"}},
        {"TOSTRELTable",
         {"Create",           "AddIndex",        "ApplyRange",       "CancelRange",
          "CreateTable",      "DeleteIndex",     "DeleteAllIndexes", "DeleteTable",
          "EditKey",          "EditRangeEnd",    "EditRangeStart",   "EmptyTable",
          "FindKey",          "FindNearest",     "GetIndexNames",    "GotoCurrent",
          "GotoKey",          "GotoNearest",     "LockTable",        "RenameTable",
          "CopyTable",        "OptimizeTable",   "RepairTable",      "UpgradeTable",
          "RestructureTable", "SetKey",          "SetRange",         "SetRangeEnd",
          "SetRangeStart",    "UnlockTable",     "TableIsLocked",    "RecordIsLocked",
          "LockSemaphore",    "UnlockSemaphore", "LoadFromStream",   "SaveToStream"},
         {"Exists", "FullTableName", "IndexFieldCount", "IndexFields", "KeyFieldCount",
          "RestructureFieldDefs", "RestructureIndexDefs", "VersionNum", "UserMajorVersion",
          "UserMinorVersion", "LanguageID", "SortID", "Encrypted", "Password", "Description",
          "LastUpdated", "PhysicalRecordCount", "BlobBlockSize", "LastAutoIncValue"}},
        {"TOSTRELTableStream", {"Create", "Truncate"}, {}},
        {"TRestructureFieldDef",
         {"Create"},
         {"DataType", "FieldNo", "Name", "Required", "Size", "DefaultValue", "Description",
          "CharCase", "MinValue", "MaxValue"}},
        {"TRestructureFieldDefs",
         {"Create", "Add", "Insert", "Delete", "Move", "Assign", "Clear", "Update", "Find",
          "IndexOf"},
         {"Count", "Items"}},
        {"TRestructureIndexDef", {"Create"}, {"Fields", "Name", "Options", "Compression"}},
        {"TRestructureIndexDefs",
         {"Create", "Add", "Assign", "Clear", "Delete", "FindIndexForFields", "IndexOf", "Update"},
         {"Count", "Items"}},
        // The dataset contract, reached by every dataset component.
        {"TDataSet",
         {"Open", "Close", "First", "Last", "Next", "Prior", "MoveBy", "Refresh", "Insert", "Append",
          "Edit", "Post", "Cancel", "Delete", "FieldByName", "FindField"},
         {"EOF", "BOF", "RecordCount", "RecNo", "State", "FieldCount", "Fields"}},
        {"TField", {"Clear"}, {"AsString", "AsInteger", "AsFloat", "AsBoolean", "Value", "IsNull"}},
    };
    return members;
}

TEST_F(RegisteredNamesTest, EveryClassResolvesWithItsMethodsAndProperties) {
    for (const TMembers& members : ClassMembers()) {
        // Adds the class name to every failure below, since the messages of the member checks
        // carry only the member's name.
        SCOPED_TRACE(members.className);
        const platform::TClassInfo* cls = Class(members.className);
        // Stops the whole test, not just this round, because the class is dereferenced below.
        // Classes after the first missing one are then not checked.
        ASSERT_NE(cls, nullptr);
        EXPECT_TRUE(script::IsClassRegistered(members.className));
        EXPECT_EQ(cls->Name(), members.className);
        for (const char* method : members.methods) {
            // Lookups climb to the ancestors, as the next test checks, so a hit shows that the
            // name can be reached from this class, not that it was registered on the class itself.
            // A miss is reported and the loop goes on to the next name.
            EXPECT_NE(script::FindRegisteredMethod(cls, method), nullptr) << method;
        }
        for (const char* property : members.properties) {
            EXPECT_NE(script::FindRegisteredProperty(cls, property), nullptr) << property;
        }
    }
}

// The names are picked from the lists of other classes and are absent from the TOSTRELTable row,
// so only a lookup that climbs can find them.
TEST_F(RegisteredNamesTest, DescendantsReachTheirAncestorsMembers) {
    const platform::TClassInfo* table = Class("TOSTRELTable");
    // CreateHandle is listed for TOSTRELDataSet, SetDBFlag for TOSTRELDBDataSet, Edit and
    // FieldByName for TDataSet, so three levels above the table are covered.
    for (const char* name : {"CreateHandle", "SetDBFlag", "Edit", "FieldByName"}) {
        EXPECT_NE(script::FindRegisteredMethod(table, name), nullptr) << name;
    }
    for (const char* name : {"KeySize", "Database", "EOF", "RecordCount"}) {
        EXPECT_NE(script::FindRegisteredProperty(table, name), nullptr) << name;
    }
}

TEST_F(RegisteredNamesTest, IndexedAndDefaultPropertiesTakeOneIndex) {
    // TOSTRELParams and TOSTRELSessionList appear twice, once with the default property and once
    // with another indexed one, so the test also tells the two apart within a class.
    const struct {
        const char* cls;
        const char* property;
        // Whether a script may index the object itself and reach this property.
        bool isDefault;
        // Whether the property has a write accessor; a read-only one leaves it empty.
        bool writable;
    } cases[] = {
        {"EOSTRELEngineError", "Errors", false, false},
        {"TOSTRELDatabase", "DataSets", false, false},
        {"TOSTRELSession", "Databases", false, false},
        {"TOSTRELParams", "Items", true, false},
        {"TOSTRELParams", "ParamValues", false, true},
        {"TOSTRELSessionList", "Sessions", true, false},
        {"TOSTRELSessionList", "List", false, false},
        {"TOSTRELTable", "IndexFields", false, true},
        {"TRestructureFieldDefs", "Items", true, false},
        {"TRestructureIndexDefs", "Items", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.property);
        const script::TPropertyInfo* info =
            script::FindRegisteredProperty(Class(c.cls), c.property);
        // The checks below read through info, so a missing property has to end the test here.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->ParamCount, 1);
        EXPECT_EQ(static_cast<bool>(info->Write), c.writable);
        // The comparison is by identity. For TOSTRELSessionList the default lookup must return the
        // Sessions entry, which makes the List row false. A class without a default property also
        // gives false, because info is known not to be null here.
        EXPECT_EQ(script::FindDefaultProperty(Class(c.cls), 1) == info, c.isDefault);
    }
}

// Record types such as TKeyBuffer are looked up the same way as routines: both are entries that
// belong to no class, which the null class asks for.
TEST_F(RegisteredNamesTest, GlobalRoutinesAndRecordTypesResolveWithoutAClass) {
    for (const char* name :
         {"TKeyBuffer", "TRecInfo", "AnsiToNative", "NativeToAnsi", "AnsiToNativeBuf",
          "NativeToAnsiBuf", "NativeCompareStr", "NativeCompareStrBuf", "NativeCompareText",
          "NativeCompareTextBuf", "DbiError", "Check"}) {
        EXPECT_NE(script::FindRegisteredMethod(nullptr, name), nullptr) << name;
        // The check by name alone has to agree with the lookup that passes a null class.
        EXPECT_TRUE(script::IsMethodRegistered(name)) << name;
    }
}

TEST_F(RegisteredNamesTest, EventTypesResolveByName) {
    for (const char* name : {"TDataLostEvent", "TOSTRELDatabaseNotifyEvent", "TOSTRELPasswordEvent",
                             "TLogEvent", "TProgressEvent", "TQueryProgressEvent",
                             "TQueryScriptErrorEvent", "TUpgradeProgressEvent"}) {
        EXPECT_NE(script::FindEventType(std::string_view(name)), nullptr) << name;
    }
    const script::TEventInfo* lost = script::FindEventType(std::string_view("TDataLostEvent"));
    ASSERT_NE(lost, nullptr);
    // The signature is checked for this one type; the other event types are only required to
    // exist.
    EXPECT_EQ(lost->Method.ParamCount(), 5);
}

// Each constant is registered under its enumerator's name with the enumerator's value, as an
// integer (scripts compare and pass them as numbers).
TEST_F(RegisteredNamesTest, ConstantsHoldTheirEnumeratorsValues) {
    // The expected values come from the constant table itself and not from a copy, so a constant
    // added there is checked without a change here.
    for (const script_bindings::TComponentConstant& constant :
         script_bindings::ComponentConstants()) {
        const script::TRegisteredConstInfo* info = script::FindRegisteredConst(constant.Name);
        ASSERT_NE(info, nullptr) << constant.Name;
        // The type is checked apart from the value, since an equal number alone would not show
        // that the constant is stored as an integer.
        EXPECT_EQ(info->Value.VarType(), platform::varInteger) << constant.Name;
        EXPECT_EQ(platform::VarToInteger(info->Value), constant.Value) << constant.Name;
    }
}

TEST_F(RegisteredNamesTest, SessionAndSessionsAreVariablesScriptsMayWrite) {
    for (const char* name : {"Session", "Sessions"}) {
        const script::TVarInfo* info = script::FindRegisteredVar(name);
        ASSERT_NE(info, nullptr) << name;
        // Both accessors are required: without a setter a script could read the variable but not
        // assign it.
        EXPECT_TRUE(info->Getter && info->Setter) << name;
    }
}

// The count runs 1 after SetUp, 2 after the call below, 1 and 0 after the two finalisations, stays
// 0 through the unmatched one, and is 1 again at the end for TearDown to release.
TEST_F(RegisteredNamesTest, RegistrationIsCountedAndTheLastFinalisationTakesNamesBack) {
    RegisterDatabaseScriptBindings();
    // The entry's address is kept so that the check after the first finalisation can ask for the
    // same entry and not merely for one of that name.
    const script::TMethodInfo* findKey =
        script::FindRegisteredMethod(Class("TOSTRELTable"), "FindKey");
    UnregisterDatabaseScriptBindings();
    // One registration is still counted: nothing was taken back, nothing registered twice.
    EXPECT_EQ(script::FindRegisteredMethod(Class("TOSTRELTable"), "FindKey"), findKey);
    EXPECT_NE(script::FindRegisteredConst("dbfOpened"), nullptr);

    // The count reaches zero here, so findKey must not be used from now on: its entry has left the
    // registry.
    UnregisterDatabaseScriptBindings();
    // The result is null whether or not the class itself is still known, because a null class
    // would send the lookup to the global routines and FindKey is not one of them. The lines after
    // it sample a record type, an ancestor's method, a routine, a constant and a variable.
    EXPECT_EQ(script::FindRegisteredMethod(Class("TOSTRELTable"), "FindKey"), nullptr);
    EXPECT_EQ(script::FindRegisteredMethod(nullptr, "TKeyBuffer"), nullptr);
    EXPECT_EQ(script::FindRegisteredMethod(Class("TDataSet"), "Post"), nullptr);
    EXPECT_FALSE(script::IsMethodRegistered("AnsiToNativeBuf"));
    EXPECT_EQ(script::FindRegisteredConst("stDropTable"), nullptr);
    EXPECT_EQ(script::FindRegisteredVar("Session"), nullptr);
    // A finalisation without registration changes nothing.
    UnregisterDatabaseScriptBindings();

    // Proves that the unmatched finalisation did not push the count below zero. At -1 this call
    // would bring it only to 0, one short of a live registration. It also supplies the
    // registration that TearDown gives back.
    RegisterDatabaseScriptBindings();
    EXPECT_NE(script::FindRegisteredMethod(Class("TOSTRELTable"), "FindKey"), nullptr);
    EXPECT_NE(script::FindRegisteredVar("Session"), nullptr);
    EXPECT_NE(script::FindRegisteredProperty(Class("TOSTRELTable"), "Exists"), nullptr);
}

}  // namespace
}  // namespace koralind::sql::script_bindings_test
