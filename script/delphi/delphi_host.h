#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"
#include "script/dispatch.h"

namespace koralind::script::delphi {

// What the compiler and the virtual machine need of the runner that owns them (and, through it,
// of the scripter and the registry). The runner implements it; tests use a fake.
class DelphiHost {
public:
    virtual ~DelphiHost() = default;

    // The runner's one error road: records line, column (both from 0) and the description as its
    // last error and calls its error handler, when one is set. Answers the handler's Handled flag
    // (false without a handler).
    virtual bool ReportError(ExcepInfo& info, int line, int column) = 0;
    virtual bool HasErrorHandler() const = 0;
    // A syntax check: errors are recorded and end the operation silently.
    virtual bool Silent() const { return false; }
    virtual bool StrictSyntaxCheck() const { return false; }
    // The scripter's UseExceptions: late-binding errors raise instead of going to the handler.
    virtual bool UseExceptions() const { return false; }

    // Named items. FindItem: the item whose name equals name without regard to case, or null.
    virtual std::shared_ptr<IDispatch> FindItem(std::string_view name) = 0;
    // The items added with global members, in the order they were added.
    virtual const std::vector<std::shared_ptr<IDispatch>>& GlobalMemberItems() = 0;
    // Changes whenever an item is added or removed; name lookups cached by call site are kept
    // only while it stays the same.
    virtual std::uint64_t ItemsGeneration() const { return 0; }
    // Whether the scripter knows the name among its own items (the strict syntax check).
    virtual bool ScripterKnowsName(std::string_view) const { return false; }

    // The registry's constants, classes and identifiers.
    virtual bool IsConstRegistered(std::string_view) const { return false; }
    virtual platform::Variant GetRegisteredConst(std::string_view) const { return {}; }
    virtual bool IsClassRegistered(std::string_view) const { return false; }
    virtual bool IsIdentRegistered(std::string_view) const { return false; }

    // The native object a dispatch value wraps, for the equality rule; null when it wraps none.
    virtual const void* NativeObjectOf(const platform::VariantObjectRef&) const { return nullptr; }

    // Runner services the program calls.
    virtual platform::Variant EvaluateExpression(const std::string& text) = 0;
    virtual void UseUnit(const std::string& name) = 0;
    virtual void UnloadUnit(const std::string& name) = 0;
};

// An external routine a script holds in a variable (made by LoadExternalProc); the program calls
// it through opCallExternal. args are in dispatch order, the last argument first.
class ExternalRoutine : public platform::VariantObject {
public:
    virtual platform::Variant Call(std::vector<platform::Variant>& args) = 0;
};

}  // namespace koralind::script::delphi
