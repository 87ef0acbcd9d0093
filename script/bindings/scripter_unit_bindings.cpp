/*
 * Publishes the scripter, its runners, forms, events and helper routines to scripts by filling the
 * script registries. Each entry pairs a script name with a small lambda or member pointer: a
 * script call arrives with converted arguments, goes on to the native object or routine, and its
 * answer travels back as a script value. Parameters declared as non-const references to plain
 * values act as the script's var parameters. Lists of names cross the border as lines of text, and
 * lists of arguments as one-dimensional arrays. The registration functions run once, from
 * RegisterScripterUnitBindings at the end; the table of record creators is the state they leave
 * behind here.
 */
#include "script/bindings/scripter_unit_bindings.h"

#include <map>
#include <mutex>

#include "platform/class_info_builder.h"
#include "platform/stream.h"
#include "platform/variant_array.h"
#include "platform/variant_convert.h"
#include "script/bindings/scripter_unit_classes.h"
#include "script/builtin_routines.h"
#include "script/comp_wrapper.h"
#include "script/record_wrapper.h"
#include "script/registry.h"
#include "script/runner_classes.h"
#include "script/script_error.h"
#include "script/scripter/event_binding.h"
#include "script/scripter/script_action.h"
#include "script/scripter/script_files.h"
#include "script/scripter/script_running.h"
#include "script/scripter/scripter.h"
#include "script/scripter/unit_modules.h"
#include "script/value_convert.h"

