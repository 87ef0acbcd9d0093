#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/object.h"
#include "platform/stream.h"
#include "platform/variant.h"
#include "script/dispatch.h"
#include "script/dispatch_ref.h"
#include "script/name_compare.h"

namespace koralind::script {

class TQXScripter;
class TQXCompWrapper;

// Sender, the error's description, the zero-based character and line, and whether the script
// may go on (preset by whoever reports the error).
using TScriptErrorHandler =
    std::function<void(platform::TObject* sender, const ExcepInfo& info, std::int32_t charNo,
                       std::int32_t lineNo, bool& handled)>;

// What a scripter drives of a language: compile a text, hand it named objects, call its
// routines by name with Variant arguments, reach its global variables, stop it. The scripter
// knows its runner only through this interface and the script's dispatch object.
//
// A runner class is registered with the script registry under a language and a file extension
// (RegisterRunner); the scripter creates its runner through the registered factory with itself
// and the script's display name.
//
// Items: the named objects the script sees. A name (without regard to case) keeps the first
// dispatch added under it; every held dispatch is released when the item is removed or the runner
// is destroyed. Items added with global members are listed in GlobalNames as well: their members
// are visible to the script without the item's name.
class TScriptRunner : public platform::TObject {
public:
    using ItemTable = std::map<std::string, IDispatchRef, NameLess>;

    TScriptRunner(TQXScripter* scripter, std::string scriptName);
    ~TScriptRunner() override;
    TScriptRunner(const TScriptRunner&) = delete;
    TScriptRunner& operator=(const TScriptRunner&) = delete;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The compiled script's dispatch object, through which its routines and global variables
    // are reached; null before a successful ParseScript (the base never has one).
    virtual IDispatchRef GetScriptDispatch();
    // Ends whatever the script is running as soon as the engine allows.
    virtual void StopScript();
    // A second name under which the module is added without global members; empty for none.
    virtual std::string GetModuleAlias();
    // Releases the item's dispatch when the name is in the item table; RemoveItem then forgets
    // the name.
    virtual void DoRemoveItem(const std::string& name);
    // The last call the owner makes before it destroys the runner: a runner whose engine must be
    // shut down in order does it here. The base has nothing to shut down.
    virtual void FreeRunner();
    // Asks a running script to stop at its next opportunity.
    virtual void DoInterrupt();
    // Asks the running script to stop, from any thread (DoInterrupt belongs to the script's own
    // thread): the run ends with the error of script_stop.h and the script stays loaded for the
    // next call. The base runs no script.
    virtual void InterruptScriptThread();
    // Marks the script as failed after an error the scripter will not continue from, so an engine
    // that would run on after its error handler returns stops instead. The base has no such engine.
    virtual void StopAfterError();
    // Calls the routine name of the compiled script with args (dispatch order: the last argument
    // first). A name the script lacks leaves result Unassigned and reports nothing; errors reach
    // the scripter only through the error handler, never through the return.
    virtual void CallRoutine(const std::string& name, std::span<platform::Variant> args,
                             platform::Variant& result);
    // Compiles (and for an engine that runs on load, starts) text. False when the script has an
    // error, which has been reported through HandleError.
    virtual bool ParseScript(const std::string& text) = 0;
    // Ignores a null dispatch; see Items above.
    virtual void AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch);
    // Fills list with the names of the script's global variables.
    virtual void GetVarList(std::vector<std::string>& list) = 0;
    // The compiled image; the base raises "Not implemented".
    virtual void SaveToStream(platform::TStream& stream);
    virtual void LoadFromStream(platform::TStream& stream);
    // The base answers the integer 1.
    virtual void EvaluateExpression(const std::string& expression, platform::Variant& result);

    // The script dispatch's id of name; -1 without dispatch or for a name it does not know.
    DispId GetIDByName(const std::string& name);
    // DoRemoveItem, then forgets the name in both lists.
    void RemoveItem(const std::string& name);
    // Writes a global variable of the script (by reference when value holds a dispatch); nothing
    // when the script has no such name.
    void SetVarValue(const std::string& name, const platform::Variant& value);
    // Reads a global variable; value stays as it was when the script has no such name.
    void GetVarValue(const std::string& name, platform::Variant& value);
    // The main body: CallRoutine with the empty name and no arguments.
    void Run(platform::Variant& result);

