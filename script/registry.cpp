/*
 * Holds the process-wide tables through which scripts find native routines, properties, constants,
 * variables, classes, event types and evaluation templates. A registration builds an entry, hands
 * its ownership to a list keyed by address and puts a plain pointer to it in a map by name;
 * lookups for a class start at that class and climb its parents. Changes to script-visible names
 * advance a generation counter, by which cached lookups can be told to be stale. The tables are
 * built, with their startup routines, on first use. They are used without a lock, so registration
 * must not overlap with other use.
 */
#include "script/registry.h"

#include <atomic>
#include <iterator>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/text_compare.h"
#include "script/builtin_routines.h"
#include "script/dispid_table.h"
#include "script/external_libraries.h"
#include "script/script_error.h"

namespace koralind::script {

// constinit sets the counter before any dynamic initialisation runs, so registrations made from
// static constructors in other units can already advance it.
constinit std::atomic<std::uint64_t> detail::registryGeneration{1};

namespace {

using ClassTable = std::map<const platform::TClassInfo*, std::unique_ptr<TRegisteredClassInfo>>;

// Keyed by untyped address, so a pointer of unknown kind can be tested without being dereferenced.
// The unique_ptr keeps each entry at a fixed address when the table rehashes, which the name maps
// rely on.
template <typename T>
using EntryList = std::unordered_map<const void*, std::unique_ptr<T>>;

struct Registry {
    // Ordered by class identity; the null class's entry holds the global routines.
    ClassTable Classes;
    // Routines of one language, keyed by runner class; no global entry.
    ClassTable RunnerClasses;

    // Every entry, owned here; they tell an entry's kind from its address.
    EntryList<TMethodInfo> Methods;
    // Properties have no unregister function here, so their entries stay for the life of the
    // process.
    EntryList<TPropertyInfo> Properties;
    EntryList<TRegisteredConstInfo> Consts;
    EntryList<TVarInfo> Vars;

    // Routine names with the number of registrations using each.
    std::map<std::string, int, NameLess> RoutineNames;
    // Shared by both class tables, so runner classes appear here too. The first class to take a
    // name keeps it. NameLess also lets these maps be searched by string_view without building a
    // std::string.
    std::map<std::string, const platform::TClassInfo*, NameLess> ClassNames;
    std::map<std::string, TRegisteredConstInfo*, NameLess> ConstNames;
    std::map<std::string, TVarInfo*, NameLess> VarNames;
    // Property names of all classes together, without counts; nothing removes a name again.
    std::set<std::string, NameLess> PropertyNames;

