/*
 * Compiles Pascal script text into a program image, runs it and offers its symbols to callers
 * through dispatch ids. ParseScript or LoadFromStream must first fill both the compiler, which
 * holds the names, and the program, which holds the code and the variables. GetIDsOfNames then
 * turns a name into an id, and Invoke picks a symbol, a named item or a declared constant by the
 * range the id lies in. Errors of a run are mostly gathered in Invoke, which either rethrows them
 * or passes them to the error handler through ReportCallError. Ids are positions in lists, so the
 * cached name is dropped whenever those lists change.
 */
#include "script/delphi/delphi_runner.h"

#include <array>
#include <mutex>

#include "platform/abort.h"
#include "platform/component.h"
#include "platform/memory_stream.h"
#include "platform/variant_convert.h"
#include "script/delphi/builtins/delphi_builtins.h"
#include "script/delphi/errors.h"
#include "script/delphi/expression_evaluator.h"
#include "script/delphi/vm_values.h"
#include "script/object_bridge.h"
#include "script/registry.h"
#include "script/runner_classes.h"
#include "script/script_stop.h"
#include "script/scripter/scripter.h"

namespace koralind::script::delphi {

using platform::Variant;

namespace {

// Invoke tells ids apart by range: negative ones are named items, those from here on are declared
// constants, and the ones between are symbols. Constant index 2, for example, has the id 65002.
constexpr DispId kFirstConstantId = 65000;
// Invoke refuses ids below this before negating them, so the negation can't overflow.
constexpr DispId kLowestItemId = -65534;

// The byte order is fixed by shifts, low byte first, to match ReadInt32 on any host.
void WriteInt32(platform::TStream& stream, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const std::array<std::uint8_t, 4> bytes = {
        static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
        static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
    stream.WriteBuffer(bytes.data(), bytes.size());
}

std::int32_t ReadInt32(platform::TStream& stream) {
    std::array<std::uint8_t, 4> bytes{};
    stream.ReadBuffer(bytes.data(), bytes.size());
    // The top byte is made unsigned before its shift, so that a set high bit isn't shifted into
    // the sign of an int.
    return static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                     (static_cast<std::uint32_t>(bytes[3]) << 24));
}

// Writes the compiler state, the image length and the image.
void WriteCompiled(platform::TStream& stream, const THalCompiler& compiler,
                   const std::string& image) {
    // LoadFromStream reads the three parts in this same order. The length marks where the image
    // ends, so it must come before it.
    compiler.SaveToStream(stream);
    WriteInt32(stream, static_cast<std::int32_t>(image.size()));
    if (!image.empty()) stream.WriteBuffer(image.data(), image.size());
}

}  // namespace

// The script's dispatch object: a counted handle on the runner that outlives it harmlessly.
class TDelphiScriptDispatch : public IDispatch {
public:
    explicit TDelphiScriptDispatch(TDelphiRunner* runner) : runner_(runner) {}
    // Called by the runner's destructor. Callers may still hold this object afterwards, and both
    // methods below then answer with an error code and don't touch the runner.
    void Forget() { runner_ = nullptr; }

    HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) override {
        if (runner_ == nullptr) {
            for (DispId& id : ids) id = DISPID_UNKNOWN;
            return DISP_E_UNKNOWNNAME;
        }
        return runner_->GetIDsOfNames(names, ids);
    }

    HRESULT Invoke(DispId id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   ExcepInfo* excepInfo) override {
        if (runner_ == nullptr) {
            if (excepInfo != nullptr) excepInfo->bstrDescription = "Compile before run";
            return DISP_E_EXCEPTION;
        }
        return runner_->Invoke(id, flags, args, result, excepInfo);
    }

private:
    TDelphiRunner* runner_;
};

// The runner shares ownership of the dispatch object, while that object keeps only a bare pointer
// back. This way the two don't keep each other alive.
TDelphiRunner::TDelphiRunner(TQXScripter* scripter, const std::string& scriptName)
    : TScriptRunner(scripter, scriptName),
      dispatch_(std::make_shared<TDelphiScriptDispatch>(this)) {}

TDelphiRunner::~TDelphiRunner() {
    dispatch_->Forget();
}

const platform::TClassInfo& TDelphiRunner::StaticClassInfo() {
    static const platform::TClassInfo info("TDelphiRunner", &TScriptRunner::StaticClassInfo(), {});
    return info;
}

IDispatchRef TDelphiRunner::GetScriptDispatch() {
    return dispatch_;
}

