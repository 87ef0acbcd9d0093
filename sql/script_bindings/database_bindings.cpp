/*
 * Makes the database components, their helper routines, constants and global objects available to
 * scripts, and takes back what can be taken back. A counter behind a lock pairs the two entry
 * points at the end: the first registration does the work, further ones only count, and the last
 * release undoes it. Removable items are collected in a TBindingRegistrations object, which is
 * emptied as a whole. Event types, classes and properties cannot be removed, so once flags keep
 * them from being added in a later round. Within a round, classes are registered before their
 * properties.
 */
#include "sql/script_bindings/database_bindings.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "platform/class_info_builder.h"
#include "platform/mutex.h"
#include "platform/utf8.h"
#include "script/comp_wrapper.h"
#include "script/record_wrapper.h"
#include "script/registry.h"
#include "sql/database.h"
#include "sql/db_dataset.h"
#include "sql/params.h"
#include "sql/query.h"
#include "sql/restructure_defs.h"
#include "sql/script_bindings/binding_parts.h"
#include "sql/script_bindings/component_constants.h"
#include "sql/script_bindings/global_object_variable.h"
#include "sql/script_bindings/script_blob_stream.h"
#include "sql/script_bindings/script_table_stream.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "sql/table.h"
#include "sql/table_events.h"
#include "sql/text_helpers.h"

