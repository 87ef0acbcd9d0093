#include "script/delphi/errors.h"
#include "script/delphi/machine.h"
#include "script/delphi/vm_values.h"
#include "script/registry.h"

// Late binding: how the virtual machine finds a name outside the script's own variables (named
// items, with-objects, global-members items, ExceptionMessage) and invokes it.

namespace koralind::script::delphi {

using platform::Variant;

namespace {

constexpr std::uint16_t kMethodOrGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

}  // namespace

void Machine::LateBoundArguments::Build() {
    std::size_t refs = 0;
    for (const Cell* slot : slots) refs += slot->IsRef() ? 1 : 0;
    // Resized before any reference to an element is taken, so that none moves.
    byRefTargets.resize(refs);
    values.resize(slots.size());
    writeBack.clear();
    std::size_t ref = 0;
    std::size_t at = 0;
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot, ++at) {
        if ((*slot)->IsRef()) {
            Cell& target = Deref(**slot);
            target.StoreInto(byRefTargets[ref]);
            values[at] = Variant::ByRef(&byRefTargets[ref]);
            writeBack.emplace_back(ref, &target);
            ++ref;
        } else {
            (*slot)->StoreInto(values[at]);
        }
    }
}

void Machine::LateBoundArguments::WriteBack() {
    for (auto& [index, target] : writeBack) target->SetVariant(byRefTargets[index]);
    // The copies let go of what they hold now, not at the next call.
    for (Variant& value : values) value.Clear();
    for (Variant& value : byRefTargets) value.Clear();
}

CallSiteCache& Machine::SiteCache(std::int32_t site) {
    return thread_.CallSites[static_cast<std::size_t>(site)];
}

bool Machine::InvokeOne(CallSiteCache* cache, const std::shared_ptr<IDispatch>& object,
                        const std::string& name, std::uint16_t flags, std::vector<Variant>& args,
                        Variant& result, ExcepInfo& info, HRESULT& status) {
    DispId id = DISPID_UNKNOWN;
    const std::uint64_t generation = RegistryGeneration();
    const bool cached = cache != nullptr && cache->target == CallSiteCache::Target::Object &&
                        cache->registryGeneration == generation &&
                        !cache->object.owner_before(object) &&
                        !object.owner_before(cache->object) && !cache->object.expired();
    if (cached) {
        id = cache->id;
    } else {
        const std::string names[] = {name};
        DispId ids[] = {DISPID_UNKNOWN};
        if (Failed(object->GetIDsOfNames(names, ids))) return false;
        id = ids[0];
        if (cache != nullptr) {
            cache->target = CallSiteCache::Target::Object;
            cache->object = object;
            cache->id = id;
            cache->registryGeneration = generation;
        }
    }
    status = object->Invoke(id, flags, args, &result, &info);
    return true;
}

bool Machine::GlobalLookup(std::int32_t site, const std::string& name, std::uint16_t flags,
                           std::vector<Variant>& args, Variant& result, ExcepInfo& info,
                           HRESULT& status, std::shared_ptr<IDispatch>& found) {
    DelphiHost* host = program_.host_;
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
            status = object.Invoke(cache.id, flags, args, &result, &info);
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
    const DelphiHost* host = program_.host_;
    if (cache.target != CallSiteCache::Target::NamedItem || host == nullptr ||
        !thread_.WithList.empty() || cache.generation != host->ItemsGeneration() + 1) {
        return nullptr;
    }
    return cache.object.lock();
}

bool Machine::GetMemberOfNamedItem(std::int32_t cell, std::int32_t member) {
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
    const HRESULT status = item->Invoke(memberSite.id, kMethodOrGet, {}, &result, &info);
    if (program_.destroying_) return true;
    FinishLateBound(opGetMember, cell, NameAt(member), true, status, result, info, nullptr);
    return true;
}

void Machine::LateBound(std::int32_t opcode, std::int32_t a, std::int32_t b) {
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
    args.Build();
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
            found =
                InvokeOne(&SiteCache(site), object, name, flags, args.values, result, info, status);
        }
    } else {
        found = GlobalLookup(site, name, flags, args.values, result, info, status, namedItem);
    }
    args.WriteBack();
    if (program_.destroying_) return;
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
        if (result.VarType() == platform::varString) {
            target->SetVariant(Variant::FromOleStr(result.StringValue()));
        } else {
            target->SetVariant(std::move(result));
        }
    }
    if ((!found && !program_.stopped_) || (found && Failed(status))) {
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
        ReportLateBindingError(info);
    }
}

void Machine::ReportLateBindingError(ExcepInfo& info) {
    DelphiHost* host = program_.host_;
    if (!thread_.HandlerStack.Empty() || (host != nullptr && host->UseExceptions())) {
        std::string message = info.bstrSource;
        if (!message.empty()) message += "\r\n";
        RaiseScriptError(message + info.bstrDescription);
    }
    if (host == nullptr || !host->HasErrorHandler()) return;
    const std::size_t at =
        std::min(static_cast<std::size_t>(thread_.ErrorIP), program_.code_.size() - 1);
    const Instruction& where = program_.code_[at];
    if (!host->ReportError(info, where.line, where.column)) program_.Stop();
}

}  // namespace koralind::script::delphi
