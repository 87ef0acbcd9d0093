#include "fake_host.h"

#include <algorithm>
#include <stdexcept>

#include "platform/variant_convert.h"
#include "script/delphi/errors.h"

namespace koralind::script::delphi::testing {

using platform::Variant;

std::string FakeObject::Upper(const std::string& name) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    return upper;
}

// names_ and members_ grow together, and a member's position plus one is its dispatch id. Entries
// are only appended here, so ids already handed out stay valid. If a name is added twice, lookup
// finds the first entry.
void FakeObject::Add(const std::string& name, Member member) {
    names_.push_back(Upper(name));
    members_.push_back(std::move(member));
}

void FakeObject::AddProperty(const std::string& name, Variant initial) {
    properties_[Upper(name)] = std::move(initial);
    const std::string key = Upper(name);
    // The closure holds this and looks the value up by key on each call, so the object must stay
    // at its address for as long as the member can be invoked. One member serves both directions:
    // the put flag stores args[0], anything else reads.
    Add(name, [this, key](std::span<Variant> args, std::uint16_t flags) {
        if (flags & DISPATCH_PROPERTYPUT) {
            properties_[key] = platform::VarCopyIndirect(args[0]);
            return Variant();
        }
        return properties_[key];
    });
}

HRESULT FakeObject::GetIDsOfNames(std::span<const std::string> names, std::span<DispId> ids) {
    // Counted before the search, so failed lookups are included. Only the first name is resolved,
    // and both spans must hold at least one element.
    ++lookups;
    const auto found = std::find(names_.begin(), names_.end(), Upper(names[0]));
    if (found == names_.end()) return DISP_E_UNKNOWNNAME;
    ids[0] = static_cast<DispId>(found - names_.begin()) + 1;
    return S_OK;
}

HRESULT FakeObject::Invoke(DispId id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                           ExcepInfo* excepInfo) {
    // Valid ids run from 1 to the number of members. Zero and negative ids are rejected before the
    // cast to an unsigned type, which would turn a negative id into a huge one.
    if (id < 1 || static_cast<std::size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
    // Exceptions from a member stop here and become a status code, with the text passed on if the
    // caller gave an excepInfo. Without a result pointer the member still runs and its value is
    // dropped.
    try {
        Variant value = members_[static_cast<std::size_t>(id - 1)](args, flags);
        if (result != nullptr) *result = std::move(value);
        return S_OK;
    } catch (const std::exception& error) {
        if (excepInfo != nullptr) {
            excepInfo->bstrSource = "EFake";
            excepInfo->bstrDescription = error.what();
        }
        return DISP_E_EXCEPTION;
    }
}

FakeHost::FakeHost() : host(std::make_shared<FakeObject>()) {
    host->Add("Print", [this](std::span<Variant> args, std::uint16_t) {
        std::string line;
        // Walking the arguments backwards restores the order written in the script: a call with 1,
        // 2 arrives as 2, 1 and prints as "1 2".
        for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
            if (!line.empty()) line += " ";
            line += platform::VarToStr(*arg);
        }
        output += line + "\n";
        return Variant();
    });
    // Throws the argument's text, which Invoke turns into DISP_E_EXCEPTION with source "EFake",
    // giving scripts a native error on demand.
    host->Add("Fail", [](std::span<Variant> args, std::uint16_t) -> Variant {
        throw std::runtime_error(platform::VarToStr(args[0]));
    });
    // The doubled number goes back through the argument, and the return value is just True. A
    // variable holding 5 holds 10 after the call.
    host->Add("Twice", [](std::span<Variant> args, std::uint16_t) {
        // Doubles a by-reference argument in place.
        Variant& target = platform::GetRefVariant(args[0]);
        target = Variant(platform::VarToInteger(target) * 2);
        return Variant(true);
    });
    host->Add("TypeOf", [](std::span<Variant> args, std::uint16_t) {
        return Variant(static_cast<std::int32_t>(platform::GetRefVariant(args[0]).VarType()));
    });
    // Gives an object reference that points to nothing, which is a different value from the Null
    // that MakeNull returns.
    host->Add("NilObject",
              [](std::span<Variant>, std::uint16_t) { return Variant::FromDispatch(nullptr); });
    host->Add("Str", [](std::span<Variant> args, std::uint16_t) {
        return Variant(platform::VarToStr(platform::GetRefVariant(args[0])));
    });
    host->Add("MakeNull", [](std::span<Variant>, std::uint16_t) { return Variant::Null(); });
    host->Add("Sum", [](std::span<Variant> args, std::uint16_t) {
        std::int32_t sum = 0;
        for (const Variant& arg : args) sum += platform::VarToInteger(arg);
        return Variant(sum);
    });
    AddItem("Host", host, true);
}

