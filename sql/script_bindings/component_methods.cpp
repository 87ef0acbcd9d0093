// Constructors and public methods of the database components. Native methods are registered by
// member function pointer, so a virtual one reaches the object's override; a lambda stands in
// where a script needs another shape (a list filled, a reference returned as an object) or where
// a call needs a guard that keeps the component sound.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "platform/db/database_error.h"
#include "platform/db/field.h"
#include "platform/db/index_defs.h"
#include "platform/variant_convert.h"
#include "script/script_error.h"
#include "sql/database.h"
#include "sql/db_dataset.h"
#include "sql/restructure_defs.h"
#include "sql/script_bindings/binding_parts.h"
#include "sql/script_bindings/script_blob_stream.h"
#include "sql/script_bindings/script_database_references.h"
#include "sql/script_bindings/script_table_stream.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/table.h"

namespace koralind::sql::script_bindings {
namespace {

using platform::TClassInfo;
using platform::TComponent;
using platform::Variant;
using script::TArgs;
using script::TInstance;
using script::TMethodKind;

// Registers one member of cls and keeps the entry.
class TClassMembers {
public:
    // Both references are only borrowed. The helper is a temporary that lives to the end of its
    // chain of calls, while the class info must outlast it, because the kept entries hold its
    // address until they are unregistered.
    TClassMembers(TBindingRegistrations& registrations, const TClassInfo& cls)
        : registrations_(registrations), cls_(cls) {}

    template <typename F>
    TClassMembers& Constructor(F code) {
        // The script name is fixed to Create. The lambda's first parameter is a TClassInfo, which
        // the constructors here leave unnamed: each makes one fixed type. The result goes straight
        // to AddMethod, which drops the null that a refused name gives.
        registrations_.AddMethod(
            &cls_, "Create",
            script::RegisterProc(&cls_, "Create", TMethodKind::mtConstructor, std::move(code)));
        return *this;
    }

    // The code's own signature is the only description of the arguments that is passed on, so
    // changing a lambda's parameters changes what a script has to pass.
    template <typename F>
    TClassMembers& Method(const std::string& name, F code) {
        registrations_.AddMethod(&cls_, name, script::RegisterMethod(cls_, name, std::move(code)));
        return *this;
    }

