// The query component and its parameters for scripts: constructors, methods and public
// properties, and the query's script-error event, whose exception argument reaches a script
// routine as an engine exception object (or as the message of any other exception).

#include <cmath>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "engine/base/engine_error.h"
#include "platform/db/field.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/comp_wrapper.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/script_error.h"
#include "sql/params.h"
#include "sql/query.h"
#include "sql/script_bindings/binding_parts.h"
#include "sql/script_bindings/property_access.h"

namespace koralind::script {

// An exception handed to a script routine by an event: an engine exception as its exception
// object, any other as its message.
template <>
struct ParamTraits<std::exception> {
    // Only FromNative is defined, with no ToParam or Arg: exceptions travel from the engine to a
    // script and cannot be taken back as a parameter.
    static constexpr TConvertRow Row = TConvertRow::Class;
    static constexpr TConvertRow ElementRow = TConvertRow::Variant;
    static constexpr bool CanBeVar = false;
    static platform::Variant FromNative(const std::exception& error) {
        // The cast is made on a pointer, so an exception of another type gives nullptr and falls
        // through to the message below instead of throwing std::bad_cast. Classes derived from the
        // engine error match too.
        if (const auto* engineError = dynamic_cast<const engine::EOSTRELEngineError*>(&error)) {
            // The wrapper owns a new TEngineErrorObject built from the error, so the object's
            // lifetime follows the wrapper and not the exception, which may be gone once the event
            // returns.
            return VarFromInterface(MakeOwningWrapper(
                std::make_unique<sql::script_bindings::TEngineErrorObject>(*engineError)));
        }
        // Copied into a string because the pointer from what() is valid no longer than the
        // exception itself.
        return platform::Variant(std::string(error.what()));
    }
};

}  // namespace koralind::script