// The program is told to stop before the scripter gets the error, so the stop is in place even if
// raising the error leaves this method.
void TDelphiRunner::DoInterrupt() {
    if (program_ != nullptr) program_->Stop();
    if (Scripter() != nullptr) Scripter()->RaiseScriptError(std::string());
}

// Unlike DoInterrupt, this raises nothing in the calling thread; it only hands the program a stop
// with its cause.
void TDelphiRunner::InterruptScriptThread() {
    if (program_ != nullptr) program_->StopFromOutside(StopCause::Interrupted);
}

// The program goes first because it was built with a pointer to the compiler's symbol table. The
// cached id is an index into that table or another list and means nothing once they are gone.
void TDelphiRunner::Forget() {
    program_.reset();
    compiler_.reset();
    source_.clear();
    cachedName_.clear();
    cachedId_ = DISPID_UNKNOWN;
}

// Needs compiler_ to be set already, and the image to stand at its beginning.
void TDelphiRunner::MakeProgram(platform::TStream& image) {
    program_ = std::make_unique<TBinProg>(image, this, &compiler_->Symbols(), options_);
}

bool TDelphiRunner::ParseScript(const std::string& text) {
    // The previous script is dropped before compiling, so it is gone even if the new text has an
    // error.
    Forget();
    platform::TMemoryStream image;
    try {
        // The compiler stays in a local until Compile has succeeded, so compiler_ is never set to
        // one that failed.
        auto compiler = std::make_unique<THalCompiler>(text, this, &image);
        compiler->Compile();
        compiler_ = std::move(compiler);
        // Compiling leaves the stream at the end of what it wrote; the program has to read from
        // the start.
        image.SetPosition(0);
        MakeProgram(image);
    } catch (const platform::EAbort&) {
        // The error handler took the error, or this is a syntax check: the compilation ends
        // quietly, without a program.
        Forget();
        return false;
    } catch (...) {
        // The error handler has seen it; the caller learns of it as well.
        Forget();
        throw;
    }
    // The text is kept only after success. SaveToStream uses it to decide whether it can compile
    // afresh.
    source_ = text;
    return true;
}

void TDelphiRunner::AddItem(const std::string& name, bool globalMembers, IDispatchRef dispatch) {
    TScriptRunner::AddItem(name, globalMembers, std::move(dispatch));
    // A new generation tells caches kept by call site, and the list in GlobalMemberItems, that
    // they are out of date. The cached name must go too, because an item's id is its position and
    // the name may now resolve differently.
    ++itemsGeneration_;
    cachedName_.clear();
}

void TDelphiRunner::DoRemoveItem(const std::string& name) {
    TScriptRunner::DoRemoveItem(name);
    // Removing an item shifts the positions of those after it, so ids and lookups made before
    // can't be reused.
    ++itemsGeneration_;
    cachedName_.clear();
}

// Appends to the list without clearing it, and adds nothing when no script is compiled.
void TDelphiRunner::GetVarList(std::vector<std::string>& list) {
    if (compiler_ == nullptr || program_ == nullptr) return;
    const TIdentList& symbols = compiler_->Symbols();
    for (std::int32_t k = 0; k < symbols.Count(); ++k) {
        const TIdentListItem& symbol = symbols[k];
        if (symbol.kind != SymbolKind::Variable || symbol.name.empty()) continue;
        // Only variables that have a global cell are listed; Invoke reaches a variable through the
        // same cell.
        if (program_->GlobalCell(symbol.value) == nullptr) continue;
        list.push_back(symbol.name);
    }
}

void TDelphiRunner::SaveToStream(platform::TStream& stream) {
    if (compiler_ == nullptr || program_ == nullptr) throw EScriptError("Script is not parsed");
    // No text is kept after LoadFromStream, so such a script is saved from the compiler state and
    // image it already has.
    if (source_.empty()) {
        WriteCompiled(stream, *compiler_, program_->ImageBytes());
        return;
    }
    platform::TMemoryStream image;
    THalCompiler fresh(source_, this, &image);
    // Compiles the text again with a separate compiler, leaving the loaded program and its
    // variables alone. An error here is thrown before anything has been written to the stream.
    fresh.Compile();
    WriteCompiled(stream, fresh, image.ToString());
}

