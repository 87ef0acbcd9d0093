#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text_compare.h"
#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/host/active_script.h"
#include "script/host/dispatch_member_kind.h"

namespace koralind::script::javascript::testing {

using platform::Variant;

// A native object made of named members: each a property (read with no arguments, written with
// one) or a method, answering through a function of the arguments in dispatch order. Whether it
// tells its members' kinds is a switch, for the engine's guess on objects that do not.
class FakeObject : public IDispatch, public IDispatchMemberKind {
public:
    using Handler = std::function<HRESULT(std::span<Variant> args, Variant& result)>;

    explicit FakeObject(bool tellsKinds = true) : tellsKinds_(tellsKinds) {}

    // A property holding a value, readable and writable.
    FakeObject& Value(const std::string& name, Variant initial) {
        auto value = std::make_shared<Variant>(std::move(initial));
        values_[name] = value;
        return Member(name, DispMemberKind::Property,
                      [value](std::span<Variant> args, Variant& result) {
                          if (args.empty()) {
                              result = *value;
                          } else {
                              *value = args[0];
                          }
                          return S_OK;
                      });
    }
    FakeObject& Method(const std::string& name, Handler handler) {
        return Member(name, DispMemberKind::Method, std::move(handler));
    }
    FakeObject& Member(const std::string& name, DispMemberKind kind, Handler handler) {
        members_.push_back({name, kind, std::move(handler)});
        return *this;
    }
    // The default member (DISPID_VALUE).
    FakeObject& Default(Handler handler) {
        default_ = std::move(handler);
        return *this;
    }

    const Variant& Get(const std::string& name) const { return *values_.at(name); }

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override {
        for (DispId& id : ids) id = DISPID_UNKNOWN;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (platform::SameText(members_[i].Name, names[0])) {
                ids[0] = static_cast<DispId>(i) + 100;
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   ExcepInfo*) override {
        ++invokes;
        lastFlags = flags;
        Variant ignored;
        Variant& out = result != nullptr ? *result : ignored;
        if (id == DISPID_VALUE) return default_ ? default_(args, out) : DISP_E_MEMBERNOTFOUND;
        std::size_t index = static_cast<std::size_t>(id - 100);
        if (index >= members_.size()) return DISP_E_MEMBERNOTFOUND;
        return members_[index].Call(args, out);
    }

    DispMemberKind GetMemberKind(DispId id) override {
        std::size_t index = static_cast<std::size_t>(id - 100);
        if (!tellsKinds_ || index >= members_.size()) return DispMemberKind::Unknown;
        return members_[index].Kind;
    }

    int invokes = 0;
    std::uint16_t lastFlags = 0;

private:
    struct Entry {
        std::string Name;
        DispMemberKind Kind;
        Handler Call;
    };

    bool tellsKinds_;
    std::vector<Entry> members_;
    std::map<std::string, std::shared_ptr<Variant>> values_;
    Handler default_;
};

// A host that hands out its items and records the errors reported to it; its answer to an error
// is a switch, and it can throw instead of answering, as a host raising exceptions does.
class RecordingSite : public IActiveScriptSite {
public:
    HRESULT GetItemInfo(std::string_view name, std::uint32_t, IDispatchRef& item) override {
        auto found = items.find(std::string(name));
        item = found != items.end() ? found->second : nullptr;
        return name.empty() ? E_NOTIMPL : S_OK;
    }
    std::string GetDocVersionString() override { return "12345"; }
    void OnScriptTerminate() override {}
    void OnStateChange(ScriptState state) override { states.push_back(state); }
    HRESULT OnScriptError(const ActiveScriptError& error) override {
        errors.push_back(error);
        if (throwOnError) throw std::runtime_error("raised: " + error.Info.bstrDescription);
        return continueAfterError ? S_OK : E_FAIL;
    }
    void OnEnterScript() override { ++entered; }
    void OnLeaveScript() override { ++left; }

    std::map<std::string, IDispatchRef> items;
    std::vector<ActiveScriptError> errors;
    std::vector<ScriptState> states;
    bool continueAfterError = false;
    bool throwOnError = false;
    int entered = 0;
    int left = 0;
};

}  // namespace koralind::script::javascript::testing
