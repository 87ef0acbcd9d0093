/*
 * Plays a host object that scripts reach through IDispatch. The setters turn names into ids, and
 * properties and methods are stored under those ids; a caller looks a name up with GetIDsOfNames
 * and passes the id to Invoke, which tries methods before properties. Members have to be set up
 * before a script asks for them, since a lookup adds no names.
 */
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "script/dispatch.h"
#include "script/name_compare.h"
#include "script/vbscript/vbs_lexer.h"

namespace koralind::script::vbscript::testing {

// A native object for the tests: named properties (read and written through Invoke) and
// methods (callables over the dispatch-order arguments). The property named by defaultName
// answers DISPID 0.
class FakeObject : public IDispatch {
public:
    using Method = std::function<platform::Variant(std::span<platform::Variant> args)>;

    void SetProperty(const std::string& name, platform::Variant value) {
        properties_[Id(name)] = std::move(value);
    }
    // An unknown name is added here as an empty property, and lookups find it from then on.
    const platform::Variant& Property(const std::string& name) { return properties_[Id(name)]; }
    void SetMethod(const std::string& name, Method method) {
        methods_[Id(name)] = std::move(method);
    }
    void SetDefault(const std::string& name) { defaultId_ = Id(name); }
    // What For Each asks for (member id -4): the items as an array.
    void SetItems(Method items) { methods_[-4] = std::move(items); }

    int putCount = 0;

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override {
        // Just the first name is resolved; any further ones stay DISPID_UNKNOWN.
        for (DispId& id : ids) id = DISPID_UNKNOWN;
        auto found = idsByName_.find(NameKey(names[0]));
        if (found == idsByName_.end()) return DISP_E_UNKNOWNNAME;
        ids[0] = found->second;
        return S_OK;
    }

    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                   platform::Variant* result, ExcepInfo* excepInfo) override {
        // Ids handed out by Id start at 1, so 0 is free to mean the default member. With no
        // default set, -100 matches nothing and the call ends in DISP_E_MEMBERNOTFOUND.
        if (id == DISPID_VALUE) id = defaultId_;
        if (auto method = methods_.find(id); method != methods_.end()) {
            try {
                platform::Variant value = method->second(args);
                if (result != nullptr) *result = std::move(value);
            } catch (const std::exception& error) {
                if (excepInfo != nullptr) {
                    excepInfo->wCode = 9999;
                    excepInfo->bstrSource = "Exception";
                    excepInfo->bstrDescription = error.what();
                }
                return DISP_E_EXCEPTION;
            }
            return S_OK;
        }
        auto property = properties_.find(id);
        if (property == properties_.end()) return DISP_E_MEMBERNOTFOUND;
        if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
            // Dispatch order puts the last argument first, so args[0] is the new value. Resolving
            // a reference here keeps the property from following the caller's variable.
            property->second = platform::VarCopyIndirect(args[0]);
            ++putCount;
            return S_OK;
        }
        if (result != nullptr) *result = property->second;
        return S_OK;
    }

private:
    DispId Id(const std::string& name) {
        // size() + 1 is taken before the insertion, so the first name gets 1 and the next 2; a
        // known name keeps its id.
        auto [it, added] =
            idsByName_.emplace(NameKey(name), static_cast<DispId>(idsByName_.size() + 1));
        return it->second;
    }

    std::map<std::string, DispId> idsByName_;
    std::map<DispId, platform::Variant> properties_;
    std::map<DispId, Method> methods_;
    DispId defaultId_ = -100;
};

}  // namespace koralind::script::vbscript::testing