    std::map<std::type_index, TEventInfo> Events;
    // An alias holds the event's type and not its name, so resolving one takes a single further
    // lookup in Events.
    std::map<std::string, std::type_index, NameLess> EventAliases;
    std::map<std::string, TEvaluateTemplate, NameLess> Templates;
};

// Tells holders of cached lookups that a name may now resolve differently. Event types and
// evaluation templates are stored without it.
void NamesChanged() {
    detail::registryGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// Finds the entry for cls or creates it, so merely asking for a class registers it. The returned
// reference stays valid because entries live on the heap and are not removed from the class
// tables. A null cls gets an entry but no class name.
TRegisteredClassInfo& EntryOf(ClassTable& table, const platform::TClassInfo* cls,
                              std::map<std::string, const platform::TClassInfo*, NameLess>& names) {
    auto found = table.find(cls);
    if (found != table.end()) return *found->second;
    auto entry = std::make_unique<TRegisteredClassInfo>();
    entry->Class = cls;
    // Taken before the move below, which leaves entry empty.
    TRegisteredClassInfo& result = *entry;
    table.emplace(cls, std::move(entry));
    if (cls != nullptr) names.emplace(cls->Name(), cls);
    NamesChanged();
    return result;
}

// Stores a routine under name in entry. With refuseDuplicate a taken name gives null and the new
// routine is destroyed. Without it the routine is kept and counted, but lookups go on finding the
// first: after two runner registrations of one name the count is 2, and the name still leads to
// the first.
TMethodInfo* AddMethod(Registry& registry, TRegisteredClassInfo& entry, const std::string& name,
                       std::unique_ptr<TMethodInfo> method, bool refuseDuplicate) {
    bool taken = entry.Methods.contains(name);
    if (taken && refuseDuplicate) return nullptr;
    TMethodInfo* result = method.get();
    if (!taken) entry.Methods.emplace(name, result);
    registry.Methods.emplace(result, std::move(method));
    ++registry.RoutineNames[name];
    NamesChanged();
    return result;
}

// A name is dropped only with its last use: if two classes register Show, removing one leaves the
// count at 1 and the name still known; removing the other erases it.
void DropRoutineName(Registry& registry, const std::string& name) {
    auto count = registry.RoutineNames.find(name);
    if (count == registry.RoutineNames.end()) return;
    if (--count->second <= 0) registry.RoutineNames.erase(count);
}

// Last step of an unregistration: the caller must already have taken the entry out of its name
// map. ForgetEntry gets the address while the entry still exists; the erase then destroys it, and
// pointers to it are dead from there on.
template <typename T>
void FreeEntry(EntryList<T>& list, const T* entry) {
    NamesChanged();
    ForgetEntry(entry);
    list.erase(entry);
}

// Registering a language again replaces its builder, including the ones set at startup.
void AddTemplate(Registry& registry, const std::string& language, TEvaluateTemplate builder) {
    registry.Templates.insert_or_assign(language, std::move(builder));
}

// The routines and templates every script has, in place before any binding unit registers.
void AddStartupRegistrations(Registry& registry) {
    TRegisteredClassInfo& global = EntryOf(registry.Classes, nullptr, registry.ClassNames);
    auto add = [&](std::unique_ptr<TMethodInfo> method) {
        // Copied first because AddMethod takes the name by reference next to the moved method;
        // reading method->Name in the same call could touch a pointer that is already empty.
        std::string name = method->Name;
        AddMethod(registry, global, name, std::move(method), true);
    };
    add(detail::DescribeNative("InSet", TMethodKind::mtProc, &InSet, TCallConv::cRegister, false));
    add(detail::DescribeNative("Chr", TMethodKind::mtProc, &Chr, TCallConv::cRegister, false));
    add(detail::DescribeNative("LoadLibrary", TMethodKind::mtProc, &ScriptLoadLibrary,
                               TCallConv::cStdCall, false));
    add(detail::DescribeNative("FreeLibrary", TMethodKind::mtProc, &ScriptFreeLibrary,
                               TCallConv::cStdCall, false));
    // These two use the script procedure form, which receives the arguments and the result
    // directly, so CallRegisteredMethod makes no parameter count check for them.
    for (const char* name : {"MkSet", "CreateObject"}) {
        auto method = std::make_unique<TMethodInfo>();
        method->Name = name;
        method->Kind = TMethodKind::mtScriptProc;
        method->ScriptProc =
            std::string_view(name) == "MkSet" ? TScriptProc(&MkSet) : TScriptProc(&CreateObject);
        add(std::move(method));
    }

    // Builds a function that puts its expression between head and tail. Both are captured by value
    // because the returned function outlives this one.
    auto wrap = [](std::string head, std::string tail) {
        return [head = std::move(head), tail = std::move(tail)](std::string_view expression) {
            return head + std::string(expression) + tail;
        };
    };
    // The expression a+b becomes a function Calculate whose body is result := a+b; and whose
    // declared result type is integer. The other languages get a function of the same name without
    // a declared type.
    AddTemplate(registry, "DelphiScript",
                wrap("function Calculate : integer;\r\nbegin\r\nresult := ", ";\r\nend;"));
    AddTemplate(registry, "VBScript",
                wrap("function Calculate()\r\nCalculate = ", "\r\nEnd Function"));
    AddTemplate(registry, "JavaScript", wrap("function Calculate()\r\n{\r\nreturn ", ";\r\n}"));
    AddTemplate(registry, "PerlScript", wrap("sub Calculate{\r\nreturn ", ";}"));
}

// Never destroyed: wrappers and bindings may still look names up during static destruction.
Registry& TheRegistry() {
    static Registry* registry = [] {
        auto* created = new Registry;
        // The new registry is passed in because the static is still being initialised: nothing
        // called from here may call TheRegistry(), as re-entering the initialiser is undefined
        // behaviour. The helpers above take a Registry or a table for the same reason.
        AddStartupRegistrations(*created);
        return created;
    }();
    return *registry;
}

// Searches the entry of cls, then those of its parents, and returns the first hit, so a derived
// class's registration hides its parent's. An entry for which select gives null does not end the
// search. A null cls searches the global entry alone.
template <typename Entry, typename Select>
const Entry* FindUpTheChain(const ClassTable& table, const platform::TClassInfo* cls,
                            Select select) {
    for (const platform::TClassInfo* c = cls;;) {
        auto found = table.find(c);
        if (found != table.end()) {
            if (const Entry* entry = select(*found->second)) return entry;
        }
        if (c == nullptr) return nullptr;
        c = c->Parent();
        // Stops before null becomes a key, so a class lookup never falls through to the global
        // routines: for B derived from a root class A the search is B, A, end.
        if (c == nullptr) return nullptr;
    }
}

// Requires a map whose values are pointers, since a miss is reported as nullptr. Events and
// Templates store their values directly and so are searched by their own functions.
template <typename Map>
auto FindIn(const Map& map, std::string_view name) -> typename Map::mapped_type {
    auto found = map.find(name);
    return found != map.end() ? found->second : nullptr;
}

template <typename Map>
std::vector<std::string> NamesOf(const Map& map) {
    std::vector<std::string> names;
    for (const auto& entry : map) {
        // Tells a map, whose elements are pairs, from a set of plain names at compile time, so one
        // function serves both. Names come out in NameLess order.
        if constexpr (requires { entry.first; }) {
            names.push_back(entry.first);
        } else {
            names.push_back(entry);
        }
    }
    return names;
}

}  // namespace

namespace detail {

// Compares what the registered code takes as self with what its kind needs: an object for methods
// and destructors, a class for class methods and constructors, nothing for plain procedures. A
// mismatch throws std::logic_error at registration, before any script could call the routine.
void CheckKindFitsCode(TMethodKind kind, SelfMode mode, const std::string& name) {
    SelfMode expected = SelfMode::None;
    switch (kind) {
        case TMethodKind::mtMethod:
        case TMethodKind::mtDestructor:
            expected = SelfMode::Object;
            break;
        case TMethodKind::mtClassMethod:
        case TMethodKind::mtConstructor:
            expected = SelfMode::Class;
            break;
        case TMethodKind::mtProc:
            break;
        // Script forms receive their arguments directly and have no native signature to compare,
        // so reaching this function with one is an error in itself.
        case TMethodKind::mtScriptProc:
        case TMethodKind::mtScriptMethod:
            throw std::logic_error("Script procedures are registered with their own form: " + name);
    }
    if (mode != expected) {
        throw std::logic_error("The code registered as " + name + " does not fit its kind");
    }
}

// Duplicates are accepted here, unlike in RegisterMethodInfo, so the result is never null; a later
// routine of the same name is owned but not found by FindRunnerMember.
TMethodInfo* AddRunnerMember(const platform::TClassInfo& runnerClass, const std::string& name,
                             std::unique_ptr<TMethodInfo> method) {
    Registry& registry = TheRegistry();
    TRegisteredClassInfo& entry =
        EntryOf(registry.RunnerClasses, &runnerClass, registry.ClassNames);
    return AddMethod(registry, entry, name, std::move(method), false);
}

void StoreEventType(TEventInfo info) {
    Registry& registry = TheRegistry();
    // Copied before info is moved, so that the key does not depend on the order in which the
    // arguments are evaluated.
    std::type_index type = info.Type;
    registry.Events.insert_or_assign(type, std::move(info));
}

}  // namespace detail

// Returns null if cls itself already has a routine of that name; one on a parent class is no
// conflict and is hidden instead. A null cls registers a global routine. The pointer returned is
// not owned by the caller and is what UnregisterMethod asks for.
TMethodInfo* RegisterMethodInfo(const platform::TClassInfo* cls, const std::string& name,
                                std::unique_ptr<TMethodInfo> method) {
    Registry& registry = TheRegistry();
    TRegisteredClassInfo& entry = EntryOf(registry.Classes, cls, registry.ClassNames);
    return AddMethod(registry, entry, name, std::move(method), true);
}

TMethodInfo* RegisterScriptProc(const std::string& name, TScriptProc code) {
    auto method = std::make_unique<TMethodInfo>();
    method->Name = name;
    method->Kind = TMethodKind::mtScriptProc;
    method->ScriptProc = std::move(code);
    return RegisterMethodInfo(nullptr, name, std::move(method));
}

TMethodInfo* RegisterScriptMethod(const platform::TClassInfo& cls, const std::string& name,
                                  TScriptMethod code) {
    auto method = std::make_unique<TMethodInfo>();
    method->Name = name;
    method->Kind = TMethodKind::mtScriptMethod;
    // The code receives the instance as well as the arguments, which sets this form apart from a
    // script procedure.
    method->HasSelf = true;
    method->ScriptMethod = std::move(code);
    return RegisterMethodInfo(&cls, name, std::move(method));
}

// Differs from RegisterScriptProc in its table: the routine is found through FindRunnerMember for
// that runner class and its descendants, and not among the globals.
TMethodInfo* RegisterRunnerScriptProc(const platform::TClassInfo& runnerClass,
                                      const std::string& name, TScriptProc code) {
    auto method = std::make_unique<TMethodInfo>();
    method->Name = name;
    method->Kind = TMethodKind::mtScriptProc;
    method->ScriptProc = std::move(code);
    return detail::AddRunnerMember(runnerClass, name, std::move(method));
}

TMethodInfo* RegisterRWProc(const std::string& name, std::function<IDispatchRef()> create) {
    // The lambda owns create, so the factory lives as long as the registered routine does.
    return RegisterProc(nullptr, name, TMethodKind::mtProc,
                        [create = std::move(create)]() { return create(); });
}

// Always returns a new entry, even when the name is taken on this class, so null is no sign of a
// duplicate here.
TPropertyInfo* RegisterIndexedProperty(const platform::TClassInfo* cls, const std::string& name,
                                       std::int32_t paramCount, bool isDefault,
                                       TPropertyReader read, TPropertyWriter write) {
    Registry& registry = TheRegistry();
    TRegisteredClassInfo& entry = EntryOf(registry.Classes, cls, registry.ClassNames);
    auto property = std::make_unique<TPropertyInfo>();
    property->Name = name;
    property->ParamCount = paramCount;
    property->Read = std::move(read);
    property->Write = std::move(write);
    TPropertyInfo* result = property.get();
    entry.Properties.emplace(name, result);  // a second one of a name is not found by lookups
    // A class has one default property and the last registration wins, even one whose name was
    // already taken and which lookups by name therefore do not find.
    if (isDefault) entry.DefaultProperty = result;
    registry.Properties.emplace(result, std::move(property));
    registry.PropertyNames.insert(name);
    NamesChanged();
    return result;
}

TPropertyInfo* RegisterProperty(const platform::TClassInfo* cls, const std::string& name,
                                TPropertyReader read, TPropertyWriter write) {
    return RegisterIndexedProperty(cls, name, 0, false, std::move(read), std::move(write));
}

TVarInfo* RegisterVar(const std::string& name, TPropertyReader getter, TPropertyWriter setter) {
    Registry& registry = TheRegistry();
    // A taken name leaves the existing variable as it is and drops the new getter and setter. Only
    // other variables are checked: a constant or routine may share the name.
    if (registry.VarNames.contains(name)) return nullptr;
    auto var = std::make_unique<TVarInfo>();
    var->Name = name;
    var->Getter = std::move(getter);
    var->Setter = std::move(setter);
    TVarInfo* result = var.get();
    registry.VarNames.emplace(name, result);
    registry.Vars.emplace(result, std::move(var));
    NamesChanged();
    return result;
}

TRegisteredConstInfo* RegisterConst(const std::string& name, const platform::Variant& value) {
    Registry& registry = TheRegistry();
    if (registry.ConstNames.contains(name)) return nullptr;
    auto constant = std::make_unique<TRegisteredConstInfo>();
    constant->Name = name;
    // The value is fetched once, at registration; GetRegisteredConst later hands out this stored
    // one.
    constant->Value = platform::VarCopyIndirect(value);
    TRegisteredConstInfo* result = constant.get();
    registry.ConstNames.emplace(name, result);
    registry.Consts.emplace(result, std::move(constant));
    NamesChanged();
    return result;
}

void RegisterClassList(std::initializer_list<const platform::TClassInfo*> classes) {
    // The explicit span selects the other overload; passing classes on unchanged would call this
    // function again without end.
    RegisterClassList(
        std::span<const platform::TClassInfo* const>(classes.begin(), classes.size()));
}

void RegisterClassList(std::span<const platform::TClassInfo* const> classes) {
    // Called for its side effect of creating the entry; the index is not needed. Classes that are
    // already registered are left alone.
    for (const platform::TClassInfo* cls : classes) GetClassInfoIndex(cls);
}

void UnregisterProcedure(const std::string& name, TMethodInfo* info) {
    UnregisterMethod(nullptr, name, info);
}

// Removes a routine only if name still leads to info itself, so a stale or null pointer does
// nothing and cannot remove another routine. The pointer is compared before it is ever followed.
// Runner members are in another table and are not reached from here.
void UnregisterMethod(const platform::TClassInfo* cls, const std::string& name, TMethodInfo* info) {
    Registry& registry = TheRegistry();
    auto entry = registry.Classes.find(cls);
    if (entry == registry.Classes.end()) return;
    auto& methods = entry->second->Methods;
    auto found = methods.find(name);
    if (found == methods.end() || found->second != info) return;
    methods.erase(found);
    // The name has to be dropped before the entry is freed, because a caller may pass the entry's
    // own Name by reference.
    DropRoutineName(registry, name);
    FreeEntry(registry.Methods, static_cast<const TMethodInfo*>(info));
}

void UnregisterVar(const std::string& name, TVarInfo* info) {
    Registry& registry = TheRegistry();
    auto found = registry.VarNames.find(name);
    if (found == registry.VarNames.end() || found->second != info) return;
    // Out of the name map first, so that no lookup can return the entry once FreeEntry destroys
    // it.
    registry.VarNames.erase(found);
    FreeEntry(registry.Vars, static_cast<const TVarInfo*>(info));
}

void UnregisterConst(const std::string& name, TRegisteredConstInfo* info) {
    Registry& registry = TheRegistry();
    auto found = registry.ConstNames.find(name);
    // The same identity test as for routines: a constant registered under this name by someone
    // else stays.
    if (found == registry.ConstNames.end() || found->second != info) return;
    registry.ConstNames.erase(found);
    FreeEntry(registry.Consts, static_cast<const TRegisteredConstInfo*>(info));
}

void RegisterEvaluateTemplate(const std::string& language, TEvaluateTemplate builder) {
    AddTemplate(TheRegistry(), language, std::move(builder));
}

// Registers the class if needed and returns its position in address order. The position holds only
// until another class is registered: if one with a lower address joins, index 2 becomes 3. Finding
// it walks the table, so the cost grows with the number of classes.
std::size_t GetClassInfoIndex(const platform::TClassInfo* cls) {
    Registry& registry = TheRegistry();
    EntryOf(registry.Classes, cls, registry.ClassNames);
    return static_cast<std::size_t>(
        std::distance(registry.Classes.begin(), registry.Classes.find(cls)));
}

const TRegisteredClassInfo* GetRegisteredClassInfo(std::size_t index) {
    const ClassTable& classes = TheRegistry().Classes;
    // An index equal to the count is already out of range and gives null.
    if (index >= classes.size()) return nullptr;
    return std::next(classes.begin(), static_cast<std::ptrdiff_t>(index))->second.get();
}

// The count includes the entry of the global routines, which is present from startup.
std::size_t RegisteredClassCount() {
    return TheRegistry().Classes.size();
}

// With a null cls this searches the global routines; with a class it searches that class and its
// parents but not the globals, so a caller wanting both has to ask twice.
const TMethodInfo* FindRegisteredMethod(const platform::TClassInfo* cls, std::string_view name) {
    return FindUpTheChain<TMethodInfo>(
        TheRegistry().Classes, cls,
        [&](const TRegisteredClassInfo& entry) { return FindIn(entry.Methods, name); });
}

const TPropertyInfo* FindRegisteredProperty(const platform::TClassInfo* cls,
                                            std::string_view name) {
    return FindUpTheChain<TPropertyInfo>(
        TheRegistry().Classes, cls,
        [&](const TRegisteredClassInfo& entry) { return FindIn(entry.Properties, name); });
}

const TMethodInfo* FindRunnerMember(const platform::TClassInfo* runnerClass,
                                    std::string_view name) {
    // Runner classes have no global entry, so null has nothing to find.
    if (runnerClass == nullptr) return nullptr;
    return FindUpTheChain<TMethodInfo>(
        TheRegistry().RunnerClasses, runnerClass,
        [&](const TRegisteredClassInfo& entry) { return FindIn(entry.Methods, name); });
}

const TPropertyInfo* FindDefaultProperty(const platform::TClassInfo* cls, std::int32_t paramCount) {
    // Null would otherwise lead to the global entry, whose default property belongs to no object.
    if (cls == nullptr) return nullptr;
    return FindUpTheChain<TPropertyInfo>(
        TheRegistry().Classes, cls, [&](const TRegisteredClassInfo& entry) -> TPropertyInfo* {
            TPropertyInfo* property = entry.DefaultProperty;
            // A default property with another parameter count does not end the search: asked for 2
            // parameters, a class whose default takes 1 is passed over in favour of a parent whose
            // default takes 2.
            return property != nullptr && property->ParamCount == paramCount ? property : nullptr;
        });
}

const TMethodInfo* FindConstructor(const platform::TClassInfo& cls) {
    return FindUpTheChain<TMethodInfo>(
        TheRegistry().Classes, &cls, [](const TRegisteredClassInfo& entry) -> TMethodInfo* {
            TMethodInfo* method = FindIn(entry.Methods, "Create");
            // A routine called Create that is not a constructor is skipped and the search goes on
            // with the parent class.
            return method != nullptr && method->Kind == TMethodKind::mtConstructor ? method
                                                                                   : nullptr;
        });
}

bool IsRegisteredClass(const platform::TClassInfo* cls) {
    // The null test is needed because the table does contain a null key, for the global routines.
    return cls != nullptr && TheRegistry().Classes.contains(cls);
}

const platform::TClassInfo* FindRegisteredClass(std::string_view name) {
    return FindIn(TheRegistry().ClassNames, name);
}

const TRegisteredConstInfo* FindRegisteredConst(std::string_view name) {
    return FindIn(TheRegistry().ConstNames, name);
}

const TVarInfo* FindRegisteredVar(std::string_view name) {
    return FindIn(TheRegistry().VarNames, name);
}

// Like its three siblings below, this only looks the address up and never follows it, so it may be
// given a pointer of any kind.
bool IsMethodInfo(const void* entry) {
    return TheRegistry().Methods.contains(entry);
}
bool IsPropertyInfo(const void* entry) {
    return TheRegistry().Properties.contains(entry);
}
bool IsConstInfo(const void* entry) {
    return TheRegistry().Consts.contains(entry);
}
bool IsVarInfo(const void* entry) {
    return TheRegistry().Vars.contains(entry);
}

const TEventInfo* FindEventType(std::type_index type) {
    const auto& events = TheRegistry().Events;
    auto found = events.find(type);
    return found != events.end() ? &found->second : nullptr;
}

// The table is keyed by type, so a name takes a scan over all events. Real type names are tried
// before aliases, and an alias therefore cannot hide an event type of the same name.
const TEventInfo* FindEventType(std::string_view typeName) {
    Registry& registry = TheRegistry();
    for (const auto& [type, info] : registry.Events) {
        if (platform::SameText(info.TypeName, typeName)) return &info;
    }
    auto alias = registry.EventAliases.find(typeName);
    return alias != registry.EventAliases.end() ? FindEventType(alias->second) : nullptr;
}

void RegisterEventTypeAlias(const std::string& alias, std::string_view typeName) {
    // An unknown type name leaves no alias behind, so the event type has to be stored first.
    // typeName may itself be an alias, which is resolved now.
    if (const TEventInfo* info = FindEventType(typeName)) {
        TheRegistry().EventAliases.insert_or_assign(alias, info->Type);
    }
}

const platform::TClassInfo& TPropertyInfo::StaticClassInfo() {
    static const platform::TClassInfo info("TPropertyInfo", &TObject::StaticClassInfo(), {});
    return info;
}

const platform::TClassInfo& TVarInfo::StaticClassInfo() {
    static const platform::TClassInfo info("TVarInfo", &TObject::StaticClassInfo(), {});
    return info;
}

const platform::TClassInfo& TRegisteredConstInfo::StaticClassInfo() {
    static const platform::TClassInfo info("TRegisteredConstInfo", &TObject::StaticClassInfo(), {});
    return info;
}

const platform::TClassInfo& TRegisteredClassInfo::StaticClassInfo() {
    static const platform::TClassInfo info("TRegisteredClassInfo", &TObject::StaticClassInfo(), {});
    return info;
}

const TEvaluateTemplate* FindEvaluateTemplate(std::string_view language) {
    const auto& templates = TheRegistry().Templates;
    auto found = templates.find(language);
    // The pointer leads into the table; registering the language again changes the builder behind
    // it.
    return found != templates.end() ? &found->second : nullptr;
}

// Script forms take the arguments as they come and judge the count themselves, and a script
// procedure does not get the instance. For the other kinds the count has to match ParamCount
// exactly before Invoker runs; a mismatch goes to RaiseBadParamCount.
void CallRegisteredMethod(const TInstance& instance, const TMethodInfo& method, TArgs args,
                          platform::Variant& result) {
    switch (method.Kind) {
        case TMethodKind::mtScriptProc:
            method.ScriptProc(args, result);
            return;
        case TMethodKind::mtScriptMethod:
            method.ScriptMethod(instance, args, result);
            return;
        default:
            if (static_cast<std::int32_t>(args.size()) != method.ParamCount()) {
                RaiseBadParamCount();
            }
            method.Invoker(instance, args, result);
            return;
    }
}

bool IsMethodRegistered(std::string_view name) {
    // Covers global routines, methods of all classes and runner members alike, so a hit does not
    // mean the name can be called without an object.
    return TheRegistry().RoutineNames.contains(name);
}
bool IsVarRegistered(std::string_view name) {
    return TheRegistry().VarNames.contains(name);
}
bool IsConstRegistered(std::string_view name) {
    return TheRegistry().ConstNames.contains(name);
}
bool IsClassRegistered(std::string_view name) {
    return TheRegistry().ClassNames.contains(name);
}
bool IsPropRegistered(std::string_view name) {
    return TheRegistry().PropertyNames.contains(name);
}

// True if the name is used in any of the five tables; event types and evaluation templates do not
// count as identifiers here.
bool IsIdentRegistered(std::string_view name) {
    return IsMethodRegistered(name) || IsVarRegistered(name) || IsConstRegistered(name) ||
           IsClassRegistered(name) || IsPropRegistered(name);
}

void GetRegisteredConst(std::string_view name, platform::Variant& value) {
    const TRegisteredConstInfo* constant = FindRegisteredConst(name);
    // An unknown name overwrites value with an empty Variant, so a caller that must tell it from a
    // constant holding one should ask IsConstRegistered.
    value = constant != nullptr ? constant->Value : platform::Variant();
}

std::vector<std::string> GetRegisteredProcList() {
    // A name used by several classes appears once, since the table counts registrations instead of
    // repeating the name.
    return NamesOf(TheRegistry().RoutineNames);
}
std::vector<std::string> GetRegisteredVarList() {
    return NamesOf(TheRegistry().VarNames);
}
std::vector<std::string> GetRegisteredConstList() {
    return NamesOf(TheRegistry().ConstNames);
}
std::vector<std::string> GetRegisteredPropNames() {
    return NamesOf(TheRegistry().PropertyNames);
}
std::vector<std::string> GetRegisteredClassesList() {
    return NamesOf(TheRegistry().ClassNames);
}

}  // namespace koralind::script