    // A method that takes the script's arguments as they come.
    TClassMembers& ScriptMethod(const std::string& name, script::TScriptMethod code) {
        // Here no signature describes the arguments, so the code must check their number and the
        // object's class itself, as the list methods do with CheckListArgs and SelfOf.
        registrations_.AddMethod(&cls_, name,
                                 script::RegisterScriptMethod(cls_, name, std::move(code)));
        return *this;
    }

private:
    TBindingRegistrations& registrations_;
    const TClassInfo& cls_;
};

// Gives a script method its object in typed form. A call without an object is refused before the
// dereference, and the cast is a checked one because the instance carries no static type.
template <typename C>
C& SelfOf(const TInstance& instance) {
    if (instance.Object == nullptr) throw platform::EInvalidCast();
    return platform::CheckedCast<C>(*instance.Object);
}

// A list method: the names come back as the result, one per line, and also go into a last
// argument passed by reference, the place of the list object a script hands in elsewhere.
// fixed is the number of arguments before the list.
void AnswerList(TArgs args, std::size_t fixed, const std::vector<std::string>& names,
                Variant& result) {
    result = Variant(NameLines(names));
    // The size is tested first, so args[0] is not read when a call has no arguments. This also
    // protects the fixed ones: with fixed 1 and a single argument, args[0] is the database name,
    // not a list, and stays untouched. A last argument that is not a variant by reference is
    // ignored, and the script has the result alone.
    if (args.size() == fixed + 1 &&
        args[0].VarType() == (platform::varByRef | platform::varVariant)) {
        platform::GetRefVariant(args[0]) = result;
    }
}

// Allows the fixed arguments alone or with one more for the list: with fixed 1, one or two are
// accepted, and none or three raise. It runs before the names are gathered, so a wrong call fails
// before any work is done.
void CheckListArgs(TArgs args, std::size_t fixed) {
    if (args.size() != fixed && args.size() != fixed + 1) script::RaiseBadParamCount();
}

// The argument at position (0 = the first the script wrote) of a call with args.
const Variant& Argument(TArgs args, std::size_t position) {
    // Arguments arrive last first. For GetTableNames with a name and a list, args[0] is the list
    // and position 0 reads args[2 - 1 - 0], the name; without the list the name is args[0]. The
    // subtraction is unsigned, so position must be below the count, which CheckListArgs ensures
    // for the fixed arguments.
    return platform::GetRefVariant(args[args.size() - 1 - position]);
}

// An object argument that may not be nil.
template <typename C>
C& Required(C* object) {
    if (object == nullptr) script::RaiseParamTypeMismatch();
    return *object;
}

// A list position; a negative one becomes a position beyond every list, which the list refuses.
std::size_t Position(std::int32_t position) {
    // A negative position has to stay out of reach: for Insert on a list of three, 3 means the
    // end, while -1 becomes SIZE_MAX and not some usable position.
    return position < 0 ? SIZE_MAX : static_cast<std::size_t>(position);
}

void RegisterBlobStream(TBindingRegistrations& r) {
    TClassMembers(r, TScriptBlobStream::StaticClassInfo())
        .Constructor([](const TClassInfo&, platform::db::TField* field,
                        platform::db::TBlobStreamMode mode) -> TScriptBlobStream* {
            // The field has to be tested before its dataset is asked for, which would follow a
            // null pointer.
            if (field == nullptr) script::RaiseParamTypeMismatch();
            if (field->DataSet() == nullptr) {
                platform::db::DatabaseErrorFmt(platform::db::SDataSetMissing,
                                               {field->DisplayName()});
            }
            return new TScriptBlobStream(*field, mode);
        })
        .Method("Truncate", &TScriptBlobStream::Truncate);
}

void RegisterDatabase(TBindingRegistrations& r) {
    using D = TOSTRELDatabase;
    TClassMembers(r, D::StaticClassInfo())
        .Constructor([](const TClassInfo&, TComponent* owner) -> D* { return new D(owner); })
        .Method("Close", &D::Close)
        .Method("CloseDataSets", &D::CloseDataSets)
        .Method("Commit", &D::Commit)
        .Method("Open", &D::Open)
        .Method("Rollback", &D::Rollback)
        .Method("StartTransaction", &D::StartTransaction)
        .Method("ValidateName", [](D& self, std::string name) { self.ValidateName(name); });
}

// A cursor made for a script is closed again at once: a script has no use for an engine cursor
// beyond knowing that one was made, and could hold it past the database it lives on. A dataset
// that holds no database holds it for the while, as the dataset's own short-lived cursors do.
Variant CreateHandleForScript(TOSTRELDataSet& self) {
    auto* bound = dynamic_cast<TOSTRELDBDataSet*>(&self);
    // A dataset that already has its database is left alone: setting and then clearing the flag
    // could otherwise end a hold that was there before the call.
    const bool holdDatabase = bound != nullptr && bound->Database() == nullptr;
    if (holdDatabase) bound->SetDBFlag(dbfTable, true);
    // Clears the flag on every way out, the early return and an exception from CreateHandle
    // included. It is declared before the cursor, so it is destroyed after it: the cursor is gone
    // before the database is let go. A null pointer in it means no hold was taken.
    struct TRelease {
        TOSTRELDBDataSet* dataSet;
        ~TRelease() {
            if (dataSet != nullptr) dataSet->SetDBFlag(dbfTable, false);
        }
    } release{holdDatabase ? bound : nullptr};
    std::unique_ptr<engine::TDataCursor> cursor(self.CreateHandle());
    if (!cursor) return Variant::Null();
    const void* address = cursor.get();
    // Closed explicitly before the id is made; the object itself lasts until the function returns,
    // so HandleValue still gets the address of an existing cursor.
    cursor->Close();
    return HandleValue(THandleKind::hkCursor, address);
}

void RegisterDataSet(TBindingRegistrations& r) {
    using D = TOSTRELDataSet;
    TClassMembers(r, D::StaticClassInfo())
        .Method("CreateHandle", [](D& self) { return CreateHandleForScript(self); })
        // The open dataset works on its cursor: taking it away would leave the dataset open on
        // nothing.
        .Method("DestroyHandle",
                [](D& self) {
                    if (self.Active()) {
                        platform::db::DatabaseError(platform::db::SDataSetOpen, &self);
                    }
                    self.DestroyHandle();
                })
        .Method("DestroyLookupCursor", &D::DestroyLookupCursor)
        .Method("GetLookupCursor",
                [](D& self, std::string keyFields, bool caseInsensitive) {
                    return HandleValue(THandleKind::hkCursor,
                                       self.GetLookupCursor(keyFields, caseInsensitive));
                })
        .Method("PrepareCursor", &D::PrepareCursor)
        .Method("FlushBuffers", &D::FlushBuffers)
        .Method("GetIndexInfo",
                [](D& self) { return static_cast<std::int32_t>(self.GetIndexInfo()); })
        .Method("SetFieldDisplayLabels", &D::SetFieldDisplayLabels);
}

void RegisterDBDataSet(TBindingRegistrations& r) {
    using D = TOSTRELDBDataSet;
    TClassMembers(r, D::StaticClassInfo())
        .Method("Disconnect", &D::Disconnect)
        // dbfOpened is the open dataset's hold on its database, kept by Open and Close: cleared
        // by a script, it would let the database go under the open cursor.
        .Method("SetDBFlag",
                [](D& self, std::int32_t flag, bool value) {
                    // Only 0 to kFlagCount - 1 without dbfOpened passes, for clearing as well as
                    // for setting. The range is tested here so that no number a script makes up,
                    // -1 for instance, reaches SetDBFlag.
                    if (flag == dbfOpened || flag < 0 || flag >= D::kFlagCount) {
                        platform::db::DatabaseErrorFmt("Database flag %s cannot be set by a script",
                                                       {std::to_string(flag)}, &self);
                    }
                    self.SetDBFlag(flag, value);
                })
        .Method("CheckOpen", [](D& self, std::int32_t status) { return self.CheckOpen(status); })
        .Method("CloseDatabase",
                [](D&, TOSTRELDatabase* database) {
                    // The dataset plays no part: the reference goes back through the one shared
                    // TScriptDatabaseReferences, which also serves the session's OpenDatabase and
                    // CloseDatabase.
                    TScriptDatabaseReferences::Instance().Close(database);
                })
        .Method("OpenDatabase", [](D& self) {
            // Noted as taken only after the opening has succeeded; if it throws, nothing is
            // recorded. The script receives the address of the database, not a copy.
            TOSTRELDatabase& database = self.OpenDatabase();
            TScriptDatabaseReferences::Instance().Taken(database);
            return &database;
        });
}

void RegisterSession(TBindingRegistrations& r) {
    using S = TOSTRELSession;
    TClassMembers(r, S::StaticClassInfo())
        .Constructor([](const TClassInfo&, TComponent* owner) -> S* { return new S(owner); })
        .Method("AddPassword", [](S& self, std::string password) { self.AddPassword(password); })
        .Method("GetPassword", &S::GetPassword)
        .Method("RemoveAllPasswords", &S::RemoveAllPasswords)
        .Method("RemovePassword",
                [](S& self, std::string password) { self.RemovePassword(password); })
        .Method("Close", &S::Close)
        .Method("CloseDatabase",
                [](S&, TOSTRELDatabase* database) {
                    // Goes through the same shared object as OpenDatabase below, so that opening
                    // and closing stay paired there; the session itself is not used.
                    TScriptDatabaseReferences::Instance().Close(database);
                })
        .Method("DropConnections", &S::DropConnections)
        .Method("FindDatabase", [](S& self, std::string name) { return self.FindDatabase(name); })
        .ScriptMethod("GetDatabaseNames",
                      [](const TInstance& self, TArgs args, Variant& result) {
                          // The steps keep one order in the list methods: the count is checked,
                          // the names are gathered in a local vector, and only then is the answer
                          // written. If gathering throws, the script's variable is unchanged.
                          CheckListArgs(args, 0);
                          std::vector<std::string> names;
                          SelfOf<S>(self).GetDatabaseNames(names);
                          AnswerList(args, 0, names, result);
                      })
        .ScriptMethod("GetTableNames",
                      [](const TInstance& self, TArgs args, Variant& result) {
                          // One fixed argument, the database name, precedes the optional list. The
                          // same 1 has to go to AnswerList: a 0 there would make a call with the
                          // name alone look like a call with a list, and a name passed by
                          // reference would be overwritten.
                          CheckListArgs(args, 1);
                          std::vector<std::string> names;
                          SelfOf<S>(self).GetTableNames(platform::VarToStr(Argument(args, 0)),
                                                        names);
                          AnswerList(args, 1, names, result);
                      })
        .Method("Open", &S::Open)
        .Method("OpenDatabase", [](S& self, std::string name) {
            // Opening is left to the shared references, unlike the dataset's OpenDatabase, which
            // opens first and then reports with Taken.
            return &TScriptDatabaseReferences::Instance().Open(self, name);
        });
}

void RegisterSessionList(TBindingRegistrations& r) {
    using L = TOSTRELSessionList;
    TClassMembers(r, L::StaticClassInfo())
        .Constructor([](const TClassInfo&) -> L* { return new L(); })
        .Method("FindSession", [](L& self, std::string name) { return self.FindSession(name); })
        .ScriptMethod("GetSessionNames",
                      [](const TInstance& self, TArgs args, Variant& result) {
                          CheckListArgs(args, 0);
                          std::vector<std::string> names;
                          SelfOf<L>(self).GetSessionNames(names);
                          AnswerList(args, 0, names, result);
                      })
        .Method("OpenSession", [](L& self, std::string name) { return &self.OpenSession(name); });
}

void RegisterTable(TBindingRegistrations& r) {
    using T = TOSTRELTable;
    using Values = std::span<const Variant>;
    // FindKey, FindNearest and SetRange receive their key values as spans, views that own nothing
    // and are good only for the length of the call. GotoCurrent and the two stream methods
    // dereference an object argument, so they test it with Required first.
    TClassMembers(r, T::StaticClassInfo())
        .Constructor([](const TClassInfo&, TComponent* owner) -> T* { return new T(owner); })
        .Method("AddIndex", [](T& self, std::string name, std::string fields,
                               platform::db::TIndexOptions o) { self.AddIndex(name, fields, o); })
        .Method("ApplyRange", &T::ApplyRange)
        .Method("CancelRange", &T::CancelRange)
        .Method("CreateTable", &T::CreateTable)
        .Method("DeleteIndex", [](T& self, std::string name) { self.DeleteIndex(name); })
        .Method("DeleteAllIndexes", &T::DeleteAllIndexes)
        .Method("DeleteTable", &T::DeleteTable)
        .Method("EditKey", &T::EditKey)
        .Method("EditRangeEnd", &T::EditRangeEnd)
        .Method("EditRangeStart", &T::EditRangeStart)
        .Method("EmptyTable", &T::EmptyTable)
        .Method("FindKey", [](T& self, Values values) { return self.FindKey(values); })
        .Method("FindNearest", [](T& self, Values values) { self.FindNearest(values); })
        .ScriptMethod("GetIndexNames",
                      [](const TInstance& self, TArgs args, Variant& result) {
                          CheckListArgs(args, 0);
                          std::vector<std::string> names;
                          SelfOf<T>(self).GetIndexNames(names);
                          AnswerList(args, 0, names, result);
                      })
        .Method("GotoCurrent", [](T& self, T* other) { self.GotoCurrent(Required(other)); })
        .Method("GotoKey", &T::GotoKey)
        .Method("GotoNearest", &T::GotoNearest)
        .Method("LockTable", &T::LockTable)
        .Method("RenameTable", [](T& self, std::string name) { self.RenameTable(name); })
        .Method("CopyTable", [](T& self, std::string name) { self.CopyTable(name); })
        .Method("OptimizeTable", [](T& self, std::string indexName,
                                    bool noBackup) { self.OptimizeTable(indexName, noBackup); })
        .Method("RepairTable", &T::RepairTable)
        .Method("UpgradeTable", &T::UpgradeTable)
        // The restructure's options in the order of their record.
        .Method("RestructureTable",
                [](T& self, std::uint16_t languageID, std::uint16_t sortID,
                   std::uint16_t userMajorVersion, std::uint16_t userMinorVersion, bool encrypted,
                   std::string password, std::string description, std::uint16_t blobBlockSize,
                   std::int32_t lastAutoIncValue, bool noBackup) {
                    // The braces fill the record by position. The first four values are all 16-bit
                    // numbers and two strings stand side by side, so two of them swapped here
                    // would compile and be stored under each other's name.
                    self.RestructureTable(
                        TRestructureOptions{languageID, sortID, userMajorVersion, userMinorVersion,
                                            encrypted, std::move(password), std::move(description),
                                            blobBlockSize, lastAutoIncValue, noBackup});
                })
        .Method("SetKey", &T::SetKey)
        .Method("SetRange", [](T& self, Values start, Values end) { self.SetRange(start, end); })
        .Method("SetRangeEnd", &T::SetRangeEnd)
        .Method("SetRangeStart", &T::SetRangeStart)
        .Method("UnlockTable", &T::UnlockTable)
        .Method("TableIsLocked", &T::TableIsLocked)
        .Method("RecordIsLocked", &T::RecordIsLocked)
        .Method("LockSemaphore", &T::LockSemaphore)
        .Method("UnlockSemaphore", &T::UnlockSemaphore)
        .Method("LoadFromStream",
                [](T& self, platform::TStream* source) { self.LoadFromStream(Required(source)); })
        .Method("SaveToStream", [](T& self, platform::TStream* destination) {
            self.SaveToStream(Required(destination));
        });
}

void RegisterTableStream(TBindingRegistrations& r) {
    TClassMembers(r, TScriptTableStream::StaticClassInfo())
        .Constructor([](const TClassInfo&, TOSTRELTable* table,
                        TOSTRELTableStreamMode mode) -> TScriptTableStream* {
            return new TScriptTableStream(Required(table), mode);
        })
        .Method("Truncate", &TScriptTableStream::Truncate);
}

void RegisterMasterDataLink(TBindingRegistrations& r) {
    TClassMembers(r, TScriptMasterDataLink::StaticClassInfo())
        .Constructor([](const TClassInfo&, TOSTRELTable* detail) -> TOSTRELMasterDataLink* {
            // The detail table is tested before it is dereferenced. The declared result is
            // TOSTRELMasterDataLink, a base of the class that is made.
            if (detail == nullptr) script::RaiseParamTypeMismatch();
            return new TScriptMasterDataLink(*detail);
        });
}

void RegisterEngineError(TBindingRegistrations& r) {
    TClassMembers(r, TEngineErrorObject::StaticClassInfo())
        .Constructor([](const TClassInfo&, std::uint16_t code) -> TEngineErrorObject* {
            // The engine error is built as a value from the code and wrapped, not thrown, so a
            // script can make one without raising it.
            return new TEngineErrorObject(engine::EOSTRELEngineError(code));
        });
    TClassMembers(r, TEngineErrorEntry::StaticClassInfo())
        .Constructor(
            [](const TClassInfo&) -> TEngineErrorEntry* { return new TEngineErrorEntry(); });
}

void RegisterRestructureDefs(TBindingRegistrations& r) {
    using FD = TRestructureFieldDef;
    using FL = TRestructureFieldDefs;
    using ID = TRestructureIndexDef;
    using IL = TRestructureIndexDefs;
    // Shared by the field definition's constructor and the list's Add and Insert. It captures
    // nothing, so the copies taken by the registered lambdas stay usable after this function has
    // returned.
    const auto fieldValues = [](std::string name, platform::db::TFieldType dataType,
                                std::uint16_t size, bool required, std::string defaultValue,
                                std::string minValue, std::string maxValue, std::string description,
                                TFieldCharCase charCase, std::int32_t fieldNo) {
        // Filled by position, in the order of TRestructureFieldValues. Four strings follow one
        // another there, so exchanging minValue and maxValue, say, would compile and swap the
        // limits.
        return TRestructureFieldValues{std::move(name),
                                       dataType,
                                       size,
                                       required,
                                       std::move(defaultValue),
                                       std::move(minValue),
                                       std::move(maxValue),
                                       std::move(description),
                                       charCase,
                                       fieldNo};
    };
    TClassMembers(r, FD::StaticClassInfo())
        .Constructor([fieldValues](const TClassInfo&, std::string name,
                                   platform::db::TFieldType dataType, std::uint16_t size,
                                   bool required, std::string defaultValue, std::string minValue,
                                   std::string maxValue, std::string description,
                                   TFieldCharCase charCase, std::int32_t fieldNo) -> FD* {
            // All ten values come from the script, and the definition's constructor checks the
            // size against the type: ftString with 0 or 251 raises "Invalid field size", with 250
            // it passes. The new definition is in no list; Add and Insert make theirs from values.
            return new FD(fieldValues(std::move(name), dataType, size, required,
                                      std::move(defaultValue), std::move(minValue),
                                      std::move(maxValue), std::move(description), charCase,
                                      fieldNo));
        });
    TClassMembers(r, FL::StaticClassInfo())
        .Constructor([](const TClassInfo&, TOSTRELTable* table) -> FL* { return new FL(table); })
        .Method("Add",
                [fieldValues](FL& self, std::string name, platform::db::TFieldType dataType,
                              std::uint16_t size, bool required) {
                    // A script's Add gives four of the ten values; the rest start empty, with
                    // fcNoChange and field number 0. The definition that comes back belongs to the
                    // list, which holds it by unique_ptr, so the pointer is good only until the
                    // definition is deleted or the list is cleared or reloaded.
                    return &self.Add(fieldValues(std::move(name), dataType, size, required, {}, {},
                                                 {}, {}, fcNoChange, 0));
                })
        .Method(
            "Insert",
            [fieldValues](FL& self, std::int32_t position, std::string name,
                          platform::db::TFieldType dataType, std::uint16_t size, bool required) {
                // A refused position raises in Insert, not in Position. Like Add, an insertion
                // marks the list out of date, so an Update afterwards discards it and loads the
                // table's structure again.
                return &self.Insert(Position(position),
                                    fieldValues(std::move(name), dataType, size, required, {}, {},
                                                {}, {}, fcNoChange, 0));
            })
        .Method("Delete", [](FL& self, std::int32_t position) { self.Delete(Position(position)); })
        .Method("Move", [](FL& self, std::int32_t from,
                           std::int32_t to) { self.Move(Position(from), Position(to)); })
        .Method("Assign", [](FL& self, FL* other) { self.Assign(Required(other)); })
        .Method("Clear", &FL::Clear)
        .Method("Update", &FL::Update)
        .Method("Find", [](FL& self, std::string name) { return &self.Find(name); })
        .Method("IndexOf", [](FL& self, std::string name) {
            // The -1 for an unknown name comes through the cast unchanged, so a script can test
            // for it.
            return static_cast<std::int32_t>(self.IndexOf(name));
        });
    TClassMembers(r, ID::StaticClassInfo())
        .Constructor([](const TClassInfo&, std::string name, std::string fields,
                        platform::db::TIndexOptions options, TIndexCompression compression) -> ID* {
            return new ID(std::move(name), std::move(fields), options, compression);
        });
    TClassMembers(r, IL::StaticClassInfo())
        .Constructor([](const TClassInfo&, TOSTRELTable* table) -> IL* { return new IL(table); })
        .Method("Add",
                [](IL& self, std::string name, std::string fields,
                   platform::db::TIndexOptions options, TIndexCompression compression) {
                    // The list owns the new definition and the script gets its address. Names are
                    // compared without regard to case, so "ByName" after "BYNAME" is refused as a
                    // duplicate.
                    return &self.Add(name, fields, options, compression);
                })
        .Method("Assign", [](IL& self, IL* other) { self.Assign(Required(other)); })
        .Method("Clear", &IL::Clear)
        .Method("Delete", [](IL& self, std::int32_t position) { self.Delete(Position(position)); })
        .Method("FindIndexForFields",
                [](IL& self, std::string fields) { return &self.FindIndexForFields(fields); })
        .Method("IndexOf",
                [](IL& self, std::string name) {
                    return static_cast<std::int32_t>(self.IndexOf(name));
                })
        .Method("Update", &IL::Update);
}

}  // namespace

// Runs the class helpers on one registrations object. Entries are kept in the order of these calls
// and taken back from the end, so of the methods added here the restructure definitions' leave the
// registry first and the engine errors' last. In a second run without UnregisterAll between, the
// names would already be held and nothing more would be kept.
void RegisterComponentMethods(TBindingRegistrations& registrations) {
    RegisterEngineError(registrations);
    RegisterBlobStream(registrations);
    RegisterDatabase(registrations);
    RegisterDataSet(registrations);
    RegisterDBDataSet(registrations);
    RegisterMasterDataLink(registrations);
    RegisterQueryAndParamMethods(registrations);
    RegisterSession(registrations);
    RegisterSessionList(registrations);
    RegisterTable(registrations);
    RegisterTableStream(registrations);
    RegisterRestructureDefs(registrations);
}

}  // namespace koralind::sql::script_bindings