namespace koralind::script {
namespace {

using platform::TComponent;
using platform::Variant;

// ---- Records -----------------------------------------------------------------------------------

// The descriptor of a parameter as a script sees it.
struct TParamInfo {
    std::int32_t skip = 0;
    std::int32_t size = 0;
    bool inregister = false;
};

// Script view of one TParamInfo. The getters and setters work directly on the record that Record()
// returns, so a script's assignment changes the wrapped record itself and not a copy of it.
class TParamInfoWrapper : public TRecordWrapperOf<TParamInfo> {
public:
    static const platform::TClassInfo& StaticClassInfo() {
        using W = TParamInfoWrapper;
        // The description is built at the first call and lives until the program ends. Its address
        // must stay the same, since RecordCreators uses it as the key for this class.
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<W>("__TParamInfo__Wrapper",
                                           &TQXRecordWrapper::StaticClassInfo())
                .Integer(
                    "skip", [](const W& w) { return w.Record().skip; },
                    [](W& w, std::int32_t v) { w.Record().skip = v; })
                .Integer(
                    "size", [](const W& w) { return w.Record().size; },
                    [](W& w, std::int32_t v) { w.Record().size = v; })
                .Boolean(
                    "inregister", [](const W& w) { return w.Record().inregister; },
                    [](W& w, bool v) { w.Record().inregister = v; })
                .Build();
        return info;
    }
    // Code that holds only the base class gets the description of the actual wrapper class through
    // this override, and with it the properties declared above.
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// Script view of a TParamRec, built like the wrapper above. The script sees Flags as an integer,
// but the record holds it in one unsigned byte: the setter keeps the low eight bits, so assigning
// 257 stores 1 and reading it back gives 1.
class TParamRecWrapper : public TRecordWrapperOf<TParamRec> {
public:
    static const platform::TClassInfo& StaticClassInfo() {
        using W = TParamRecWrapper;
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<W>("__TParamRec__Wrapper",
                                           &TQXRecordWrapper::StaticClassInfo())
                .Integer(
                    "PSize", [](const W& w) { return w.Record().PSize; },
                    [](W& w, std::int32_t v) { w.Record().PSize = v; })
                .Integer(
                    "UseRegister", [](const W& w) { return w.Record().UseRegister; },
                    [](W& w, std::int32_t v) { w.Record().UseRegister = v; })
                .Integer(
                    "Flags", [](const W& w) { return w.Record().Flags; },
                    [](W& w, std::int32_t v) { w.Record().Flags = static_cast<std::uint8_t>(v); })
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

struct TTypeConvertRecord {
    std::int32_t tSize = 0;
};

// Here the names differ: the C++ record is TTypeConvertRecord, while scripts know the type as
// TTypeConvertInfo, the name given to it in RegisterScripterRecords.
class TTypeConvertInfoWrapper : public TRecordWrapperOf<TTypeConvertRecord> {
public:
    static const platform::TClassInfo& StaticClassInfo() {
        using W = TTypeConvertInfoWrapper;
        static const platform::TClassInfo info =
            platform::TClassInfoBuilder<W>("__TTypeConvertInfo__Wrapper",
                                           &TQXRecordWrapper::StaticClassInfo())
                .Integer(
                    "tSize", [](const W& w) { return w.Record().tSize; },
                    [](W& w, std::int32_t v) { w.Record().tSize = v; })
                .Build();
        return info;
    }
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

// The creator of each record wrapper class, for TQXRecordWrapper.Create on its class.
std::map<const platform::TClassInfo*, IDispatchRef (*)()>& RecordCreators() {
    // A static inside the function exists from the first call on, so filling the map does not
    // depend on the order in which static objects of other source files are built.
    static std::map<const platform::TClassInfo*, IDispatchRef (*)()> creators;
    return creators;
}

// Makes a record type available in two ways: through a global creator routine called name, and
// through Create called on the wrapper class W. The second way depends on the map entry; without
// it Create raises "Cannot create an instance of" for that class. A new record type therefore goes
// through this function rather than through RegisterRWProc alone.
template <typename W>
void RegisterRecordType(const std::string& name) {
    RegisterRWProc<W>(name);
    RecordCreators()[&W::StaticClassInfo()] = &TQXRecordWrapper::Create<W>;
}

void RegisterScripterRecords() {
    RegisterRecordType<TParamInfoWrapper>("TParamInfo");
    RegisterRecordType<TParamRecWrapper>("TParamRec");
    RegisterRecordType<TTypeConvertInfoWrapper>("TTypeConvertInfo");
    const platform::TClassInfo& w = TQXRecordWrapper::StaticClassInfo();
    // A new, zeroed record of the wrapper class it is called on; its dispatch owns it.
    RegisterProc(&w, "Create", TMethodKind::mtClassMethod, [](const platform::TClassInfo& cls) {
        // The look-up takes the exact class the script named and does not climb to its ancestors.
        // TQXRecordWrapper itself has no entry, so calling Create on the base class ends in the
        // error below.
        auto found = RecordCreators().find(&cls);
        if (found == RecordCreators().end()) {
            throw EScriptError("Cannot create an instance of " + cls.Name());
        }
        return found->second();
    });
    RegisterMethod(w, "GetRecordPtr",
                   [](TQXRecordWrapper& self) { return PointerToVariant(self.GetRecordPtr()); });
}

// ---- Global routines ---------------------------------------------------------------------------

// The elements of a one-dimensional array in index order; none for anything else.
std::vector<Variant> ArrayElements(const Variant& value) {
    std::vector<Variant> elements;
    // The number of dimensions is tested before the bounds are asked for. A single value or a
    // two-dimensional array therefore gives an empty list instead of an error.
    if (!platform::VarIsArray(value) || platform::VarArrayDimCount(value) != 1) return elements;
    // The array's own bounds drive the loop because a script array need not start at 0: bounds 1
    // to 3 give three elements, which land at positions 0 to 2 of the vector. An array whose high
    // bound is below its low bound gives none.
    for (std::int32_t i = platform::VarArrayLowBound(value, 1);
         i <= platform::VarArrayHighBound(value, 1); ++i) {
        elements.push_back(platform::VarArrayGet(value, {i}));
    }
    return elements;
}

// Lets a script pass a list either as an array or as one text. Each array element becomes one
// entry and is not split further, even if it holds line breaks; any other value is turned into
// text and split by SplitLines. An array with more than one dimension gives no lines, because
// ArrayElements returns nothing for it.
std::vector<std::string> LinesOf(const Variant& value) {
    if (platform::VarIsArray(value)) {
        std::vector<std::string> lines;
        for (const Variant& element : ArrayElements(value)) {
            lines.push_back(platform::VarToStr(element));
        }
        return lines;
    }
    return SplitLines(platform::VarToStr(value));
}

// Despite the name, the script receives one text value with the names as lines, not a list object.
// LinesOf accepts the same form, so such a result can be passed on to routines that take file
// names.
Variant StringList(const std::vector<std::string>& names) {
    return Variant(LinesText(names));
}

// Unit objects from a script: file names as an array or as lines of text.
std::vector<TUnitObject> UnitObjects(const Variant& files) {
    std::vector<TUnitObject> units;
    // The loop variable is a non-const reference so that each name can be moved out of the
    // temporary list, which lives until the loop ends.
    for (std::string& file : LinesOf(files)) units.push_back({std::move(file), ""});
    return units;
}

// Turns a nil stream from a script into a parameter type error before a reference is formed.
// RaiseParamTypeMismatch must not return, since the next line dereferences the pointer.
platform::TStream& Required(platform::TStream* stream) {
    if (stream == nullptr) RaiseParamTypeMismatch();
    return *stream;
}

// Gives null both for a handle without an object and for an object of another class, since
// dynamic_cast covers the two cases. The callers decide what that means: IsModuleRunning answers
// False, ResetRunningModule raises an error.
TQXScripter* HandleScripter(const Variant& handle) {
    platform::TObject* object = VarToObject(handle);
    return dynamic_cast<TQXScripter*>(object);
}

void RegisterRegistryRoutines() {
    // The null class in the call below makes each entry a global routine rather than a method. The
    // auto parameter keeps the lambda's own type, so the registration can work out the script
    // parameters and the result from its signature; changing a lambda's parameter list changes
    // what scripts have to pass.
    auto proc = [](const std::string& name, auto code) {
        RegisterProc(nullptr, name, TMethodKind::mtProc, code);
    };
    proc("IsMethodRegistered", [](std::string n) { return IsMethodRegistered(n); });
    proc("IsVarRegistered", [](std::string n) { return IsVarRegistered(n); });
    proc("IsConstRegistered", [](std::string n) { return IsConstRegistered(n); });
    proc("IsClassRegistered", [](std::string n) { return IsClassRegistered(n); });
    proc("IsPropRegistered", [](std::string n) { return IsPropRegistered(n); });
    proc("IsIdentRegistered", [](std::string n) { return IsIdentRegistered(n); });
    // The native routine answers through an out parameter; the lambda turns that into a function
    // result, so a script can use the constant's value directly in an expression.
    proc("GetRegisteredConst", [](std::string n) {
        Variant value;
        GetRegisteredConst(n, value);
        return value;
    });
    proc("GetRegisteredConstList", [] { return StringList(GetRegisteredConstList()); });
    proc("GetRegisteredVarList", [] { return StringList(GetRegisteredVarList()); });
    proc("GetRegisteredPropNames", [] { return StringList(GetRegisteredPropNames()); });
    proc("GetRegisteredProcList", [] { return StringList(GetRegisteredProcList()); });
    proc("GetRegisteredClassesList", [] { return StringList(GetRegisteredClassesList()); });
    // The class of the index-th entry in registry order, by name ("" outside the range; the
    // global entry has no class): scripts hold no addresses of registry entries.
    proc("GetRegisteredClassInfo", [](std::int32_t index) {
        // The sign is tested before the cast, because -1 as a size_t would become a huge index. An
        // index past the end is left to GetRegisteredClassInfo, whose null answer gives the empty
        // name.
        const TRegisteredClassInfo* entry =
            index < 0 ? nullptr : GetRegisteredClassInfo(static_cast<std::size_t>(index));
        return entry != nullptr && entry->Class != nullptr ? entry->Class->Name() : std::string();
    });
    // Scripts hold no native code: a script makes name a second creator of an existing record
    // type, named by that type's creator routine.
    proc("RegisterRWProc", [](std::string name, std::string recordType) {
        // This early look-up reports a misspelt type at registration and not only when the first
        // record is made. It proves no more than that a global routine of that name exists.
        if (FindRegisteredMethod(nullptr, recordType) == nullptr) {
            throw EScriptError("Unknown record type " + recordType);
        }
        return RegisterRWProc(name, [recordType] {
                   // The creator is looked up again for each record. A script may have called
                   // UnregisterProcedure since the registration, and a pointer captured back then
                   // could refer to an entry that is gone. The name is captured by value for the
                   // same reason: it has to outlive this call.
                   const TMethodInfo* creator = FindRegisteredMethod(nullptr, recordType);
                   if (creator == nullptr) throw EScriptError("Unknown record type " + recordType);
                   Variant record;
                   CallRegisteredMethod(TInstance{}, *creator, {}, record);
                   IDispatchRef dispatch = VarToInterface(record);
                   // A global routine of another kind also passes the look-up by name, so the
                   // result has to be tested. A dispatch that does not wrap a record is refused
                   // here, before the caller can treat it as one.
                   if (RecordWrapperOf(dispatch.get()) == nullptr) {
                       throw EScriptError(recordType + " is not a record type");
                   }
                   return dispatch;
               }) != nullptr;
    });
    proc("RegisterConst", [](std::string n, Variant v) { return RegisterConst(n, v) != nullptr; });
    proc("UnregisterConst", [](std::string n) {
        // The look-up returns a pointer to const while the removal wants a mutable one, hence the
        // cast. Passing the found entry along with the name removes exactly the one that the
        // look-up sees. An unknown name is ignored, so a script may call this twice.
        if (const TRegisteredConstInfo* c = FindRegisteredConst(n)) {
            UnregisterConst(n, const_cast<TRegisteredConstInfo*>(c));
        }
    });
    proc("UnregisterVar", [](std::string n) {
        if (const TVarInfo* v = FindRegisteredVar(n)) UnregisterVar(n, const_cast<TVarInfo*>(v));
    });
    proc("UnregisterProcedure", [](std::string n) {
        // Looking up with a null class limits this to global routines; methods registered for a
        // class cannot be removed through it.
        if (const TMethodInfo* m = FindRegisteredMethod(nullptr, n)) {
            UnregisterProcedure(n, const_cast<TMethodInfo*>(m));
        }
    });
}

void RegisterBridgeRoutines() {
    auto proc = [](const std::string& name, auto code) {
        RegisterProc(nullptr, name, TMethodKind::mtProc, code);
    };
    // The conversion routines are wrapped once more because a script cannot hold a raw C++
    // pointer: an object, pointer or interface that the native routine returns is put back into a
    // Variant before it reaches the script.
    proc("Disp2Object", [](IDispatchRef d) { return VarFromInstance(Disp2Object(d.get())); });
    proc("GetObjectDispatch", [](Variant v) { return GetObjectDispatch(VarToObject(v)); });
    // The routines that make a Variant answer through their second, var parameter, as the
    // native routines do; a class reference stays one.
    proc("VarFromObject",
         [](Variant o, Variant& result) { result = VarFromInstance(VarToInstance(o)); });
    // The conversion there and back is not empty work: VarToObject extracts the object from
    // whatever form the argument has, and VarFromObject hands it back in the plain object form.
    proc("VarToObject", [](Variant v) { return VarFromObject(VarToObject(v)); });
    proc("VarToPointer", [](Variant v) { return PointerToVariant(VarToPointer(v)); });
    proc("PointerToVariant",
         [](Variant p, Variant& result) { result = PointerToVariant(VarToPointer(p)); });
    proc("VarFromInterface", [](IDispatchRef d, Variant& result) { result = VarFromInterface(d); });
    proc("VarToInterface", [](Variant v) { return VarFromInterface(VarToInterface(v)); });
    proc("QXVarToInterface", [](Variant v) { return VarFromInterface(QXVarToInterface(v)); });
    proc("GetRefVariant", [](Variant v) { return platform::GetRefVariant(v); });
    proc("GetDWordSize", [](std::int32_t n) { return GetDWordSize(n); });
    proc("_Chr", [](std::uint8_t code) { return Chr(code); });
    // A script's set is its integer: these give and store its 1, 2 or 4 bytes.
    proc("VarFromSet", [](std::int32_t set, std::int32_t size) { return VarFromSet(&set, size); });
    proc("VarToSet", [](Variant& set, std::int32_t size, Variant value) {
        // The current value is loaded first because VarToSet stores only size bytes and the others
        // must survive. On a little-endian machine a set of 768 with size 1 and value 5 becomes
        // 773: the low byte changes from 0 to 5 and the 3 in the second byte stays.
        std::int32_t bits = platform::VarToInteger(set);
        VarToSet(&bits, size, value);
        set = Variant(bits);
    });
    proc("VarToChar", [](Variant value) {
        const char c = VarToChar(value);
        // The character with code 0 becomes an empty string; without this test the script would
        // get a string of length 1 holding a zero byte.
        return c == 0 ? std::string() : std::string(1, c);
    });
}

void RegisterRunningRoutines() {
    auto proc = [](const std::string& name, auto code) {
        RegisterProc(nullptr, name, TMethodKind::mtProc, code);
    };
    proc("IsModuleRunning", [](Variant handle) {
        TQXScripter* scripter = HandleScripter(handle);
        return scripter != nullptr && IsModuleRunning(scripter);
    });
    proc("ResetRunningModule", [](Variant handle) {
        // A Null or unassigned handle means that there is nothing to reset and is accepted
        // quietly. A handle that holds something else must be a scripter, otherwise the error
        // below is raised.
        if (platform::VarIsNull(handle) || platform::VarIsEmpty(handle)) return;
        TQXScripter* scripter = HandleScripter(handle);
        if (scripter == nullptr) throw EScriptError("Invalid module handle");
        ResetRunningModule(scripter);
    });
    // Answers with the same scripter it was given, so a script can chain on the result; nil gives
    // Null and runs nothing.
    proc("RunRunner", [](TQXScripter* scripter) {
        if (scripter == nullptr) return Variant::Null();
        RunRunner(scripter);
        return VarFromObject(scripter);
    });
    proc("RunUnit", [](std::string file) { return VarFromObject(RunUnit(file)); });
    proc("RunObjectList",
         [](Variant files) { return VarFromObject(RunObjectList(UnitObjects(files))); });
    proc("RunObjectListModal",
         [](Variant files) { return VarFromObject(RunObjectListModal(UnitObjects(files))); });
    proc("RunUnitModal", [](std::string file) { return VarFromObject(RunUnitModal(file)); });
    proc("UniRunUnit", [](std::string file, std::string language, std::string filerID, bool modal) {
        return VarFromObject(UniRunUnit(file, language, filerID, modal));
    });
    proc("ExecScript", [](std::string language, Variant script, TComponent* owner,
                          std::string routine, Variant args) {
        // Arguments that are not a one-dimensional array count as no arguments at all: passing 5
        // instead of an array holding 5 calls the routine without parameters. The script text may
        // be an array of lines or one string, as LinesOf takes both.
        std::vector<Variant> values = ArrayElements(args);
        return ExecScript(language, LinesOf(script), owner, routine, values);
    });
    proc("ExecuteJavaClass", [](std::string file) { ExecuteJavaClass(file); });
    proc("ExternalRunProject", [](std::string file) -> std::int32_t { ExternalRunProject(file); });
    proc("FileCanBeExecuted", [](std::string file) { return FileCanBeExecuted(file); });
}

// Registers the routines that attach and detach script event handlers. The native functions take
// references, so each lambda tests for nil first: the procedures then do nothing and the two
// questions, IsEventCode and GetOldEventCode, answer False.
void RegisterEventRoutines() {
    auto proc = [](const std::string& name, auto code) {
        RegisterProc(nullptr, name, TMethodKind::mtProc, code);
    };
    proc("RestoreEventHandlers", [](TComponent* c) {
        if (c != nullptr) RestoreEventHandlers(*c);
    });
    proc("HookAllEvents", [](TComponent* c, TQXScripter* s) {
        if (c != nullptr && s != nullptr) HookAllEvents(*c, *s);
    });
    proc("UnhookAllEvents", [](TComponent* c) {
        if (c != nullptr) UnhookAllEvents(*c);
    });
    proc("IsEventCode", [](platform::TObject* o, std::string event) {
        return o != nullptr && IsEventCode(*o, event);
    });
    proc("GetOldEventCode", [](platform::TObject* o, std::string event) {
        return o != nullptr && GetOldEventCode(*o, event);
    });
    proc("FreeEventCode", [](platform::TObject* o, std::string event) {
        if (o != nullptr) FreeEventCode(*o, event);
    });
}

// ---- Classes, methods and properties -------------------------------------------------------

void RegisterScripterMethods() {
    // The entries below hang on the TQXScripter class, so self is the scripter the script made the
    // call on. Their lambdas add no checks of their own except Required for streams; errors raised
    // by the scripter pass through to the calling script.
    const platform::TClassInfo& s = TQXScripter::StaticClassInfo();
    using S = TQXScripter;
    RegisterMethod(s, "RaiseScriptError", [](S& self, std::string m) { self.RaiseScriptError(m); });
    RegisterMethod(s, "StopScripts", [](S& self) { self.StopScripts(); });
    RegisterMethod(s, "Stop", [](S& self) { self.Stop(); });
    RegisterMethod(s, "InterruptScript", [](S& self) { self.InterruptScript(); });
    RegisterMethod(s, "AddItem", [](S& self, std::string name, bool global, IDispatchRef d) {
        self.AddItem(name, global, d);
    });
    RegisterMethod(s, "AddObjectToScript", [](S& self, TComponent* c, std::string name, bool g) {
        self.AddObjectToScript(c, name, g);
    });
    RegisterMethod(s, "RemoveItem", [](S& self, std::string name) { self.RemoveItem(name); });
    RegisterMethod(s, "Run", [](S& self) { return self.Run(); });
    RegisterMethod(s, "DispatchMethod",
                   [](S& self, std::string name, Variant args, Variant& result) {
                       // The arguments are unpacked into a local vector that is not written back
                       // to the script's array. The called method's answer travels through the var
                       // parameter result, so in a script DispatchMethod is a procedure with three
                       // parameters.
                       std::vector<Variant> values = ArrayElements(args);
                       self.DispatchMethod(name, values, result);
                   });
    RegisterMethod(s, "CallNoParamsMethod", [](S& self, std::string name, Variant& result) {
        self.CallNoParamsMethod(name, result);
    });
    RegisterMethod(s, "GetModule", [](S& self) { return self.GetModule(); });
    RegisterMethod(s, "CheckSyntax", [](S& self) { return self.CheckSyntax(); });
    // The function result is that of the syntax check, while line and column are var parameters:
    // the script must pass variables for them, which the scripter fills with the position.
    RegisterMethod(s, "CheckSyntaxEx",
                   [](S& self, std::int32_t& line, std::int32_t& column, bool strict) {
                       return self.CheckSyntaxEx(line, column, strict);
                   });
    RegisterMethod(
        s, "CheckSyntaxEx2",
        [](S& self, std::int32_t& line, std::int32_t& column, bool strict, std::string& text) {
            return self.CheckSyntaxEx2(line, column, strict, text);
        });
    RegisterMethod(s, "Evaluate", [](S& self, std::string e) { return self.Evaluate(e); });
    RegisterMethod(s, "LoadCompiledScriptFromStream", [](S& self, platform::TStream* stream) {
        self.LoadCompiledScriptFromStream(Required(stream));
    });
    RegisterMethod(s, "SaveCompiledScriptToStream", [](S& self, platform::TStream* stream) {
        self.SaveCompiledScriptToStream(Required(stream));
    });
    RegisterMethod(s, "LoadCompiledScriptFromFile",
                   [](S& self, std::string f) { self.LoadCompiledScriptFromFile(f); });
    RegisterMethod(s, "SaveCompiledScriptToFile",
                   [](S& self, std::string f) { self.SaveCompiledScriptToFile(f); });
    RegisterMethod(s, "GetDisplayScriptName", [](S& self) { return self.GetDisplayScriptName(); });
    RegisterMethod(s, "IsRunning", [](S& self) { return self.IsRunning(); });
    RegisterMethod(s, "UseUnit", [](S& self, std::string u) { self.UseUnit(u); });
    RegisterMethod(s, "UnloadUnit", [](S& self, std::string u) { self.UnloadUnit(u); });
    RegisterMethod(s, "LoadModule", [](S& self, std::string filer, std::string file) {
        return self.LoadModule(filer, file);
    });
    // The unit name goes in, and the two references bring filer and file back into the script's
    // variables; the function result is passed on unchanged.
    RegisterMethod(s, "GetUnitFileName",
                   [](S& self, std::string unit, std::string& filer, std::string& file) {
                       return self.GetUnitFileName(unit, filer, file);
                   });
    RegisterMethod(s, "BeginDesign", [](S& self) { self.BeginDesign(); });
    RegisterMethod(s, "EndDesign", [](S& self) { self.EndDesign(); });
    RegisterMethod(s, "CreateEvent",
                   [](S& self, TComponent* c, std::string event, bool existing, std::string m) {
                       self.CreateEvent(c, event, existing, m);
                   });
    RegisterMethod(s, "RenameEvent", [](S& self, std::string oldName, std::string newName) {
        self.RenameEvent(oldName, newName);
    });
    RegisterMethod(s, "EventDeleted", [](S& self) { self.EventDeleted(); });
    // The class reference is left unnamed because it does not influence the result: this
    // constructor makes a plain TQXScripter whatever class it is called on. The Create of the
    // runners, further below, picks by class instead.
    RegisterProc(&s, "Create", TMethodKind::mtConstructor,
                 [](const platform::TClassInfo&, TComponent* owner) -> TQXScripter* {
                     return new TQXScripter(owner);
                 });
}

void RegisterScripterProperties() {
    const platform::TClassInfo* s = &TQXScripter::StaticClassInfo();
    using S = TQXScripter;
    // ReadVia and WriteVia turn member functions into the reader and writer form that the registry
    // expects. A null writer, as for ModuleClassName below, makes the property read-only for
    // scripts.
    RegisterProperty(s, "FilerID", ReadVia<S>(&S::FilerID),
                     WriteVia<S>([](S& self, std::string v) { self.SetFilerID(std::move(v)); }));
    RegisterProperty(s, "ModuleClassName", ReadVia<S>(&S::ModuleClassName), nullptr);
    RegisterProperty(s, "Project", ReadVia<S>(&S::Project), WriteVia<S>(&S::SetProject));
    RegisterProperty(s, "RunFailed", ReadVia<S>(&S::RunFailed), nullptr);
    RegisterProperty(s, "ScriptRun", ReadVia<S>(&S::ScriptRun), nullptr);
    RegisterProperty(s, "UnitName", ReadVia<S>(&S::UnitName), nullptr);
    RegisterProperty(
        s, "ObjectList",
        [](const TInstance& self, TArgs, Variant& result) {
            // Only the file name of each unit goes to the script; the other member of TUnitObject
            // is dropped. The resulting lines have the form that RunObjectList accepts.
            std::vector<std::string> files;
            for (const TUnitObject& unit : dynamic_cast<S&>(*self.Object).ObjectList()) {
                files.push_back(unit.FileName);
            }
            result = StringList(files);
        },
        nullptr);
    // This property shares its name with the global routine HookAllEvents but does not clash with
    // it: it is registered for the scripter class, while the routine is registered without a class
    // and takes a component and a scripter.
    RegisterProperty(s, "HookAllEvents", ReadVia<S>(&S::HookAllEvents),
                     WriteVia<S>(&S::SetHookAllEvents));
    RegisterIndexedProperty(
        s, "ScriptVars", 1, false,
        [](const TInstance& self, TArgs params, Variant& result) {
            // When reading, params holds just the index, so params[0] is the variable's name.
            result =
                platform::CheckedCast<S>(*self.Object).ScriptVar(platform::VarToStr(params[0]));
        },
        [](const TInstance& self, TArgs params) {
            // When writing, the new value comes first and the index after it: ScriptVars['x'] := 5
            // arrives as params[0] = 5 and params[1] = 'x'. The order differs from the reader
            // above, so the two must not be changed to match.
            platform::CheckedCast<S>(*self.Object)
                .SetScriptVar(platform::VarToStr(params[1]), params[0]);
        });
    RegisterIndexedProperty(
        s, "UsedModules", 1, false,
        [](const TInstance& self, TArgs params, Variant& result) {
            result = VarFromObject(
                platform::CheckedCast<S>(*self.Object).UsedModules(platform::VarToStr(params[0])));
        },
        nullptr);

    const platform::TClassInfo* items = &TEventItems::StaticClassInfo();
    RegisterIndexedProperty(
        items, "Items", 1, true,
        [](const TInstance& self, TArgs params, Variant& result) {
            auto& list = platform::CheckedCast<TEventItems>(*self.Object);
            std::int32_t index = platform::VarToInteger(params[0]);
            // The negative test runs first and guards the cast to an unsigned type. With three
            // items the indexes 0 to 2 pass, while -1 and 3 raise the error, which names the index
            // the script used.
            if (index < 0 || static_cast<std::size_t>(index) >= list.Count()) {
                throw EScriptError("List index out of bounds (" + std::to_string(index) + ")");
            }
            result = VarFromObject(list.Items(static_cast<std::size_t>(index)));
        },
        nullptr);
    // Count is an unsigned size in C++; the cast gives scripts the 32-bit integer they use for
    // loops and indexes.
    RegisterProperty(items, "Count", ReadVia<TEventItems>([](const TEventItems& l) {
                         return static_cast<std::int32_t>(l.Count());
                     }),
                     nullptr);
    // Add returns a reference; passing its address on gives the script the very item that now sits
    // in the list, so that changes to it take effect there.
    RegisterMethod(*items, "Add", [](TEventItems& self) { return &self.Add(); });
    RegisterProperty(&TEventItem::StaticClassInfo(), "Scripter",
                     ReadVia<TEventItem>(&TEventItem::Scripter), nullptr);

    const platform::TClassInfo* runner = &TScriptRunner::StaticClassInfo();
    RegisterProperty(runner, "Scripter", ReadVia<TScriptRunner>(&TScriptRunner::Scripter), nullptr);
    // ReadVia hands out a const runner, but GetScriptDispatch is not a const method. The cast
    // bridges that, and as a result reading this property may change the runner's state, just as
    // the method of the same purpose may.
    RegisterProperty(runner, "ScriptDispatch", ReadVia<TScriptRunner>([](const TScriptRunner& r) {
                         return const_cast<TScriptRunner&>(r).GetScriptDispatch();
                     }),
                     nullptr);

    RegisterProperty(&TMethodInfo::StaticClassInfo(), "ParamCount",
                     ReadVia<TMethodInfo>(&TMethodInfo::ParamCount),
                     WriteVia<TMethodInfo>(&TMethodInfo::SetParamCount));
}

void RegisterRunnerMethods() {
    const platform::TClassInfo& r = TScriptRunner::StaticClassInfo();
    using R = TScriptRunner;
    RegisterMethod(r, "GetScriptDispatch", [](R& self) { return self.GetScriptDispatch(); });
    RegisterMethod(r, "StopScript", [](R& self) { self.StopScript(); });
    RegisterMethod(r, "GetModuleAlias", [](R& self) { return self.GetModuleAlias(); });
    RegisterMethod(r, "DoInterrupt", [](R& self) { self.DoInterrupt(); });
    RegisterMethod(r, "GetIDByName", [](R& self, std::string n) { return self.GetIDByName(n); });
    // Here, and in Run and EvaluateExpression below, the native method fills an out parameter. The
    // lambda starts with a fresh Variant and returns it, so scripts see functions with a result.
    RegisterMethod(r, "GetVarValue", [](R& self, std::string n) {
        Variant value;
        self.GetVarValue(n, value);
        return value;
    });
    RegisterMethod(r, "SetVarValue",
                   [](R& self, std::string n, Variant v) { self.SetVarValue(n, v); });
    RegisterMethod(r, "Run", [](R& self) {
        Variant result;
        self.Run(result);
        return result;
    });
    RegisterMethod(r, "EvaluateExpression", [](R& self, std::string e) {
        Variant result;
        self.EvaluateExpression(e, result);
        return result;
    });
    RegisterMethod(r, "DoRemoveItem", [](R& self, std::string n) { self.DoRemoveItem(n); });
    RegisterMethod(r, "RemoveItem", [](R& self, std::string n) { self.RemoveItem(n); });
    RegisterMethod(r, "FreeRunner", [](R& self) { self.FreeRunner(); });
    RegisterMethod(r, "ParseScript",
                   [](R& self, std::string text) { return self.ParseScript(text); });
    RegisterMethod(r, "AddItem", [](R& self, std::string n, bool globalMembers, IDispatchRef d) {
        self.AddItem(n, globalMembers, std::move(d));
    });
    RegisterMethod(r, "GetVarList", [](R& self) {
        // The runner fills a vector of names, which StringList then joins to one text with a name
        // on each line.
        std::vector<std::string> names;
        self.GetVarList(names);
        return StringList(names);
    });
    RegisterMethod(r, "SaveToStream",
                   [](R& self, platform::TStream* stream) { self.SaveToStream(Required(stream)); });
    RegisterMethod(r, "LoadFromStream", [](R& self, platform::TStream* stream) {
        self.LoadFromStream(Required(stream));
    });
    // The virtual constructor: a runner of the registered runner class it is called on.
    RegisterProc(&r, "Create", TMethodKind::mtConstructor,
                 [](const platform::TClassInfo& cls, TQXScripter* scripter,
                    std::string name) -> TScriptRunner* {
                     // The list of registered runners is searched for the entry with exactly this
                     // class description. A base class that is not registered itself, or a
                     // descendant nobody registered, ends in the error below.
                     for (const TScriptRunnerClass* runner : RegisteredRunners()) {
                         if (runner->ClassInfo == &cls) {
                             // The factory returns an owning smart pointer; release() gives that
                             // ownership up, so from here on the new runner belongs to whoever
                             // receives the constructor's result.
                             return runner->Create(scripter, name).release();
                         }
                     }
                     throw EScriptError(cls.Name() + " is not a registered script runner");
                 });
    RegisterProperty(&r, "DefaultObject", ReadVia<R>(&R::DefaultObject),
                     WriteVia<R>(&R::SetDefaultObject));
    RegisterProperty(&r, "StrictSyntaxCheck", ReadVia<R>(&R::StrictSyntaxCheck), nullptr);
    RegisterProperty(&r, "Silent", ReadVia<R>(&R::Silent), WriteVia<R>(&R::SetSilent));
    RegisterProperty(&r, "ScriptName", ReadVia<R>(&R::ScriptName),
                     WriteVia<R>([](R& self, std::string v) { self.SetScriptName(std::move(v)); }));
}

void RegisterActionMethods() {
    const platform::TClassInfo& a = TQXScriptAction::StaticClassInfo();
    RegisterMethod(a, "Execute", [](TQXScriptAction& self) { return self.Execute(); });
    RegisterMethod(a, "Update", [](TQXScriptAction& self) { return self.Update(); });
}

void RegisterFormMethods() {
    const platform::TClassInfo& f = TForm::StaticClassInfo();
    RegisterMethod(f, "Show", [](TForm& self) { self.Show(); });
    RegisterMethod(f, "Hide", [](TForm& self) { self.Hide(); });
    RegisterMethod(f, "ShowModal", [](TForm& self) { return self.ShowModal(); });
    RegisterMethod(f, "Close", [](TForm& self) { self.Close(); });
    RegisterMethod(f, "Release", [](TForm& self) { self.Release(); });
    RegisterMethod(TScriptUnitForm::StaticClassInfo(), "GetScripter",
                   [](TScriptUnitForm& self) { return self.GetScripter(); });
    // A unit form's destructor always unhooks it from its scripter first, so the plain
    // destruction cannot leave the scripter holding a freed form: both names destroy it.
    for (const char* name : {"_Destroy", "InheritedDestroy"}) {
        // The form has to come from new, and self is dead after the delete, so the lambda must not
        // touch it afterwards. Registering both names in one loop keeps their behaviour the same.
        RegisterProc(&TScriptUnitForm::StaticClassInfo(), name, TMethodKind::mtDestructor,
                     [](TScriptUnitForm& self) { delete &self; });
    }
    RegisterFontStyleNames();
    RegisterMethod(TScriptUnitDataModule::StaticClassInfo(), "GetScripter",
                   [](TScriptUnitDataModule& self) { return self.GetScripter(); });
}

// TSimpleObjectProc and TScriptInitFinalProc have TNotifyEvent's signature, and one C++ type
// holds one registration: they are its aliases.
void RegisterScripterEventTypes() {
    RegisterEventType<platform::TNotifyEvent>("TNotifyEvent");
    RegisterEventType<TCloseEvent>("TCloseEvent");
    RegisterEventType<TAutoCreateFormHandler>("TAutoCreateFormHandler");
    RegisterEventType<TGetUnitFileNameProc>("TGetUnitFileNameProc");
    RegisterEventType<TGetUnitScripterProc>("TGetUnitScripterProc");
    RegisterEventType<TGetUserVarIDProc>("TGetUserVarIDProc");
    RegisterEventType<TGetUserVarProc>("TGetUserVarProc");
    RegisterEventType<TModuleLoadedProc>("TModuleLoadedProc");
    RegisterEventType<TSetUserVarProc>("TSetUserVarProc");
    // The aliases refer to their target by its registered name, which the first call of this
    // function has put in place by now.
    RegisterEventTypeAlias("TSimpleObjectProc", "TNotifyEvent");
    RegisterEventTypeAlias("TScriptInitFinalProc", "TNotifyEvent");
}

// Registers the classes themselves by name. The functions that add methods and properties work on
// the same class descriptions, whose addresses tie the two together. The three record wrappers are
// not in this list; scripts reach them through their creator routines.
void RegisterScripterClasses() {
    RegisterClassList({&TQXScripter::StaticClassInfo(), &TEventItem::StaticClassInfo(),
                       &TEventItems::StaticClassInfo(), &TScriptRunner::StaticClassInfo(),
                       &TQXRecordWrapper::StaticClassInfo(), &TMethodInfo::StaticClassInfo(),
                       &TForm::StaticClassInfo(), &TDataModule::StaticClassInfo(),
                       &TFont::StaticClassInfo(), &TScriptUnitForm::StaticClassInfo(),
                       &TScriptUnitDataModule::StaticClassInfo(),
                       &TQXScriptAction::StaticClassInfo()});
}

void RegisterScripterConstants() {
    RegisterConst("SRunnerExtension", Variant(std::string(SRunnerExtension)));
    RegisterConst("SRunnerDescription", Variant(std::string(SRunnerDescription)));
    RegisterConst("ExternalRunner", Variant("qxrunner"));
    RegisterConst("SCRIPTERROREVENTNAME", Variant("EXRUNSCRIPTERROREVENT"));
    RegisterConst("SCRIPTERRORFILENAME", Variant("EXRUNSCRIPTERRORFILE"));
    // Most of these numbers are published under two spellings: PCharTypeInfo and TypeInfoPChar are
    // both 1, PointerInfo and TypeInfoPointer both 6. A change to one has to be made to its twin
    // as well. MaxParams and valoffset are taken from the C++ constants, so scripts follow those
    // without an edit here.
    const std::pair<const char*, std::int32_t> numbers[] = {
        {"PCharTypeInfo", 1},     {"PWideCharTypeInfo", 2},  {"RealTypeInfo", 3},
        {"UntypedTypeInfo", 4},   {"ArrayOfConstInfo", 5},   {"PointerInfo", 6},
        {"PWideCharInfo", 7},     {"TypeInfoPChar", 1},      {"TypeInfoPWideChar", 2},
        {"TypeInfoReal", 3},      {"TypeInfoUntyped", 4},    {"TypeInfoArrayOfConst", 5},
        {"TypeInfoPointer", 6},   {"tNoTypeInfoTypes", 126}, {"MaxParams", MaxParams},
        {"valoffset", valoffset},
    };
    for (const auto& [name, value] : numbers) RegisterConst(name, Variant(value));
}

}  // namespace

// Safe to call repeatedly and from several threads: callers that arrive during the first run wait
// until it has finished, so the registrations are in place when the function returns. If a step
// throws, the flag stays unset and the next call runs the steps from the start. No step may call
// this function itself, because waiting on its own once_flag would never end.
void RegisterScripterUnitBindings() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterScripterRecords();
        RegisterRegistryRoutines();
        RegisterBridgeRoutines();
        RegisterRunningRoutines();
        RegisterEventRoutines();
        RegisterScripterMethods();
        RegisterRunnerMethods();
        RegisterFormMethods();
        RegisterActionMethods();
        RegisterScripterEventTypes();
        RegisterScripterClasses();
        RegisterScripterConstants();
        RegisterScripterProperties();
        RegisterScripterUnitClasses();
    });
}

}  // namespace koralind::script
