#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"
#include "platform/variant.h"
#include "script/delphi/bin_prog.h"
#include "script/delphi/delphi_host.h"
#include "script/delphi/hal_compiler.h"
#include "script/script_runner.h"

namespace koralind::script::delphi {

class TDelphiScriptDispatch;

// The runner of the language "DelphiScript" (files ".pas"): compiles a script with THalCompiler,
// runs it on the virtual machine (TBinProg) and presents the compiled script as a dispatch object
// through which the scripter, event adapters and native code reach its routines, global variables
// and declared constants by name.
//
// Dispatch ids: a global symbol is its index + 1, a named item -(its place in the item table +
// 1), a declared constant 65000 + its index. Errors of a call are reported through the runner's
// error handler with the position of the failing instruction.
//
// The dispatch object may be held longer than the runner lives (a script saved it somewhere);
// once the runner is gone it answers every call "Compile before run".
class TDelphiRunner : public TScriptRunner, public DelphiHost {
public:
    TDelphiRunner(TQXScripter* scripter, const std::string& scriptName);
    ~TDelphiRunner() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // ---- TScriptRunner -------------------------------------------------------------------------
    IDispatchRef GetScriptDispatch() override;
    std::string GetModuleAlias() override { return "self"; }
    void DoInterrupt() override;
    void InterruptScriptThread() override;
    // Errors of the compilation have been reported through the error handler when it answers
    // false; without a handler they are raised.
    bool ParseScript(const std::string& text) override;
    void AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch) override;
    void DoRemoveItem(const std::string& name) override;
    // The script's global variables (function results and routine locals are not global).
    void GetVarList(std::vector<std::string>& list) override;
    // The compiler state, the image length (int32) and the image. "Script is not parsed" before
    // a compilation.
    void SaveToStream(platform::TStream& stream) override;
    void LoadFromStream(platform::TStream& stream) override;
    void EvaluateExpression(const std::string& expression, platform::Variant& result) override;

    // ---- Dispatch ------------------------------------------------------------------------------
    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids);
    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<platform::Variant> args,
                   platform::Variant* result, ExcepInfo* excepInfo);

    // ---- DelphiHost ----------------------------------------------------------------------------
    bool ReportError(ExcepInfo& info, int line, int column) override;
    bool HasErrorHandler() const override { return static_cast<bool>(ErrorHandler()); }
    bool Silent() const override { return TScriptRunner::Silent(); }
    bool StrictSyntaxCheck() const override { return TScriptRunner::StrictSyntaxCheck(); }
    bool UseExceptions() const override;
    std::shared_ptr<IDispatch> FindItem(std::string_view name) override {
        return TScriptRunner::FindItem(name);
    }
    const std::vector<std::shared_ptr<IDispatch>>& GlobalMemberItems() override;
    std::uint64_t ItemsGeneration() const override { return itemsGeneration_; }
    bool ScripterKnowsName(std::string_view name) const override;
    bool IsConstRegistered(std::string_view name) const override;
    platform::Variant GetRegisteredConst(std::string_view name) const override;
    bool IsClassRegistered(std::string_view name) const override;
    bool IsIdentRegistered(std::string_view name) const override;
    const void* NativeObjectOf(const platform::VariantObjectRef& object) const override;
    platform::Variant EvaluateExpression(const std::string& text) override;
    void UseUnit(const std::string& name) override;
    void UnloadUnit(const std::string& name) override;

    // The compiled script; null before ParseScript or LoadFromStream.
    const THalCompiler* Compiler() const { return compiler_.get(); }
    TBinProg* Program() const { return program_.get(); }
    // The source of the last compilation; empty after a load from a stream.
    const std::string& Source() const { return source_; }

    // Options every program this runner makes gets (external calls, limits).
    const ProgramOptions& Options() const { return options_; }
    void SetOptions(const ProgramOptions& options) { options_ = options; }

private:
    void Forget();
    void MakeProgram(platform::TStream& image);
    // The named item at a place of the item table, or null.
    IDispatchRef ItemAt(std::int32_t index) const;
    HRESULT InvokeSymbol(const TIdentListItem& symbol, std::uint16_t flags,
                         std::span<platform::Variant> args, platform::Variant* result);
    // Reports the failure of a call with scode (DISP_E_EXCEPTION, or kStopScode for a stopped
    // run); answers DISP_E_EXCEPTION.
    HRESULT ReportCallError(const std::string& message, const std::string& source,
                            ExcepInfo* excepInfo, HRESULT scode = DISP_E_EXCEPTION);

    std::unique_ptr<THalCompiler> compiler_;
    std::unique_ptr<TBinProg> program_;
    std::string source_;
    ProgramOptions options_;
    std::shared_ptr<TDelphiScriptDispatch> dispatch_;
    std::string cachedName_;
    DispId cachedId_ = DISPID_UNKNOWN;
    std::uint64_t itemsGeneration_ = 1;
    std::uint64_t globalMembersGeneration_ = 0;
    std::vector<std::shared_ptr<IDispatch>> globalMembers_;
    std::int32_t invokeDepth_ = 0;
};

// Registers the runner under "pas" and "DelphiScript" and the language's built-in routines
// (RegisterDelphiBuiltins). Repeated calls change nothing.
void RegisterDelphiScriptRunner();

}  // namespace koralind::script::delphi