void TDelphiRunner::LoadFromStream(platform::TStream& stream) {
    Forget();
    compiler_ = THalCompiler::CreateFromStream(stream, this);
    const std::int32_t length = ReadInt32(stream);
    // A negative length would turn into an enormous size in the cast below.
    if (length < 0) throw EScriptError("Invalid compiled script");
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (length > 0) stream.ReadBuffer(bytes.data(), bytes.size());
    // The image gets a stream of its own, so the program reads it from position 0 wherever it lay
    // in the source stream.
    platform::TMemoryStream image;
    image.WriteBuffer(bytes.data(), bytes.size());
    image.SetPosition(0);
    try {
        MakeProgram(image);
    } catch (...) {
        // Without a program the loaded compiler state is of no use, so both are dropped before the
        // error goes on.
        Forget();
        throw;
    }
}

void TDelphiRunner::EvaluateExpression(const std::string& expression, Variant& result) {
    result = EvaluateExpression(expression);
}

Variant TDelphiRunner::EvaluateExpression(const std::string& text) {
    // Empty text gives an empty Variant without calling the evaluator.
    if (text.empty()) return Variant();
    return EvaluateDelphiExpression(*this, text);
}

// ---- Dispatch ------------------------------------------------------------------------------

IDispatchRef TDelphiRunner::ItemAt(std::int32_t index) const {
    // Counts in the order of Items(), as GetIDsOfNames does when it gives out ids. An index past
    // the end gives null.
    std::int32_t k = 0;
    for (const auto& [name, dispatch] : Items()) {
        if (k++ == index) return dispatch;
    }
    return nullptr;
}

HRESULT TDelphiRunner::GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) {
    // Only the first name is resolved; the ids of further names, such as named arguments, are
    // marked unknown.
    for (std::size_t k = 1; k < ids.size(); ++k) ids[k] = DISPID_UNKNOWN;
    if (names.empty() || ids.empty()) return DISP_E_UNKNOWNNAME;
    const std::string& name = names[0];
    // Remembers just the last name found, which spares repeated calls of one routine the searches
    // below. Forget and changes to the items clear it.
    if (!cachedName_.empty() && SameName(cachedName_, name) && compiler_ != nullptr) {
        ids[0] = cachedId_;
        return S_OK;
    }
    DispId id = DISPID_UNKNOWN;
    if (compiler_ != nullptr) {
        const TIdentList& symbols = compiler_->Symbols();
        std::int32_t index = symbols.IndexOf(name);
        if (index < 0 && DefaultObject() != nullptr && !DefaultObject()->Name().empty()) {
            // Lets an event handler be found by its bare name: with a default object named Form1,
            // Button1Click is also looked up as TForm1.Button1Click.
            index = symbols.IndexOf("T" + DefaultObject()->Name() + "." + name);
        }
        if (index < 0 && Scripter() != nullptr && !Scripter()->ModuleClassName().empty()) {
            // The last try among the symbols is a method of the scripter's module class.
            index = symbols.IndexOf(Scripter()->ModuleClassName() + "." + name);
        }
        // Adding 1 keeps symbol ids positive, so index 0 becomes id 1; Invoke subtracts it again.
        // Items and constants are searched only if this fails, so a symbol hides an item or
        // constant of the same name.
        if (index >= 0) id = index + 1;
    }
    if (id == DISPID_UNKNOWN) {
        std::int32_t k = 0;
        for (const auto& entry : Items()) {
            if (SameName(entry.first, name)) {
                id = -(k + 1);
                break;
            }
            ++k;
        }
    }
    if (id == DISPID_UNKNOWN && compiler_ != nullptr) {
        const std::int32_t index = compiler_->DeclaredConstants().IndexOf(name);
        if (index >= 0) id = kFirstConstantId + index;
    }
    ids[0] = id;
    if (id == DISPID_UNKNOWN) return DISP_E_UNKNOWNNAME;
    // Reached only with a valid id, so a failed lookup is never cached and is searched again next
    // time.
    cachedName_ = name;
    cachedId_ = id;
    return S_OK;
}

