#pragma once

#include <duktape.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/dispatch.h"
#include "script/host/dispatch_member_kind.h"

namespace koralind::script::javascript {

class JsEngine;

// A script object (or function) handed to the host, or the script's global object (the script
// dispatch). Names resolve exactly first, then without regard to case when exactly one own name
// matches (the host's names ignore case; the script's do not). DISPID_VALUE calls a function and
// reads any other object as itself. A call of a function member runs it with the object as this
// (global functions with none); by-reference arguments arrive as reference objects whose value
// property the script may change, and what it leaves there is written back. A script error that
// leaves the call is reported to the site and answered DISP_E_EXCEPTION (scode
// SCRIPT_E_REPORTED). Once the engine is closed every call answers E_UNEXPECTED.
class JsObjectDispatch final : public IDispatch, public IDispatchMemberKind {
public:
    // The object at index, kept in the engine's stash while the dispatch object lives.
    static std::shared_ptr<JsObjectDispatch> Hold(duk_context* ctx, JsEngine& engine,
                                                  duk_idx_t index);
    // The global object.
    static std::shared_ptr<JsObjectDispatch> Global(JsEngine& engine);

    JsObjectDispatch(std::weak_ptr<JsEngine> engine, const JsEngine* owner, std::uint32_t heldId);
    ~JsObjectDispatch() override;
    JsObjectDispatch(const JsObjectDispatch&) = delete;
    JsObjectDispatch& operator=(const JsObjectDispatch&) = delete;

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override;
    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                   platform::Variant* result, ExcepInfo* excepInfo) override;
    DispMemberKind GetMemberKind(DispId id) override;

    bool BelongsTo(const JsEngine& engine) const { return owner_ == &engine; }
    void PushObject(duk_context* ctx, JsEngine& engine) const;

private:
    bool IsGlobal() const { return heldId_ == 0; }
    // The live engine, or null once it is gone or closed.
    std::shared_ptr<JsEngine> LiveEngine() const;
    DispId IdOf(const std::string& name);
    // Pushes the reference objects and plain values of args as one script array (script order)
    // and notes which elements are references.
    void PushArguments(duk_context* ctx, JsEngine& engine, std::span<platform::Variant> args,
                       std::vector<std::size_t>& references);
    void WriteBack(duk_context* ctx, JsEngine& engine, duk_idx_t array,
                   std::span<platform::Variant> args, const std::vector<std::size_t>& references);
    // The call's value (on top of the stack) and the references' values for the host; a value
    // the host cannot take is reported and answered DISP_E_EXCEPTION.
    HRESULT TakeResult(duk_context* ctx, JsEngine& engine, duk_idx_t array,
                       std::span<platform::Variant> args,
                       const std::vector<std::size_t>& references, platform::Variant* result,
                       ExcepInfo* excepInfo);

    std::weak_ptr<JsEngine> engine_;
    const JsEngine* owner_;
    std::uint32_t heldId_;
    std::vector<std::string> names_;  // DISPID n is names_[n - 1]
};

}  // namespace koralind::script::javascript