namespace koralind::sql {
namespace script_bindings {
namespace {

using platform::Variant;
using script::TMethodKind;

// ---- record types --------------------------------------------------------------------------

class TKeyBufferWrapper : public script::TRecordWrapperOf<TKeyBufferRecord> {
public:
    // The description is built on the first call and then kept for the life of the process, so its
    // address is stable and can identify the class. Its accessors work directly on the wrapped
    // record.
    static const platform::TClassInfo& StaticClassInfo() {
        using W = TKeyBufferWrapper;
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<W>("__TKeyBuffer__Wrapper",
                                           &script::TQXRecordWrapper::StaticClassInfo())
                .Boolean(
                    "Modified", [](const W& w) { return w.Record().Modified; },
                    [](W& w, bool v) { w.Record().Modified = v; })
                .Integer(
                    "FieldCount", [](const W& w) { return w.Record().FieldCount; },
                    [](W& w, std::int32_t v) { w.Record().FieldCount = v; })
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TRecInfoWrapper : public script::TRecordWrapperOf<TRecInfoRecord> {
public:
    static const platform::TClassInfo& StaticClassInfo() {
        using W = TRecInfoWrapper;
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<W>("__TRecInfo__Wrapper",
                                           &script::TQXRecordWrapper::StaticClassInfo())
                .Integer(
                    "RecordNumber", [](const W& w) { return w.Record().RecordNumber; },
                    [](W& w, std::int32_t v) { w.Record().RecordNumber = v; })
                .Integer(
                    "BookmarkFlag",
                    [](const W& w) { return static_cast<std::int32_t>(w.Record().BookmarkFlag); },
                    [](W& w, std::int32_t v) {
                        // Just the low byte is kept before the conversion to the enumeration: 258,
                        // which is 0x102, is stored as 2.
                        w.Record().BookmarkFlag =
                            static_cast<platform::db::TBookmarkFlag>(v & 0xFF);
                    })
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// ---- global routines -------------------------------------------------------------------------

std::string TextOf(const char* text) {
    // Constructing a std::string from a null pointer is undefined, so a null from a script is
    // treated as empty text.
    return text != nullptr ? std::string(text) : std::string();
}

// The first length bytes of text (at most all of it), cut back to the last whole character.
std::string CopyBuffer(const char* source, std::int32_t length,
                       void (*copy)(const char*, char*, int)) {
    // A negative length counts as 0 and one beyond the end is cut to the text's size. The limit is
    // in bytes, not characters: for an "a" followed by a two-byte character, a length of 2 falls
    // inside that character, so just the "a" is copied.
    const std::string text = TextOf(source);
    const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
    const std::size_t size = platform::Utf8PrefixLength(text, std::min(wanted, text.size()));
    // The result gets its full size before the call, since the routine writes through a raw
    // pointer and cannot make the string grow. The same size is passed as the count, so the two
    // must stay equal.
    std::string copied(size, '\0');
    copy(text.data(), copied.data(), static_cast<int>(size));
    return copied;
}

}  // namespace

void RegisterRecordTypes(TBindingRegistrations& registrations) {
    registrations.AddMethod(nullptr, "TKeyBuffer",
                            script::RegisterRWProc<TKeyBufferWrapper>("TKeyBuffer"));
    registrations.AddMethod(nullptr, "TRecInfo",
                            script::RegisterRWProc<TRecInfoWrapper>("TRecInfo"));
}

void RegisterGlobalRoutines(TBindingRegistrations& registrations) {
    // Registers a routine and records it in one step, so that the later removal finds it. The null
    // class makes it a global routine, and mtProc is used for routines with and without a result
    // alike. The lambda holds a reference to registrations and must not outlive this function.
    const auto proc = [&registrations](const std::string& name, auto code) {
        registrations.AddMethod(nullptr, name,
                                script::RegisterProc(nullptr, name, TMethodKind::mtProc, code));
    };
    // A script has no character buffers: the buffer a routine fills is a string it passes by
    // reference, and the routines that return the buffer return the text.
    proc("AnsiToNative", [](std::string ansiText, std::string& nativeText, std::int32_t maxLength) {
        // The buffer has one byte more than maxLength: 10 gives 11, and a negative value gives 1,
        // so it is never empty. The cast precedes the addition, which keeps the largest 32-bit
        // length from overflowing. The result is stored in nativeText while the buffer still
        // exists.
        std::vector<char> buffer(static_cast<std::size_t>(std::max(maxLength, 0)) + 1);
        nativeText = AnsiToNative(ansiText, buffer.data(), maxLength);
        return nativeText;
    });
    proc("NativeToAnsi", [](const char* nativeText, std::string& ansiText) {
        NativeToAnsi(TextOf(nativeText).c_str(), ansiText);
    });
    proc("AnsiToNativeBuf", [](const char* source, std::string& dest, std::int32_t length) {
        dest = CopyBuffer(source, length, &AnsiToNativeBuf);
    });
    proc("NativeToAnsiBuf", [](const char* source, std::string& dest, std::int32_t length) {
        dest = CopyBuffer(source, length, &NativeToAnsiBuf);
    });
    proc("NativeCompareStr", [](std::string a, std::string b, std::int32_t length) {
        return static_cast<std::int32_t>(NativeCompareStr(a, b, length));
    });
    proc("NativeCompareStrBuf", [](const char* a, const char* b, std::int32_t length) {
        // The temporary strings live until the end of the full expression, so their c_str pointers
        // stay valid throughout the comparison. Null arguments compare as empty text.
        return static_cast<std::int32_t>(
            NativeCompareStrBuf(TextOf(a).c_str(), TextOf(b).c_str(), length));
    });
    proc("NativeCompareText", [](std::string a, std::string b, std::int32_t length) {
        return static_cast<std::int32_t>(NativeCompareText(a, b, length));
    });
    proc("NativeCompareTextBuf", [](const char* a, const char* b, std::int32_t length) {
        return static_cast<std::int32_t>(
            NativeCompareTextBuf(TextOf(a).c_str(), TextOf(b).c_str(), length));
    });
    proc("DbiError", [](std::uint16_t code) { engine::DbiError(code); });
    proc("Check",
         [](std::int32_t status) { return static_cast<std::int32_t>(engine::Check(status)); });
}

// Takes no registrations object because event types cannot be removed, so it may run only once in
// a process.
void RegisterComponentEventTypes() {
    script::RegisterEventType<TDataLostEvent>("TDataLostEvent");
    script::RegisterEventType<TOSTRELDatabaseNotifyEvent>("TOSTRELDatabaseNotifyEvent");
    script::RegisterEventType<TOSTRELPasswordEvent>("TOSTRELPasswordEvent");
    script::RegisterEventType<TLogEvent>("TLogEvent");
    script::RegisterEventType<TProgressEvent>("TProgressEvent");
    RegisterQueryEventTypes();
    script::RegisterEventType<TUpgradeProgressEvent>("TUpgradeProgressEvent");
}

// A class has to be listed here before its public properties are added. A new component class
// therefore needs an entry here as well as its property registrations.
void RegisterComponentClasses() {
    script::RegisterClassList({
        &TEngineErrorObject::StaticClassInfo(),
        &TScriptBlobStream::StaticClassInfo(),
        &TOSTRELDatabase::StaticClassInfo(),
        &TOSTRELDataSet::StaticClassInfo(),
        &TOSTRELDBDataSet::StaticClassInfo(),
        &TEngineErrorEntry::StaticClassInfo(),
        &TScriptMasterDataLink::StaticClassInfo(),
        &TOSTRELParam::StaticClassInfo(),
        &TOSTRELParams::StaticClassInfo(),
        &TOSTRELQuery::StaticClassInfo(),
        &TOSTRELSession::StaticClassInfo(),
        &TOSTRELSessionList::StaticClassInfo(),
        &TOSTRELTable::StaticClassInfo(),
        &TScriptTableStream::StaticClassInfo(),
        &TRestructureFieldDef::StaticClassInfo(),
        &TRestructureFieldDefs::StaticClassInfo(),
        &TRestructureIndexDef::StaticClassInfo(),
        &TRestructureIndexDefs::StaticClassInfo(),
    });
}

void RegisterComponentConstants(TBindingRegistrations& registrations) {
    // Unlike the classes, constants are recorded for removal, so they are added afresh in each
    // round.
    for (const auto& [name, value] : ComponentConstants())
        registrations.AddConst(name, script::RegisterConst(name, Variant(value)));
}

void RegisterComponentVariables(TBindingRegistrations& registrations) {
    // Each registration starts from the program's own objects.
    TGlobalObjectVariable<TOSTRELSession> session([] { return &Session(); });
    // The lambdas fetch the object when they are called and do not store an address here. Both
    // variable objects are locals that end with this function; what lasts is the result of
    // Register, kept in registrations.
    TGlobalObjectVariable<TOSTRELSessionList> sessions([] { return &Sessions(); });
    registrations.AddVar("Session", session.Register("Session"));
    registrations.AddVar("Sessions", sessions.Register("Sessions"));
}

// Every name is followed by a line break, the last one included: A and B give "A\nB\n", and an
// empty list gives an empty string.
std::string NameLines(const std::vector<std::string>& names) {
    std::string lines;
    for (const std::string& name : names) lines += name + "\n";
    return lines;
}

}  // namespace script_bindings

namespace {

// The count is the number of registrations not yet released. It and the recorded items change
// together, so both are used only with the lock held.
struct TBindingState {
    platform::Mutex lock;
    int count GUARDED_BY(lock) = 0;
    script_bindings::TBindingRegistrations registrations GUARDED_BY(lock);
};

// Being local to the function, the state is created at first use, so it is ready even if a caller
// runs during static initialisation.
TBindingState& State() {
    static TBindingState state;
    return state;
}

// Properties, classes and event types have no way back out of the registry; a second round of
// registrations after a finalisation must not add them again.
void RegisterOncePerProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        script_bindings::RegisterComponentEventTypes();
        script_bindings::RegisterComponentClasses();
    });
}

// Has its own flag because it runs as a later step than the classes, with the constants in
// between. If one of these calls throws, call_once leaves the flag unset and the next round tries
// again.
void RegisterPropertiesOncePerProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        script_bindings::RegisterComponentProperties();
        script_bindings::RegisterQueryAndParamProperties();
        script_bindings::RegisterDataSetContractProperties();
    });
}

}  // namespace