    // The one road by which a runner reports an error: records the position (zero-based) and the
    // description as the last error, then passes everything to the error handler when one is set,
    // with this runner as the sender.
    void HandleError(platform::TObject* sender, const ExcepInfo& info, std::int32_t charNo,
                     std::int32_t lineNo, bool& handled);

    const TScriptErrorHandler& ErrorHandler() const { return errorHandler_; }
    void SetErrorHandler(TScriptErrorHandler handler) { errorHandler_ = std::move(handler); }

    TQXScripter* Scripter() const { return scripter_; }
    // Cleared by the scripter when it goes away before its runner.
    void SetScripter(TQXScripter* scripter) { scripter_ = scripter; }

    // The wrapper that stands for the runner itself inside its scripts (the item "@@@").
    const std::shared_ptr<TQXCompWrapper>& Wrapper() const { return wrapper_; }
    void SetWrapper(std::shared_ptr<TQXCompWrapper> wrapper) { wrapper_ = std::move(wrapper); }

    const std::string& ScriptName() const { return scriptName_; }
    void SetScriptName(std::string name) { scriptName_ = std::move(name); }

    std::int32_t LastErrorLine() const { return lastErrorLine_; }
    std::int32_t LastErrorChar() const { return lastErrorChar_; }
    const std::string& LastErrorText() const { return lastErrorText_; }

    // Above zero while a routine of the script runs (calls may nest).
    std::int32_t RunningCount() const { return running_.load(); }

    platform::TComponent* DefaultObject() const { return defaultObject_; }
    void SetDefaultObject(platform::TComponent* object) { defaultObject_ = object; }
    bool Silent() const { return silent_; }
    void SetSilent(bool silent) { silent_ = silent; }
    bool StrictSyntaxCheck() const { return strictSyntaxCheck_; }
    void SetStrictSyntaxCheck(bool strict) { strictSyntaxCheck_ = strict; }

    const ItemTable& Items() const { return items_; }
    // The item's dispatch, or null.
    IDispatchRef FindItem(std::string_view name) const;
    const std::vector<std::string>& GlobalNames() const { return globalNames_; }
    // Releases every item (the scripter does so when it frees the runner).
    void ClearItems();

protected:
    // Counts a running routine for as long as it lives.
    class RunningGuard {
    public:
        explicit RunningGuard(TScriptRunner& runner);
        ~RunningGuard();
        RunningGuard(const RunningGuard&) = delete;
        RunningGuard& operator=(const RunningGuard&) = delete;

    private:
        TScriptRunner& runner_;
    };

private:
    TScriptErrorHandler errorHandler_;
    TQXScripter* scripter_;
    std::shared_ptr<TQXCompWrapper> wrapper_;
    std::string scriptName_;
    std::int32_t lastErrorLine_ = 0;
    std::int32_t lastErrorChar_ = 0;
    std::string lastErrorText_;
    std::atomic<std::int32_t> running_{0};
    platform::TComponent* defaultObject_ = nullptr;
    bool silent_ = false;
    bool strictSyntaxCheck_ = false;
    ItemTable items_;
    std::vector<std::string> globalNames_;
};

// Makes the runner of a language: the scripter and the script's display name.
using TScriptRunnerFactory =
    std::function<std::unique_ptr<TScriptRunner>(TQXScripter* scripter, const std::string& name)>;

// A registered runner class: its class (for the runner routines of its language, looked up along
// its ancestors), the factory standing for its virtual constructor, and its two registered
// properties, the file extension without the point and the language name.
struct TScriptRunnerClass {
    const platform::TClassInfo* ClassInfo = nullptr;
    TScriptRunnerFactory Create;
    std::string Extension;
    std::string Language;
};

}  // namespace koralind::script
