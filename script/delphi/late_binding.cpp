#include <exception>
#include <new>
#include <span>

#include "script/delphi/errors.h"
#include "script/delphi/machine.h"
#include "script/delphi/vm_values.h"
#include "script/comp_wrapper.h"
#include "script/dispid_table.h"
#include "script/registry.h"

// Late binding: how the virtual machine finds a name outside the script's own variables (named
// items, with-objects, global-members items, ExceptionMessage) and invokes it.

namespace koralind::script::delphi {

using platform::Variant;

namespace {

constexpr std::uint16_t kMethodOrGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

}  // namespace

namespace {

// Whether a parameter of this descriptor only reads its argument's value: the native routine can
// neither write it back nor reach the argument's storage.
bool TakesValueOnly(const TParamRec& param) {
    if ((param.Flags & 1) != 0) return false;
    switch (param.Row) {
        case TConvertRow::AnsiString:
        case TConvertRow::WideString:
        case TConvertRow::Boolean:
        case TConvertRow::SignedByte:
        case TConvertRow::UnsignedByte:
        case TConvertRow::Signed16:
        case TConvertRow::Unsigned16:
        case TConvertRow::Signed32:
        case TConvertRow::Unsigned32:
        case TConvertRow::Single:
        case TConvertRow::Double:
        case TConvertRow::Extended:
        case TConvertRow::Comp:
        case TConvertRow::Currency:
        case TConvertRow::Real:
            return true;
        default:
            return false;
    }
}

// The most arguments a kept routine is called with straight (CallKeptRoutine).
constexpr std::int32_t kMostKeptArguments = 4;

// The routine of an entry that converts its own arguments, takes at most kMostKeptArguments and
// only reads their values: one CallKeptRoutine may call straight. Null for any other entry.
const TMethodInfo* ValueRoutine(const std::optional<TEntryHandle>& entry) {
    if (!entry || entry->Kind != TEntryKind::Method) return nullptr;
    const auto* routine = static_cast<const TMethodInfo*>(entry->Entry);
    if (routine->Kind == TMethodKind::mtScriptProc ||
        routine->Kind == TMethodKind::mtScriptMethod ||
        routine->ParamCount() > kMostKeptArguments) {
        return nullptr;
    }
    for (const TParamRec& param : routine->Params) {
        if (!TakesValueOnly(param)) return nullptr;
    }
    return routine;
}

// A late-bound result as a cell keeps it: a native string as the automation string.
[[gnu::always_inline]] inline void StoreResult(Cell& target, Variant& result) {
    if (result.VarType() == platform::varString) {
        target.SetVariant(Variant::FromOleStr(result.StringValue()));
    } else {
        target.SetVariant(std::move(result));
    }
}

// The values of a call's few arguments, made one by one on the stack as they are filled:
// clearing room for the most a call may have costs more than the call itself.
template <std::size_t Most>
class FewValues {
public:
    FewValues() {}
    ~FewValues() {
        for (std::size_t k = 0; k < count_; ++k) values_[k].~Variant();
    }
    FewValues(const FewValues&) = delete;
    FewValues& operator=(const FewValues&) = delete;