bool FakeHost::ReportError(ExcepInfo& info, int line, int column) {
    // The error is recorded before the callback sees it, so errors holds the original text even if
    // onError changes info or reports it as handled. Without a callback the answer is false.
    errors.push_back({info.bstrSource, info.bstrDescription, line, column});
    return onError ? onError(info) : false;
}

std::shared_ptr<IDispatch> FakeHost::FindItem(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const auto found = items_.find(upper);
    return found == items_.end() ? nullptr : found->second;
}

void FakeHost::AddItem(const std::string& name, std::shared_ptr<IDispatch> item,
                       bool globalMembers) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // Adding a name again replaces its entry in the map, but an earlier item added with global
    // members stays in globalMembers_ too. The generation goes up on every add, replacements
    // included.
    items_[upper] = item;
    if (globalMembers) globalMembers_.push_back(item);
    ++generation_;
}

bool FakeHost::IsConstRegistered(std::string_view name) const {
    return delphi::SameName(name, "clRed");
}

// Answers 255 whatever the name, so IsConstRegistered is what limits the constant to clRed.
Variant FakeHost::GetRegisteredConst(std::string_view) const {
    return Variant(255);
}

bool FakeHost::IsClassRegistered(std::string_view name) const {
    return delphi::SameName(name, "TObject");
}

// Evaluates nothing: it echoes the text behind a fixed word, so a test can see exactly which
// expression reached the host.
Variant FakeHost::EvaluateExpression(const std::string& text) {
    return Variant("evaluated " + text);
}

Variant CompiledScript::Global(const std::string& name) const {
    const TIdentListItem* symbol = compiler->LookupSymbol(name);
    if (symbol == nullptr) throw std::runtime_error("no symbol " + name);
    // A global's symbol value is its cell number offset by kGlobalCellBase, so the base is taken
    // off to get the index. The name must belong to a global variable, as only a missing symbol is
    // checked for.
    return program->GlobalValue(symbol->value - kGlobalCellBase);
}

Variant CompiledScript::Call(const std::string& name, std::vector<Variant> args) {
    const TIdentListItem* symbol = compiler->LookupSymbol(name);
    if (symbol == nullptr) throw std::runtime_error("no routine " + name);
    // Execute gets the arguments last first, so {1, 2} is passed as {2, 1}. The vector is taken by
    // value, which leaves the caller's own copy in order.
    std::reverse(args.begin(), args.end());
    Variant result;
    program->Execute(symbol->value, args, symbol, &result);
    return result;
}

// The compiler gets a pointer to the image, and the program is built from that image and the
// compiler's symbols. All three therefore live in one heap object that does not move when the
// pointer is returned. The host is not owned and has to outlive the script if it is used.
std::unique_ptr<CompiledScript> CompileScript(const std::string& source, FakeHost* host,
                                              ProgramOptions options) {
    auto script = std::make_unique<CompiledScript>();
    script->compiler = std::make_unique<THalCompiler>(source, host, &script->image);
    script->compiler->Compile();
    // Compiling has just used the image, so its position is set back to the start before the
    // program is built from it.
    script->image.SetPosition(0);
    script->program =
        std::make_unique<TBinProg>(script->image, host, &script->compiler->Symbols(), options);
    return script;
}

