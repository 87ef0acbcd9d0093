// The dataset contract every dataset offers to scripts (the platform's dataset and field
// classes): opening and walking the rows, editing and posting them, and the fields' values. The
// database components' own members build on it; without it a script could not change a row.

#include <cstdint>
#include <string>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "script/registry.h"
#include "sql/script_bindings/binding_parts.h"
#include "sql/script_bindings/property_access.h"

namespace koralind::sql::script_bindings {
namespace {

using platform::Variant;
using platform::db::TDataSet;
using platform::db::TField;

// Registers the method and hands the registry's result to r in the same step. A method registered
// without going through here would be absent from r, which holds what has to be taken back later.
template <typename F>
void Method(TBindingRegistrations& r, const platform::TClassInfo& cls, const std::string& name,
            F code) {
    r.AddMethod(&cls, name, script::RegisterMethod(cls, name, std::move(code)));
}

}  // namespace

// Members are passed as plain member pointers where a script can use their signature as it is; the
// two field lookups need lambdas to settle what they return.
void RegisterDataSetContractMethods(TBindingRegistrations& r) {
    const platform::TClassInfo& d = TDataSet::StaticClassInfo();
    Method(r, d, "Open", &TDataSet::Open);
    Method(r, d, "Close", &TDataSet::Close);
    Method(r, d, "First", &TDataSet::First);
    Method(r, d, "Last", &TDataSet::Last);
    Method(r, d, "Next", &TDataSet::Next);
    Method(r, d, "Prior", &TDataSet::Prior);
    Method(r, d, "MoveBy", &TDataSet::MoveBy);
    Method(r, d, "Refresh", &TDataSet::Refresh);
    Method(r, d, "Insert", &TDataSet::Insert);
    Method(r, d, "Append", &TDataSet::Append);
    Method(r, d, "Edit", &TDataSet::Edit);
    Method(r, d, "Post", &TDataSet::Post);
    Method(r, d, "Cancel", &TDataSet::Cancel);
    Method(r, d, "Delete", &TDataSet::Delete);
    // FieldByName returns a reference, so its address is returned: the script then works on the
    // dataset's own field and not on a copy. FindField already returns a pointer, which is passed
    // on as it is, nil included.
    Method(r, d, "FieldByName",
           [](TDataSet& self, std::string name) { return &self.FieldByName(name); });
    Method(r, d, "FindField",
           [](TDataSet& self, std::string name) { return self.FindField(name); });
    Method(r, TField::StaticClassInfo(), "Clear", &TField::Clear);
}

// Takes no TBindingRegistrations, unlike the method half: nothing here is recorded for undoing, so
// a second call would register every property again.
void RegisterDataSetContractProperties() {
    using D = TDataSet;
    const platform::TClassInfo& d = D::StaticClassInfo();
    // A nullptr in the writer's place leaves the property without a way to assign it; the same
    // holds for the other entries that end in nullptr.
    script::RegisterProperty(&d, "EOF", Reader<D>([](D& s) { return s.Eof(); }), nullptr);
    script::RegisterProperty(&d, "BOF", Reader<D>([](D& s) { return s.Bof(); }), nullptr);
    script::RegisterProperty(&d, "RecordCount", Reader<D>([](D& s) { return s.RecordCount(); }),
                             nullptr);
    script::RegisterProperty(&d, "RecNo", Reader<D>([](D& s) { return s.RecNo(); }),
                             Writer<D, std::int32_t>([](D& s, std::int32_t v) { s.SetRecNo(v); }));
    // The enumeration reaches scripts as its integer value, so reordering its members would change
    // what scripts compare against.
    script::RegisterProperty(
        &d, "State", Reader<D>([](D& s) { return static_cast<std::int32_t>(s.State()); }), nullptr);
    script::RegisterProperty(
        &d, "FieldCount", Reader<D>([](D& s) { return static_cast<std::int32_t>(s.FieldCount()); }),
        nullptr);
    script::RegisterIndexedProperty(&d, "Fields", 1, false,
                                    IndexedReader<D, std::int32_t>([](D& s, std::int32_t i) {
                                        // The check must come before the cast, since -1 cast to
                                        // std::size_t becomes a huge index. With three fields, 0
                                        // to 2 pass, while 3 and -1 raise the list index error.
                                        CheckListIndex(i, s.FieldCount());
                                        return s.Fields().Fields(static_cast<std::size_t>(i));
                                    }),
                                    nullptr);

    using F = TField;
    const platform::TClassInfo& f = F::StaticClassInfo();
    script::RegisterProperty(
        &f, "AsString", Reader<F>([](F& s) { return s.AsString(); }),
        Writer<F, std::string>([](F& s, const std::string& v) { s.SetAsString(v); }));
    script::RegisterProperty(
        &f, "AsInteger", Reader<F>([](F& s) { return s.AsInteger(); }),
        Writer<F, std::int32_t>([](F& s, std::int32_t v) { s.SetAsInteger(v); }));
    script::RegisterProperty(&f, "AsFloat", Reader<F>([](F& s) { return s.AsFloat(); }),
                             Writer<F, double>([](F& s, double v) { s.SetAsFloat(v); }));
    script::RegisterProperty(&f, "AsBoolean", Reader<F>([](F& s) { return s.AsBoolean(); }),
                             Writer<F, bool>([](F& s, bool v) { s.SetAsBoolean(v); }));
    // Value passes a Variant both ways and leaves its type to the field, whereas the As properties
    // first convert an assigned value to one fixed type.
    script::RegisterProperty(&f, "Value", Reader<F>([](F& s) { return s.Value(); }),
                             Writer<F, Variant>([](F& s, const Variant& v) { s.SetValue(v); }));
    script::RegisterProperty(&f, "IsNull", Reader<F>([](F& s) { return s.IsNull(); }), nullptr);
}

}  // namespace koralind::sql::script_bindings
