// Public (not published) properties of the database components. Published properties need no
// registration: the object bridge reaches them through the classes' run-time type information.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/database_error.h"
#include "platform/db/field.h"
#include "platform/variant_array.h"
#include "script/object_bridge.h"
#include "script/script_error.h"
#include "sql/database.h"
#include "sql/db_dataset.h"
#include "sql/restructure_defs.h"
#include "sql/script_bindings/binding_parts.h"
#include "sql/script_bindings/property_access.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/table.h"

namespace koralind::sql::script_bindings {
namespace {

using platform::TClassInfo;
using platform::Variant;
using script::TPropertyReader;
using script::TPropertyWriter;

// A call that leaves out the writer hands an empty one to the registry, which is how the
// properties here without a setter are declared. The accessors arrive by value and are moved on,
// so nothing in this function may use them after that call.
void Property(const TClassInfo& cls, const std::string& name, TPropertyReader read,
              TPropertyWriter write = nullptr) {
    script::RegisterProperty(&cls, name, std::move(read), std::move(write));
}

// The index count is fixed at 1, so a property registered here takes a single index, either a
// number or a name depending on the reader given. The default flag comes after the writer, so a
// default property without a setter has to spell out nullptr before true.
void Indexed(const TClassInfo& cls, const std::string& name, TPropertyReader read,
             TPropertyWriter write = nullptr, bool isDefault = false) {
    script::RegisterIndexedProperty(&cls, name, 1, isDefault, std::move(read), std::move(write));
}

// Turns a script value into a reference for setters that accept no null pointer. When the
// conversion yields no object of type C, the mismatch is raised before the setter runs, so the
// target stays as it was. The dereference relies on RaiseParamTypeMismatch leaving by exception.
template <typename C>
C& RequiredObject(const Variant& value) {
    C* object = script::VarToObject<C>(value);
    if (object == nullptr) script::RaiseParamTypeMismatch();
    return *object;
}

// Joins the bounds check and the conversion to the unsigned type of the lists. The check has to
// come first, while the sign is still there: with a count of 3, the indexes 0 to 2 pass and come
// back unchanged, and -1 or 3 raises instead of reaching the list. Callers pass the count read at
// that moment, so a list that has shrunk since the script last asked is judged by its present
// size.
std::size_t At(std::int32_t index, std::size_t count) {
    CheckListIndex(index, count);
    return static_cast<std::size_t>(index);
}

void RegisterEngineErrorProperties() {
    using E = TEngineErrorObject;
    const TClassInfo& e = E::StaticClassInfo();
    Property(e, "ErrorCount", Reader<E>([](E& self) { return self.ErrorCount(); }));
    // The entry comes back by reference, and its address is what the bridge needs to hand the
    // script an object rather than a plain value.
    Indexed(e, "Errors", IndexedReader<E, std::int32_t>([](E& self, std::int32_t i) {
                return &self.Errors(i);
            }));
    using R = TEngineErrorEntry;
    const TClassInfo& r = R::StaticClassInfo();
    Property(r, "ErrorCode", Reader<R>([](R& self) { return self.ErrorCode(); }));
    Property(r, "Message", Reader<R>([](R& self) { return self.Message(); }));
}

// A database handle a script writes: nil closes; otherwise it must be the directory another
// database of the same session has open now, so that no engine object reaches the database
// that is not alive.
void WriteDatabaseHandle(TOSTRELDatabase& self, const Variant& value) {
    // The value is unwrapped as a directory handle, the same kind the Handle reader below wraps,
    // so what a script reads from one database can be written to another.
    const void* handle = HandleAddress(value, THandleKind::hkDirectory);
    if (handle == nullptr) {
        self.SetHandle(nullptr);
        return;
    }
    TOSTRELSession* session = self.Session();
    // The session test sits in the loop condition, so a database without a session runs no
    // iteration and ends in the error below. The number of databases is asked for again on each
    // pass.
    for (std::size_t i = 0; session != nullptr && i < session->DatabaseCount(); ++i) {
        engine::TDataDirectory* directory = session->Databases(i)->Handle();
        // The script's address is only compared, never followed. Databases whose handle is null
        // are passed over, and the first equal address ends the search. What is then set is the
        // typed pointer obtained from the session's own database, not the address that came from
        // the script.
        if (directory != nullptr && directory == handle) {
            self.SetHandle(directory);
            return;
        }
    }
    // Reached when there is no session or when none of its databases holds this address. SetHandle
    // has not been called on this path, so the database keeps the handle it had.
    platform::db::DatabaseError("Invalid database handle", &self);
}

void RegisterDatabaseProperties() {
    using D = TOSTRELDatabase;
    const TClassInfo& d = D::StaticClassInfo();
    Property(d, "DataSetCount",
             Reader<D>([](D& self) { return static_cast<std::int32_t>(self.DataSetCount()); }));
    // The dynamic_cast takes the data set to its TObject base, the form in which the bridge deals
    // with objects; it gives null if the element has no such base. At runs first, so an index
    // outside 0 to DataSetCount - 1 raises before the list is read.
    Indexed(d, "DataSets", IndexedReader<D, std::int32_t>([](D& self, std::int32_t i) {
                return dynamic_cast<platform::TObject*>(self.DataSets(At(i, self.DataSetCount())));
            }));
    // Reading wraps the raw pointer together with its kind. Writing does not go straight to
    // SetHandle but through WriteDatabaseHandle, which takes a null value as a request to close
    // and otherwise accepts just the handles that the session's databases hold.
    Property(d, "Handle", Reader<D>([](D& self) {
                 return HandleValue(THandleKind::hkDirectory, self.Handle());
             }),
             Writer<D, Variant>(
                 [](D& self, const Variant& value) { WriteDatabaseHandle(self, value); }));
    Property(d, "InTransaction", Reader<D>([](D& self) { return self.InTransaction(); }));
    Property(d, "Session", Reader<D>([](D& self) { return self.Session(); }));
    Property(d, "Temporary", Reader<D>([](D& self) { return self.Temporary(); }),
             Writer<D, bool>([](D& self, bool value) { self.SetTemporary(value); }));
}

void RegisterDataSetProperties() {
    using D = TOSTRELDataSet;
    const TClassInfo& d = D::StaticClassInfo();
    Property(d, "FilterOptimizeLevel",
             Reader<D>([](D& self) { return self.FilterOptimizeLevel(); }));
    // Tagged as a cursor, unlike the DBHandle further down, so that the two sorts of engine handle
    // stay distinguishable once they are script values. There is no writer: a script can look at
    // the cursor but cannot replace it.
    Property(d, "Handle",
             Reader<D>([](D& self) { return HandleValue(THandleKind::hkCursor, self.Handle()); }));
    Property(d, "KeySize",
             Reader<D>([](D& self) { return static_cast<std::int32_t>(self.KeySize()); }));
    Property(d, "SuppressAutoIncValues",
             Reader<D>([](D& self) { return self.SuppressAutoIncValues(); }),
             Writer<D, bool>([](D& self, bool value) { self.SetSuppressAutoIncValues(value); }));

    using B = TOSTRELDBDataSet;
    const TClassInfo& b = B::StaticClassInfo();
    Property(b, "Database", Reader<B>([](B& self) { return self.Database(); }));
    // Carries the same directory kind as the Handle of a database, which is the form
    // WriteDatabaseHandle asks for. A script can therefore assign it to another database, provided
    // a database of that one's session holds the same directory.
    Property(b, "DBHandle", Reader<B>([](B& self) {
                 return HandleValue(THandleKind::hkDirectory, self.DBHandle());
             }));
    // DBSession yields a reference where Database yields a pointer, hence the address here.
    Property(b, "DBSession", Reader<B>([](B& self) { return &self.DBSession(); }));
}

void RegisterMasterDataLinkProperties() {
    using L = TOSTRELMasterDataLink;
    // The properties are attached to the class information of TScriptMasterDataLink while their
    // accessors work on TOSTRELMasterDataLink. The two have to stay compatible: an object of the
    // registered class must be usable as the type named in Reader and Writer.
    const TClassInfo& l = TScriptMasterDataLink::StaticClassInfo();
    Property(l, "FieldNames", Reader<L>([](L& self) { return self.FieldNames(); }),
             Writer<L, std::string>([](L& self, const std::string& v) { self.SetFieldNames(v); }));
    // The master's fields as an array of field objects.
    Property(l, "Fields", Reader<L>([](L& self) {
                 // A new array is built at each read, in the order in which the link lists its
                 // fields. It is a snapshot, so changing the array in a script does not change the
                 // link. With no fields, VarArrayOf receives an empty vector.
                 std::vector<Variant> fields;
                 for (platform::db::TField* field : self.Fields()) {
                     fields.push_back(script::VarFromObject(field));
                 }
                 return platform::VarArrayOf(fields);
             }));
}

void RegisterSessionProperties() {
    using S = TOSTRELSession;
    const TClassInfo& s = S::StaticClassInfo();
    Property(s, "DatabaseCount",
             Reader<S>([](S& self) { return static_cast<std::int32_t>(self.DatabaseCount()); }));
    // The bound is this session's own DatabaseCount, so a script can loop from 0 to DatabaseCount
    // - 1; with no databases every index raises.
    Indexed(s, "Databases", IndexedReader<S, std::int32_t>([](S& self, std::int32_t i) {
                return self.Databases(At(i, self.DatabaseCount()));
            }));
    Property(s, "Handle",
             Reader<S>([](S& self) { return HandleValue(THandleKind::hkSession, self.Handle()); }));

    using L = TOSTRELSessionList;
    const TClassInfo& l = L::StaticClassInfo();
    // The setter takes a reference, so there is no way to write "no session": a value that yields
    // no session object raises a type mismatch, and the current session stays as it was.
    Property(l, "CurrentSession", Reader<L>([](L& self) { return self.CurrentSession(); }),
             Writer<L, Variant>([](L& self, const Variant& value) {
                 self.SetCurrentSession(RequiredObject<S>(value));
             }));
    Property(l, "Count",
             Reader<L>([](L& self) { return static_cast<std::int32_t>(self.Count()); }));
    // This is the default property of the list, reached by position; the nullptr only fills the
    // writer's place ahead of the flag. List below is the way in by session name, so its key is a
    // string and does not pass through At.
    Indexed(l, "Sessions", IndexedReader<L, std::int32_t>([](L& self, std::int32_t i) {
                return self.Sessions(At(i, self.Count()));
            }),
            nullptr, true);
    Indexed(l, "List", IndexedReader<L, std::string>([](L& self, const std::string& name) {
                return &self.List(name);
            }));
}

void RegisterTableProperties() {
    using T = TOSTRELTable;
    const TClassInfo& t = T::StaticClassInfo();
    Property(t, "Exists", Reader<T>([](T& self) { return self.Exists(); }));
    Property(t, "FullTableName", Reader<T>([](T& self) { return self.FullTableName(); }));
    Property(t, "IndexFieldCount", Reader<T>([](T& self) { return self.IndexFieldCount(); }));
    // Reading gives the field object at that position. Writing first needs a TField object: any
    // value that does not yield one raises before SetIndexFields is called.
    Indexed(
        t, "IndexFields", IndexedReader<T, std::int32_t>([](T& self, std::int32_t i) {
            return &self.IndexFields(i);
        }),
        IndexedWriter<T, std::int32_t, Variant>([](T& self, std::int32_t i, const Variant& field) {
            self.SetIndexFields(i, RequiredObject<platform::db::TField>(field));
        }));
    Property(t, "KeyFieldCount", Reader<T>([](T& self) { return self.KeyFieldCount(); }),
             Writer<T, std::int32_t>([](T& self, std::int32_t v) { self.SetKeyFieldCount(v); }));
    // Reading hands out the address of the table's own definitions, so a script can edit them
    // through that object without assigning anything back. Assigning passes another definitions
    // object to the setter, after RequiredObject has refused values of other types.
    Property(t, "RestructureFieldDefs",
             Reader<T>([](T& self) { return &self.RestructureFieldDefs(); }),
             Writer<T, Variant>([](T& self, const Variant& value) {
                 self.SetRestructureFieldDefs(RequiredObject<TRestructureFieldDefs>(value));
             }));
    Property(t, "RestructureIndexDefs",
             Reader<T>([](T& self) { return &self.RestructureIndexDefs(); }),
             Writer<T, Variant>([](T& self, const Variant& value) {
                 self.SetRestructureIndexDefs(RequiredObject<TRestructureIndexDefs>(value));
             }));
    Property(t, "VersionNum", Reader<T>([](T& self) { return self.VersionNum(); }));
    Property(t, "UserMajorVersion", Reader<T>([](T& self) { return self.UserMajorVersion(); }));
    Property(t, "UserMinorVersion", Reader<T>([](T& self) { return self.UserMinorVersion(); }));
    Property(t, "LanguageID", Reader<T>([](T& self) { return self.LanguageID(); }));
    Property(t, "SortID", Reader<T>([](T& self) { return self.SortID(); }));
    Property(t, "Encrypted", Reader<T>([](T& self) { return self.Encrypted(); }));
    // A stored password is never shown to scripts: the name stays, its value reads empty.
    Property(t, "Password", Reader<T>([](T&) { return std::string(); }));
    Property(t, "Description", Reader<T>([](T& self) { return self.Description(); }));
    // The time is wrapped explicitly as a date, so that the script sees a date value and not
    // whatever the bare return type would convert to.
    Property(t, "LastUpdated",
             Reader<T>([](T& self) { return Variant::FromDate(self.LastUpdated()); }));
    Property(t, "PhysicalRecordCount",
             Reader<T>([](T& self) { return self.PhysicalRecordCount(); }));
    Property(t, "BlobBlockSize", Reader<T>([](T& self) { return self.BlobBlockSize(); }));
    Property(t, "LastAutoIncValue", Reader<T>([](T& self) { return self.LastAutoIncValue(); }));
}

// C and V have to be named in the call, while the getter and setter types are deduced from the
// lambdas. V is the type the script's value is converted to before the setter sees it; it may
// differ from the type the object stores, as Options shows below.
template <typename C, typename V, typename G, typename S>
void ReadWrite(const TClassInfo& cls, const std::string& name, G getter, S setter) {
    Property(cls, name, Reader<C>(getter), Writer<C, V>(setter));
}

void RegisterRestructureProperties() {
    using F = TRestructureFieldDef;
    const TClassInfo& f = F::StaticClassInfo();
    using platform::db::TFieldType;
    ReadWrite<F, TFieldType>(
        f, "DataType", [](F& s) { return s.DataType(); },
        [](F& s, TFieldType v) { s.SetDataType(v); });
    ReadWrite<F, std::int32_t>(
        f, "FieldNo", [](F& s) { return s.FieldNo(); },
        [](F& s, std::int32_t v) { s.SetFieldNo(v); });
    ReadWrite<F, std::string>(
        f, "Name", [](F& s) { return s.Name(); }, [](F& s, const std::string& v) { s.SetName(v); });
    ReadWrite<F, bool>(
        f, "Required", [](F& s) { return s.Required(); }, [](F& s, bool v) { s.SetRequired(v); });
    // The setter works with 16 bits, so the sizes it can receive run from 0 to 65535.
    ReadWrite<F, std::uint16_t>(
        f, "Size", [](F& s) { return s.Size(); }, [](F& s, std::uint16_t v) { s.SetSize(v); });
    ReadWrite<F, std::string>(
        f, "DefaultValue", [](F& s) { return s.DefaultValue(); },
        [](F& s, const std::string& v) { s.SetDefaultValue(v); });
    ReadWrite<F, std::string>(
        f, "Description", [](F& s) { return s.Description(); },
        [](F& s, const std::string& v) { s.SetDescription(v); });
    ReadWrite<F, TFieldCharCase>(
        f, "CharCase", [](F& s) { return s.CharCase(); },
        [](F& s, TFieldCharCase v) { s.SetCharCase(v); });
    ReadWrite<F, std::string>(
        f, "MinValue", [](F& s) { return s.MinValue(); },
        [](F& s, const std::string& v) { s.SetMinValue(v); });
    ReadWrite<F, std::string>(
        f, "MaxValue", [](F& s) { return s.MaxValue(); },
        [](F& s, const std::string& v) { s.SetMaxValue(v); });

    using FL = TRestructureFieldDefs;
    const TClassInfo& fl = FL::StaticClassInfo();
    Property(fl, "Count", Reader<FL>([](FL& s) { return static_cast<std::int32_t>(s.Count()); }));
    // The address of the definition is returned, so properties written through an item act on that
    // definition. At limits the index to 0 to Count - 1.
    Indexed(fl, "Items", IndexedReader<FL, std::int32_t>([](FL& s, std::int32_t i) {
                return &s.Items(At(i, s.Count()));
            }),
            nullptr, true);

    using I = TRestructureIndexDef;
    const TClassInfo& i = I::StaticClassInfo();
    ReadWrite<I, std::string>(
        i, "Fields", [](I& s) { return s.Fields(); },
        [](I& s, const std::string& v) { s.SetFields(v); });
    ReadWrite<I, std::string>(
        i, "Name", [](I& s) { return s.Name(); }, [](I& s, const std::string& v) { s.SetName(v); });
    // A one-byte set: the integer of its bits, of which only the low byte is kept.
    ReadWrite<I, std::int32_t>(
        i, "Options", [](I& s) { return static_cast<std::int32_t>(s.Options().Bits() & 0xFF); },
        [](I& s, std::int32_t v) {
            // The cast to unsigned comes before the mask, so negative input is well defined too:
            // -1 turns into 0xFFFFFFFF and leaves 0xFF, all eight bits set. In the same way 0x105
            // is reduced to 0x05. Reading applies the same mask, so a script gets back a number
            // from 0 to 255.
            s.SetOptions(
                platform::db::TIndexOptions::FromBits(static_cast<std::uint32_t>(v) & 0xFF));
        });
    ReadWrite<I, TIndexCompression>(
        i, "Compression", [](I& s) { return s.Compression(); },
        [](I& s, TIndexCompression v) { s.SetCompression(v); });

    using IL = TRestructureIndexDefs;
    const TClassInfo& il = IL::StaticClassInfo();
    Property(il, "Count", Reader<IL>([](IL& s) { return static_cast<std::int32_t>(s.Count()); }));
    Indexed(il, "Items", IndexedReader<IL, std::int32_t>([](IL& s, std::int32_t n) {
                return &s.Items(At(n, s.Count()));
            }),
            nullptr, true);
}

}  // namespace

// Returns quietly for a valid index and raises otherwise, and At depends on that: it goes on to
// convert the index without another test. It stands outside the unnamed namespace, so other
// binding files can share the check and its message.
void CheckListIndex(std::int32_t index, std::size_t count) {
    // The sign is tested before the cast, because a negative number becomes a huge unsigned one. A
    // count of 0 refuses every index. For index 3 in a list of three, the message ends in "(3)".
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
        platform::db::DatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    }
}

// Nothing is returned or recorded here that could take these properties out again, so the call
// belongs behind a once-only guard. The classes themselves are registered before it runs. The
// groups do not build on one another, so their order among themselves is free.
void RegisterComponentProperties() {
    RegisterEngineErrorProperties();
    RegisterDatabaseProperties();
    RegisterDataSetProperties();
    RegisterMasterDataLinkProperties();
    RegisterSessionProperties();
    RegisterTableProperties();
    RegisterRestructureProperties();
}

}  // namespace koralind::sql::script_bindings