void RegisterDatabaseScriptBindings() {
    TBindingState& state = State();
    // The lock is held for the whole round, so a second caller arriving meanwhile waits and does
    // not return before the first has finished.
    platform::MutexLock guard(state.lock);
    // The old value is tested and the count rises in either case: the first caller sees 0 and goes
    // on, the second sees 1 and leaves with the count at 2.
    if (state.count++ > 0) return;
    script_bindings::TBindingRegistrations& r = state.registrations;
    script_bindings::RegisterRecordTypes(r);
    script_bindings::RegisterGlobalRoutines(r);
    script_bindings::RegisterComponentMethods(r);
    script_bindings::RegisterDataSetContractMethods(r);
    // Must precede the property registrations below, which refer to these classes.
    RegisterOncePerProcess();
    script_bindings::RegisterComponentConstants(r);
    RegisterPropertiesOncePerProcess();
    script_bindings::RegisterComponentVariables(r);
}

void UnregisterDatabaseScriptBindings() {
    TBindingState& state = State();
    platform::MutexLock guard(state.lock);
    // The test for 0 comes first, so a release without a matching registration does nothing and
    // the count cannot go negative. From 2 the count drops to 1 and the bindings stay; from 1 it
    // drops to 0 and they are removed.
    if (state.count == 0 || --state.count > 0) return;
    // Removes the recorded methods, record types, constants and variables. A later registration
    // starts again from a count of 0 and records them anew.
    state.registrations.UnregisterAll();
}

}  // namespace koralind::sql