    Variant& Add() { return *::new (static_cast<void*>(&values_[count_++])) Variant(); }
    // The value of a cell, the usual kinds built in their place without a call.
    void AddValueOf(const Cell& value) {
        switch (value.kind()) {
            case Cell::Kind::Integer:
                ::new (static_cast<void*>(&values_[count_++])) Variant(value.Integer());
                return;
            case Cell::Kind::Boolean:
                ::new (static_cast<void*>(&values_[count_++])) Variant(value.Boolean());
                return;
            default:
                value.StoreInto(Add());
                return;
        }
    }
    std::span<Variant> Span() { return {values_, count_}; }

private:
    std::size_t count_ = 0;
    union {
        Variant values_[Most];
    };
};

}  // namespace

void Machine::LateBoundArguments::Build(const TMethodInfo* routine) {
    builtFor = routine;
    // Slot k is parameter k of the routine; the values run the other way.
    auto byReference = [&](std::size_t k) {
        return slots[k]->IsRef() && (routine == nullptr || !TakesValueOnly(routine->Params[k]));
    };
    std::size_t refs = 0;
    for (std::size_t k = 0; k < slots.size(); ++k) refs += byReference(k) ? 1 : 0;
    // Resized before any reference to an element is taken, so that none moves.
    byRefTargets.resize(refs);
    values.resize(slots.size());
    writeBack.clear();
    std::size_t ref = 0;
    for (std::size_t k = slots.size(), at = 0; k-- > 0; ++at) {
        Cell& slot = *slots[k];
        if (byReference(k)) {
            Cell& target = Deref(slot);
            target.StoreInto(byRefTargets[ref]);
            values[at] = Variant::ByRef(&byRefTargets[ref]);
            writeBack.emplace_back(ref, &target);
            ++ref;
        } else {
            Deref(slot).StoreInto(values[at]);
        }
    }
}

std::vector<Variant>& Machine::LateBoundArguments::For(const TEntryHandle* entry) {
    const void* routine =
        entry != nullptr && entry->Kind == TEntryKind::Method ? entry->Entry : nullptr;
    if (builtFor != nullptr && builtFor != routine) Build(nullptr);
    return values;
}

void Machine::LateBoundArguments::WriteBack() {
    for (auto& [index, target] : writeBack) target->SetVariant(byRefTargets[index]);
    // The copies let go of what they hold now, not at the next call.
    for (Variant& value : values) value.Clear();
    for (Variant& value : byRefTargets) value.Clear();
}

HRESULT Machine::InvokeResolved(const CallSiteCache& cache, IDispatch& object,
                                std::uint16_t flags, LateBoundArguments* args, Variant& result,
                                ExcepInfo& info) {
    const TEntryHandle* entry = cache.entry ? &*cache.entry : nullptr;
    TQXCompWrapper* wrapper = entry != nullptr ? object.AsBridgeWrapper() : nullptr;
    if (wrapper != nullptr && wrapper->InstanceEpoch() == cache.instanceEpoch) {
        std::span<Variant> values;
        if (args != nullptr) values = args->For(entry);
        return wrapper->InvokeOn(cache.instance, cache.id, entry, flags, values, &result, &info);
    }
    std::span<Variant> values;
    if (args != nullptr) values = args->For(nullptr);
    return object.Invoke(cache.id, flags, values, &result, &info);
}

void Machine::KeepEntry(CallSiteCache& cache, IDispatch& object, DispId id) {
    cache.entry.reset();
    cache.valueRoutine = nullptr;
    TQXCompWrapper* wrapper = object.AsBridgeWrapper();
    // A shared wrapper stands for the thread's current object, whichever that is at the call.
    if (wrapper == nullptr || wrapper->IsShared()) return;
    if (id == DISPID_VALUE || IsComponentDispId(id) || IsHostVarDispId(id)) return;
    // Read first: a rebinding meanwhile leaves an epoch that no longer matches.
    const std::uint64_t epoch = wrapper->InstanceEpoch();
    const TInstance instance = wrapper->WrappObject();
    // An owner's components come before every other name.
    if (TQXCompWrapper::ComponentOwnerOf(instance) != nullptr) return;
    cache.entry = FindEntry(id);
    cache.instance = instance;
    cache.instanceEpoch = epoch;
    cache.valueRoutine = ValueRoutine(cache.entry);
}

const TMethodInfo* Machine::KeptRoutine(const CallSiteCache& cache, std::int32_t argCount) {
    // An unregistered routine is gone: the generation tells before its entry is read.
    if (!cache.entry || cache.entry->Kind != TEntryKind::Method ||
        cache.registryGeneration != RegistryGeneration()) {
        return nullptr;
    }
    const auto* routine = static_cast<const TMethodInfo*>(cache.entry->Entry);
    const bool converts =
        routine->Kind != TMethodKind::mtScriptProc && routine->Kind != TMethodKind::mtScriptMethod;
    return converts && routine->ParamCount() == argCount ? routine : nullptr;
}

CallSiteCache& Machine::SiteCache(std::int32_t site) {
    return thread_.CallSites[static_cast<std::size_t>(site)];
}

bool Machine::InvokeOne(CallSiteCache* cache, const std::shared_ptr<IDispatch>& object,
                        const std::string& name, std::uint16_t flags, LateBoundArguments& args,
                        Variant& result, ExcepInfo& info, HRESULT& status) {
    DispId id = DISPID_UNKNOWN;
    const std::uint64_t generation = RegistryGeneration();
    const bool cached = cache != nullptr && cache->target == CallSiteCache::Target::Object &&
                        cache->registryGeneration == generation &&
                        !cache->object.owner_before(object) &&
                        !object.owner_before(cache->object) && !cache->object.expired();
    if (cached) {
        status = InvokeResolved(*cache, *object, flags, &args, result, info);
        return true;
    }
    const std::string names[] = {name};
    DispId ids[] = {DISPID_UNKNOWN};
    if (Failed(object->GetIDsOfNames(names, ids))) return false;
    id = ids[0];
    if (cache != nullptr) {
        cache->target = CallSiteCache::Target::Object;
        cache->object = object;
        cache->address = object.get();
        cache->id = id;
        cache->registryGeneration = generation;
        KeepEntry(*cache, *object, id);
    }
    status = object->Invoke(id, flags, args.For(nullptr), &result, &info);
    return true;
}

bool Machine::GlobalLookup(std::int32_t site, const std::string& name, std::uint16_t flags,
                           LateBoundArguments& args, Variant& result, ExcepInfo& info,
                           HRESULT& status, std::shared_ptr<IDispatch>& found) {
    DelphiHost* host = program_.host;
    CallSiteCache& cache = SiteCache(site);
    // With no with-object open the outcome depends only on the runner's items, which stay as
    // they are while their generation does: a global-members item is then reached by its place
    // in the host's list, which holds it.
    const bool cacheable = host != nullptr && thread_.WithList.empty();
    if (auto item = CachedNamedItem(cache)) {
        result = Variant::FromDispatch(item);
        found = std::move(item);
        return true;
    }
    if (cacheable && cache.generation == host->ItemsGeneration() + 1) {
        if (cache.target == CallSiteCache::Target::GlobalMember &&
                   cache.registryGeneration == RegistryGeneration()) {
            IDispatch& object = *host->GlobalMemberItems()[cache.itemIndex];
            status = InvokeResolved(cache, object, flags, &args, result, info);
            return true;
        }
    }
    cache.target = CallSiteCache::Target::None;
    cache.generation = 0;
    if (host != nullptr) {
        if (auto item = host->FindItem(name)) {
            result = Variant::FromDispatch(item);
            if (cacheable) {
                cache.target = CallSiteCache::Target::NamedItem;
                cache.object = item;
                cache.address = item.get();
                cache.generation = host->ItemsGeneration() + 1;
            }
            found = std::move(item);
            return true;
        }
    }
    for (auto with = thread_.WithList.rbegin(); with != thread_.WithList.rend(); ++with) {
        if (*with && InvokeOne(nullptr, *with, name, flags, args, result, info, status)) {
            return true;
        }
    }
    if (host != nullptr) {
        const auto& items = host->GlobalMemberItems();
        for (std::size_t k = items.size(); k-- > 0;) {
            if (!items[k]) continue;
            if (InvokeOne(cacheable ? &cache : nullptr, items[k], name, flags, args, result, info,
                          status)) {
                if (cacheable) {
                    cache.target = CallSiteCache::Target::GlobalMember;
                    cache.itemIndex = k;
                    cache.object.reset();
                    cache.generation = host->ItemsGeneration() + 1;
                }
                return true;
            }
        }
    }
    if (flags != DISPATCH_PROPERTYPUT && SameName(name, "ExceptionMessage")) {
        result = Variant::FromOleStr(thread_.LastMessage);
        return true;
    }
    return false;
}

std::shared_ptr<IDispatch> Machine::CachedNamedItem(const CallSiteCache& cache) const {
    const DelphiHost* host = program_.host;
    if (cache.target != CallSiteCache::Target::NamedItem || host == nullptr ||
        !thread_.WithList.empty() || cache.generation != host->ItemsGeneration() + 1) {
        return nullptr;
    }
    return cache.object.lock();
}

bool Machine::ReadKeptMemberOfNamedItem(std::int32_t cell, std::int32_t member) {
    const std::int32_t nameSite = thread_.IP - 1;
    const CallSiteCache& itemSite = SiteCache(nameSite);
    const CallSiteCache& memberSite = SiteCache(nameSite + 1);
    const DelphiHost* host = program_.host;
    if (itemSite.target != CallSiteCache::Target::NamedItem || !memberSite.entry ||
        memberSite.target != CallSiteCache::Target::Object || host == nullptr ||
        !thread_.WithList.empty() || itemSite.generation != host->ItemsGeneration() + 1 ||
        memberSite.registryGeneration != RegistryGeneration() ||
        itemSite.object.owner_before(memberSite.object) ||
        memberSite.object.owner_before(itemSite.object) || itemSite.object.expired()) {
        return false;
    }
    // The item is alive (the runner holds it), and the wrapper is not touched once the entry's
    // code runs: no reference is taken.
    TQXCompWrapper* wrapper = itemSite.address->AsBridgeWrapper();
    if (wrapper == nullptr || wrapper->InstanceEpoch() != memberSite.instanceEpoch) return false;
    const TInstance instance = memberSite.instance;
    const DispId id = memberSite.id;
    const TEntryHandle entry = *memberSite.entry;
    // As after the member read, whose errors are reported there.
    ++thread_.IP;
    Variant result;
    ExcepInfo info;
    const HRESULT status =
        wrapper->InvokeOn(instance, id, &entry, kMethodOrGet, {}, &result, &info);
    if (program_.destroying) return true;
    if (!Failed(status) && FinishKeptCall(cell, result)) return true;
    FinishLateBound(opGetMember, cell, NameAt(member), true, status, result, info, nullptr);
    return true;
}

bool Machine::GetMemberOfNamedItem(std::int32_t cell, std::int32_t member) {
    if (ReadKeptMemberOfNamedItem(cell, member)) return true;
    const std::int32_t nameSite = thread_.IP - 1;
    std::shared_ptr<IDispatch> item = CachedNamedItem(SiteCache(nameSite));
    if (!item) return false;
    // As after the member read, whose errors are reported there.
    ++thread_.IP;
    const CallSiteCache& memberSite = SiteCache(nameSite + 1);
    const bool resolved = memberSite.target == CallSiteCache::Target::Object &&
                          memberSite.registryGeneration == RegistryGeneration() &&
                          !memberSite.object.owner_before(item) &&
                          !item.owner_before(memberSite.object);
    if (!resolved) {
        // Where the member read finds its object otherwise.
        thread_.ObjectChain.push_back(std::move(item));
        LateBound(opGetMember, cell, member);
        return true;
    }
    Variant result;
    ExcepInfo info;
    const HRESULT status = InvokeResolved(memberSite, *item, kMethodOrGet, nullptr, result, info);
    if (program_.destroying) return true;
    FinishLateBound(opGetMember, cell, NameAt(member), true, status, result, info, nullptr);
    return true;
}

bool Machine::CallKeptRoutine(std::int32_t opcode, std::int32_t a, std::int32_t b) {
    const std::int32_t site = thread_.IP - 1;
    const CallSiteCache& cache = SiteCache(site);
    // The routine is read only while the registry is as it was when the site kept it.
    if (cache.valueRoutine == nullptr || cache.registryGeneration != RegistryGeneration()) {
        return false;
    }
    const bool global = opcode == opCallName || opcode == opGetName;
    const bool call = opcode == opCallName || opcode == opCallMember;
    const std::int32_t argCount = call ? b : 0;
    const TMethodInfo& routine = *cache.valueRoutine;
    if (routine.ParamCount() != argCount) return false;
    // The object the site's member was found on, as GlobalLookup and InvokeOne would find it.
    IDispatch* object = nullptr;
    if (global) {
        DelphiHost* host = program_.host;
        if (cache.target != CallSiteCache::Target::GlobalMember || host == nullptr ||
            !thread_.WithList.empty() || cache.generation != host->ItemsGeneration() + 1) {
            return false;
        }
        const auto& items = host->GlobalMemberItems();
        if (cache.itemIndex >= items.size()) return false;
        object = items[cache.itemIndex].get();
    } else {
        if (cache.target != CallSiteCache::Target::Object || thread_.ObjectChain.empty()) {
            return false;
        }
        const std::shared_ptr<IDispatch>& top = thread_.ObjectChain.back();
        if (!top || cache.object.owner_before(top) || top.owner_before(cache.object)) return false;
        object = top.get();
    }
    TQXCompWrapper* wrapper = object != nullptr ? object->AsBridgeWrapper() : nullptr;
    if (wrapper == nullptr || wrapper->InstanceEpoch() != cache.instanceEpoch) return false;

    // The data words: the name, then the argument slots in the call's order; the values go in
    // dispatch order, the last argument first. A word or slot out of place is left to the
    // general path, which reports it.
    FewValues<kMostKeptArguments> values;
    std::int32_t nameIndex = b;
    std::int32_t dataInstructions = 0;
    if (call) {
        // 1 + argCount words, three to an instruction: one instruction or two.
        static_assert(1 + kMostKeptArguments <= 6);
        dataInstructions = argCount < 3 ? 1 : 2;
        if (thread_.IP + dataInstructions > length_) return false;
        const Instruction* data = &program_.code[static_cast<std::size_t>(thread_.IP)];
        std::int32_t words[6] = {data[0].opcode, data[0].a, data[0].b, 0, 0, 0};
        if (dataInstructions == 2) {
            words[3] = data[1].opcode;
            words[4] = data[1].a;
            words[5] = data[1].b;
        }
        nameIndex = words[0];
        for (std::int32_t k = argCount; k-- > 0;) {
            const Cell* cell = thread_.VarStack.At(static_cast<std::int32_t>(
                static_cast<std::int64_t>(thread_.FrameBase) + words[1 + k]));
            if (cell == nullptr) return false;
            values.AddValueOf(Deref(*cell));
        }
    }
    thread_.IP += dataInstructions;
    // The call may run scripts that resolve other sites: nothing of the cache is read after it.
    const TInstance instance = cache.instance;
    std::shared_ptr<IDispatch> chained;
    if (!global) {
        chained = std::move(thread_.ObjectChain.back());
        thread_.ObjectChain.pop_back();
    }
    // The routine converts its own arguments and its count was checked: called as the wrapper
    // would call it, without the wrapper's dispatch on the member's kind.
    Variant result;
    try {
        routine.Invoker(instance, values.Span(), result);
    } catch (const std::exception& error) {
        // Reported as the wrapper reports a native exception; made here, so that a call that
        // succeeds builds no report.
        ExcepInfo info;
        const HRESULT status = TQXCompWrapper::NativeExceptionStatus(error, &info);
        result.Clear();
        if (!program_.destroying) {
            FinishLateBound(opcode, a, NameAt(nameIndex), true, status, result, info, nullptr);
        }
        return true;
    }
    if (program_.destroying || FinishKeptCall(a, result)) return true;
    ExcepInfo info;
    FinishLateBound(opcode, a, NameAt(nameIndex), true, S_OK, result, info, nullptr);
    return true;
}

bool Machine::FinishKeptCall(std::int32_t cell, Variant& result) {
    // Under a debugger the chain's instructions run one by one, as compiled.
    if (program_.debugging || thread_.IP >= length_ ||
        code_[thread_.IP].op != static_cast<std::uint8_t>(opPopObj)) {
        return false;
    }
    // The usual results hold no object, which their type tells without a call.
    const platform::TVarType type = result.VarType();
    if (type != platform::varInteger && type != platform::varBoolean &&
        platform::VarIsObject(result)) {
        return false;
    }
    Cell* target = thread_.VarStack.At(
        static_cast<std::int32_t>(static_cast<std::int64_t>(thread_.FrameBase) + cell));
    if (target == nullptr) return false;
    StoreResult(*target, result);
    ++thread_.IP;
    return true;
}

void Machine::LateBoundByName(std::int32_t opcode, std::int32_t a, std::int32_t b) {
    const std::int32_t site = thread_.IP - 1;
    std::int32_t nameIndex = 0;
    std::vector<Cell*>& slots = arguments_.slots;
    slots.clear();
    {
        DataWords words(*this);
        std::int32_t argc = 0;
        switch (opcode) {
            case opCallName:
            case opCallMember:
                nameIndex = words.Next();
                argc = b;
                break;
            case opGetName:
            case opGetMember:
                nameIndex = b;
                break;
            default:  // opPutMember
                nameIndex = a;
                argc = b;
                break;
        }
        for (std::int32_t k = 0; k < argc; ++k) {
            const std::int32_t slot = words.Next();
            Cell* cell = thread_.VarStack.At(
                static_cast<std::int32_t>(static_cast<std::int64_t>(thread_.FrameBase) + slot));
            if (cell == nullptr) RaiseScriptError("Invalid variable reference");
            slots.push_back(cell);
        }
    }
    const std::string& name = NameAt(nameIndex);
    LateBoundArguments& args = arguments_;
    args.Build(KeptRoutine(SiteCache(site), static_cast<std::int32_t>(slots.size())));
    const std::uint16_t flags = opcode == opPutMember ? DISPATCH_PROPERTYPUT : kMethodOrGet;
    Variant result;
    ExcepInfo info;
    HRESULT status = S_OK;
    bool found = false;
    std::shared_ptr<IDispatch> namedItem;
    const bool onChain = opcode == opCallMember || opcode == opGetMember || opcode == opPutMember;
    if (onChain && !thread_.ObjectChain.empty()) {
        std::shared_ptr<IDispatch> object = std::move(thread_.ObjectChain.back());
        thread_.ObjectChain.pop_back();
        if (object) {
            found = InvokeOne(&SiteCache(site), object, name, flags, args, result, info, status);
        }
    } else {
        found = GlobalLookup(site, name, flags, args, result, info, status, namedItem);
    }
    args.WriteBack();
    if (program_.destroying) return;
    FinishLateBound(opcode, a, name, found, status, result, info, std::move(namedItem));
}

void Machine::FinishLateBound(std::int32_t opcode, std::int32_t a, const std::string& name,
                              bool found, HRESULT status, Variant& result, ExcepInfo& info,
                              std::shared_ptr<IDispatch> namedItem) {
    // The chain gets the result's object; a named item found by the lookup is that object already.
    if (namedItem) {
        thread_.ObjectChain.push_back(std::move(namedItem));
    } else if (platform::VarIsObject(result)) {
        thread_.ObjectChain.push_back(
            std::dynamic_pointer_cast<IDispatch>(platform::GetRefVariant(result).ObjectValue()));
    } else {
        thread_.ObjectChain.emplace_back();
    }
    if (opcode != opPutMember) {
        Cell* target = thread_.VarStack.At(
            static_cast<std::int32_t>(static_cast<std::int64_t>(thread_.FrameBase) + a));
        if (target == nullptr) RaiseScriptError("Invalid variable reference");
        StoreResult(*target, result);
    }
    if ((!found && !program_.stopped) || (found && Failed(status))) {
        thread_.ErrorIP = thread_.IP;
        if (!found) {
            info = ExcepInfo();
            info.bstrDescription = "Undeclared identifier: " + name;
            status = DISP_E_EXCEPTION;
        } else if (status != DISP_E_EXCEPTION) {
            // A member that exists but refused the call: its status says why.
            info.bstrDescription = name;
            info.bstrSource = DispatchStatusMessage(status);
        } else if (info.bstrDescription.empty()) {
            info.bstrDescription = "Undeclared identifier: " + name;
        }
        // A native exception arrives in the object bridge's form, wCode 9999 and no scode: the
        // error reported carries what the call answered.
        if (info.scode == S_OK) info.scode = status;
        ReportLateBindingError(info);
    }
}

void Machine::ReportLateBindingError(ExcepInfo& info) {
    DelphiHost* host = program_.host;
    if (!thread_.HandlerStack.Empty() || (host != nullptr && host->UseExceptions())) {
        std::string message = info.bstrSource;
        if (!message.empty()) message += "\r\n";
        RaiseScriptError(message + info.bstrDescription);
    }
    if (host == nullptr || !host->HasErrorHandler()) return;
    const std::size_t at =
        std::min(static_cast<std::size_t>(thread_.ErrorIP), program_.code.size() - 1);
    const Instruction& where = program_.code[at];
    if (!host->ReportError(info, where.line, where.column)) program_.Stop();
}

}  // namespace koralind::script::delphi