HRESULT TDelphiRunner::Invoke(DispId id, std::uint16_t flags, std::span<Variant> args,
                              Variant* result, ExcepInfo* excepInfo) {
    if (program_ == nullptr || compiler_ == nullptr) {
        return ReportCallError("Compile before run", std::string(), excepInfo);
    }
    const bool callOrGet = (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) != 0;
    if (id < 0) {
        // Turns the id back into a position: -3 stands for index 2.
        IDispatchRef item = id >= kLowestItemId ? ItemAt(-id - 1) : nullptr;
        if (item == nullptr) return DISP_E_MEMBERNOTFOUND;
        // An item is a plain value here: calling or reading it hands out its dispatch object, and
        // writing to it changes nothing.
        if (callOrGet && result != nullptr) *result = Variant::FromDispatch(item);
        return S_OK;
    }
    if (id >= kFirstConstantId) {
        const TDeclConstList& constants = compiler_->DeclaredConstants();
        const std::int32_t index = id - kFirstConstantId;
        if (index >= constants.Count()) return DISP_E_MEMBERNOTFOUND;
        if ((flags & DISPATCH_PROPERTYGET) != 0 && result != nullptr)
            *result = constants.ValueAt(index);
        return S_OK;
    }
    const TIdentListItem* symbol = compiler_->Symbols().At(id - 1);
    if (symbol == nullptr) return DISP_E_MEMBERNOTFOUND;
    // Counts nested calls and is lowered on each way out, exceptions included. It stands outside
    // the try block, so the catch clauses below still count the current call and the outermost one
    // sees 1.
    struct Depth {
        std::int32_t& depth;
        explicit Depth(std::int32_t& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(invokeDepth_);
    try {
        return InvokeSymbol(*symbol, flags, args, result);
    } catch (const platform::EAbort&) {
        // Handled by the error handler, which asked for the run to end quietly.
        return DISP_E_EXCEPTION;
    } catch (const ECompilerError& error) {
        // With a handler set, a compile error is only copied for the caller and isn't sent through
        // ReportCallError; without one it is thrown on.
        if (!HasErrorHandler()) throw;
        if (excepInfo != nullptr) excepInfo->bstrDescription = error.Message();
        return DISP_E_EXCEPTION;
    } catch (const std::exception& error) {
        // A nested call passes the error on to the script that called out, where a try block
        // may take it; the outermost one reports it with its position.
        if (invokeDepth_ > 1 && UseExceptions()) throw;
        // At the outermost call with UseExceptions on, the error is thrown only if no handler
        // could take it. With UseExceptions off, it is reported at any depth.
        if (!HasErrorHandler() && UseExceptions()) throw;
        // A stop is told from an ordinary error by its scode in the exception info; the returned
        // HRESULT is the same for both.
        const bool stopped = dynamic_cast<const EScriptStopped*>(&error) != nullptr;
        return ReportCallError(error.what(), symbol->name, excepInfo,
                               stopped ? kStopScode : DISP_E_EXCEPTION);
    }
}

HRESULT TDelphiRunner::ReportCallError(const std::string& message, const std::string& source,
                                       ExcepInfo* excepInfo, HRESULT scode) {
    ExcepInfo info;
    info.bstrDescription = message;
    info.bstrSource = source;
    info.scode = scode;
    // The caller's copy is made before the handler runs, so changes the handler makes to info
    // don't reach it.
    if (excepInfo != nullptr) *excepInfo = info;
    std::int32_t line = 0;
    std::int32_t column = 0;
    // Without a program the position stays at 0, 0.
    if (program_ != nullptr) std::tie(line, column) = program_->ErrorPosition();
    // An error that no handler marks as handled also stops the program.
    if (!ReportError(info, line, column) && program_ != nullptr) program_->Stop();
    return DISP_E_EXCEPTION;
}

HRESULT TDelphiRunner::InvokeSymbol(const TIdentListItem& symbol, std::uint16_t flags,
                                    std::span<Variant> args, Variant* result) {
    // Stands in when the caller wants no result, so the code below can write to target without
    // checking.
    Variant ignored;
    Variant& target = result != nullptr ? *result : ignored;
    if (symbol.IsRoutine()) {
        if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
        const auto given = static_cast<std::int32_t>(args.size());
        // With one required and one optional parameter, 1 or 2 arguments pass, while 0 or 3 are
        // refused. A pure property get skips this check.
        if ((flags & DISPATCH_METHOD) != 0 &&
            (given < symbol.RequiredParamCount() || given > symbol.ParamCount())) {
            return DISP_E_BADPARAMCOUNT;
        }
        RunningGuard running(*this);
        // Clears what the caller left in the result; running the main body sets no value, so the
        // result then stays empty.
        target.Clear();
        // The routine symbol with an empty name stands for the script's main body.
        if (symbol.name.empty()) {
            program_->RunMainBody();
        } else {
            program_->Execute(symbol.value, args, &symbol, &target);
        }
        return S_OK;
    }
    Cell* cell = program_->GlobalCell(symbol.value);
    if (cell == nullptr) return DISP_E_MEMBERNOTFOUND;
    // A method call on a variable counts as a read, so callers that set either flag get the value.
    if ((flags & DISPATCH_PROPERTYGET) != 0 || (flags & DISPATCH_METHOD) != 0) {
        if (args.empty()) {
            target = cell->ToVariant();
            return S_OK;
        }
        // One index: the element, the default indexed property or the character.
        const Cell index = Cell::FromVariant(platform::GetRefVariant(args[args.size() - 1]));
        const Cell* indexes[] = {&index};
        Cell element;
        IndexRead(*cell, indexes, element);
        target = element.ToVariant();
        return S_OK;
    }
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        // Arguments arrive last first, so the value being assigned is args[0] and the indexes
        // follow it.
        const Variant& value = platform::GetRefVariant(args[0]);
        if (args.size() == 1) {
            // The value is copied out of any reference, so the variable doesn't stay tied to the
            // caller's storage.
            cell->SetVariant(platform::VarCopyIndirect(value));
            return S_OK;
        }
        // The indexes are the other arguments in written order (dispatch order reversed).
        std::vector<Cell> indexCells;
        // For v[1, 2] := x the arguments are x, 2, 1; walking from the end down to 1 gives the
        // indexes 1, 2 and leaves out the value.
        for (std::size_t k = args.size() - 1; k >= 1; --k)
            indexCells.push_back(Cell::FromVariant(platform::GetRefVariant(args[k])));
        // Pointers are taken only once indexCells is complete, since adding a cell could move the
        // earlier ones.
        std::vector<const Cell*> indexes;
        for (const Cell& c : indexCells) indexes.push_back(&c);
        IndexStore(*cell, indexes, Cell::FromVariant(value));
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

// ---- DelphiHost ----------------------------------------------------------------------------

bool TDelphiRunner::ReportError(ExcepInfo& info, int line, int column) {
    // Stays false unless the handler sets it. Note that HandleError takes the column before the
    // line.
    bool handled = false;
    HandleError(this, info, column, line, handled);
    return handled;
}

bool TDelphiRunner::UseExceptions() const {
    // Without a scripter, errors take the handler's road.
    return Scripter() != nullptr && Scripter()->UseExceptions();
}

const std::vector<std::shared_ptr<IDispatch>>& TDelphiRunner::GlobalMemberItems() {
    // The list is rebuilt only when the items or the number of global names have changed. Callers
    // get a reference to it, so a later rebuild changes the contents under them.
    if (globalMembersGeneration_ != itemsGeneration_ ||
        globalMembers_.size() != GlobalNames().size()) {
        globalMembers_.clear();
        for (const std::string& name : GlobalNames()) {
            IDispatchRef item = TScriptRunner::FindItem(name);
            // Names that no longer have an item are left out, so the list may be shorter than
            // GlobalNames().
            if (item != nullptr) globalMembers_.push_back(std::move(item));
        }
        globalMembersGeneration_ = itemsGeneration_;
    }
    return globalMembers_;
}

bool TDelphiRunner::ScripterKnowsName(std::string_view name) const {
    return Scripter() != nullptr && Scripter()->HasOwnItem(name);
}

bool TDelphiRunner::IsConstRegistered(std::string_view name) const {
    // The qualifier picks the registry's function; the bare name would find this method and call
    // it endlessly. The same holds for the three below.
    return script::IsConstRegistered(name);
}

Variant TDelphiRunner::GetRegisteredConst(std::string_view name) const {
    Variant value;
    script::GetRegisteredConst(name, value);
    return value;
}

bool TDelphiRunner::IsClassRegistered(std::string_view name) const {
    return script::IsClassRegistered(name);
}

bool TDelphiRunner::IsIdentRegistered(std::string_view name) const {
    return script::IsIdentRegistered(name);
}

const void* TDelphiRunner::NativeObjectOf(const platform::VariantObjectRef& object) const {
    // Both an empty reference and an object that isn't a dispatch object end as null here, meaning
    // that no native object is wrapped.
    const auto* dispatch = dynamic_cast<const IDispatch*>(object.get());
    return dispatch != nullptr ? WrappedObject(dispatch) : nullptr;
}

void TDelphiRunner::UseUnit(const std::string& name) {
    // A runner without a scripter ignores the request.
    if (Scripter() != nullptr) Scripter()->UseUnit(name);
}

void TDelphiRunner::UnloadUnit(const std::string& name) {
    if (Scripter() != nullptr) Scripter()->UnloadUnit(name);
}

void RegisterDelphiScriptRunner() {
    static std::once_flag once;
    // Repeated or simultaneous calls register the runner and the builtins a single time, and a
    // concurrent caller waits until that is done.
    std::call_once(once, [] {
        RegisterRunner<TDelphiRunner>("pas", "DelphiScript");
        RegisterDelphiBuiltins();
    });
}

}  // namespace koralind::script::delphi