namespace koralind::sql::script_bindings {
namespace {

using platform::TClassInfo;
using platform::Variant;
using script::TMethodKind;
using Bytes = std::vector<std::uint8_t>;

// C is named at the call because it cannot be deduced: it supplies the class the method is
// registered under, and must match the type of self that the callable takes.
template <typename C, typename F>
void Method(TBindingRegistrations& r, const std::string& name, F code) {
    const TClassInfo& cls = C::StaticClassInfo();
    r.AddMethod(&cls, name, script::RegisterMethod(cls, name, std::move(code)));
}

// A constructor has no object to work on yet, so it goes through RegisterProc and its callable
// receives the class info where a method would receive self. The constructors below ignore that
// argument and create exactly the class they are registered for.
template <typename F>
void Constructor(TBindingRegistrations& r, const TClassInfo& cls, F code) {
    r.AddMethod(&cls, "Create",
                script::RegisterProc(&cls, "Create", TMethodKind::mtConstructor, std::move(code)));
}

// Scripts can pass nil where the component takes a reference. This turns nil into a parameter type
// error before anything is dereferenced, and relies on RaiseParamTypeMismatch not returning.
template <typename C>
C& RequiredObject(C* object) {
    if (object == nullptr) script::RaiseParamTypeMismatch();
    return *object;
}

// Binary data travels to scripts as a string of its bytes.
std::string TextOf(const Bytes& bytes) {
    // Built from iterators and not from a C string, so the length is kept and zero bytes survive:
    // the bytes 65, 0, 66 give a string of three characters.
    return std::string(bytes.begin(), bytes.end());
}

// The inverse of TextOf: each char becomes one unsigned byte, so a char of value -1 is stored as
// 255 and a round trip gives back the same bytes.
Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A currency variant holds the amount times 10000 as an integer. Rounding rather than truncating
// keeps a product that falls just below a whole number from losing a unit; 1.23456 becomes 12346,
// that is 1.2346.
Variant CurrencyValue(double amount) {
    return Variant::FromCurrency(std::llround(amount * 10000.0));
}

// Most entries are lambdas that adapt the native signature: RequiredObject for references, TextOf
// and BytesOf for binary data, and a cast to 32-bit integers for sizes and counts.
void RegisterParamMethods(TBindingRegistrations& r) {
    using P = TOSTRELParam;
    // The owner is passed on as given, nil included; it does not go through RequiredObject as the
    // object arguments of the methods below do.
    Constructor(r, P::StaticClassInfo(),
                [](const TClassInfo&, TOSTRELParams* owner) -> P* { return new P(owner); });
    Method<P>(r, "AssignField", [](P& self, platform::db::TField* field) {
        self.AssignField(RequiredObject(field));
    });
    Method<P>(r, "AssignFieldValue", [](P& self, platform::db::TField* field, Variant value) {
        self.AssignFieldValue(RequiredObject(field), value);
    });
    Method<P>(r, "Clear", &P::Clear);
    Method<P>(r, "GetData", [](P& self) { return TextOf(self.GetData()); });
    Method<P>(r, "GetDataSize",
              [](P& self) { return static_cast<std::int32_t>(self.GetDataSize()); });
    Method<P>(r, "LoadFromFile",
              [](P& self, std::string fileName, platform::db::TFieldType blobType) {
                  self.LoadFromFile(fileName, blobType);
              });
    Method<P>(r, "LoadFromStream",
              [](P& self, platform::TStream* stream, platform::db::TFieldType blobType) {
                  self.LoadFromStream(RequiredObject(stream), blobType);
              });
    Method<P>(r, "SetBlobData", [](P& self, std::string data) {
        const Bytes bytes = BytesOf(data);
        self.SetBlobData(bytes);
    });
    Method<P>(r, "SetData", [](P& self, std::string data) {
        const Bytes bytes = BytesOf(data);
        self.SetData(bytes);
    });

    using L = TOSTRELParams;
    Constructor(r, L::StaticClassInfo(), [](const TClassInfo&) -> L* { return new L(); });
    Method<L>(r, "AssignValues",
              [](L& self, L* other) { self.AssignValues(RequiredObject(other)); });
    // AddParam and RemoveParam take pointers, yet the argument still passes through
    // RequiredObject, so nil is refused here; taking the address again gives back the same
    // pointer.
    Method<L>(r, "AddParam", [](L& self, P* param) { self.AddParam(&RequiredObject(param)); });
    Method<L>(r, "RemoveParam",
              [](L& self, P* param) { self.RemoveParam(&RequiredObject(param)); });
    // The address of the returned reference is handed out, so what the script sets on the result
    // changes the very parameter CreateParam returned.
    Method<L>(r, "CreateParam",
              [](L& self, platform::db::TFieldType type, std::string name,
                 TOSTRELParamType paramType) { return &self.CreateParam(type, name, paramType); });
    Method<L>(r, "Count", [](L& self) { return static_cast<std::int32_t>(self.Count()); });
    Method<L>(r, "Clear", &L::Clear);
    // The parameters named, as an array of parameter objects.
    Method<L>(r, "GetParamList", [](L& self, std::string names) {
        std::vector<P*> list;
        self.GetParamList(list, names);
        std::vector<Variant> params;
        // The elements stand for the parameters themselves, in the order GetParamList delivered
        // them, so changing one through the array changes the original. If no parameter was
        // delivered, the array is built from an empty list.
        for (P* param : list) params.push_back(script::VarFromObject(param));
        return platform::VarArrayOf(params);
    });
    Method<L>(r, "IsEqual", [](L& self, L* other) { return self.IsEqual(RequiredObject(other)); });
    Method<L>(r, "ParamByName", [](L& self, std::string name) { return &self.ParamByName(name); });
}

void RegisterQueryMethods(TBindingRegistrations& r) {
    using Q = TOSTRELQuery;
    Constructor(r, Q::StaticClassInfo(),
                [](const TClassInfo&, platform::TComponent* owner) -> Q* { return new Q(owner); });
    Method<Q>(r, "ExecSQL", &Q::ExecSQL);
    Method<Q>(r, "ExecSQLScript", &Q::ExecSQLScript);
    Method<Q>(r, "ParamByName", [](Q& self, std::string name) { return &self.ParamByName(name); });
    Method<Q>(r, "Prepare", &Q::Prepare);
    Method<Q>(r, "UnPrepare", &Q::UnPrepare);
    Method<Q>(r, "SaveToTable",
              [](Q& self, std::string tableName) { self.SaveToTable(tableName); });
}

// V is only the type an assigned value is converted to; the type read is deduced from the getter.
// The two may differ, as with AsCurrency, which reads as a currency variant but is written from a
// double.
template <typename C, typename V, typename G, typename S>
void QueryReadWrite(const TClassInfo& cls, const std::string& name, G getter, S setter) {
    script::RegisterProperty(&cls, name, Reader<C>(getter), Writer<C, V>(setter));
}

// Reader picks the conversion from the getter's return type, so changing what a getter returns
// also changes what scripts receive.
template <typename C, typename G>
void ReadOnly(const TClassInfo& cls, const std::string& name, G getter) {
    script::RegisterProperty(&cls, name, Reader<C>(getter), nullptr);
}

void RegisterParamProperties() {
    using P = TOSTRELParam;
    using platform::TDateTime;
    const TClassInfo& p = P::StaticClassInfo();
    // The Scaled number goes in and out unchanged, without the multiplication and rounding that
    // CurrencyValue applies to AsCurrency.
    QueryReadWrite<P, script::Currency>(
        p, "AsBCD", [](P& s) { return script::Currency{s.AsBCD()}; },
        [](P& s, script::Currency v) { s.SetAsBCD(v.Scaled); });
    QueryReadWrite<P, std::string>(
        p, "AsBlob", [](P& s) { return s.AsBlob(); },
        [](P& s, const std::string& v) { s.SetAsBlob(v); });
    QueryReadWrite<P, bool>(
        p, "AsBoolean", [](P& s) { return s.AsBoolean(); },
        [](P& s, bool v) { s.SetAsBoolean(v); });
    QueryReadWrite<P, double>(
        p, "AsCurrency", [](P& s) { return CurrencyValue(s.AsCurrency()); },
        [](P& s, double v) { s.SetAsCurrency(v); });
    // FromDate marks the number as a date, so the script reads a date value and not a bare float;
    // an assigned value is converted to a double. AsDateTime and AsTime work the same way.
    QueryReadWrite<P, double>(
        p, "AsDate", [](P& s) { return Variant::FromDate(s.AsDate()); },
        [](P& s, double v) { s.SetAsDate(v); });
    QueryReadWrite<P, double>(
        p, "AsDateTime", [](P& s) { return Variant::FromDate(s.AsDateTime()); },
        [](P& s, double v) { s.SetAsDateTime(v); });
    QueryReadWrite<P, double>(
        p, "AsFloat", [](P& s) { return s.AsFloat(); }, [](P& s, double v) { s.SetAsFloat(v); });
    QueryReadWrite<P, std::int32_t>(
        p, "AsInteger", [](P& s) { return s.AsInteger(); },
        [](P& s, std::int32_t v) { s.SetAsInteger(v); });
    QueryReadWrite<P, std::int32_t>(
        p, "AsSmallInt", [](P& s) { return s.AsSmallInt(); },
        [](P& s, std::int32_t v) { s.SetAsSmallInt(v); });
    QueryReadWrite<P, std::string>(
        p, "AsMemo", [](P& s) { return s.AsMemo(); },
        [](P& s, const std::string& v) { s.SetAsMemo(v); });
    QueryReadWrite<P, std::string>(
        p, "AsString", [](P& s) { return s.AsString(); },
        [](P& s, const std::string& v) { s.SetAsString(v); });
    QueryReadWrite<P, double>(
        p, "AsTime", [](P& s) { return Variant::FromDate(s.AsTime()); },
        [](P& s, double v) { s.SetAsTime(v); });
    QueryReadWrite<P, std::int32_t>(
        p, "AsWord", [](P& s) { return s.AsWord(); }, [](P& s, std::int32_t v) { s.SetAsWord(v); });
    QueryReadWrite<P, bool>(
        p, "Bound", [](P& s) { return s.Bound(); }, [](P& s, bool v) { s.SetBound(v); });
    QueryReadWrite<P, platform::db::TFieldType>(
        p, "DataType", [](P& s) { return s.DataType(); },
        [](P& s, platform::db::TFieldType v) { s.SetDataType(v); });
    QueryReadWrite<P, std::string>(
        p, "Name", [](P& s) { return s.Name(); }, [](P& s, const std::string& v) { s.SetName(v); });
    QueryReadWrite<P, TOSTRELParamType>(
        p, "ParamType", [](P& s) { return s.ParamType(); },
        [](P& s, TOSTRELParamType v) { s.SetParamType(v); });
    QueryReadWrite<P, std::string>(
        p, "Text", [](P& s) { return s.Text(); }, [](P& s, const std::string& v) { s.SetText(v); });
    QueryReadWrite<P, Variant>(
        p, "Value", [](P& s) { return s.Value(); }, [](P& s, const Variant& v) { s.SetValue(v); });
    ReadOnly<P>(p, "IsNull", [](P& s) { return s.IsNull(); });

    using L = TOSTRELParams;
    const TClassInfo& l = L::StaticClassInfo();
    script::RegisterIndexedProperty(&l, "Items", 1, true,
                                    IndexedReader<L, std::int32_t>([](L& s, std::int32_t i) {
                                        // Checked while the index is still signed, before the
                                        // cast. In an empty collection even index 0 is refused.
                                        CheckListIndex(i, s.Count());
                                        return &s.Items(static_cast<std::size_t>(i));
                                    }),
                                    nullptr);
    // Indexed by a string, which is handed whole to the component; nothing is split or checked
    // here. On a write the script's arguments arrive with the value first and the names second,
    // and IndexedWriter swaps them into the setter's order.
    script::RegisterIndexedProperty(
        &l, "ParamValues", 1, false,
        IndexedReader<L, std::string>(
            [](L& s, const std::string& names) { return s.ParamValues(names); }),
        IndexedWriter<L, std::string, Variant>(
            [](L& s, const std::string& names, const Variant& v) { s.SetParamValues(names, v); }));
}

void RegisterQueryProperties() {
    using Q = TOSTRELQuery;
    const TClassInfo& q = Q::StaticClassInfo();
    QueryReadWrite<Q, bool>(
        q, "Prepared", [](Q& s) { return s.Prepared(); }, [](Q& s, bool v) { s.SetPrepared(v); });
    ReadOnly<Q>(q, "ParamCount", [](Q& s) { return static_cast<std::int32_t>(s.ParamCount()); });
    ReadOnly<Q>(q, "ResultIsLive", [](Q& s) { return s.ResultIsLive(); });
    // The script gets a small integer id instead of the address. A null handle reads as Null, and
    // the same address asked for again gives the same id. Numbers are shared by all handle kinds:
    // if the first two handles given out are of different kinds, they get 1 and 2.
    ReadOnly<Q>(q, "StmtHandle",
                [](Q& s) { return HandleValue(THandleKind::hkStatement, s.StmtHandle()); });
    ReadOnly<Q>(q, "Text", [](Q& s) { return s.Text(); });
    // The statement's bytes travel as a string in both directions, so zero bytes inside it are
    // kept.
    QueryReadWrite<Q, std::string>(
        q, "SQLBinary", [](Q& s) { return TextOf(s.SQLBinary()); },
        [](Q& s, const std::string& v) { s.SetSQLBinary(BytesOf(v)); });
    ReadOnly<Q>(q, "SQLStatementType", [](Q& s) { return s.SQLStatementType(); });
    ReadOnly<Q>(q, "RowsAffected", [](Q& s) { return s.RowsAffected(); });
    ReadOnly<Q>(q, "ExecutionTime", [](Q& s) { return s.ExecutionTime(); });
    ReadOnly<Q>(q, "ScriptStatementType", [](Q& s) { return s.ScriptStatementType(); });
    ReadOnly<Q>(q, "ScriptRowsAffected", [](Q& s) { return s.ScriptRowsAffected(); });
    ReadOnly<Q>(q, "ScriptExecutionTime", [](Q& s) { return s.ScriptExecutionTime(); });
    ReadOnly<Q>(q, "ScriptIsRunning", [](Q& s) { return s.ScriptIsRunning(); });
}

}  // namespace

// The same list is passed to both halves, so the methods and constructors of parameters,
// collections and queries are all recorded in one place.
void RegisterQueryAndParamMethods(TBindingRegistrations& registrations) {
    RegisterParamMethods(registrations);
    RegisterQueryMethods(registrations);
}

// No list is passed because property registrations are not recorded; call this once per process.
void RegisterQueryAndParamProperties() {
    RegisterParamProperties();
    RegisterQueryProperties();
}

// Each handler type is paired with the name scripts know it by. The ParamTraits specialization for
// std::exception has to stay declared ahead of this function, since a specialization must precede
// the first use that would instantiate it.
void RegisterQueryEventTypes() {
    script::RegisterEventType<TQueryProgressHandler>("TQueryProgressEvent");
    script::RegisterEventType<TQueryScriptErrorEvent>("TQueryScriptErrorEvent");
}

}  // namespace koralind::sql::script_bindings