namespace {

const char* Mnemonic(std::int32_t opcode) {
    // The opcode is the index, so the order must follow the opcode numbers. "?67" keeps slot 67
    // filled; dropping it would shift every later name by one.
    static const char* const kNames[] = {
        "Nop",          "Add",        "Sub",         "Mul",          "IntDiv",     "Mod",
        "Shl",          "Shr",        "Not",         "Or",           "Xor",        "And",
        "Divide",       "Ge",         "Eq",          "Le",           "Ne",         "Gt",
        "Lt",           "SkipLe",     "SkipGe",      "SkipEq",       "SkipNe",     "SkipGt",
        "SkipLt",       "JumpIfNot",  "LoadConst",   "Move",         "Return",     "Enter",
        "NewOpenArray", "ArrayInit",  "CallName",    "GetName",      "CallMember", "GetMember",
        "PutMember",    "PushObj",    "Try",         "Index",        "IndexN",     "IndexStore",
        "IndexStoreN",  "JumpIfTrue", "JumpIfFalse", "MakeRef",      "Neg",        "Jump",
        "Goto",         "LoadInt",    "LoadBool",    "Halt",         "Inc",        "Dec",
        "Call",         "PopObj",     "EndFinally",  "ClearPending", "EndTry",     "Raise",
        "WithPush",     "WithPop",    "Reserve",     "Push",         "Pop",        "PushRef",
        "PushConst",    "?67",        "Evaluate",    "UseUnit",      "UnloadUnit", "Break",
        "NewArray",     "AddTo",      "SubFrom",     "CallExternal"};
    if (opcode >= 0 && opcode <= 75) return kNames[opcode];
    switch (opcode) {
        case opSkipLeImm:
            return "SkipLeImm";
        case opSkipGeImm:
            return "SkipGeImm";
        case opSkipGtImm:
            return "SkipGtImm";
        case opSkipLtImm:
            return "SkipLtImm";
        default:
            return nullptr;
    }
}

// Globals as g<k>, by-reference parameters as r<k>, anything else as its number.
std::string Operand(std::int32_t value) {
    // The global base has to be tested first, which relies on it being the higher of the two. The
    // other way round, globals would also pass the by-reference test and print as r.
    if (value >= kGlobalCellBase) return "g" + std::to_string(value - kGlobalCellBase);
    if (value >= kRefCellBase) return "r" + std::to_string(value - kRefCellBase);
    return std::to_string(value);
}

}  // namespace

std::vector<std::string> MainBody(const THalCompiler& compiler) {
    const std::vector<std::string> all = Listing(compiler);
    const auto& code = compiler.Code().Code();
    std::vector<std::string> body;
    // The first instruction's a operand points just before the main block: with a equal to 5, the
    // body starts at index 6. It ends before the first Halt, and the code must not be empty.
    for (std::size_t k = static_cast<std::size_t>(code[0].a) + 1; k < code.size(); ++k) {
        if (code[k].opcode == opHalt) break;
        body.push_back(all[k]);
    }
    return body;
}

std::vector<std::string> Listing(const THalCompiler& compiler) {
    std::vector<std::string> lines;
    for (const Instruction& instruction : compiler.Code().Code()) {
        std::string name;
        // The 24 opcodes above kConstOperandBase mirror opcodes 1 to 24 and share their names with
        // a K added: base + 1 is "AddK" and base + 24 is "SkipLtK".
        if (instruction.opcode > kConstOperandBase &&
            instruction.opcode <= kConstOperandBase + 24) {
            name = std::string(Mnemonic(instruction.opcode - kConstOperandBase)) + "K";
        } else if (const char* mnemonic = Mnemonic(instruction.opcode)) {
            name = mnemonic;
        } else {
            // An opcode without a name is still listed, by its number. That keeps one line for
            // each instruction, which MainBody needs to use the same index for code and listing.
            name = "data" + std::to_string(instruction.opcode);
        }
        lines.push_back(name + " " + Operand(instruction.a) + " " + Operand(instruction.b));
    }
    return lines;
}

}  // namespace koralind::script::delphi::testing
